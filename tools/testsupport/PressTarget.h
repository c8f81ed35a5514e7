#pragma once
// For tests: a window of the program, open before a wait begins, at which an impatient
// operator presses during the wait: a button, the function key F8 and Esc, each counting what
// reaches it. Press makes every press at once: a click and a double click on the button through
// the window system, then the keys F8, Return, Space and Esc.

#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include "tools/testsupport/WindowClick.h"

// The moments into a wait at which the tests press: before a wait's window shows (at 0.3 s) and
// after.
struct WaitMoment
{
    const char* name;
    int ms;
};
inline constexpr WaitMoment kWaitMoments[] = {
    {"0.05 s into the wait", 50}, {"0.2 s into the wait", 200}, {"0.5 s into the wait", 500}};

class PressTarget : public QDialog
{
public:
    PressTarget()
    {
        setObjectName(QStringLiteral("PressTarget"));
        auto* layout = new QVBoxLayout(this);
        m_button = new QPushButton(QStringLiteral("実行"), this);
        m_button->setObjectName(QStringLiteral("btnRun"));
        layout->addWidget(m_button);
        connect(m_button, &QPushButton::clicked, this, [this] { ++m_acted; });
        auto* f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
        f8->setContext(Qt::ApplicationShortcut);
        connect(f8, &QShortcut::activated, this, [this] { ++m_acted; });
        connect(this, &QDialog::rejected, this, [this] { ++m_acted; });
        resize(300, 200);
        show();
        QApplication::setActiveWindow(this);
    }

    // What reached the window: clicks, F8s and closings.
    int Acted() const { return m_acted; }

    void Press()
    {
        if (!isVisible()) // closed by an Esc that reached it
            show();
        ClickThroughWindow(m_button, true);
        QTest::keyClick(this, Qt::Key_F8);
        QTest::keyClick(m_button, Qt::Key_Return);
        QTest::keyClick(m_button, Qt::Key_Space);
        QTest::keyClick(this, Qt::Key_Escape);
    }

private:
    QPushButton* m_button;
    int m_acted = 0;
};
