// The data-selection list's grid under real input: a child process of this program shows
// the module on the test's own X server, and xdotool clicks and types into it as an
// operator does (a row clicked, the arrow keys, Ctrl+End, the search by code typed, a
// heading clicked to sort).

#include <QHeaderView>
#include <QTest>

#include <cstdio>

#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/XInputChild.h"

namespace {

class GridInputChild : public SelectionCatalogueTest
{
};

// Whether wanted appears in seen in its order (other rows may come between).
bool inOrder(const QList<int>& seen, const QList<int>& wanted)
{
    qsizetype at = 0;
    for (int row : wanted) {
        at = seen.indexOf(row, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

TEST_F(GridInputChild, Run)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the grid input test";
    // Every catalogue row named, its code "C" and its number in three digits.
    exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='データ' || REC, DATACODE='C' || LPAD(REC, 3, '0') WHERE REC > 2"));
    exec(QStringLiteral("UPDATE DATALIST SET DATACODE='Z' || LPAD(REC, 3, '0') WHERE REC <= 2"));
    auto module = openModule({QStringLiteral("SyoriType=0")});
    TPerfectGrid* grid = gridOf(*module);
    const int rows = grid->Rows();
    ASSERT_GT(rows, 100);
    QList<int> seen;
    QObject::connect(grid, &TPerfectGrid::currentCellChanged, [&seen](int row, int, int, int) {
        if (row >= 0)
            seen << row;
    });
    module->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(module.get()));
    grid->setFocus();
    const QRect cell = grid->visualRect(grid->model()->index(3, TDataSentakuBox::colCode));
    const QPoint onRow = grid->viewport()->mapToGlobal(cell.center());
    QHeaderView* header = grid->horizontalHeader();
    const int codeAt = header->sectionViewportPosition(TDataSentakuBox::colCode) + header->sectionSize(TDataSentakuBox::colCode) / 2;
    const QPoint onHeading = header->viewport()->mapToGlobal(QPoint(codeAt, header->height() / 2));
    std::printf("ready %llu %d %d %d %d\n", static_cast<unsigned long long>(module->winId()), onRow.x(), onRow.y(),
                onHeading.x(), onHeading.y());
    std::fflush(stdout);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !module->isVisible(); }, 60000)) << "Esc did not close the list";
    // Clicked row 3, Down twice, Ctrl+End to the last row, "c01" found the first code from
    // C010 on (wrapping round from the last row).
    EXPECT_TRUE(inOrder(seen, {3, 4, 5, rows - 1, 9})) << qPrintable(QStringList([&] {
        QStringList s;
        for (int r : seen)
            s << QString::number(r);
        return s;
    }()).join(u' '));
    // The heading click sorted the rows by code: the rows of the two "Z" codes no longer lead,
    // and the named rows follow one another by code.
    EXPECT_TRUE(grid->Cell(0, TDataSentakuBox::colCode).startsWith(u'C'));
    QStringList codes;
    for (int r = 0; r < rows; ++r)
        if (grid->Cell(r, TDataSentakuBox::colCode).startsWith(u'C'))
            codes << grid->Cell(r, TDataSentakuBox::colCode);
    EXPECT_EQ(codes.size(), rows - 2);
    QStringList sorted = codes;
    sorted.sort();
    EXPECT_EQ(codes, sorted);
}

TEST(DataSentakuGridInput, RealClicksAndKeysMoveSearchAndSortTheList)
{
    ASSERT_FALSE(XInputChild::XdotoolPath().isEmpty()) << "xdotool is not installed (scripts/setup installs it)";
    TestXServer xserver;
    ASSERT_FALSE(xserver.Display().isEmpty()) << "Xvfb did not start";
    XInputChild child(xserver, QStringLiteral("GridInputChild.Run"));
    const QStringList at = child.WaitFor("ready ").split(u' ');
    ASSERT_EQ(at.size(), 5) << child.Output().constData();
    // No window manager gives the list the keyboard: the X server is told to.
    EXPECT_TRUE(child.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), at[0]}));
    const QStringList key{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    EXPECT_TRUE(child.Xdotool({QStringLiteral("mousemove"), at[1], at[2], QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(child.Xdotool(key + QStringList{QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("ctrl+End")}));
    EXPECT_TRUE(child.Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("c01")}));
    EXPECT_TRUE(child.Xdotool({QStringLiteral("sleep"), QStringLiteral("2")})); // the search runs a second after the typing
    EXPECT_TRUE(child.Xdotool({QStringLiteral("mousemove"), at[3], at[4], QStringLiteral("click"), QStringLiteral("1")}));
    EXPECT_TRUE(child.Xdotool(key + QStringList{QStringLiteral("Escape")}));
    EXPECT_TRUE(child.Finish()) << child.Output().constData();
}

} // namespace
