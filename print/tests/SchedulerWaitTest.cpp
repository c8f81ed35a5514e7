// The wait for the printer's scheduler, with a call held until the test lets it go: modal
// from its first moment (presses reach no other window, and are not delivered after it), its
// window owned once whatever opens and closes during it, and its Cancel refused with the
// reason while a job is handed over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "print/SchedulerWait.h"
#include "tools/testsupport/PressTarget.h"

namespace {

// A scheduler that answers when the test lets it, or gives up when the wait says so.
class HeldScheduler
{
public:
    std::function<void(SchedulerCall&)> Call()
    {
        return [answer = m_answer.get_future().share(), gaveUp = m_gaveUp](SchedulerCall& call) {
            while (answer.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready && !call.Stopped()) {
            }
            *gaveUp = call.Cancelled();
        };
    }
    void Answer() { m_answer.set_value(); }
    // Whether the call was told of a Cancel and gave up.
    bool GaveUp() const { return *m_gaveUp; }

private:
    std::promise<void> m_answer;
    std::shared_ptr<std::atomic<bool>> m_gaveUp = std::make_shared<std::atomic<bool>>(false);
};

// The wait's window while it is on the screen.
QDialog* waitWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("SchedulerWait") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Runs act once the wait's window shows, looking from the wait's own event loop.
void whenTheWindowShows(QObject* context, std::function<void(QDialog*)> act)
{
    auto* look = new QTimer(context);
    look->setInterval(5);
    QObject::connect(look, &QTimer::timeout, context, [look, act = std::move(act)] {
        if (QDialog* window = waitWindow()) {
            look->deleteLater();
            look->stop();
            act(window);
        }
    });
    look->start();
}

int schedulerWaitWidgets()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += w->objectName() == QLatin1String("SchedulerWait");
    return n;
}

} // namespace

TEST(SchedulerWait, PressesAtAnyMomentOfTheWaitReachNoOtherWindow)
{
    for (const WaitMoment& m : kWaitMoments) {
        SCOPED_TRACE(m.name);
        PressTarget list;
        HeldScheduler scheduler;
        QTimer::singleShot(m.ms, &list, [&] {
            list.Press();
            scheduler.Answer();
        });
        EXPECT_EQ(WaitForScheduler(QStringLiteral("データリストの印刷"), scheduler.Call()), SchedulerWaitEnd::Done);
        QCoreApplication::processEvents(); // anything kept back would act now
        EXPECT_EQ(list.Acted(), 0);
        EXPECT_EQ(schedulerWaitWidgets(), 0);
        list.Press(); // after the wait the same presses reach it
        EXPECT_GT(list.Acted(), 0);
    }
}

// A dialog the program runs modally inside the wait, before its window shows, and ends once
// that window is up: the window is not the dialog's, and goes once, with the wait.
TEST(SchedulerWait, ADialogOpenedAndClosedInsideTheWaitLeavesItsWindowOneOwner)
{
    PressTarget list;
    HeldScheduler scheduler;
    QPointer<QWidget> windowParent;
    bool parentWasTheDialog = true;
    QTimer::singleShot(100, &list, [&] {
        QDialog dialog(&list);
        dialog.setObjectName(QStringLiteral("PrintDialog"));
        whenTheWindowShows(&dialog, [&](QDialog* window) {
            parentWasTheDialog = window->parentWidget() == &dialog;
            windowParent = window->parentWidget();
            dialog.accept();
        });
        dialog.exec();
        scheduler.Answer();
    });
    EXPECT_EQ(WaitForScheduler(QStringLiteral("データリストの印刷"), scheduler.Call()), SchedulerWaitEnd::Done);
    EXPECT_FALSE(parentWasTheDialog);
    EXPECT_EQ(windowParent.data(), &list); // the window that was active as the wait began
    EXPECT_EQ(schedulerWaitWidgets(), 0);
}

TEST(SchedulerWait, WhileAJobIsHandedOverTheCancelIsGreyedWithTheReason)
{
    PressTarget list;
    HeldScheduler scheduler;
    bool cancelEnabled = true;
    QString said;
    bool stayedForEscape = false;
    whenTheWindowShows(&list, [&](QDialog* window) {
        auto* cancel = window->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        cancelEnabled = cancel->isEnabled();
        said = window->findChild<QLabel*>()->text();
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::keyClick(window, Qt::Key_Escape);
        stayedForEscape = window->isVisible();
        scheduler.Answer();
    });
    const SchedulerCancelHeld held(QStringLiteral("印刷データをプリンターへ渡しています。中止はできません。"));
    EXPECT_EQ(WaitForScheduler(QStringLiteral("データリストの印刷"), scheduler.Call()), SchedulerWaitEnd::Done);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_TRUE(said.contains(QStringLiteral("印刷データをプリンターへ渡しています。中止はできません。"))) << qPrintable(said);
    EXPECT_TRUE(stayedForEscape);
    EXPECT_FALSE(scheduler.GaveUp()); // neither the click nor Esc reached the call
}

TEST(SchedulerWait, OutsideAHandOverTheCancelEndsTheWait)
{
    PressTarget list;
    HeldScheduler scheduler;
    whenTheWindowShows(&list, [](QDialog* window) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    });
    // Ended by the Cancel: told so, or the call, told of it, gave up and came back.
    const SchedulerWaitEnd end = WaitForScheduler(QStringLiteral("データリストの印刷"), scheduler.Call());
    EXPECT_TRUE(end == SchedulerWaitEnd::Cancelled || (end == SchedulerWaitEnd::Done && scheduler.GaveUp()));
    EXPECT_EQ(schedulerWaitWidgets(), 0);
}
