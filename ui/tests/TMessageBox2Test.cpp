// Message box 2: button choice and placement per kind, results, agree box,
// catalogue messages, copy, and how it looks.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/TxCheckBox.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/dialogs/TMessageBox2.h"

namespace {

// Collects the buttons by object name, btnButton1 to btnButton3, so an index in the returned list
// is the button's number and not its place on screen. The lookup result is used unchecked: all
// three buttons have to exist as children even when the box shows only one.
QList<QPushButton*> shownButtons(TMessageBox2& box)
{
    QList<QPushButton*> out;
    for (int i = 1; i <= 3; ++i) {
        auto* b = box.findChild<QPushButton*>(QStringLiteral("btnButton%1").arg(i));
        // isVisibleTo tells whether the button would show once the box does. Several tests never
        // open the box, and isVisible would be false for every button there.
        if (b->isVisibleTo(&box))
            out << b;
    }
    return out;
}

// Entry i of captions and entry i of results describe the i-th shown button. Only the length of
// captions is checked against the box, so a new row has to keep both lists equally long.
struct ButtonCase
{
    const char* name;
    uint16_t buttons;
    QStringList captions;
    QList<int> results;
};

// The order in which the flags are written does not count. In the last row five flags are set with
// Help first, yet the buttons are those with results 6, 8 and 9, and Help gets none.
const ButtonCase kButtonCases[] = {
    {"OK only", mb2OK, {"OK(&O)"}, {1}},
    {"Yes No", mb2Yes | mb2No, {"はい(&Y)", "いいえ(&N)"}, {6, 7}},
    {"OK Cancel", mb2OK | mb2Cancel, {"OK(&O)", "ｷｬﾝｾﾙ(&C)"}, {1, 2}},
    {"Abort Retry Ignore", mb2Abort | mb2Retry | mb2Ignore, {"中断(&A)", "再試行(&R)", "無視(&I)"}, {3, 4, 5}},
    {"more than three: first three in bit order", mb2Help | mb2YesToAll | mb2NoToAll | mb2All | mb2Yes,
     {"はい(&Y)", "すべて(&A)", "すべていいえ"}, {6, 8, 9}},
};

} // namespace

TEST(TMessageBox2, ButtonsCaptionsResultsAndPlacement)
{
    for (const ButtonCase& c : kButtonCases) {
        SCOPED_TRACE(c.name);
        TMessageBox2Rec rec;
        InitMessageBox2Rec(3, rec);
        rec.Buttons = c.buttons;
        rec.Lines[0].Text = QStringLiteral("処理を続けますか？");
        TMessageBox2 box;
        box.Render(rec);
        box.Setup();
        const auto buttons = shownButtons(box);
        // Stops the test on a mismatch, because the loop below uses the button index to read
        // captions and results.
        ASSERT_EQ(buttons.size(), c.captions.size());
        const int W = box.width();
        for (int i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->text(), c.captions[i]);
            // The result sits in a dynamic property of the button. A missing property reads as 0,
            // which no row expects, so it fails here too.
            EXPECT_EQ(buttons[i]->property("modalResult").toInt(), c.results[i]);
        }
        const int s = 10;
        // Buttons are 75 wide. In a box 530 wide a single one starts at (530 - 75) / 2 = 227. Two
        // keep 10 on either side of the centre at 265, so the first spans 180 to 255 and the
        // second starts at 275, a gap of 20. With three the middle one starts at 227, and the gaps
        // are 10: the others start at 142 and 312.
        if (buttons.size() == 1) {
            EXPECT_EQ(buttons[0]->x(), (W - 75) / 2);
        } else if (buttons.size() == 2) { // symmetric around the centre
            EXPECT_EQ(buttons[0]->x() + 75, W / 2 - s);
            EXPECT_EQ(buttons[1]->x(), W / 2 + s);
        } else {
            EXPECT_EQ(buttons[1]->x(), (W - 75) / 2);
            EXPECT_EQ(buttons[0]->x() + 75 + s, buttons[1]->x());
            EXPECT_EQ(buttons[1]->x() + 75 + s, buttons[2]->x());
        }
    }
}

