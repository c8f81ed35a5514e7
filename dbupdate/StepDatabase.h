#pragma once
// What the version-up reads of the database a run works on, through a connection of its
// own (the data module's connections are closed while steps run): its stored version and
// whether the engine holds it read-only.
// Carries: TDbVersion, ReadStoredVersion, IsReadOnlyDatabase.

#include <QString>

#include <compare>

struct TDbVersion
{
    int Major = 0, Minor1 = 0, Minor2 = 0;
    auto operator<=>(const TDbVersion&) const = default;
    QString Text() const; // "%d.%d.%d"
};

// Kind 0 the system database, 1 the chosen data set's accounting database, as the
// environment record names them. The newest VERSION row, or ACCVERSION row 1; false when
// the database cannot be read.
bool ReadStoredVersion(int kind, TDbVersion& version);

// Whether the database is set read-only. Throws FbError when it cannot be opened.
bool IsReadOnlyDatabase(int kind);
