#pragma once
// unlha32: the LHA archiver's whole entry list, bound once at program start. Every
// entry starts at its fallback; the entries the archiver offers replace theirs when
// it loads. No transfer calls through this table: the data-communication form binds
// the two entries it uses itself.
// Documented routines: LoadUnlhaDll, FreeUnlhaDll, UnlhaNotLoaded.

#include <QString>
#include <QVariantList>

#include <array>

struct TUnlhaEntry
{
    const char* Name;
    int ArgCount;
};

// The 41 entries, in binding order, with their numbers of arguments.
extern const std::array<TUnlhaEntry, 41> UnlhaEntries;

// Sets every entry to its fallback, then loads the archiver and binds what it offers.
void LoadUnlhaDll();
// Releases the archiver; the entries fall back again.
void FreeUnlhaDll();
// True between a load that found the archiver and its release.
bool UnlhaLoaded();
// True when the named entry is bound to the archiver rather than to its fallback.
bool UnlhaBound(const QString& name);
// Calls the named entry with its arguments. A name outside the table or a wrong
// number of arguments is a programming fault and answers 0 without a call.
int UnlhaCall(const QString& name, const QVariantList& args);
// The fallback of every entry: tells the operator that the archiver is not loaded
// (caption "PANIC!!") and answers 0.
int UnlhaNotLoaded(const QString& name);
