#pragma once
// The record of a version-up run in progress, `dataup.run` in a private folder of the run's
// own under the temp folder, beside the run's backup `dataup.fbk`: written before the first
// step, removed as the run's last act once it reached its target or its backup is put back.
// A run cut off on the way leaves both, and the next run of that very database puts the
// backup back (see TDbUpdateRecovery).
// Carries: TDbUpdateRunRecord.

#include <QString>

#include "dbupdate/StepDatabase.h"

struct TDbUpdateRunRecord
{
    int Kind = 0; // 0 system database, 1 accounting database
    bool Server = false;
    QString Host;
    QString DatabaseFile;
    TDbIdentity Identity;     // of the database when the run began
    int UseMyNumber = 0;      // the data set's personal-number usage, for the restore
    TDbVersion StartVersion;  // where the database stood when the run began
    TDbVersion TargetVersion; // the run's last step
    QString Folder;           // the record's own folder, which holds the record and the backup

    // A new private folder (0700) for a run under the temp folder; empty on failure.
    static QString MakeFolder();
    QString File() const;       // the record: <Folder>/dataup.run
    QString BackupFile() const; // the backup: <Folder>/dataup.fbk

    // Writes the record through a temporary file renamed into place. Throws EFileWrite.
    void Write() const;
    // Reads the record in `folder`; false when it is missing or not a whole record. Reading
    // proves nothing of its owner: see TDbUpdateRecovery.
    static bool Read(const QString& folder, TDbUpdateRunRecord& record);

    // Whether the record is about the database of the kind at this host and path.
    bool Names(int kind, const QString& host, const QString& databaseFile) const;
    // Whether the database that has `identity` is the one the run began on.
    bool Matches(const TDbIdentity& identity) const;

    // Removes the backup, then the record, then the folder: nothing outside the folder.
    void Remove() const;
    // Renames the record so that no run finds it again; its new path, or empty on failure.
    QString SetAside() const;
};
