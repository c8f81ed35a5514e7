#include "core/ServerPaste.h"

#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/TBackupRestoreThread.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/text/FaultSeam.h"

QString ServerPasteWorkFolder(const TDataSentakuListCtl& list, int32_t rec)
{
    return JoinPath(SystemDef().SVBACKUPDIR, QStringLiteral("paste-") + list.RunLockName(rec));
}

ServerPasteResult PasteOnServer(TDataSentakuListCtl& list, int32_t rec, const QString& sourceFolder,
                                const QString& targetFolder, const QStringList& distributed,
                                const std::function<void(bool copied)>& whileHeld,
                                const std::function<void(DataSetGate::Refusal, const DataSetGate&)>& refused)
{
    // A paste into a folder without a data set makes the row's data set: a cut one's copy goes.
    const RunLockKind kind = dm().FExist(JoinPath(targetFolder, DataDbFileName), ConnectMode) ? RunLockKind::Operation
                                                                                            : RunLockKind::NewData;
    // The hold on the row's database is recorded before the copy's restore shuts it down, so
    // that the next list read brings it back online whatever step a cut paste reached; the
    // distributed sets the gate shuts down itself.
    DataSetGate gate(list, rec, QStringList{targetFolder} + distributed, DataSetGate::EngineHold::ByAct);
    if (const DataSetGate::Refusal refusal = gate.Take(kind, DataSetGate::Row::Take, DataSetGate::Target::RowsFolder); refusal != DataSetGate::Refusal::None) {
        if (refusal == DataSetGate::Refusal::RowHeld)
            return ServerPasteResult::Held;
        if (refused)
            refused(refusal, gate);
        return ServerPasteResult::Refused;
    }
    TDataInfomation info;
    info.WriteDataStatus(targetFolder, 7);
    FaultPoint("server-paste-held");
    const QString work = ServerPasteWorkFolder(list, rec);
    // What a cut paste of this row left is not this paste's.
    RemoveServerWorkFolder(work);
    bool copied = false;
    bool inUse = false;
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
        inUse = !worker.InUseFolder.isEmpty();
        FaultPoint("server-paste-copied");
        RemoveServerWorkFolder(work);
    }
    if (whileHeld) {
        whileHeld(copied);
        FaultPoint("server-paste-finished");
    }
    info.WriteDataStatus(targetFolder, 1);
    gate.Release();
    if (copied)
        return ServerPasteResult::Copied;
    return inUse ? ServerPasteResult::InUse : ServerPasteResult::Failed;
}
