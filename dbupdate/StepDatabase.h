#pragma once
// What the version-up reads of the database a run works on, through a connection of its
// own (the data module's connections are closed while steps run): its stored version and
// whether the engine holds it read-only, and what names the database itself.
// Carries: TDbVersion, TDbIdentity, ReadStoredVersion, IsReadOnlyDatabase, ReadDatabaseIdentity,
// ReadOpenDatabase, WriteRunToken, DatabaseIsLocal.

#include <QString>

#include <compare>

class FbDatabase;

struct TDbVersion
{
    int Major = 0, Minor1 = 0, Minor2 = 0;
    auto operator<=>(const TDbVersion&) const = default;
    QString Text() const; // "%d.%d.%d"
    // "major.minor.revision" split at "." by the suite's splitter: with exactly three parts
    // each part as a number, 0 for a part that is none; any other text 0.0.0. True only when
    // all three parts are numbers.
    static bool FromText(const QString& text, TDbVersion& version);
};

// What the database itself carries, so a record of a run names this very database and not
// whatever file later stands at its path: a restore makes a new creation time.
struct TDbIdentity
{
    QString Created;         // the engine's creation time of the database
    quint64 Device = 0;      // the file's device and inode when it is on this computer, else 0
    quint64 Inode = 0;
    qint64 Pages = 0;        // the pages the database has, and their size
    int PageSize = 0;
    // The token of the last version-up run that began on the database (see WriteRunToken),
    // empty when none did: a copy made before that run cannot carry it.
    QString Token;
    // A digest of the database's user objects (columns, views, procedures, triggers,
    // generators): a run's steps change them, a backup and restore does not.
    QString Objects;
};

// Kind 0 the system database, 1 the chosen data set's accounting database, as the
// environment record names them. The newest VERSION row, or ACCVERSION row 1; false when
// the database cannot be read.
bool ReadStoredVersion(int kind, TDbVersion& version);

// Whether the database is set read-only. Throws FbError when it cannot be opened.
bool IsReadOnlyDatabase(int kind);

// The identity of the database of the kind; false when it cannot be opened or its file,
// on this computer, cannot be looked at.
bool ReadDatabaseIdentity(int kind, TDbIdentity& identity);

// The identity and stored version of a database the caller holds open (kind 1, at `file`
// on this computer when `local`); false when they cannot be read.
bool ReadOpenDatabase(FbDatabase& db, const QString& file, bool local, TDbIdentity& identity, TDbVersion& version);

// Writes a run's token into the database of the kind in a transaction of its own, before
// the run's backup: the backup, and the database the run goes on to change, carry it. It is
// the description of the version table; the database's own description is the operator's
// and is left as it is (only an earlier build's token held there is cleared).
// False when it cannot be written.
bool WriteRunToken(int kind, const QString& token);

// Whether the database file of the connection lies on this computer: no server, or the
// server of this computer under any of its names.
bool DatabaseIsLocal();
