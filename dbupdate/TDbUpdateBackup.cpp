#include "dbupdate/TDbUpdateBackup.h"

#include <exception>

#include "core/FbErrorLog.h"
#include "core/TDM.h"

bool TDbUpdateBackup::Backup(const TDbUpdateBackupJob& job)
{
    try {
        return job.Server ? dm().GbakBackup(0, job.Host, job.DatabaseFile, job.BackupFile, true)
                          : dm().BackupFDB(3, QString(), job.DatabaseFile, job.BackupFile, true);
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("バックアップ中にエラーが発生しました。"), ExceptionText(e));
    }
    return false;
}

bool TDbUpdateBackup::Restore(const TDbUpdateBackupJob& job)
{
    try {
        return job.Server ? dm().GbakRestore(0, job.Host, job.DatabaseFile, job.BackupFile, true)
                          : dm().RestoreFDB(3, QString(), job.DatabaseFile, job.BackupFile, true);
    } catch (const std::exception& e) {
        fnShowError(QStringLiteral("レストア中にエラーが発生しました。"), ExceptionText(e));
    }
    return false;
}
