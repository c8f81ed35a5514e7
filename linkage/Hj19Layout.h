#pragma once
// Element names of the DATA part of the intermediate file: the sheet and record
// element of each depreciation group and the child names of every record.
// Groups: 1 straight-line, 2 declining-balance, 3 lease, 4 even, 5 small-sum, 6 lump-sum.
// Carries: SheetName, RecordName, ChildNames, TokiNames, kGroupCount.

#include <QString>
#include <QStringList>

namespace Hj19Layout {

constexpr int kGroupCount = 6;

// Group 1-6 -> "HJK160119" ... "HJK160819".
QString SheetName(int group);
// Index 0 the detail record ("TEIGAKU_MEISAI_19", ...), index 1 the closing record.
QString RecordName(int group, int index);
// Full child names of a group's detail record ("TEIGAKU_MEISAI_19_ZOKUSEI", ...), in element order.
const QStringList& ChildNames(int group);
// Children of the lump-sum closing record IKKATU_TOUKI.
const QStringList& TokiNames();
// Children of the lease closing record LEASE_OTHER.
const QStringList& LeaseOtherNames();

} // namespace Hj19Layout
