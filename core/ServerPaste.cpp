#include "core/ServerPaste.h"

#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/TBackupRestoreThread.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/text/FaultSeam.h"

QString ServerPasteWorkFolder(const TDataSentakuListCtl& list, int32_t rec)
{
    return JoinPath(SystemDef().SVBACKUPDIR, QStringLiteral("paste-") + list.RunLockName(rec));
}

ServerPasteResult PasteOnServer(TDataSentakuListCtl& list, int32_t rec, int32_t loginCode, const QString& sourceFolder,
                                const QString& targetFolder, const std::function<void(bool copied)>& whileHeld)
{
    // A paste into a folder without a data set makes the row's data set: a cut one's copy goes.
    const RunLockKind kind = dm().FExist(JoinPath(targetFolder, DataDbFileName), ConnectMode) ? RunLockKind::Operation
                                                                                            : RunLockKind::NewData;
    if (!list.TakeRunDataLock(rec, loginCode, kind))
        return ServerPasteResult::Held;
    FaultPoint("server-paste-held");
    const QString work = ServerPasteWorkFolder(list, rec);
    // What a cut paste of this row left is not this paste's.
    RemoveServerWorkFolder(work);
    bool copied = false;
    if (dm().MkDir(work, ConnectMode)) {
        TBackupRestoreThread worker(true);
        worker.ProcessName = QStringLiteral("データ選択");
        worker.Mode = 2;
        worker.ServerKind = 0;
        worker.ServerName = SystemDef().HOSTNAME;
        worker.DatabaseFile = JoinPath(sourceFolder, DataDbFileName);
        worker.TargetDatabaseFile = JoinPath(targetFolder, DataDbFileName);
        worker.BackupFile = JoinPath(work, QFileInfo(BackupFileName).completeBaseName() + QStringLiteral(".%1").arg(SystemDef().OPNO));
        worker.RestoreIndexes = 1;
        worker.RunToEnd();
        copied = worker.Success != 0;
        FaultPoint("server-paste-copied");
        RemoveServerWorkFolder(work);
    }
    if (whileHeld) {
        whileHeld(copied);
        FaultPoint("server-paste-finished");
    }
    list.ReleaseRunDataLock(rec, loginCode);
    return copied ? ServerPasteResult::Copied : ServerPasteResult::Failed;
}
