// The data-set list as printed: pages, heads, columns by orientation; F8 of the
// data-selection module with its print dialog, and with nothing shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "print/PgvTextFile.h"
#include "print/PrintRunner.h"
#include "print/TPPgvDEF.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TPrDataList.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxPlButton.h"

namespace {

// Keeps the job's lines instead of printing or showing them.
class CapturingRunner : public PrintRunner
{
public:
    // Registering in the constructor and clearing in the destructor ties the redirection to this
    // object's life: as a fixture member it takes the jobs of its own test, and no pointer to it
    // is left behind afterwards.
    CapturingRunner() { SetPrintRunner(this); }
    ~CapturingRunner() override { SetPrintRunner(nullptr); }

    // The comma expression captures the job first and then gives a fixed answer, 1 here and true
    // in Print, so the calling code goes on as after a finished job.
    int Preview(TPPgvDEF& def) override { return see(def, QStringLiteral("preview")), 1; }
    bool Print(TPPgvDEF& def) override { return see(def, QStringLiteral("print")), true; }

    // These hold the last job only, since see() overwrites all three. A test that runs several
    // jobs has to check each before the next, or clear Kind in between.
    QString Kind;
    QString Title;
    QStringList Lines;

    // The pages' records, after the header.
    QList<QStringList> Pages() const
    {
        // The list starts with one empty page, so last() is valid from the first record on. The
        // first 26 lines are the header and are skipped. "E;" separates pages and is not kept
        // itself: one "E;" gives two pages, none gives one, and a job with no lines still gives a
        // single empty page.
        QList<QStringList> pages{{}};
        for (const QString& line : Lines.mid(26)) {
            if (line == u"E;")
                pages << QStringList();
            else
                pages.last() << line;
        }
        return pages;
    }

private:
    void see(const TPPgvDEF& def, const QString& kind)
    {
        // The data file is read inside the call, so the checks work on a copy of its lines and do
        // not need the file once the job has ended.
        Kind = kind;
        Title = def.Title;
        Lines = ReadPgvLines(def.DataFile);
    }
};

// A text record's start: "TEXT;x;y;text;".
QString textAt(int x, int y, const QString& text)
{
    // The text is put in last, so a percent sign in it is not taken for a placeholder. The closing
    // semicolon makes the match cover the whole text: "会社1" does not match a record for "会社10".
    return QStringLiteral("TEXT;%1;%2;%3;").arg(x).arg(y).arg(text);
}

// Compares only the beginning of each record, so font, colour and alignment are checked only where
// the caller appends them to the start it passes.
bool hasRecord(const QStringList& page, const QString& start)
{
    return std::any_of(page.begin(), page.end(), [&](const QString& r) { return r.startsWith(start); });
}

TDataSentakuRec listRow(int rec, const QString& root)
{
    // All values derive from the record number: 7 gives the code C0007, the name 会社7 and the
    // folder root/data/0007. Year and period are the same for every row.
    TDataSentakuRec r;
    r.REC = rec;
    r.DATACODE = QStringLiteral("C%1").arg(rec, 4, 10, QLatin1Char('0'));
    r.ENTTEXT = QStringLiteral("会社%1").arg(rec);
    r.DISPNAME = r.ENTTEXT;
    r.NENDO = 3;
    r.KIKANTEXT = QStringLiteral("R05/04/01-R06/03/31");
    r.PASNAME = root + QStringLiteral("/data/%1").arg(rec, 4, 10, QLatin1Char('0'));
    return r;
}

// Drives TPrDataList directly, with rows made in memory, so paging and columns are tested without
// the module or its dialog.
class DataListPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written in another letter case than the rows' "/srv/qx/root" on purpose: the shortening
        // to "~" has to work in spite of it.
        SystemDef().DATAROOT = QStringLiteral("/srv/QX/Root");
        SystemDef().TEMPDIR = temp.path();
        InitPrintJyokenRec(list.PrintJyoken);
    }
    // SystemDef() is shared by the whole program, so it is replaced by a fresh record, not just
    // the two values set above.
    void TearDown() override { SystemDef() = TSystemDef(); }

    // Adds records 1 to rows, shown in the order they are stored. DispIndex holds zero-based
    // positions in Rows, hence i - 1.
    void fill(int rows)
    {
        for (int i = 1; i <= rows; ++i) {
            list.Rows.push_back(listRow(i, QStringLiteral("/srv/qx/root")));
            list.DispIndex.push_back(i - 1);
        }
    }

    QTemporaryDir temp;
    CapturingRunner runner;
    TPrDataList list;
};

