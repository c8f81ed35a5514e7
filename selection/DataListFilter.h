#pragma once
// Whether a catalogue row passes the search conditions of the data-selection list.
// Carries: DataListRowPasses.

struct TDataKensakuRec;
struct TDataListRec;

// Data type (-13: types 1 and 3), name part, person in charge, version by the version
// mode, code prefix; a condition that is 0 or empty does not filter.
bool DataListRowPasses(const TDataKensakuRec& jyoken, const TDataListRec& row);
