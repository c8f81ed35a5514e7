#pragma once
// The audit check items that step 0.4.1 loads in place of whatever the table held.
// Carries: KansaItemInserts.

#include <QStringList>

// The twelve INSERT statements of KANSA_ITEM; the accounts of items 8, 10 and 12 are the
// corporation's when dataType is 1, the sole proprietor's chart otherwise.
QStringList KansaItemInserts(int dataType);
