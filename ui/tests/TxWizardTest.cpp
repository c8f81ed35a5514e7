// The wizard's page moves, captions and events.

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "ui/dialogs/TxWizard.h"

namespace {

struct WizardFixture
{
    explicit WizardFixture(int pages)
    {
        for (int i = 0; i < pages; ++i)
            wizard.addWidget(new QWidget);
        wizard.SetHeaderCaption({QStringLiteral("ようこそ"), QStringLiteral("データの選択")});
        wizard.SetLblHeader(&header);
        wizard.SetNextButton(&next);
        wizard.SetBackButton(&back);
        wizard.OnNextClick = [this](bool finalState) { finals.push_back(finalState); };
        wizard.OnNextClicking = [this](bool finalState, bool& allow) {
            clickingFinals.push_back(finalState);
            allow = allowNext;
        };
        wizard.OnBackClick = [this] { ++backClicks; };
    }
    QWidget form;
    TxWizard wizard{&form};
    QPushButton next{&form};
    QPushButton back{&form};
    QLabel header{&form};
    std::vector<bool> finals, clickingFinals;
    bool allowNext = true;
    int backClicks = 0;
};

} // namespace

TEST(TxWizard, SinglePageFinishesAtOnce)
{
    WizardFixture f(1);
    EXPECT_EQ(f.next.text(), QStringLiteral("完了(&F)"));
    EXPECT_TRUE(f.back.isHidden());
    f.next.click();
    f.next.click();
    EXPECT_EQ(f.finals, (std::vector<bool>{true, true}));
    EXPECT_TRUE(f.back.isHidden());
}

TEST(TxWizard, WalksForwardAndBackWithCaptions)
{
    WizardFixture f(3);
    EXPECT_EQ(f.next.text(), QStringLiteral("次へ(&N) >"));
    EXPECT_EQ(f.back.text(), QStringLiteral("< 戻る(&B)"));
    EXPECT_EQ(f.header.text(), QStringLiteral("ようこそ"));
    f.next.click();
    EXPECT_EQ(f.wizard.currentIndex(), 1);
    EXPECT_FALSE(f.back.isHidden());
    EXPECT_EQ(f.header.text(), QStringLiteral("データの選択"));
    f.next.click(); // to the last page: the finishing caption in the same press
    EXPECT_EQ(f.wizard.currentIndex(), 2);
    EXPECT_EQ(f.next.text(), QStringLiteral("完了(&F)"));
    EXPECT_EQ(f.header.text(), QStringLiteral("データの選択")); // no line for page 2
    f.next.click();
    EXPECT_EQ(f.finals, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(f.clickingFinals, (std::vector<bool>{false, false, false}));
    f.back.click();
    EXPECT_EQ(f.next.text(), QStringLiteral("次へ(&N) >"));
    f.back.click();
    EXPECT_EQ(f.wizard.currentIndex(), 0);
    EXPECT_TRUE(f.back.isHidden());
    f.wizard.BackClick(); // on the first page: event, no move
    EXPECT_EQ(f.wizard.currentIndex(), 0);
    EXPECT_EQ(f.backClicks, 3);
}

TEST(TxWizard, RefusedNextChangesNothing)
{
    WizardFixture f(2);
    f.allowNext = false;
    f.next.click();
    EXPECT_EQ(f.wizard.currentIndex(), 0);
    EXPECT_EQ(f.next.text(), QStringLiteral("次へ(&N) >"));
    EXPECT_TRUE(f.back.isHidden());
    EXPECT_TRUE(f.finals.empty());
}

// Presses that arrive while a Next press is still being handled (its check's box is up and
// the event loop runs under it) are ignored: Back and Next presses typed without a pause
// never move the page under a box; the next press after it is handled as usual.
TEST(TxWizard, PressesWhileAPressIsHandledAreIgnored)
{
    WizardFixture f(3);
    f.next.click();
    ASSERT_EQ(f.wizard.currentIndex(), 1);
    int nestedMoves = 0;
    f.wizard.OnNextClicking = [&](bool, bool& allow) {
        allow = false; // the page's check refuses, showing its box
        for (int pair = 0; pair < 12; ++pair) {
            f.back.click();
            f.next.click();
        }
        nestedMoves += f.wizard.currentIndex() != 1;
    };
    f.next.click();
    EXPECT_EQ(nestedMoves, 0);
    EXPECT_EQ(f.wizard.currentIndex(), 1);
    EXPECT_EQ(f.backClicks, 0);
    f.back.click();
    EXPECT_EQ(f.wizard.currentIndex(), 0);
    EXPECT_EQ(f.backClicks, 1);
}
