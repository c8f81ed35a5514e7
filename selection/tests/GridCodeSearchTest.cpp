// The incremental search by data code of the data-set lists.
#include <gtest/gtest.h>

#include "platform/grid/TPerfectGrid.h"
#include "selection/GridCodeSearch.h"

namespace {

// Checks the row found for a typed prefix in a four-row grid with its codes in column 1. From row
// 2, "a1" passes C300, wraps and stops at A100 in row 0; a current row of -1 starts the search at
// row 0, and no match returns -1.
TEST(FindRowByCodePrefix, SearchesBelowThenFromTheTopIgnoringCase)
{
    TPerfectGrid grid;
    grid.SetCols(2);
    grid.SetRows(4);
    const char* codes[] = {"A100", "b200", "A105", "C300"};
    for (int r = 0; r < 4; ++r)
        grid.SetCell(r, 1, QString::fromLatin1(codes[r]));
    struct Case { const char* name; const char* text; int current; int found; };
    const Case cases[] = {
        {"the next match below", "a1", 0, 2},
        {"wraps round to the top", "a1", 2, 0},
        {"case does not count", "B2", 3, 1},
        {"the current row itself last", "c3", 3, 3},
        {"no match", "z", 1, -1},
        {"no current row", "c", -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindRowByCodePrefix(grid, 1, QString::fromLatin1(c.text), c.current), c.found);
    }
}

} // namespace
