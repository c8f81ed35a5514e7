// The module's form: the comparison before a send, the relay folder grid, the catalogue
// row update after a receive, the delete requests, the keys and closing.

#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/Gengo.h"
#include "core/Hooks.h"
#include "core/SystemUtils.h"
#include "exchange/datatusin/TfmHikakuMess2.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "platform/grid/TPerfectGrid.h"

namespace {

// Drives TfmDataTusin with relay folder records written straight into form->Relay.Folders, so that
// no folder list has to be fetched. CheckDifference compares one of these records with the
// connected data set and asks the operator through a box or the TfmHikakuMess2 window;
// SetupFolderGrid turns the records into grid rows. A MessageRecorder takes the operator's part:
// its onDialog callback receives the window, reads or clicks it and returns the result. The last
// test needs no fixture, as SplitChildDataPath works on the path text alone.
const QString kOwnName = QStringLiteral("株式会社髙橋商店");

// Start and end go unchanged into both the date fields and their display texts. A test in which
// the two should differ has to overwrite the texts afterwards. VersionCode is left for the grid
// test to fill.
TRelayFolderRec relayFolder(const QString& name, const QString& start, const QString& end, const QString& password)
{
    TRelayFolderRec f;
    f.DataName = name;
    f.TermNo = QStringLiteral("19");
    f.PeriodStart = start;
    f.PeriodStartText = start;
    f.PeriodEnd = end;
    f.PeriodEndText = end;
    f.SentText = QStringLiteral("2020/05/01 10:00");
    f.ReceivedText = QStringLiteral("-");
    f.DataPassword = password;
    return f;
}

// What the comparison window showed.
struct Shown
{
    std::map<int, int> labels; // visible label -> top
    int buttonTop = 0;
    int height = 0;
    QStringList texts;
};

// The dialog must be a TfmHikakuMess2, as the cast result is used without a check.
Shown capture(QObject* dialog)
{
    auto* w = qobject_cast<TfmHikakuMess2*>(dialog);
    Shown s;
    // isHidden tells what was hidden explicitly and so works before the window is opened, which is
    // when the callbacks call this. isVisible would be false for every label at that point.
    for (int n = 1; n <= 9; ++n)
        if (!w->Label(n)->isHidden()) {
            s.labels[n] = w->Label(n)->y();
            s.texts << w->Label(n)->text();
        }
    s.buttonTop = w->Button1->y();
    s.height = w->height();
    return s;
}

// The layout tables hold positions for 96 DPI. The DPI is read from a temporary window of the
// tested class, so the expected values follow the screen the test runs on.
int scaled(int v)
{
    return fnScaleByDpi(v, TfmHikakuMess2().logicalDpiY(), 96);
}

} // namespace

