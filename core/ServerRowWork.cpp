#include "core/ServerRowWork.h"

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/ServerPaste.h"
#include "core/StagedDataFile.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TGassanDataCtl.h"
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
            // gate: a run's server work folder, or what a gone run made in a row that names no set
            d.RmDir(folder, ConnectMode, false);
    } catch (const EServerFileReach& e) {
        WriteErrorLog(QStringLiteral("RemoveServerWorkFolder"), ExceptionText(e));
    }
}

namespace {

bool makesNewSet(RunLockKind kind)
{
    return kind == RunLockKind::NewData || kind == RunLockKind::NewSet;
}

} // namespace

int ClearEndedRowRuns(TDataSentakuListCtl& list, std::vector<int32_t>* stillOut, int* newSets)
{
    int freed = 0;
    TDataInfomation info;
    for (const EndedRunLock& ended : list.ClearEndedRunDataLocks()) {
        const int32_t rec = ended.rec;
        if (IsServerConnectMode()) { // stand-alone runs make no work folders on a server
            RemoveServerWorkFolder(ServerPasteWorkFolder(list, rec));
            RemoveServerWorkFolder(ServerRestoreWorkFolder(list, rec));
        }
        TDataListRec row;
        row.REC = rec;
        list.GetDataListRecord(0, row, true);
        // A restore into one of the row's distributed sets holds the row too.
        for (const QString& folder : RowDataFolders(list, rec)) {
            dm().RemoveCutRestoreWork(JoinPath(folder, DataDbFileName));
            info.ClearEndedRunStatus(folder);
        }
        // The run was making the row's data set in a folder that held none: whatever it made
        // is nobody's while the catalogue does not name it.
        const QString folder = DataPathOf(row);
        if (makesNewSet(ended.kind) && !folder.isEmpty() && (row.ENTTEXT.isEmpty() || IsFreeAreaName(row.ENTTEXT)))
            RemoveServerWorkFolder(folder);
        if (ended.kind == RunLockKind::NewDistributed)
            TGassanDataCtl::UndoCutBunsanData(list, rec, folder);
        if (ended.kind == RunLockKind::BringBack) {
            if (stillOut)
                stillOut->push_back(rec);
        } else if (ended.kind == RunLockKind::ShareTakeOut || ended.kind == RunLockKind::ShareStoreBack) {
            list.NoteCutShareSwap(rec, ended.kind);
        } else if (ended.kind == RunLockKind::NewSet || ended.kind == RunLockKind::NewDistributed) {
            if (newSets)
                ++*newSets;
        } else {
            ++freed;
        }
    }
    // Last: a gone run's hold. Its half restore is put right by its own work files first, as
    // above (a run that held the row by the operator's own lock left no run lock, only its
    // hold), its staging copy goes, then its databases come back online and its status goes.
    for (const int32_t rec : list.EndedRunHolds())
        for (const QString& folder : RowDataFolders(list, rec)) {
            dm().RemoveCutRestoreWork(JoinPath(folder, DataDbFileName));
            RemoveGoneRunsStagedDataFile(folder);
        }
    for (const int32_t rec : UndoEndedRunHolds(list))
        for (const QString& folder : RowDataFolders(list, rec))
            info.ClearEndedRunStatus(folder);
    UndoEndedAreaHolds(list);
    return freed;
}