// The operator's side of a shown box: the route hands the dialog over, act presses its
// keys, and the dialog's result is the answer.
void actOnBox(MessageRecorder& messages, const std::function<void(TMessageBox2&)>& act)
{
    // act is captured by value because the recorder keeps this handler after actOnBox has
    // returned. The callers pass lambdas that are converted to a temporary std::function, so a
    // reference would dangle by the time the box is shown.
    messages.onDialog = [act](QObject* dialog) {
        auto* box = qobject_cast<TMessageBox2*>(dialog);
        EXPECT_NE(box, nullptr);
        // An ASSERT cannot be used here, as it returns void and this lambda returns int. Hence the
        // EXPECT above and a return by hand.
        if (!box)
            return int(mrCancel);
        // open() returns at once, unlike exec(), so act can press keys on the shown box in the
        // same call and the result is ready when act is done.
        box->open();
        act(*box);
        return box->result();
    };
}

TEST(TMessageBox2, ShowReturnsPressedButtonAndEscGivesTwo)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(3, rec);
    rec.Buttons = mb2Yes | mb2No;
    rec.Lines[0].Text = QStringLiteral("削除しますか？");
    rec.Lines[1].Text = QStringLiteral("元に戻せません。");
    MessageRecorder messages;
    actOnBox(messages, [](TMessageBox2& box) {
        QTest::mouseClick(box.findChild<QPushButton*>(QStringLiteral("btnButton1")), Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox2(rec), 6);
    // Esc has to give 2 although the box offers only Yes (6) and No (7), so the value cannot come
    // from one of its buttons. The same record serves for both calls; only the handler changes.
    actOnBox(messages, [](TMessageBox2& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(ShowMessageBox2(rec), 2);
    // The route carries its lines and kind.
    ASSERT_EQ(messages.shown.size(), 2u);
    // The used lines are joined by a carriage return, and the empty ones after them leave no
    // trailing separators.
    EXPECT_EQ(messages.shown[0].first, QStringLiteral("削除しますか？\r元に戻せません。"));
    EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtConfirmation);
}

// Without a dialog shown (a recorder answering), the box answers its first button.
TEST(TMessageBox2, RecorderAnswersTheFirstButton)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(3, rec);
    rec.Buttons = mb2OK | mb2Cancel;
    rec.Lines[0].Text = QStringLiteral("保存しますか？");
    MessageRecorder messages;
    EXPECT_EQ(ShowMessageBox2(rec), 1);
    // An answer given to the recorder takes the place of the default, so the same record now
    // yields 2 instead of the first button's 1.
    messages.answer(mrCancel);
    EXPECT_EQ(ShowMessageBox2(rec), 2);
}

TEST(TMessageBox2, AgreeModeOneEnablesFirstButtonAndReportsState)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(3, rec);
    rec.Lines[0].Text = QStringLiteral("内容を確認しました。");
    // With mode 1 the first button starts disabled and follows the tick in both directions. The
    // sequence ends ticked, since a mouse click on a disabled button would do nothing and leave
    // the box without a result.
    rec.AgreeMode = 1;
    rec.AgreeCaption = QStringLiteral("同意する");
    MessageRecorder messages;
    actOnBox(messages, [](TMessageBox2& box) {
        auto* ok = box.findChild<QPushButton*>(QStringLiteral("btnButton1"));
        auto* agree = box.findChild<TxCheckBox*>(QStringLiteral("btnAgree"));
        EXPECT_TRUE(agree->isVisible());
        EXPECT_FALSE(ok->isEnabled());
        agree->setChecked(true);
        EXPECT_TRUE(ok->isEnabled());
        agree->setChecked(false);
        EXPECT_FALSE(ok->isEnabled());
        agree->setChecked(true);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(ShowMessageBox2(rec), 1);
    // The tick is reported through the caller's own record, so it can be read after the dialog has
    // finished.
    EXPECT_TRUE(rec.AgreeTicked);
}

// Mode 1 asks for the agree box in both rounds, but a caption of spaces or a message number
// suppresses it. The first button must then be enabled from the start, as there is nothing to tick
// that would release it.
TEST(TMessageBox2, AgreeBoxHiddenForSpacesAndForCatalogueMessages)
{
    for (const bool catalogue : {false, true}) {
        SCOPED_TRACE(catalogue ? "catalogue" : "spaces");
        TMessageBox2Rec rec;
        InitMessageBox2Rec(2, rec);
        rec.Lines[0].Text = QStringLiteral("情報です。");
        rec.AgreeMode = 1;
        rec.AgreeCaption = catalogue ? QStringLiteral("同意する") : QStringLiteral("   ");
        if (catalogue)
            rec.MsgNo = 0x1011;
        TMessageBox2 box;
        box.Render(rec);
        box.Setup();
        EXPECT_FALSE(box.findChild<QWidget*>(QStringLiteral("pnlAgree"))->isVisibleTo(&box));
        EXPECT_TRUE(box.findChild<QPushButton*>(QStringLiteral("btnButton1"))->isEnabled());
    }
}

TEST(TMessageBox2, CatalogueMessage1030)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(1, rec);
    rec.MsgNo = 0x1030;
    TMessageBox2 box;
    box.Render(rec);
    box.Setup();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("エラー"));
    // The catalogue entry overrides what the record was initialised with: 1 went in and 3 comes
    // out. The title is the error one all the same, so title and icon do not have to agree.
    EXPECT_EQ(box.Record().Kind, 3); // the question-mark icon
    const auto buttons = shownButtons(box);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("OK(&O)"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("データ使用後検証の結果、このデータは破損している恐れがあります。"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Label4"))->text(), QString());
    // The checks above work on a box that was never shown; it is opened only for the picture.
    ShowActive(&box);
    SaveScreenshot(&box, QStringLiteral("TMessageBox2_1030"));
}

TEST(TMessageBox2, UnknownNumberGivesAnEmptyInformationBox)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(1, rec);
    rec.MsgNo = 0x9999;
    // This text is set so that the test can see it go: an unknown number clears the lines instead
    // of falling back on the caller's. One button remains, so the box can still be answered.
    rec.Lines[0].Text = QStringLiteral("残らない");
    TMessageBox2 box;
    box.Render(rec);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("情報"));
    EXPECT_EQ(box.Record().Lines[0].Text, QString());
    EXPECT_EQ(shownButtons(box).size(), 1);
}

