// The list grid: its rows' cells, colours and fonts as rows come and go, its columns'
// alignment, its current cell, and its column widths when its default sizes change, as the
// dialog scaling does on a form's first show.
#include <stdexcept>

#include <QApplication>
#include <QHelpEvent>
#include <QPixmap>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include "platform/grid/TPerfectGrid.h"

namespace {

class GridQtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "platform_grid_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GridQtEnvironment);

} // namespace

TEST(TPerfectGrid, NewDefaultWidthKeepsTheColumnsOwnWidths)
{
    TPerfectGrid grid;
    grid.SetCols(4);
    const int widths[] = {40, 248, 0, 180};
    for (int c = 0; c < 4; ++c)
        grid.SetColWidth(c, widths[c]);
    grid.SetDefWidth(64);
    EXPECT_EQ(grid.DefWidth(), 64);
    EXPECT_EQ(grid.ColWidth(0), 40);
    EXPECT_EQ(grid.ColWidth(1), 248);
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.ColWidth(3), 180);
    grid.SetCols(5); // a column added afterwards takes the new default
    EXPECT_EQ(grid.ColWidth(4), 64);
}

namespace {

QPixmap square(Qt::GlobalColor color)
{
    QPixmap p(8, 8);
    p.fill(color);
    return p;
}

// What a row shows, read back through the grid and through the model the view draws from.
struct RowLook
{
    QString text;
    bool picture;
    QColor back;
    QColor textColor;
    bool ownFont;
};

RowLook look(const TPerfectGrid& grid, int row)
{
    const QModelIndex i = grid.model()->index(row, 1);
    return {grid.Cell(row, 1), !grid.CellPicture(row, 2).isNull(), grid.RowBackColor(row),
            i.data(Qt::ForegroundRole).value<QColor>(), i.data(Qt::FontRole).isValid()};
}

} // namespace

// A row's texts, pictures, colours and font are the row's: they move with it when rows are
// inserted or removed above it, and a new row starts with the grid's own.
TEST(TPerfectGrid, RowsKeepTheirCellsColoursAndFontsAsRowsComeAndGo)
{
    TPerfectGrid grid;
    grid.SetCols(3);
    grid.SetRows(3);
    QFont bold = grid.font();
    bold.setBold(true);
    for (int r = 0; r < 3; ++r)
        grid.SetCell(r, 1, QStringLiteral("row %1").arg(r));
    grid.SetCellPicture(1, 2, square(Qt::red));
    grid.SetRowBackColor(1, Qt::yellow);
    grid.SetRowTextColor(2, Qt::blue);
    grid.SetRowFont(2, bold);

    grid.InsertRows(0, 2);
    grid.RemoveRows(2, 1); // "row 0"
    struct Case { int row; RowLook expected; };
    const Case cases[] = {
        {0, {QString(), false, QColor(), QColor(), false}},
        {1, {QString(), false, QColor(), QColor(), false}},
        {2, {QStringLiteral("row 1"), true, QColor(Qt::yellow), QColor(), false}},
        {3, {QStringLiteral("row 2"), false, QColor(), QColor(Qt::blue), true}},
    };
    ASSERT_EQ(grid.Rows(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const RowLook got = look(grid, c.row);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.picture, c.expected.picture);
        EXPECT_EQ(got.back, c.expected.back);
        EXPECT_EQ(got.textColor, c.expected.textColor);
        EXPECT_EQ(got.ownFont, c.expected.ownFont);
    }
    // Giving a row the grid's own colours and font back.
    grid.SetRowBackColor(2, QColor());
    grid.SetRowFont(3, grid.font());
    EXPECT_FALSE(grid.RowBackColor(2).isValid());
    EXPECT_FALSE(grid.model()->index(3, 0).data(Qt::FontRole).isValid());
    EXPECT_EQ(grid.RowTextColor(0), grid.palette().color(QPalette::Text));
}

