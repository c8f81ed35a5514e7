#include "exchange/common/OpenDataSetGate.h"

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"

namespace {

struct OpenRow
{
    int32_t rec = 0;
    bool distributed = false; // the open set is one of the row's distributed sets
};

// The catalogue row of the open data set: stand-alone the row's number is its folder's name
// and a distributed set is a sub-folder of its row's folder; through the server the row names
// the folder, or the folder above it for a distributed set.
OpenRow openRow(TDataSentakuListCtl& list, const QString& dataDir)
{
    OpenRow row;
    if (ConnectMode == cmStandAlone) {
        QString first, second;
        fnSplitDataPath(dataDir, first, second);
        row.rec = first.toInt();
        row.distributed = !second.isEmpty();
        return row;
    }
    row.rec = list.GetRecByPasName(dataDir);
    if (row.rec < 1) {
        row.rec = list.GetRecByPasName(dataDir.section(QLatin1Char('/'), 0, -2));
        row.distributed = true;
    }
    return row;
}

QString inUseText(const QString& act, const QString& reason)
{
    return QStringLiteral("このデータは他のプログラムで使用中のため%1は行えません。データは元のままです。\r"
                          "使用中のプログラムを終了してから、もう一度%1を行って下さい。\r%2")
        .arg(act, reason);
}

QString stoppedText(const QString& act, const QString& reason)
{
    return QStringLiteral("データの%1を中止しました。データは元のままです。\r%2").arg(act, reason);
}

} // namespace

OpenDataSetGate::OpenDataSetGate(DataSetGate::EngineHold engineHold)
    : m_engineHold(engineHold)
{
    m_list.FConnectMode = ConnectMode;
    m_list.SetDataPlaceRec(SystemDef().サーバのデータの場所);
}

QString OpenDataSetGate::Take(const QString& act)
{
    const TSystemDef& sd = SystemDef();
    const QString dataDir = fnExcludeBackslash(sd.DataDir);
    const OpenRow row = openRow(m_list, dataDir);
    TDataListRec record;
    record.REC = row.rec;
    if (row.rec > 0)
        m_list.GetDataListRecord(0, record, false);
    const QString unlisted = QStringLiteral("このデータはデータの一覧に見つからないため、%1は行えません。\r%2").arg(act, dataDir);
    if (row.rec < 1 || record.REC != row.rec)
        return unlisted;
    // A lock the operator holds on the row stays theirs; a run's lock is no such lock, and a
    // free row (its lock 0) is taken whatever the operator's code.
    const bool operatorsLock = record.DATALOCK != 0 && record.DATALOCK == sd.LOGINCODE && !m_list.RunDataLocked(row.rec);
    const QStringList folders = row.distributed ? QStringList{dataDir} : RowDataFolders(m_list, row.rec);
    dm().AccDatDisconnect(sd.DataDir, false, false);
    m_gate.emplace(m_list, row.rec, folders, m_engineHold);
    const DataSetGate::Refusal refusal
        = m_gate->Take(RunLockKind::Operation, operatorsLock ? DataSetGate::Row::OperatorsLock : DataSetGate::Row::Take);
    // When the act shuts the set's own database down itself, the hold on it is tried here.
    if (refusal == DataSetGate::Refusal::None && m_engineHold == DataSetGate::EngineHold::ByAct)
        return told(act, m_gate->TryActsHold(), unlisted);
    return told(act, refusal, unlisted);
}

QString OpenDataSetGate::told(const QString& act, DataSetGate::Refusal refusal, const QString& unlisted)
{
    const QString reason = m_gate ? m_gate->Reason() : QString();
    if (refusal != DataSetGate::Refusal::None)
        m_gate.reset();
    switch (refusal) {
    case DataSetGate::Refusal::None:
        return {};
    case DataSetGate::Refusal::RowHeld:
        return QStringLiteral("このデータは他のオペレータが使用中のため%1は行えません。").arg(act);
    case DataSetGate::Refusal::InUse:
        return inUseText(act, reason);
    case DataSetGate::Refusal::UnlistedSet: // the row is free: the open set is nobody's listed one
        return unlisted;
    case DataSetGate::Refusal::Failed:
        return stoppedText(act, reason);
    }
    return {};
}

QString OpenDataSetGate::InUseRefusal(const QString& act, const QString& folder)
{
    // The engine's words when it still refuses the hold; the folder alone when the program
    // has gone since, or the engine refuses for another reason now.
    const bool stillInUse = m_gate && m_gate->TryActsHold() == DataSetGate::Refusal::InUse;
    const QString reason = stillInUse ? m_gate->Reason() : folder;
    if (stillInUse)
        m_gate.reset();
    return inUseText(act, reason);
}

bool OpenDataSetGate::Release()
{
    const bool given = !m_gate || m_gate->Release();
    m_gate.reset();
    return given;
}