// Three things can differ: password, name and period. The table covers the six combinations that
// open the window; no difference at all and the password alone are handled in
// CheckDifferenceAnswers.
TEST_F(DataTusinTest, CheckDifferenceLayouts)
{
    const QString same = QStringLiteral("2019/04/01 00:00"), other = QStringLiteral("2018/04/01 00:00");
    const QString end = QStringLiteral("2020/03/31 00:00");
    const struct
    {
        const char* name;
        QString password, dataName, start;
        // Labels 1 and 2 show in each case, 3 for the password, 4 to 6 for the name, 7 to 9 for
        // the period. A hidden label has no entry.
        std::map<int, int> labels;
        // Not derivable from one formula: the height is 80 more than the button's top in five
        // layouts, but 302 - 226 = 76 when all three differ. The first block also starts at 87
        // there, against 89 with the password and one other difference.
        int buttonTop, height;
    } cases[] = {
        {"period", QStringLiteral("cbpass"), kOwnName, other, {{1, 16}, {2, 35}, {7, 69}, {8, 90}, {9, 106}}, 150, 230},
        {"name", QStringLiteral("cbpass"), QStringLiteral("別会社"), same, {{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}}, 150, 230},
        {"name and period", QStringLiteral("cbpass"), QStringLiteral("別会社"), other,
         {{1, 16}, {2, 35}, {4, 69}, {5, 90}, {6, 106}, {7, 133}, {8, 154}, {9, 170}}, 220, 300},
        {"password and period", QStringLiteral("x"), kOwnName, other,
         {{1, 16}, {2, 35}, {3, 63}, {7, 89}, {8, 110}, {9, 126}}, 170, 250},
        {"password and name", QStringLiteral("x"), QStringLiteral("別会社"), same,
         {{1, 16}, {2, 35}, {3, 63}, {4, 89}, {5, 110}, {6, 126}}, 170, 250},
        {"all three", QStringLiteral("x"), QStringLiteral("別会社"), other,
         {{1, 16}, {2, 35}, {3, 63}, {4, 87}, {5, 108}, {6, 124}, {7, 151}, {8, 172}, {9, 188}}, 226, 302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = MakeForm(3);
        form->Relay.Folders[1] = relayFolder(c.dataName, c.start, end, c.password);
        MessageRecorder recorder;
        Shown shown;
        // The layout is captured before the window opens, so it is the one CheckDifference
        // prepared and not one changed by the click.
        recorder.onDialog = [&shown](QObject* dialog) {
            shown = capture(dialog);
            auto* w = qobject_cast<TfmHikakuMess2*>(dialog);
            // open returns at once, where exec would wait for an operator, so the callback can go
            // on to click the button itself.
            w->open();
            w->Button1->click();
            return w->result();
        };
        // 1 means the operator agreed to overwrite the folder.
        EXPECT_EQ(form->CheckDifference(1), 1);
        std::map<int, int> expected;
        for (const auto& [n, top] : c.labels)
            expected[n] = scaled(top);
        // Comparing whole maps also catches a label that shows although its difference is absent.
        EXPECT_EQ(shown.labels, expected);
        EXPECT_EQ(shown.buttonTop, scaled(c.buttonTop));
        EXPECT_EQ(shown.height, scaled(c.height));
        if (c.labels.count(5)) {
            EXPECT_TRUE(shown.texts.contains(QStringLiteral("現在利用中の商号　：　") + kOwnName));
            EXPECT_TRUE(shown.texts.contains(QStringLiteral("中継サーバーの商号：　別会社")));
        }
        if (c.labels.count(8)) {
            // The records carry a time of day, 2018/04/01 00:00, but the window shows just the
            // date.
            EXPECT_TRUE(shown.texts.contains(QStringLiteral("現在利用中の会計期間　：　2019/04/01 ～ 2020/03/31")));
            EXPECT_TRUE(shown.texts.contains(QStringLiteral("中継サーバーの会計期間：　2018/04/01 ～ 2020/03/31")));
        }
    }
}

// The three results: 2 when nothing differs and nobody is asked, 1 for a yes, -1 for a no. The
// same folder record is changed step by step, so each block builds on the differences set before
// it.
TEST_F(DataTusinTest, CheckDifferenceAnswers)
{
    auto form = MakeForm(3);
    // Another time of day and another period end: nothing differs.
    form->Relay.Folders[0] = relayFolder(kOwnName, QStringLiteral("2019/04/01 09:30"), QStringLiteral("2021/03/31 00:00"),
                                    QStringLiteral("cbpass"));
    {
        MessageRecorder recorder;
        EXPECT_EQ(form->CheckDifference(0), 2);
        EXPECT_TRUE(recorder.texts().isEmpty());
    }
    // Only the password: a message box, not the window.
    form->Relay.Folders[0].DataPassword = QStringLiteral("x");
    for (const auto& [answer, result] : {std::pair{mrYes, 1}, std::pair{mrNo, -1}}) {
        MessageRecorder recorder;
        recorder.answer(answer);
        EXPECT_EQ(form->CheckDifference(0), result);
        EXPECT_EQ(recorder.texts(), QStringList{QStringLiteral("中継サーバーに下記相違点のあるデータが存在します。"
                                                               "このまま送信して上書きしてもいいですか？\r\n\r\nパスワードが違います。")});
        EXPECT_EQ(recorder.shown.front().second, TMsgDlgType::mtConfirmation);
    }
    // The window's No, and its close from the title bar, both decline.
    form->Relay.Folders[0].DataName = QStringLiteral("別会社");
    // The password is still wrong from the block above, so this is the layout for password and
    // name.
    for (const bool viaClose : {false, true}) {
        MessageRecorder recorder;
        recorder.onDialog = [viaClose](QObject* dialog) {
            auto* w = qobject_cast<TfmHikakuMess2*>(dialog);
            w->open();
            if (viaClose)
                w->close();
            else
                w->Button2->click();
            return w->result();
        };
        EXPECT_EQ(form->CheckDifference(0), -1);
        // Closing from the title bar presses neither button, so a yes left over from an earlier
        // window would show up here.
        EXPECT_FALSE(HikakuAnswer);
    }
}

// The own period crosses an era change on 1 May 2019: 2019/04/01 is still Heisei, 2019 - 1988 =
// 31, while 2020/03/31 is Reiwa, 2020 - 2018 = 2. Both eras therefore have to appear in one line.
TEST_F(DataTusinTest, CheckDifferenceShowsOwnDatesInEraForm)
{
    SystemDef().WarekiDisplay = 1;
    InitGengoTable();
    auto form = MakeForm(3);
    TRelayFolderRec f = relayFolder(QStringLiteral("別会社"), QStringLiteral("2018/04/01 00:00"), QStringLiteral("2019/03/31 00:00"),
                               QStringLiteral("cbpass"));
    // The date fields keep the western form, so the expected era dates of the relay line can come
    // from these texts alone.
    f.PeriodStartText = QStringLiteral("H 30/04/01");
    f.PeriodEndText = QStringLiteral("H 31/03/31");
    form->Relay.Folders[1] = f;
    MessageRecorder recorder;
    QStringList texts;
    recorder.onDialog = [&texts](QObject* dialog) {
        texts = capture(dialog).texts;
        // Answers without opening the window, as this test is about the texts and ignores the
        // result.
        return mrYes;
    };
    form->CheckDifference(1);
    EXPECT_TRUE(texts.contains(QStringLiteral("現在利用中の会計期間　：　H 31/04/01 ～ R 02/03/31"))) << qPrintable(texts.join("|"));
    EXPECT_TRUE(texts.contains(QStringLiteral("中継サーバーの会計期間：　H 30/04/01 ～ H 31/03/31")));
    // The table outlives this test, so it is emptied for the tests that expect western dates.
    GengoTable().clear();
}

TEST_F(DataTusinTest, FolderGridByMode)
{
    TRelayFolderRec filled = relayFolder(kOwnName, QStringLiteral("2019/04/01 00:00"), QStringLiteral("2020/03/31 00:00"),
                                    QStringLiteral("cbpass"));
    const struct
    {
        // The code as the relay record holds it, beside the text expected in column 6. 0502 gets
        // no edition name but its two halves as numbers, 05 and 02 giving 5.2; four blanks give an
        // empty cell.
        const char* code;
        QString text;
    } versions[] = {{"0601", QStringLiteral("14消改版")}, {"0100", QStringLiteral("09版")}, {"0500", QStringLiteral("13版")},
                    {"0502", QStringLiteral("5.2")}, {"    ", QString()}};
    for (const int mode : {1, 2, 8}) {
        SCOPED_TRACE(mode);
        MessageRecorder recorder;
        auto form = MakeForm(mode);
        for (int i = 0; i < 5; ++i) {
            form->Relay.Folders[size_t(i)] = filled;
            form->Relay.Folders[size_t(i)].VersionCode = QLatin1String(versions[i].code);
        }
        form->Relay.Folders[1].DataName.clear(); // an empty folder leaves its row blank
        form->SetupFolderGrid();
        TPerfectGrid* g = form->PerfectGrid1;
        // Mode 8 has one row per operation, receive, send and send all, where the other modes have
        // one per relay folder.
        const int rows = mode == 8 ? 3 : 10;
        ASSERT_EQ(g->Rows(), rows);
        EXPECT_EQ(g->Heading(0), mode == 8 ? QStringLiteral("処理") : QStringLiteral("No"));
        EXPECT_EQ(g->Cell(0, 0), mode == 8 ? QStringLiteral("受信") : QStringLiteral("1"));
        EXPECT_EQ(g->Cell(2, 0), mode == 8 ? QStringLiteral("全送信") : QStringLiteral("3"));
        EXPECT_EQ(g->Cell(0, 1), kOwnName);
        EXPECT_EQ(g->Cell(0, 2), QStringLiteral("19期"));
        EXPECT_EQ(g->Cell(0, 3), QStringLiteral("2019/04/01 ～ 2020/03/31"));
        EXPECT_EQ(g->Cell(0, 4), QStringLiteral("2020/05/01 10:00"));
        EXPECT_EQ(g->Cell(0, 5), QStringLiteral("-"));
        EXPECT_EQ(g->Cell(0, 6), versions[0].text);
        EXPECT_EQ(g->Cell(1, 0), mode == 8 ? QStringLiteral("送信") : QStringLiteral("2"));
        // Only DataName was cleared; the term, dates and version code of this record are still
        // filled. The name alone decides that a folder is empty, and column 0 keeps its label all
        // the same.
        for (int c = 1; c <= 6; ++c)
            EXPECT_TRUE(g->Cell(1, c).isEmpty());
        // Row 1 is left out as blank. Modes 1 and 2 check the codes of rows 2 to 4, mode 8 ends at
        // row 2.
        for (int i = 2; i < std::min(rows, 5); ++i)
            EXPECT_EQ(g->Cell(i, 6), versions[i].text) << versions[i].code;
        EXPECT_EQ(form->windowTitle(), mode == 1   ? QStringLiteral("データ送信")
                                       : mode == 2 ? QStringLiteral("データ受信")
                                                   : QStringLiteral("サーバー確認"));
        EXPECT_EQ(form->KeyButton(TfmDataTusin::kF12)->isHidden(), mode == 8);
        if (mode == 8) {
            EXPECT_EQ(g->ColWidth(0), 55);
            EXPECT_EQ(g->ColWidth(1), 285);
        }
    }
}

TEST_F(DataTusinTest, FolderGridOfAGroupWithoutDataSetsStaysEmpty)
{
    // The folder record below is filled, so the empty grid must come from the group and not from
    // missing relay data.
    SystemDef().GROUPID = 20000;
    MessageRecorder recorder;
    auto form = MakeForm(1);
    form->Relay.Folders[0] = relayFolder(kOwnName, QStringLiteral("2019/04/01 00:00"), QStringLiteral("2020/03/31 00:00"),
                                    QStringLiteral("x"));
    form->SetupFolderGrid();
    EXPECT_EQ(form->PerfectGrid1->Rows(), 0);
    // With its dot this is not the "No" that modes 1 and 2 write, so the headings were left alone
    // as well.
    EXPECT_EQ(form->PerfectGrid1->Heading(0), QStringLiteral("No."));
}

// The parent folder must be digits only, at least four of them, with leading zeros just to fill up
// to four: 0012 gives 12, but 01234 is refused. The child folder has two or three characters.
// Slashes and backslashes both separate, even mixed in one path.
TEST(SplitChildDataPath, ParentNumberAndChildFolder)
{
    const struct
    {
        // +1001 must be refused although QString::toInt would read it as 1001, and 99999999999
        // because it does not fit an int.
        const char* path;
        bool ok;
        int rec;
        const char* child;
    } cases[] = {
        {"/srv/data/0001/01", true, 1, "01"},
        {"/srv/data/0012/001", true, 12, "001"},
        {"/srv/data/10001/01", true, 10001, "01"},
        {"/srv/data/20000/002", true, 20000, "002"},
        {"/srv/data/123456/01", true, 123456, "01"},
        {"/srv/data/0001/0001", false, 0, ""},
        {"/srv/data/01234/01", false, 0, ""},
        {"/srv/data/010001/01", false, 0, ""},
        {"\\\\srv\\data\\0001\\01", true, 1, "01"},
        {"C:\\data\\10001\\002", true, 10001, "002"},
        {"/srv/data\\0012/03", true, 12, "03"},
        {"/srv/data/999/01", false, 0, ""},
        {"/srv/data/1 001/01", false, 0, ""},
        {"/srv/data/+1001/01", false, 0, ""},
        {"/srv/data/99999999999/01", false, 0, ""},
        {"/0001/01", true, 1, "01"},
        {"/srv/data/00x1/01", false, 0, ""},
        {"/srv/data/0001", false, 0, ""},
        {"01/02", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int rec = 0;
        QString child;
        EXPECT_EQ(SplitChildDataPath(QLatin1String(c.path), rec, child), c.ok);
        // For a refused path the number and child in the table are fillers; what the function
        // leaves in its output arguments then is not checked.
        if (c.ok) {
            EXPECT_EQ(rec, c.rec);
            EXPECT_EQ(child, QLatin1String(c.child));
        }
    }
}
