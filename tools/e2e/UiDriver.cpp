/*
 * Plays queued steps in order from a repeating timer. Each tick looks only at the current step's
 * condition: once it holds, the action is posted to the event loop and the next step becomes
 * current; if it stays false past its limit, the run stops and keeps that step's name. The static
 * helpers find windows and send them input without touching this state.
 */
#include "tools/e2e/UiDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

UiDriver::UiDriver(QObject* parent, int pollMs)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(pollMs);
    connect(&m_timer, &QTimer::timeout, this, &UiDriver::poll);
}

void UiDriver::Step(const QString& name, Condition when, Action act, int timeoutMs)
{
    m_steps.push_back({name, std::move(when), std::move(act), timeoutMs});
}

void UiDriver::Start()
{
    // The first step's time limit counts from here, not from when it was queued.
    m_stepStarted = QDateTime::currentMSecsSinceEpoch();
    m_timer.start();
}

void UiDriver::poll()
{
    if (Finished()) {
        m_timer.stop();
        return;
    }
    Entry& step = m_steps[m_next];
    if (step.when()) {
        // Advancing before the action runs lets the next step be polled while this action blocks
        // in a dialog. After the last step, Finished() therefore holds before its action has run.
        ++m_next;
        m_stepStarted = QDateTime::currentMSecsSinceEpoch();
        // The action may open a modal dialog and block in its loop: it runs from a timer of
        // its own, because Qt does not deliver this timer again while its slot is running.
        QTimer::singleShot(0, this, step.act);
        return;
    }
    if (QDateTime::currentMSecsSinceEpoch() - m_stepStarted > step.timeoutMs) {
        // m_next stays on this step, so Finished() remains false and callers can tell a stopped
        // run from a completed one.
        m_failure = step.name;
        m_timer.stop();
        QWidget* modal = QApplication::activeModalWidget();
        qWarning("UiDriver: step '%s' timed out (window on top: %s '%s')", qPrintable(step.name),
                 modal ? modal->metaObject()->className() : "none",
                 modal ? qPrintable(modal->windowTitle()) : "");
    }
}

QWidget* UiDriver::Window(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == objectName)
            return w;
    }
    return nullptr;
}

UiDriver::Condition UiDriver::OrAgain(Condition when, Condition idle, Action again, int afterMs, int times)
{
    // The returned lambda cannot change what it captured by value, so the clock and the count live
    // behind shared pointers, common to every copy of the condition.
    auto since = std::make_shared<QElapsedTimer>();
    auto done = std::make_shared<int>(0);
    return [=] {
        if (when())
            return true;
        // The first look only starts the clock. With afterMs 100 and times 2, again is posted at
        // the first idle look past 100 ms, once more after another 100 ms, then no more.
        if (!since->isValid())
            since->start();
        else if (*done < times && since->elapsed() > afterMs && idle()) {
            ++*done;
            QTimer::singleShot(0, again);
            since->restart();
        }
        return false;
    };
}

QWidget* UiDriver::Child(const QString& windowName, const QString& childName)
{
    QWidget* w = Window(windowName);
    return w ? w->findChild<QWidget*>(childName) : nullptr;
}

void UiDriver::Type(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->setFocus();
        // Replaces the whole text without key events, unlike TypeKeys().
        line->setText(text);
    }
}

void UiDriver::Click(QWidget* button)
{
    if (auto* b = qobject_cast<QAbstractButton*>(button))
        b->click();
}

void UiDriver::Key(QWidget* target, int key)
{
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

void UiDriver::TypeKeys(QWidget* edit, const QString& text)
{
    edit->setFocus();
    // keyClicks() aborts on characters outside Latin-1: each goes as the text of its key event.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void UiDriver::ClickMouse(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

void UiDriver::ClickAt(QWidget* widget, const QPoint& point)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, point);
}

void UiDriver::Shot(QWidget* window, const QString& folder, const QString& name)
{
    if (!window || folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
