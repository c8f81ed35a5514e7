#pragma once
// What the records of cut version-up runs (TDbUpdateRunRecord) in the temp folder mean for
// one database. A record belongs to this database's run only when the database carries the
// run's token, which the run wrote into it before its backup and which no earlier copy can
// carry; it names this very file by the file's device and inode (a database of this
// computer, under any path or connection mode) or by host and path (a server's). It is
// acted on only when it is also proven this account's own (its folder, the record and its
// backup: no link, one name, this account's, writable by no other).
// Carries: TDbUpdateRecovery.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "dbupdate/StepDatabase.h"
#include "dbupdate/TDbUpdateRunRecord.h"

class FbDatabase;

class TDbUpdateRecovery
{
public:
    // The run's database as the environment names it (kind, host, path), with its identity
    // (and token) and stored version read now.
    TDbUpdateRecovery(int kind, const QString& host, const QString& databaseFile, const TDbIdentity& identity,
                      const TDbVersion& now);

    // Sorts the records of the run folders under `tempFolder`, changing nothing. Records of
    // other databases, and files that are no whole record, are passed over; a record of this
    // database whose run still holds its folder is a live run (Live), whatever it says; a record of an
    // earlier build (no token) that names this file is refused while the database is short
    // of its target.
    void Survey(const QString& tempFolder);

    // The runs whose folder holds a file naming a process neither proven gone nor running
    // (Unreleased): each is named to the operator (the file, the process and the computer it
    // names); an administrator may release it after a confirmation that defaults to いいえ, which
    // removes that file if it still names that process, and the run is then sorted as a gone
    // run's. False, nothing changed, when one stays: not an administrator, いいえ, or the file
    // changed since it was named.
    bool ReleaseUnproven(bool administrator);
    // The runs of Unreleased sorted as they would be once released, nothing changed: for
    // telling the operator what a run would do.
    void SortAsReleased();

    // Acts on what Survey found, each finding told once. A live run of this database refuses
    // the run (another program is updating it) with nothing touched, as does one still unreleased. Otherwise: names in the error log the records
    // not used (setting aside this account's own), removes the records of runs that reached
    // their target and those set aside once this database stands at their target, sets aside
    // a record whose backup is gone where the database reads the version of the step it
    // began (or its start, none begun), tells of another file at a run's start, and puts each
    // cut run's backup back through `putBack` (which gives the reason it failed, empty on
    // success), removing its record. False (the operator told what stands where, why, and
    // how to go on) when a cut run cannot be undone or a record that may be this database's
    // run fails a check: no run may go over it.
    bool Recover(const std::function<QString(const TDbUpdateRunRecord&)>& putBack) const;

    // At the opening of a data set's database `db` (at `file`): removes this account's
    // records of runs of it that reached their target, and those set aside, so that no
    // finished run's backup outlives it, and the folders of runs cut before their record. Nothing is shown; looks at the database only when
    // the temp folder holds run folders.
    static void ClearFinished(FbDatabase& db, const QString& file);

    struct Doubtful
    {
        TDbUpdateRunRecord Record;
        QString Reason; // why the record and its backup were not used
    };

    std::vector<TDbUpdateRunRecord> Live;              // its run still holds its folder: refused, never touched
    struct UnprovenHold
    {
        TDbUpdateRunRecord Record;
        QByteArray Named; // the bytes of the file naming its process
    };
    std::vector<UnprovenHold> Unreleased; // its folder names a process that cannot be judged: refused until released
    std::vector<TDbUpdateRunRecord> ToPutBack;         // cut short of its target: its backup goes back
    std::vector<TDbUpdateRunRecord> Finished;          // the target reached: only its clearing up was cut
    std::vector<TDbUpdateRunRecord> BackupGoneAtStamp; // no backup, the database at the begun step's (or start's) version
    std::vector<TDbUpdateRunRecord> BackupGone;        // no backup, the database part-way
    std::vector<TDbUpdateRunRecord> CopyAtStart;       // the run's token in another file at the start's version and objects
    std::vector<Doubtful> Unproven;                    // may be this database's run, fails a check: refused
    std::vector<TDbUpdateRunRecord> SetAsideDone;      // set-aside records, this database at their target
    std::vector<TDbUpdateRunRecord> Stale;             // this account's record of this file, not its run: set aside
    QStringList NotUsed; // records naming this file that are not used, with the reason: logged

private:
    // Sorts a record of this database whose run is gone into the lists below.
    void sort(const TDbUpdateRunRecord& record);
    // lstat: a regular file with one name, this account's, writable by no other.
    static bool isOwnFile(const QString& file);
    // Why the record and its backup are not proven this account's own; empty when they are.
    static QString failedOwnership(const TDbUpdateRunRecord& record, bool hasBackup);
    // Whether the folder holds records set aside (those of a finished run are taken for removal).
    bool surveySetAside(const QString& folder);
    // Names in the error log, once, the backup a cut run left beside no record that can be read.
    void nameLeftBackup(const TDbUpdateRunRecord& cut);

    int m_kind;
    QString m_host;
    QString m_databaseFile;
    TDbIdentity m_identity;
    TDbVersion m_now;
};
