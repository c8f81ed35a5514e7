#pragma once
// The check of last year's closing balances that step 1.0.2 makes in the program before
// its script: the prior-year balance of the period just before the data start is set to
// each opening balance.
// Carries: RepairClosingBalances, PeriodBeforeStart.

#include <optional>

class FbTransaction;

// The period just before a data set's start month (1 -> 0, 4 -> 4, 7 -> 8, 12 -> 14: the
// closing period after a quarter counts as before the next month); none outside 1-12.
std::optional<int> PeriodBeforeStart(int startMonth);

// Runs on the open accounting database in `tr`, started when not active. A data set that
// starts with its year takes period 0 and its balance-sheet rows only, a sole proprietor's
// owner accounts left out; a start month outside 1-12 writes nothing. After a database
// error everything is rolled back, the step's failure box is shown and false returned.
bool RepairClosingBalances(FbTransaction& tr);
