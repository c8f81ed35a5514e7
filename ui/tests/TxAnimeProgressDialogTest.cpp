// The progress window: the parent is disabled while it is up and enabled again
// on every way out; layout without Cancel; Cancel only marks.

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/TxBusyIndicator.h"

// Follows one window from Show to Close. Between the two the owner is disabled, and afterwards
// Handle() is null, which is how a caller can tell that no window is up.
TEST(TxAnimeProgressDialog, ParentDisabledWhileShownAndEnabledByClose)
{
    QWidget owner;
    owner.resize(600, 400);
    ShowActive(&owner);
    TxAnimeProgressDialog progress;
    progress.SetCaption(QStringLiteral("データの作成"));
    progress.SetInfoLabel(QStringLiteral("減価償却資産を読み込んでいます..."));
    progress.SetAviFile(QStringLiteral("/no/such/progress.avi"));
    progress.Show(&owner);
    EXPECT_FALSE(owner.isEnabled());
    // Has to stop the test on null, as the lines below go through Handle().
    ASSERT_NE(progress.Handle(), nullptr);
    EXPECT_TRUE(progress.Handle()->isVisible());
    EXPECT_EQ(progress.Handle()->size(), QSize(380, 100));
    EXPECT_TRUE(progress.AviFile().isEmpty()); // a missing file is dropped
    EXPECT_TRUE(progress.AnimeActive());       // and the drawn indicator turns instead
    auto* indicator = progress.Handle()->findChild<TxBusyIndicator*>(QStringLiteral("Animate1"));
    ASSERT_NE(indicator, nullptr);
    const int step = indicator->Step();
    // qWaitFor processes events while it waits, which the indicator needs in order to turn. It
    // returns as soon as the step changes; the 10000 ms are only the upper limit on a slow
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return indicator->Step() != step; }, 10000));
    SaveScreenshot(progress.Handle(), QStringLiteral("TxAnimeProgressDialog"));
    // Close is called from a catch block, as a caller would do when its work fails, and must
    // enable the owner there as well.
    try {
        throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
        progress.Close();
    }
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_EQ(progress.Handle(), nullptr);
}

// Disabling the parent takes the focus from its control; every way out gives it back, so
// that what follows the focus (a list's key captions) finds the same control focused.
TEST(TxAnimeProgressDialog, TheParentsFocusComesBackOnEveryWayOut)
{
    for (const bool byClose : {true, false}) {
        SCOPED_TRACE(byClose ? "Close" : "destruction");
        QWidget owner;
        auto* layout = new QVBoxLayout(&owner);
        auto* first = new QLineEdit(&owner);
        auto* second = new QLineEdit(&owner);
        layout->addWidget(first);
        layout->addWidget(second);
        ShowActive(&owner);
        // The second field is used because the first is where the focus would tend to land by
        // itself. A restore that merely picked the first control would go unnoticed otherwise.
        second->setFocus();
        ASSERT_EQ(owner.focusWidget(), second);
        {
            // The inner block ends the progress object while the owner still lives. In the second
            // round nothing calls Close, so the destructor alone has to enable the owner and give
            // the focus back.
            TxAnimeProgressDialog progress;
            progress.Show(&owner);
            // Makes sure that the focus was really lost. If disabling left it in place, the check
            // at the end would pass without anything being restored.
            ASSERT_NE(owner.focusWidget(), second); // what the disabling did
            if (byClose)
                progress.Close();
        }
        EXPECT_TRUE(owner.isEnabled());
        EXPECT_EQ(owner.focusWidget(), second);
    }
}

