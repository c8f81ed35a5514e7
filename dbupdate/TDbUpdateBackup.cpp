#include "dbupdate/TDbUpdateBackup.h"

#include "core/FbErrorLog.h"
#include "core/TBackupRestoreThread.h"

namespace {

// The backup and restore worker in mode 0 or 1, waited for while the interface keeps
// answering; the worker's end wakes the wait at once.
bool runWorker(const TDbUpdateBackupJob& job, int mode)
{
    TBackupRestoreThread worker(true);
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

} // namespace

bool TDbUpdateBackup::Backup(const TDbUpdateBackupJob& job)
{
    return runWorker(job, 0);
}

bool TDbUpdateBackup::Restore(const TDbUpdateBackupJob& job)
{
    return runWorker(job, 1);
}