// A portrait page takes 55 rows, 44 units apart from y 405. Row 55 lies at 405 + 54 * 44 = 2781,
// and row 56 starts again at 405 on the next page.
TEST_F(DataListPrinting, FiftySixRowsStartASecondPortraitPage)
{
    fill(56);
    list.PrintOut(0);
    EXPECT_EQ(runner.Kind, QStringLiteral("preview"));
    EXPECT_EQ(runner.Title, QStringLiteral("印刷プレビュー"));
    const auto pages = runner.Pages();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(hasRecord(pages[0], textAt(1000, 150, QStringLiteral("データリスト"))));
    EXPECT_TRUE(hasRecord(pages[0], textAt(2000, 250, QStringLiteral("PAGE    1"))));
    EXPECT_TRUE(hasRecord(pages[0], textAt(170, 405 + 54 * 44, QStringLiteral(" 55"))));
    EXPECT_TRUE(hasRecord(pages[1], textAt(2000, 250, QStringLiteral("PAGE    2")) + QStringLiteral("ＭＳ 明朝;9;0;黒;1;RIGHT;")));
    EXPECT_TRUE(hasRecord(pages[1], textAt(170, 405, QStringLiteral(" 56")) + QStringLiteral("ＭＳ 明朝;9;")));
    // A full page has no dotted line under its last row; the other rows have one.
    EXPECT_FALSE(hasRecord(pages[0], QStringLiteral("LINE;150;%1;").arg(405 + 54 * 44 + 34)));
    // A row's dotted line lies 34 below its text: 2771 for row 54. For row 55 it would be 2815,
    // just above the solid line at 2820 that closes the page.
    EXPECT_TRUE(hasRecord(pages[0], QStringLiteral("LINE;150;%1;2000;%1;0;2;0;").arg(405 + 53 * 44 + 34)));
    EXPECT_TRUE(hasRecord(pages[0], QStringLiteral("LINE;150;2820;2000;2820;4;0;0;")));
    // Counted over all lines of the job, so each of the two pages has exactly one page number.
    EXPECT_EQ(runner.Lines.filter(QStringLiteral("PAGE ")).size(), 2);

    // With 55 rows one page holds them all.
    TPrDataList one;
    // A second list object with the first 55 rows checks the other side of the limit. PrintOut(1)
    // sends it to Print, where PrintOut(0) above went to Preview.
    InitPrintJyokenRec(one.PrintJyoken);
    one.Rows = std::vector<TDataSentakuRec>(list.Rows.begin(), list.Rows.begin() + 55);
    for (int i = 0; i < 55; ++i)
        one.DispIndex.push_back(i);
    one.PrintOut(1);
    EXPECT_EQ(runner.Kind, QStringLiteral("print"));
    EXPECT_EQ(runner.Pages().size(), 1);
}

