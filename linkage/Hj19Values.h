#pragma once
// The child texts of one record of the intermediate file, per depreciation group:
// an asset row (and the company record) in, the texts in the order of the group's
// child names (Hj19Layout::ChildNames) out.
// Carries: Teigaku, Teiritu, Lease, Kintou, Shougaku, Ikkatu, Toki and the rules
// they share (new rule, at the limit, method kind, rate entry).

#include <QDate>
#include <QStringList>

#include "linkage/DepreciationRates.h"

class THj19Asset;
struct TACCINF;

namespace Hj19Values {

enum class TMethodKind { None, Rate250, Rate200 };

// The depreciation reform's first day: rows acquired from it follow the new rule.
inline const QDate kReformDate {2007, 4, 1};

bool NewRule(const THj19Asset& a);
// Old-rule rows: the fiscal year lies after the reform and 5 % of the cost
// (truncated to yen) is no less than the depreciated total.
bool AtLimit(const THj19Asset& a, const TACCINF& acc);
TMethodKind MethodKind(const THj19Asset& a, const TACCINF& acc);
// The rate entry of the row's useful life in the table of the method kind (no kind:
// the 250 % table). A life outside 0-100 raises EDataExportError 7 naming the asset.
const TDepreciationRate& RateEntry(const THj19Asset& a, TMethodKind kind);

QStringList Teigaku(const THj19Asset& a, const TACCINF& acc);  // group 1, 61 texts
QStringList Teiritu(const THj19Asset& a, const TACCINF& acc);  // group 2, 69 texts
QStringList Lease(const THj19Asset& a);                        // group 3, 60 texts
QStringList Kintou(const THj19Asset& a);                       // group 4, 17 texts
QStringList Shougaku(const THj19Asset& a);                     // group 5, 15 texts
QStringList Ikkatu(const THj19Asset& a);                       // group 6, 15 texts
// The closing record of group 6 from S, the sum of KISOKIN, and the company rounding mode.
QStringList Toki(qint64 sum, int roundingMode);                // 9 texts

} // namespace Hj19Values
