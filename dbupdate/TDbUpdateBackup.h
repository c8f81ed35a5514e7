#pragma once
// Backup before and restore after a version-up run. The run asks this object, so tests
// can stand in for the database tools.
// Carries: TDbUpdateBackupJob, TDbUpdateBackup.

#include <QString>

struct TDbUpdateBackupJob
{
    int Kind = 0;          // 0 system database, 1 accounting database
    bool Server = false;   // connection mode 1 or 2: a host off the local engine's road is reached through the
                           // server's file routes; the backup file is still this computer's
    QString Host;          // the settings' name; TDM::OnLocalEngine tells the road
    QString DatabaseFile;
    QString BackupFile;
    int UseMyNumber = 0;   // restore of an accounting database: the data set's personal-number usage
};

class TDbUpdateBackup
{
public:
    virtual ~TDbUpdateBackup() = default;
    // Through the backup and restore worker. A restore that puts a file of this computer
    // back gives it the mode of the file it replaces.
    virtual bool Backup(const TDbUpdateBackupJob& job);
    virtual bool Restore(const TDbUpdateBackupJob& job);

    // Why the restore would refuse to put `job`'s backup in its database's place, asked before
    // anything is changed: the restore's own check of the data folder and the database file
    // (on this computer, the folder this account's alone and the file of that folder's own).
    // What the operator is told, with what to change; empty when it would not refuse.
    static QString PutBackRefusal(const TDbUpdateBackupJob& job);
};