TEST(TxAnimeProgressDialog, ExceptionInOnShowComesBackAfterTheWindowClosed)
{
    QWidget owner;
    ShowActive(&owner);
    TxAnimeProgressDialog progress;
    progress.SetCommonAVI(TxAnimeProgressDialog::aviCopyFiles);
    bool wasRunning = false;
    progress.OnShow = [&] {
        // The state is noted before the throw, because the window is already gone when the
        // exception reaches the test.
        wasRunning = progress.Handle() && progress.Handle()->isVisible() && progress.AnimeActive();
        throw std::runtime_error("export failed");
    };
    EXPECT_THROW(progress.Show(&owner), std::runtime_error);
    EXPECT_TRUE(wasRunning);
    EXPECT_EQ(progress.Handle(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
    // Closing once more after the window has gone must do no harm: the owner stays enabled.
    progress.Close();
    EXPECT_TRUE(owner.isEnabled());
}

TEST(TxAnimeProgressDialog, DestructionEnablesTheParent)
{
    QWidget owner;
    ShowActive(&owner);
    {
        TxAnimeProgressDialog progress;
        progress.Show(&owner);
        EXPECT_FALSE(owner.isEnabled());
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(TxAnimeProgressDialog, WithoutCancelTheContentIsCentred)
{
    struct Case { const char* name; TxAnimeProgressDialog::TxLabelPosition pos; int animTop, labelLeft, labelTop; };
    // The label keeps 8 from the 32 pixel animation. To the right that is 20 + 32 + 8 = 60 for its
    // left edge, and below it 30 + 32 + 8 = 70 for its top.
    const Case cases[] = {
        {"right", TxAnimeProgressDialog::xlpRight, 30, 60, 42},
        {"bottom", TxAnimeProgressDialog::xlpBottom, 30, 20, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxAnimeProgressDialog progress;
        // The options are set before Show, and without Cancel there is no button at all:
        // CancelButton() is null and not just hidden, so callers have to check it.
        progress.SetCancelBtnShow(false);
        progress.SetLabelPosition(c.pos);
        progress.Show(nullptr); // no owner, no parent: nothing is disabled
        EXPECT_EQ(progress.CancelButton(), nullptr);
        EXPECT_EQ(progress.Animation()->geometry(), QRect(20, c.animTop, 32, 32));
        EXPECT_EQ(progress.Label()->pos(), QPoint(c.labelLeft, c.labelTop));
        EXPECT_TRUE(progress.Handle()->windowFlags() & Qt::WindowStaysOnTopHint);
        progress.Close();
    }
}

TEST(TxAnimeProgressDialog, CancelOnlyMarks)
{
    QWidget owner;
    ShowActive(&owner);
    TxAnimeProgressDialog progress;
    // The test program's own file is used because it surely exists. Only a missing file is
    // dropped, as the first test shows.
    progress.SetAviFile(QCoreApplication::applicationFilePath()); // an existing file runs the animation
    progress.Show(&owner);
    EXPECT_FALSE(progress.Cancelled());
    ASSERT_NE(progress.CancelButton(), nullptr);
    // The button is centred in the window of 380: 152 + 76 / 2 = 190.
    EXPECT_EQ(progress.CancelButton()->geometry(), QRect(152, 67, 76, 23));
    EXPECT_EQ(progress.CancelButton()->text(), QStringLiteral("キャンセル"));
    QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.Cancelled());
    // Pressing Cancel closes nothing and stops nothing. The running work has to look at
    // Cancelled() and call Close itself.
    EXPECT_TRUE(progress.Handle()->isVisible());
    EXPECT_TRUE(progress.AnimeActive());
    progress.Close();
}

// Esc is the Cancel button's: the work hears of it and the window stays for the work to close.
TEST(TxAnimeProgressDialog, EscAsksToCancelAndLeavesTheWindow)
{
    struct Case { const char* name; bool escape; };
    const Case cases[] = {{"the button", false}, {"Esc", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        ShowActive(&owner);
        TxAnimeProgressDialog progress;
        int asked = 0;
        QObject::connect(&progress, &TxAnimeProgressDialog::CancelRequested, [&] { ++asked; });
        progress.Show(&owner);
        if (c.escape)
            QTest::keyClick(progress.Handle(), Qt::Key_Escape);
        else
            QTest::mouseClick(progress.CancelButton(), Qt::LeftButton);
        // Exactly one request per press. Esc could reach both the window and its button, and a
        // count of 2 would show that it was handled twice.
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(progress.Cancelled());
        EXPECT_TRUE(progress.Handle()->isVisible());
        progress.Close();
    }
}
