#include "dbupdate/TDbUpdateBackup.h"

#include <QFile>
#include <QFileInfo>

#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/TBackupRestoreThread.h"
#include "core/TDM.h"

namespace {

// The backup and restore worker in mode 0 or 1, waited for while the interface keeps
// answering; the worker's end wakes the wait at once.
bool runWorker(const TDbUpdateBackupJob& job, int mode)
{
    TBackupRestoreThread worker(true);
    // gate: a data set's put-back runs under its caller's hold (PutBackHold); the system
    // database is no data set, and a backup replaces nothing
    worker.Mode = mode;
    worker.ServerKind = job.Server ? 1 : 0;
    worker.ServerName = job.Host;
    worker.DatabaseFile = job.DatabaseFile;
    worker.BackupFile = job.BackupFile;
    worker.RestoreIndexes = 1;
    worker.KeepPageSize = 1; // the database's own backup goes back as it was, its page size kept
    if (mode == 1 && job.Kind == 1)
        worker.USEMYNUMBER = job.UseMyNumber;
    worker.RunToEnd();
    // The run reports the failure in its own words; the worker's reason is kept in the log.
    if (!worker.Success && !worker.MessageText.isEmpty())
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"), worker.MessageText + QLatin1Char(' ') + worker.MessageText2);
    return worker.Success != 0;
}

// Whether the restore of the job puts files this process judges on the disk in place.
bool putsBackLocally(const TDbUpdateBackupJob& job)
{
    return TDM::FilesHandledHere(job.Host);
}

} // namespace

QString TDbUpdateBackup::PutBackRefusal(const TDbUpdateBackupJob& job)
{
    if (!putsBackLocally(job))
        return {};
    const QString folder = QFileInfo(job.DatabaseFile).path();
    DataSetFolderFault fault = OwnDataSetFolderFault(folder);
    if (fault == DataSetFolderFault::None && !IsOwnDatabaseFile(job.DatabaseFile))
        fault = DataSetFolderFault::ForeignDatabase;
    if (fault == DataSetFolderFault::None)
        return {};
    return DataSetFolderRefusal(fault, folder)
           + QStringLiteral("\rこのフォルダでは、更新前のデータを戻すことが出来ません。フォルダの所有者をこの利用者にして、"
                            "他の利用者が書き込めないようにしてから（データベースのファイルは、このフォルダの通常の"
                            "ファイルにしてから）、もう一度実行して下さい。");
}

bool TDbUpdateBackup::Backup(const TDbUpdateBackupJob& job)
{
    return runWorker(job, 0);
}

bool TDbUpdateBackup::Restore(const TDbUpdateBackupJob& job)
{
    // The restore puts its file in place with the database's own mode (TDM.RestoreFDB).
    return runWorker(job, 1);
}
