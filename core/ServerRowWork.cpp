#include "core/ServerRowWork.h"

#include "core/AppGlobals.h"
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
    TDM& d = dm();
    if (d.DExist(folder, ConnectMode))
        d.RmDir(folder, ConnectMode, false);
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