TEST(TMessageBox2, HeightFollowsLineCountAndLongLinesWiden)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(2, rec);
    rec.Lines[0].Text = QStringLiteral("一行");
    TMessageBox2 box;
    box.Render(rec);
    box.Setup();
    // One line gives 38 + 72 = 110. The three lines below give 38 + 24 + 96 = 158.
    EXPECT_EQ(box.height(), 38 + 72);
    EXPECT_EQ(box.width(), 530);
    rec.Lines[1].Text = QStringLiteral("二行目");
    rec.Lines[2].Text = QString(80, QChar(0x3042)); // a long line of あ
    // The same box is rendered again on purpose: its size has to follow the new record and not
    // stay at that of the first.
    box.Render(rec);
    box.Setup();
    EXPECT_EQ(box.height(), 38 + 24 + 24 * 4); // the label two below the third line
    // The exact width depends on the font, so only growth beyond the normal 530 is checked.
    EXPECT_GT(box.width(), 530);
}

TEST(TMessageBox2, CtrlCCopiesCaptionAndAllTenLines)
{
    TMessageBox2Rec rec;
    InitMessageBox2Rec(0, rec);
    rec.Lines[0].Text = QStringLiteral("一行目");
    rec.Lines[2].Text = QStringLiteral("三行目");
    TMessageBox2 box;
    box.Render(rec);
    box.Setup();
    ShowActive(&box);
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    const QString nl = QStringLiteral("\r\n");
    const QString rule = QStringLiteral("---------------------------");
    QString expected = rule + nl + QStringLiteral("警告") + nl + rule + nl + QStringLiteral("一行目") + nl + nl
        + QStringLiteral("三行目") + nl;
    for (int i = 3; i < 10; ++i)
        expected += nl;
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

TEST(TMessageBox2, LinkLineOpensThroughHookAndTurnsPurple)
{
    QString opened;
    // The hook is static and so shared by all boxes in the test program. The old value is kept to
    // be put back at the end.
    const auto saved = TMessageBox2::OpenLinkHook;
    TMessageBox2::OpenLinkHook = [&](const QString& link) { opened = link; };
    TMessageBox2Rec rec;
    InitMessageBox2Rec(2, rec);
    rec.Lines[0].Text = QStringLiteral("詳しくはこちら");
    rec.Lines[0].Link = QStringLiteral("https://example.invalid/help.html");
    TMessageBox2 box;
    box.Render(rec);
    box.Setup();
    ShowActive(&box);
    SaveScreenshot(&box, QStringLiteral("TMessageBox2_link"));
    QTest::mouseClick(box.findChild<QLabel*>(QStringLiteral("Label1")), Qt::LeftButton);
    EXPECT_EQ(opened, rec.Lines[0].Link);
    EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("Label1"))->styleSheet().contains(QStringLiteral("#800080")));
    // The test's hook refers to the local variable opened and must not outlive this function. The
    // checks above are EXPECTs, which do not return early; a failing ASSERT would skip this line.
    TMessageBox2::OpenLinkHook = saved;
}
