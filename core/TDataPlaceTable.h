#pragma once
// The data places of the catalogue (DATAPLACEMAN, 100 rows; place 0 the standard place):
// loading them (the first use inserts the 100 rows), saving the changes of the places
// (naming a place makes its catalogue block in DATALIST_EX through SP_DATALIST_INSERT,
// freeing it removes the block), and the services the data selection asks of them.
// Documented routines: the load, the save, the data check, GetPlaceNames, GetPlaceRec,
// GetPlacePath, FindPlaceIndex, FindPlacePath.
//
// Runs on the data module's system transaction, started when not active and ended only
// when started here; database errors pass to the caller (FbError).

#include <QString>

#include <cstdint>
#include <vector>

struct TDataPlaceEntry
{
    enum State : int32_t { Unchanged = 0, Named = 1, Changed = 2, Freed = 9 };
    int32_t REC = 0;
    int32_t State = Unchanged;
    int32_t ORDERKBN = 0;
    QString PATH;
    QString NAME;
    QString YOBI;
};

class TDataPlaceTable
{
public:
    static constexpr int kPlaceCount = 100;

    std::vector<TDataPlaceEntry> Entries;

    // All places, or only the named ones, in display order.
    void Load(bool namedOnly);
    // Whether a place may be named: not while its rows past 9,999 would share the folders of
    // its first rows (the catalogue procedure still holds the four-digit rule); a refusal is
    // shown. Throws FbError.
    bool CanNamePlace();
    // Writes every changed entry and clears the change states. A named place whose rows the
    // catalogue procedure gave a shared folder is not written: std::runtime_error with the
    // operator's text. Throws FbError.
    void Save();
    // Whether any catalogue row of the place has its folder (asked with the connection mode).
    bool HoldsData(int32_t rec, int mode);

    // Reloads the named places and answers their names, each followed by "\r".
    QString GetPlaceNames();
    int32_t GetPlaceRec(int index) const;
    QString GetPlacePath(int index) const;
    int FindPlaceIndex(int32_t rec) const;
    QString FindPlacePath(int32_t rec) const;
};