// A column's alignment holds for every row, those added later too; headings are centred
// until told otherwise.
TEST(TPerfectGrid, AlignmentBelongsToTheColumn)
{
    TPerfectGrid grid;
    grid.SetCols(3);
    grid.SetRows(2);
    grid.SetColAlign(1, 1);
    grid.SetColAlign(2, 2);
    grid.SetRows(5);
    grid.SetHeading(0, QStringLiteral("No"));
    grid.SetHeadingAlign(1, 0);
    const QAbstractItemModel* m = grid.model();
    for (int r : {0, 4}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(m->index(r, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
        EXPECT_EQ(m->index(r, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        EXPECT_EQ(m->index(r, 2).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
    EXPECT_EQ(grid.Heading(0), QStringLiteral("No"));
    EXPECT_EQ(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignVCenter));
}

// Cells outside the grid are not there: writing them changes nothing, reading gives nothing,
// and a column taken away takes its cells with it.
TEST(TPerfectGrid, CellsOutsideTheGridAreNotKept)
{
    TPerfectGrid grid;
    grid.SetCols(3);
    grid.SetRows(2);
    grid.SetCell(1, 2, QStringLiteral("last"));
    grid.SetCell(2, 0, QStringLiteral("below"));
    grid.SetCell(0, 3, QStringLiteral("right"));
    EXPECT_EQ(grid.Cell(2, 0), QString());
    EXPECT_EQ(grid.Cell(0, 3), QString());
    grid.SetCols(2);
    grid.SetCols(3);
    EXPECT_EQ(grid.Cell(1, 2), QString());
    grid.SetRows(1);
    grid.SetRows(2);
    EXPECT_EQ(grid.Cell(1, 0), QString());
}

// The current cell: moving it reports the cell left and the cell reached; emptying the grid
// leaves no current row.
TEST(TPerfectGrid, CurrentCellChangesAreReported)
{
    TPerfectGrid grid;
    grid.SetCols(2);
    grid.SetRows(3);
    QList<QList<int>> changes;
    QList<int> gotFocus;
    QList<int> lostFocus;
    QObject::connect(&grid, &TPerfectGrid::currentCellChanged,
                     [&](int row, int col, int oldRow, int oldCol) { changes.append({row, col, oldRow, oldCol}); });
    QObject::connect(&grid, &TPerfectGrid::CellGotFocus, [&](int row, int) { gotFocus << row; });
    QObject::connect(&grid, &TPerfectGrid::CellLostFocus, [&](int row, int) { lostFocus << row; });
    grid.SetCurrentCell(1, 1);
    grid.SetCurrentCell(2, 0);
    EXPECT_EQ(grid.CurrentRow(), 2);
    grid.SetRows(0);
    EXPECT_EQ(grid.CurrentRow(), TPerfectGrid::NoCurrentRow);
    ASSERT_GE(changes.size(), 3);
    EXPECT_EQ(changes[0], (QList<int>{1, 1, -1, -1}));
    EXPECT_EQ(changes[1], (QList<int>{2, 0, 1, 1}));
    EXPECT_EQ(changes.last()[0], -1);
    EXPECT_EQ(gotFocus, (QList<int>{1, 2}));
    EXPECT_EQ(lostFocus.mid(0, 2), (QList<int>{1, 2}));
}

// A refill under one Update reaches the view as one change of every cell,
// not a signal a cell; the rows come and go as usual, and the columns keep their widths.
TEST(TPerfectGrid, ARefillReachesTheViewOnce)
{
    TPerfectGrid grid;
    grid.SetCols(2);
    grid.SetColWidth(0, 37);
    grid.SetColWidth(1, 0);
    grid.SetRows(3);
    grid.SetCurrentCell(1, 0);
    QList<QPair<QModelIndex, QModelIndex>> cellChanges;
    int rowChanges = 0;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) { cellChanges.append({from, to}); });
    QObject::connect(grid.model(), &QAbstractItemModel::rowsInserted, [&] { ++rowChanges; });
    QObject::connect(grid.model(), &QAbstractItemModel::rowsRemoved, [&] { ++rowChanges; });
    {
        const TPerfectGrid::Update update(grid);
        grid.SetRows(0);
        grid.SetRows(500);
        for (int r = 0; r < 500; ++r) {
            grid.SetCell(r, 0, QString::number(r));
            grid.SetRowTextColor(r, r % 2 ? QColor(Qt::gray) : QColor());
        }
        grid.SetHeading(1, QStringLiteral("名前"));
        EXPECT_TRUE(cellChanges.isEmpty());
    }
    ASSERT_EQ(cellChanges.size(), 1);
    EXPECT_EQ(cellChanges[0].first, grid.model()->index(0, 0));
    EXPECT_EQ(cellChanges[0].second, grid.model()->index(499, 1));
    EXPECT_EQ(rowChanges, 2);
    EXPECT_EQ(grid.Cell(499, 0), QStringLiteral("499"));
    EXPECT_EQ(grid.model()->index(499, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_EQ(grid.Heading(1), QStringLiteral("名前"));
    EXPECT_EQ(grid.ColWidth(0), 37);
    EXPECT_TRUE(grid.isColumnHidden(1));
    // Afterwards each change is reported again.
    grid.SetCell(0, 1, QStringLiteral("x"));
    EXPECT_EQ(cellChanges.size(), 2);
}

// An Update inside another ends nothing: the view hears of the cells once, when the outer
// one ends. A refill that an exception leaves still ends its Update, so the cells written so
// far are shown and later changes are reported again.
TEST(TPerfectGrid, UpdatesNestAndAnExceptionEndsThem)
{
    TPerfectGrid grid;
    grid.SetCols(2);
    grid.SetRows(4);
    int cellChanges = 0;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, [&] { ++cellChanges; });
    {
        const TPerfectGrid::Update outer(grid);
        {
            const TPerfectGrid::Update inner(grid);
            grid.SetCell(0, 0, QStringLiteral("a"));
        }
        grid.SetCell(1, 0, QStringLiteral("b"));
        EXPECT_EQ(cellChanges, 0);
    }
    EXPECT_EQ(cellChanges, 1);

    cellChanges = 0;
    try {
        const TPerfectGrid::Update update(grid);
        grid.SetCell(2, 0, QStringLiteral("c"));
        throw std::runtime_error("a row that cannot be read");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(cellChanges, 1);
    EXPECT_EQ(grid.Cell(2, 0), QStringLiteral("c"));
    grid.SetCell(3, 0, QStringLiteral("d"));
    EXPECT_EQ(cellChanges, 2);
}

// Paths that share their beginning: in a path column too narrow for them each keeps its end,
// which tells the rows apart, and hovering shows the whole path; a path that fits, and a
// column of other texts, are shown as they are and offer no hover text.
TEST(TPerfectGrid, APathColumnKeepsThePathsEndsAndShowsThemWholeOnHover)
{
    TPerfectGrid grid;
    grid.SetCols(2);
    grid.SetRows(3);
    grid.SetColWidth(0, 160);
    grid.SetColWidth(1, 160);
    grid.SetPathColumn(0);
    const QString prefix = QStringLiteral("/srv/quorin/riveruzuvaz/data/shared/offices/");
    const QString paths[] = {prefix + QStringLiteral("tokyo/0001"), prefix + QStringLiteral("osaka/0002")};
    for (int r = 0; r < 2; ++r) {
        grid.SetCell(r, 0, paths[r]);
        grid.SetCell(r, 1, paths[r]);
    }
    grid.SetCell(2, 0, QStringLiteral("/srv/a"));
    grid.resize(400, 200);
    grid.show();
    QCoreApplication::processEvents();

    const QString shown[] = {grid.ShownText(0, 0), grid.ShownText(1, 0)};
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_NE(shown[r], paths[r]);
        EXPECT_TRUE(shown[r].startsWith(QStringLiteral("/srv")));
        EXPECT_TRUE(shown[r].contains(QChar(0x2026))); // the middle left out
        EXPECT_LE(grid.fontMetrics().horizontalAdvance(shown[r]), 160 - 4);
    }
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("o/0001")));
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral("a/0002")));
    EXPECT_EQ(grid.ShownText(2, 0), QStringLiteral("/srv/a"));
    EXPECT_EQ(grid.ShownText(0, 1), paths[0]); // not a path column: as written

    struct Hover { const char* name; int row; int col; QString tip; };
    const Hover hovers[] = {
        {"a shortened path", 1, 0, paths[1]},
        {"a path that fits", 2, 0, QString()},
        {"another column", 0, 1, QString()},
    };
    for (const Hover& h : hovers) {
        SCOPED_TRACE(h.name);
        QToolTip::hideText(); // hidden after its fading
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QPoint at = grid.visualRect(grid.model()->index(h.row, h.col)).center();
        QHelpEvent event(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &event);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), h.tip);
    }
}
