// Column widths of the list grid when its default sizes change, as the dialog
// scaling does on a form's first show.
#include <QApplication>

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
