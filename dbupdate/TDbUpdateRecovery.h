#pragma once
// What the records of cut version-up runs (TDbUpdateRunRecord) in the temp folder mean for
// a run about to start on one database. A record is acted on only when it is proven this
// account's own (its folder, the record and its backup: no link, one name, this account's,
// writable by no other) and names this very database by what the database carries (its
// file and creation time), not by its path alone: any other file at that path, a restored
// save among them, is another database.
// Carries: TDbUpdateRecovery.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "dbupdate/StepDatabase.h"
#include "dbupdate/TDbUpdateRunRecord.h"

class TDbUpdateRecovery
{
public:
    // The run's database as the environment names it (kind, host, path), with its identity
    // and stored version read now.
    TDbUpdateRecovery(int kind, const QString& host, const QString& databaseFile, const TDbIdentity& identity,
                      const TDbVersion& now);

    // Sorts the records of the run folders under `tempFolder`. Records about other
    // databases, and files that are no whole record, are passed over.
    void Survey(const QString& tempFolder);

    // Acts on what Survey found, each finding told once: names the unproven records and
    // leaves them, removes the records of runs that reached their target, sets aside those
    // whose backup is gone at the run's start, and puts each cut run's backup back through
    // `putBack`, removing its record. False (the operator told what stands where) when a cut
    // run cannot be undone: no run may go over it.
    bool Recover(const std::function<bool(const TDbUpdateRunRecord&)>& putBack) const;

    std::vector<TDbUpdateRunRecord> ToPutBack;         // cut short of its target: its backup goes back
    std::vector<TDbUpdateRunRecord> Finished;          // the target reached: only its clearing up was cut
    std::vector<TDbUpdateRunRecord> BackupGoneAtStart; // no backup, the database at the run's start
    std::vector<TDbUpdateRunRecord> BackupGone;        // no backup, the database part-way
    QStringList Unproven; // records naming this database's path that fail a check: left as they are

private:
    static bool isOwnFolder(const QString& folder);
    // lstat: a regular file with one name, this account's, writable by no other.
    static bool isOwnFile(const QString& file);

    int m_kind;
    QString m_host;
    QString m_databaseFile;
    TDbIdentity m_identity;
    TDbVersion m_now;
};
