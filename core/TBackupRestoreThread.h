#pragma once
// The one worker that backs up, restores, copies and rebuilds a Firebird database (the
// system database or a data set's accounting database) for every caller, with the
// personal-number rules around a data set's backup and restore and the zone block that a
// backup file carries at its end.
// Documented routines: Create (the constructor), IsTerminated, ClearZoneInfo, ReadZoneInfo,
// WriteZoneInfo, Execute, ConfirmMyNumber, BackupData, RestoreData, CopyDatabase,
// RebuildDatabase.
//
// Every step shows boxes and works on the databases, so every step runs on the main thread:
// Start queues Execute on the main thread's event loop, where the caller's wait runs it
// while it processes messages. The calls that wait on the server go on while the main thread
// handles its events, and end early at the operator's Cancel (ServerWait); a run cancelled so
// fails with the message that says so. A caller does:
//
//     TBackupRestoreThread worker(true);      // suspended
//     worker.Mode = 0; worker.ServerName = ...; worker.DatabaseFile = ...; ...
//     worker.RunToEnd();                      // keeps processing messages
//     if (!worker.Success)
//         ShowMessageBox(worker.MessageText + "\r" + worker.MessageText2, ...);
//
// The terminated flag is set on every way out of Execute, an exception included.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

class TBackupRestoreThread
{
public:
    // createSuspended false starts the run at once (as Start does).
    explicit TBackupRestoreThread(bool createSuspended);
    ~TBackupRestoreThread();
    TBackupRestoreThread(const TBackupRestoreThread&) = delete;
    TBackupRestoreThread& operator=(const TBackupRestoreThread&) = delete;

    // 0 backup, 1 restore, 2 copy (DatabaseFile into TargetDatabaseFile), 3 rebuild (back up
    // and restore into the same database); any other value runs nothing.
    int32_t Mode = 0;
    // Off the local engine's road: 0 the database server is reached directly; 1 files travel
    // through the file-manager database of the server (callers set 1 in connection modes 1 and 2).
    uint8_t ServerKind = 0;
    uint8_t MyNumberCheck = 1;     // 1: the personal-number check step runs first
    QString ServerName;            // the server as the settings name it (TDM::OnLocalEngine picks the road)
    QString DatabaseFile;          // the database to back up or to restore into
    QString TargetDatabaseFile;    // mode 2: the database that receives the copy
    QString BackupFile;            // the backup file on this computer
    QString ServerWorkFolder;      // where a shared backup or restore puts its server work file; SVBACKUPDIR when empty
    uint8_t RestoreIndexes = 0;    // index flag of every restore (callers set 1)
    uint8_t KeepPageSize = 0;      // 1: a restore keeps the backup's page size (a database's own backup put back)
    uint8_t Success = 0;           // result, read after IsTerminated
    QString MessageText;           // first line of the failure message
    QString MessageText2;          // second line ("\r" between the two when shown)
    // The folder whose database others have attached, when that stopped a restore or a copy:
    // found by the restore's check, or by the engine refusing the shutdown before the swap
    // to a program that attached after that check. MessageText then says it is in use.
    QString InUseFolder;
    uint8_t WriteZone = 0;         // 1: append the zone block after a successful backup
    uint8_t AskMyNumber = 0;       // 1: the check step asks the operator (backup only)
    uint8_t LogMyNumber = 0;       // 1: log a backup or restore that carries personal numbers
    uint8_t ExcludeMyNumber = 0;   // set by the check step: back up without personal numbers
    int32_t MyNumberAction = 0;    // 0 none; 6 the backup carries them; 7 the restored backup does
    QString ProcessName;           // caller's name for the personal-number log; AppTitle at first

    // Zone: the data set a backup came from.
    QString SHOUGOU;               // company trade name
    QString KISHU;                 // first day of the fiscal year, as the caller's date text
    QString KIMATU;                // last day of the fiscal year
    int32_t SIWAKE = 0;            // journal-entry count
    int32_t TOTALSIWAKE = 0;       // total journal-entry count
    QString DATAVARSION;           // data version "%d.%d.%d"
    int32_t GASSAN = 0;            // consolidation kind
    int32_t USEMYNUMBER = 0;       // 1: the data set manages / the backup carries personal numbers

    // Queues the run on the main thread's event loop (a reused object may start again once
    // it has terminated).
    void Start();
    // True once the run has ended in any way.
    bool IsTerminated() const { return m_terminated.load(); }
    // Start, then the callers' wait while window messages run (the run's steps run inside
    // that message processing); returns as soon as the run has ended.
    void RunToEnd();

    void ClearZoneInfo();
    // Reads the zone block found in the last 512 bytes of the file into the zone fields
    // (after ClearZoneInfo; missing or non-numeric integers become 0); with cut the block is
    // taken off the file. True when SHOUGOU is not empty.
    bool ReadZoneInfo(const QString& backupFile, bool cut);
    // Appends the zone block; nothing when SHOUGOU is empty. False when it could not be
    // written.
    bool WriteZoneInfo(const QString& backupFile);

    // The run's body: clears the result, runs the steps of Mode, sets the terminated flag.
    void Execute();

    void ConfirmMyNumber();
    void BackupData();
    void RestoreData();
    void CopyDatabase();
    void RebuildDatabase();

private:
    // The failed result of a restore or a copy into folder's database that another program has
    // attached.
    void refuseInUse(const QString& folder);
    // Backs up database into BackupFile by the route of ServerKind and ServerName.
    bool backupDatabase(const QString& database);
    // Restores BackupFile into DatabaseFile by the route of ServerKind and ServerName.
    bool restoreDatabase();
    // The file-manager route: the server backs up into a work file of its own, which is
    // carried here; or the backup is carried there and the server restores from it.
    bool sharedBackup(const QString& database);
    bool sharedRestore();

    QObject m_context; // drops a queued run when the worker is destroyed first
    std::atomic<bool> m_terminated{false};
};
