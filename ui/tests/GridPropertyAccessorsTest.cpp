// The grid property accessors on two test grids that declare the properties in
// different orders (so their indexes differ), and on one that lacks some.

#include <QObject>

#include <gtest/gtest.h>

#include "ui/controls/GridPropertyAccessors.h"

namespace {

// The spreadsheet grid's properties, in the order of the accessor table.
class SheetGrid : public QObject
{
    Q_OBJECT
    Q_PROPERTY(short Cols MEMBER cols)
    Q_PROPERTY(short WindowDividerVert MEMBER dividerVert)
    Q_PROPERTY(short WindowDividerHorz MEMBER dividerHorz)
    Q_PROPERTY(QString RowSep MEMBER rowSep)
    Q_PROPERTY(double RowHeightMin MEMBER rowHeightMin)
    Q_PROPERTY(double ColWidthMin MEMBER colWidthMin)
    Q_PROPERTY(bool Redraw MEMBER redraw)
    Q_PROPERTY(short RowsFrozen MEMBER rowsFrozen)
    Q_PROPERTY(QString RowsHeight MEMBER rowsHeight)
    Q_PROPERTY(QString ColsWidth MEMBER colsWidth)
    Q_PROPERTY(bool NoBeep MEMBER noBeep)
public:
    // Q_INVOKABLE lets the method be called by name through the meta-object. It keeps the
    // arguments of each call, so the test can check that they arrive in the right order.
    Q_INVOKABLE void CelHeight(short index1, short index2, double value)
    {
        celHeights.push_back({index1, index2, value});
    }

    // The numbers all differ, so an accessor that used a neighbouring property's index would
    // return a visibly wrong value.
    short cols = 12, dividerVert = 3, dividerHorz = 4;
    QString rowSep = QStringLiteral("\t");
    double rowHeightMin = 0.5, colWidthMin = 1.25;
    bool redraw = true;
    short rowsFrozen = 1;
    QString rowsHeight = QStringLiteral("12,12,15");
    QString colsWidth = QStringLiteral("80,120");
    bool noBeep = false;
    struct Cel { short i1, i2; double value; };
    std::vector<Cel> celHeights;
};

// The same properties declared in another order, with other values.
class OtherGrid : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool NoBeep MEMBER noBeep)
    Q_PROPERTY(QString ColsWidth MEMBER colsWidth)
    Q_PROPERTY(short RowsFrozen MEMBER rowsFrozen)
    Q_PROPERTY(short Cols MEMBER cols)
public:
    // Qt counts QObject's objectName as property 0, so NoBeep is 1, RowsFrozen 3 and Cols 4 here,
    // while SheetGrid has Cols at 1 and RowsFrozen at 8. An index carried over from one class
    // would hit a different property in the other.
    bool noBeep = true;
    QString colsWidth = QStringLiteral("50");
    short rowsFrozen = 7;
    short cols = 99;
};

} // namespace

TEST(GridPropertyAccessors, ReadAndWriteByNameWithTheirTypes)
{
    SheetGrid grid;
    EXPECT_EQ(GetCols(&grid), 12);
    EXPECT_EQ(GetWindowDividerVert(&grid), 3);
    EXPECT_EQ(GetWindowDividerHorz(&grid), 4);
    EXPECT_EQ(GetRowSep(&grid), QStringLiteral("\t"));
    EXPECT_EQ(GetRowsHeight(&grid), QStringLiteral("12,12,15"));
    SetRowHeightMin(&grid, 2.5);
    EXPECT_EQ(GetRowHeightMin(&grid), 2.5);
    SetColWidthMin(&grid, 0.75);
    EXPECT_EQ(GetColWidthMin(&grid), 0.75);
    SetRedraw(&grid, false);
    EXPECT_FALSE(grid.redraw);
    SetRowsFrozen(&grid, 3);
    EXPECT_EQ(GetRowsFrozen(&grid), 3);
    SetColsWidth(&grid, QStringLiteral("60,70"));
    EXPECT_EQ(GetColsWidth(&grid), QStringLiteral("60,70"));
    // QString("") is empty but not null in Qt; the grid must nevertheless receive a null string.
    SetColsWidth(&grid, QString(""));
    EXPECT_TRUE(grid.colsWidth.isNull());
    SetNoBeep(&grid, true);
    EXPECT_TRUE(grid.noBeep);
    SetCelHeight(&grid, 2, 5, 18.5);
    // ASSERT rather than EXPECT, because celHeights[0] must not be read if the call did not
    // arrive.
    ASSERT_EQ(grid.celHeights.size(), 1u);
    EXPECT_EQ(grid.celHeights[0].i1, 2);
    EXPECT_EQ(grid.celHeights[0].i2, 5);
    EXPECT_EQ(grid.celHeights[0].value, 18.5);
}

TEST(GridPropertyAccessors, EachClassKeepsItsOwnIndexes)
{
    SheetGrid sheet;
    OtherGrid other;
    // Alternating between the classes: a cache by name alone would read the wrong property.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(GetCols(&sheet), 12);
        EXPECT_EQ(GetCols(&other), 99);
        EXPECT_EQ(GetRowsFrozen(&sheet), 1);
        EXPECT_EQ(GetRowsFrozen(&other), 7);
        EXPECT_EQ(GetColsWidth(&other), QStringLiteral("50"));
        EXPECT_EQ(GetColsWidth(&sheet), QStringLiteral("80,120"));
    }
}

// A missing property or method must raise an error on writing as well as on reading. Qt's own
// setProperty would store an undeclared name as a dynamic property and so hide the mistake.
TEST(GridPropertyAccessors, UnknownNamesThrow)
{
    OtherGrid other;
    EXPECT_THROW(GetRowSep(&other), EGridPropertyError);
    EXPECT_THROW(GetRowSep(&other), EGridPropertyError); // the failed lookup is kept, the read fails again
    EXPECT_THROW(SetRedraw(&other, true), EGridPropertyError);
    EXPECT_THROW(SetCelHeight(&other, 1, 1, 10.0), EGridPropertyError);
    // A bare QObject declares only objectName, so even Cols is missing.
    QObject plain;
    EXPECT_THROW(GetCols(&plain), EGridPropertyError);
}

#include "GridPropertyAccessorsTest.moc"
