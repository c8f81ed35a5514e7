/*
 * Finds a grid row by what its code cell begins with, searching forward and wrapping round.
 */
#include "selection/GridCodeSearch.h"

#include "platform/grid/TPerfectGrid.h"

int FindRowByCodePrefix(const TPerfectGrid& grid, int column, const QString& text, int current)
{
    const QString wanted = text.toLower();
    const int rows = grid.Rows();
    const auto matches = [&](int r) {
        return !grid.isRowHidden(r) && grid.Cell(r, column).left(wanted.size()).toLower() == wanted;
    };
    for (int r = current + 1; r < rows; ++r)
        if (matches(r))
            return r;
    // The wrap ends on current itself, so a sole match there is still found.
    for (int r = 0; r <= current && r < rows; ++r)
        if (matches(r))
            return r;
    return -1;
}
