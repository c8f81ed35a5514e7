#pragma once
// The two menu layouts that were in force before the processing control named modules:
// one for processing levels up to 1000 (pages 1-10) and one for levels above 1000
// (pages 1-12), 20 places a page; and the lookup of a place in them.
// Carries: TMenuListRec, OldMenuListLow, OldMenuListHigh, FindOldMenuProc.

#include <QString>

#include <cstdint>
#include <vector>

struct TMenuListRec
{
    QString ModuleId;    // empty for an empty place
    int32_t Group = 0;   // menu page
    int32_t Position = 0; // 0-19
    int32_t Reserved = 0;
    int32_t Flag = 0;
    int32_t MenuNo = -1; // -1 for an empty place
    QString Caption;
    QString Text2;
    QString Params;      // name=value lines separated by CR
    uint8_t ReservedByte = 0;
};

const std::vector<TMenuListRec>& OldMenuListLow();  // 200 entries
const std::vector<TMenuListRec>& OldMenuListHigh(); // 240 entries

struct TOldMenuProc
{
    QString ModuleId;
    QString Option;    // the "SyoriType=" line of the entry, empty when it has none
    QString ModuleId2; // the module id once more
};

// The module a place of the old menu started, for the processing level. The federation
// edition's layout for levels up to 1000 had four places of page 1 of its own.
TOldMenuProc FindOldMenuProc(int level, int page, int position);
