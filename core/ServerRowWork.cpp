#include "core/ServerRowWork.h"

#include "core/AppGlobals.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/ServerPaste.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"

QString ServerRestoreWorkFolder(const TDataSentakuListCtl& list, int32_t rec)
{
    return JoinPath(SystemDef().SVBACKUPDIR, QStringLiteral("restore-") + list.RunLockName(rec));
}

void RemoveServerWorkFolder(const QString& folder)
{
    // A clean-up, also on the way out of a run that failed: a folder the server's routines
    // cannot reach stays, noted in the log (the run that needed it has told the operator).
    TDM& d = dm();
    try {
        if (d.DExist(folder, ConnectMode))
            d.RmDir(folder, ConnectMode, false);
    } catch (const EServerFileReach& e) {
        WriteErrorLog(QStringLiteral("RemoveServerWorkFolder"), ExceptionText(e));
    }
}

int ClearEndedRowRuns(TDataSentakuListCtl& list)
{
    const std::vector<int32_t> freed = list.ClearEndedRunDataLocks();
    for (const int32_t rec : freed) {
        RemoveServerWorkFolder(ServerPasteWorkFolder(list, rec));
        RemoveServerWorkFolder(ServerRestoreWorkFolder(list, rec));
        TDataListRec row;
        row.REC = rec;
        list.GetDataListRecord(0, row, true);
        // A restore into one of the row's distributed sets holds the row too.
        QStringList folders = list.ChildDataPaths(rec);
        folders.prepend(DataPathOf(row));
        for (const QString& folder : folders)
            if (!folder.isEmpty())
                dm().RemoveCutRestoreWork(JoinPath(folder, DataDbFileName));
    }
    return int(freed.size());
}
