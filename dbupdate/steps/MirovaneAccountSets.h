#pragma once
// The search keys and comparison thresholds that step 0.3.3 gives the accounts of the
// standard charts: one set per kind of chart, chosen by the company record.
// Carries: MirovaneAccountUpdates.

#include <QStringList>

// The statements for the chart of a data set: data type 1 (corporation) the corporation
// set; another data type with code type 1 the general set, with code type 2 the
// real-estate set; any other code type none.
QStringList MirovaneAccountUpdates(int dataType, int codeType);
