// The step window of a relay transfer: while it is up the transfer's wait is modal, so a press
// made at any moment of it reaches no other window (nor acts after it), and the window's own
// キャンセル takes the click.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include <future>

#include "core/SystemUtils.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "tools/testsupport/PressTarget.h"
#include "tools/testsupport/WindowClick.h"

TEST(TfmWaitMess, PressesDuringATransferReachOnlyTheStepWindow)
{
    for (const WaitMoment& m : kWaitMoments) {
        SCOPED_TRACE(m.name);
        PressTarget menu;
        TfmWaitMess steps;
        int cancels = 0;
        QObject::connect(&steps, &TfmWaitMess::CancelRequested, [&] { ++cancels; });
        steps.show();
        std::promise<void> release;
        QTimer::singleShot(m.ms, &steps, [&] {
            menu.Press();
            ClickThroughWindow(steps.findChild<QPushButton*>(QStringLiteral("btnCancel")));
            release.set_value();
        });
        // The transfer: work on another thread while the window answers.
        std::future<void> released = release.get_future();
        fnRunWhileWaiting([&released] { released.wait(); });
        QCoreApplication::processEvents(); // anything kept back would act now
        EXPECT_EQ(menu.Acted(), 0);
        EXPECT_EQ(cancels, 1);
        steps.hide();
        menu.Press(); // once the window is gone the same presses reach the menu
        EXPECT_GT(menu.Acted(), 0);
    }
}
