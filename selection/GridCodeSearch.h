#pragma once
// The incremental search of the data-set lists by data code.
// Carries: FindRowByCodePrefix.

#include <QString>

class TPerfectGrid;

// The first shown row below current, then from the top down to current, whose cell in the
// column begins with text (case ignored); -1 when none does.
int FindRowByCodePrefix(const TPerfectGrid& grid, int column, const QString& text, int current);