TEST_F(DataListPrinting, TheSharedListNumbersRowsByTheirPlaceShown)
{
    // Three rows shown in the order 9, 5, 7 of their record numbers.
    for (int rec : {5, 7, 9})
        list.Rows.push_back(listRow(rec, QStringLiteral("/srv/qx/root")));
    // Positions in Rows, not record numbers: 2, 0, 1 pick the records 9, 5, 7.
    list.DispIndex = {2, 0, 1};
    struct Case { const char* name; int kind; const char* title; QStringList numbers; };
    const Case cases[] = {
        {"local list: record numbers", 0, "データリスト", {QStringLiteral("  9"), QStringLiteral("  5"), QStringLiteral("  7")}},
        {"shared list: places in the list", 1, "共有データリスト", {QStringLiteral("  1"), QStringLiteral("  2"), QStringLiteral("  3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only ListKind changes between the cases; rows and order stay, so a difference in title
        // or numbers comes from it alone.
        list.ListKind = c.kind;
        list.PrintOut(0);
        ASSERT_EQ(runner.Pages().size(), 1);
        const QStringList page = runner.Pages().first();
        EXPECT_TRUE(hasRecord(page, textAt(1000, 150, QString::fromUtf8(c.title)))) << qPrintable(page.join(QLatin1Char('\n')));
        for (int row = 0; row < 3; ++row) {
            const int y = row * 44 + 405;
            EXPECT_TRUE(hasRecord(page, textAt(170, y, c.numbers.at(row)))) << row;
        }
        // The names follow the order shown.
        EXPECT_TRUE(hasRecord(page, textAt(250, 405, QStringLiteral("会社9"))));
        // 493 is the third row, 405 + 2 * 44. Its DispIndex entry is 1, which is record 7.
        EXPECT_TRUE(hasRecord(page, textAt(250, 493, QStringLiteral("会社7"))));
    }
}

// In landscape the code column takes x 250 and the name moves to 450; in portrait the name itself
// stands at 250.
TEST_F(DataListPrinting, TheCodeIsPrintedOnlyInLandscape)
{
    struct Case { const char* name; int orientation; int title; int nameX; bool code; int rowsPerPage; };
    const Case cases[] = {
        {"portrait", 0, 1000, 250, false, 55},
        {"landscape", 1, 1410, 450, true, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPrDataList printed;
        InitPrintJyokenRec(printed.PrintJyoken);
        // 36 rows are one more than a landscape page holds and well within the 55 of a portrait
        // page, so the page count tells the two layouts apart.
        for (int i = 1; i <= 36; ++i) {
            printed.Rows.push_back(listRow(i, QStringLiteral("/x")));
            printed.DispIndex.push_back(i - 1);
        }
        printed.Orientation = c.orientation;
        printed.PrintOut(0);
        const auto pages = runner.Pages();
        EXPECT_EQ(pages.size(), c.rowsPerPage == 35 ? 2 : 1);
        EXPECT_TRUE(hasRecord(pages[0], textAt(c.title, 150, QStringLiteral("データリスト"))));
        EXPECT_TRUE(hasRecord(pages[0], textAt(c.nameX, 405, QStringLiteral("会社1"))));
        EXPECT_EQ(hasRecord(pages[0], textAt(250, 405, QStringLiteral("C0001"))), c.code);
        EXPECT_EQ(hasRecord(pages[0], textAt(250, 325, QStringLiteral("コード"))), c.code);
        EXPECT_EQ(runner.Lines.contains(QStringLiteral("*ORIENTATION=%1").arg(c.orientation)), true);
    }
}

TEST_F(DataListPrinting, ChildrenFreeRowsAndTheDataRoot)
{
    // The root is in a third letter case here, differing from both DATAROOT and the child's
    // folder; both must still come out as "~".
    TDataSentakuRec parent = listRow(7, QStringLiteral("/SRV/qx/ROOT"));
    TDataListRec child = listRow(8, QStringLiteral("/srv/qx/root"));
    child.DISPNAME = QStringLiteral("01 分散");
    // The child has to be added before the parent goes into list.Rows, because the list receives a
    // copy.
    parent.CHILDREN.push_back(child);
    TDataSentakuRec free = listRow(9, QStringLiteral("/elsewhere"));
    // Clearing the names is what makes the row a free one. It keeps year 3 and the period from
    // listRow, so their absence on paper shows that printing does not go by those fields.
    free.ENTTEXT.clear();
    free.DISPNAME.clear();
    list.Rows = {parent, free};
    list.DispIndex = {1, 0}; // display order
    list.PrintOut(0);
    const QStringList page = runner.Pages().value(0);
    const int y1 = 405, y2 = 405 + 44, y3 = 405 + 88;
    // The free row first: numbered, no year or period, left-aligned.
    EXPECT_TRUE(hasRecord(page, textAt(170, y1, QStringLiteral("  9"))));
    EXPECT_TRUE(hasRecord(page, textAt(1050, y1, QString()) + QStringLiteral("ＭＳ 明朝;9;0;黒;1;LEFT;")));
    EXPECT_TRUE(hasRecord(page, textAt(1600, y1, QStringLiteral("/elsewhere/data/0009"))));
    // The parent: numbered by its record, folder under the root as "~" whatever its case.
    EXPECT_TRUE(hasRecord(page, textAt(170, y2, QStringLiteral("  7"))));
    EXPECT_TRUE(hasRecord(page, textAt(1050, y2, QStringLiteral("3 期")) + QStringLiteral("ＭＳ 明朝;9;0;黒;1;CENTER;")));
    EXPECT_TRUE(hasRecord(page, textAt(1600, y2, QStringLiteral("~/data/0007"))));
    // The child: a row of its own without a number.
    EXPECT_FALSE(hasRecord(page, textAt(170, y3, QString())));
    EXPECT_TRUE(hasRecord(page, textAt(250, y3, QStringLiteral("01 分散"))));
    EXPECT_TRUE(hasRecord(page, textAt(1600, y3, QStringLiteral("~/data/0008"))));
}

// ---- F8 of the data-selection module ----

class DataListF8 : public SystemDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, so that the values below are the ones in force when the
        // module opens.
        SystemDbTest::SetUp();
        AppInfo().DataFile = QStringLiteral("qxacc.fdb");
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
    }
    static TPerfectGrid* grid(TDataSentakuBox& box) { return box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")); }
    // Runs the module modally, presses F8 once the list is shown, then leaves by Esc.
    void pressF8(const QStringList& params)
    {
        TDataSentakuBox box;
        box.SetParams(params);
        // Run() blocks until the module closes, so the key press is queued beforehand. The Esc
        // timer starts only after keyClick has returned, which leaves a print dialog opened by F8
        // time to be answered first. With the box as context, neither timer can fire once it is
        // destroyed.
        QTimer::singleShot(50, &box, [&box] {
            QApplication::setActiveWindow(&box);
            grid(box)->setFocus();
            QTest::keyClick(grid(box), Qt::Key_F8);
            QTimer::singleShot(100, &box, [&box] { box.ESCClick(); });
        });
        box.Run(1);
    }

    CapturingRunner runner;
};

TEST_F(DataListF8, EveryRowFilteredOutIsExplained)
{
    pressF8({QStringLiteral("SyoriType=0"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataVerMore=99.0")});
    EXPECT_TRUE(messages.contains(QStringLiteral("データリストが絞り込みにより表示されていません。\r")));
    // Kind is written by see() alone, so an empty value means that neither Preview nor Print was
    // called.
    EXPECT_TRUE(runner.Kind.isEmpty());
}

TEST_F(DataListF8, PreviewInLandscapeIsKeptForNextTime)
{
    QStringList seen;
    // Stands in for the operator in the print dialog; other dialogs are answered with OK.
    messages.onDialog = [&seen](QObject* dialog) {
        auto* print = qobject_cast<TDataSentakuPrintDlg*>(dialog);
        if (!print)
            return int(mrOk);
        // open() shows the dialog without waiting, so the buttons can be worked from here and the
        // result handed back as the operator's answer.
        print->open();
        auto* landscape = print->findChild<QRadioButton*>(QStringLiteral("btnYousiYoko"));
        // Notes title, orientation and whether the copy button is shown, before the choice is
        // changed. The second entry therefore shows what was kept from the first run.
        seen << print->windowTitle() + QLatin1Char('|') + (landscape->isChecked() ? QStringLiteral("横") : QStringLiteral("縦"))
                    + QLatin1Char('|') + QString::number(print->findChild<TxPlButton*>(QStringLiteral("btnCopy"))->isVisibleTo(print));
        landscape->setChecked(true);
        print->findChild<TxPlButton*>(QStringLiteral("btnPreview"))->Click();
        return print->result();
    };
    pressF8({QStringLiteral("SyoriType=0")});
    EXPECT_EQ(runner.Kind, QStringLiteral("preview"));
    EXPECT_TRUE(runner.Lines.contains(QStringLiteral("*ORIENTATION=1")));
    EXPECT_TRUE(hasRecord(runner.Pages().value(0), textAt(250, 325, QStringLiteral("コード"))));

    // Cleared so that the last check cannot be met by the first run's job. pressF8 makes a new
    // module each time, so the orientation cannot survive in the module object.
    runner.Kind.clear();
    pressF8({QStringLiteral("SyoriType=0")});
    EXPECT_EQ(seen, (QStringList{QStringLiteral("データリストの印刷|縦|0"), QStringLiteral("データリストの印刷|横|0")}));
    EXPECT_EQ(runner.Kind, QStringLiteral("preview"));
}

TEST_F(DataListF8, TheWizardsListKeepsF8Blank)
{
    // With SyoriType=3 the key must have no effect: no dialog or message appears and no job
    // reaches the runner.
    pressF8({QStringLiteral("SyoriType=3")});
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(runner.Kind.isEmpty());
}

} // namespace
