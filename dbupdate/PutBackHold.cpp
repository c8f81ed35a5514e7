#include "dbupdate/PutBackHold.h"

#include <QDir>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TDataListRec.h"
#include "core/TSystemDef.h"

namespace {

bool sameFolder(const QString& a, const QString& b)
{
    return !a.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

} // namespace

PutBackHold::PutBackHold(const QString& databaseFile)
    : m_folder(QDir::cleanPath(QFileInfo(databaseFile).path()))
{
    m_list.FConnectMode = ConnectMode;
    m_list.SetDataPlaceRec(SystemDef().サーバのデータの場所);
    m_info.Mode = static_cast<quint8>(ConnectMode);
}

PutBackHold::~PutBackHold()
{
    if (m_marked)
        m_info.WriteDataStatus(m_folder, m_statusBefore);
    // the gate gives back what it holds
}

void PutBackHold::markRun()
{
    TDataInfomationRec rec;
    TDataInfomation::ClearDataInfo(rec);
    if (!m_info.ReadDataInfo(m_folder, rec))
        return; // a file that cannot be read is told when the row is used
    m_statusBefore = rec.STATUS;
    m_marked = m_info.WriteDataStatus(m_folder, 5);
}

int32_t PutBackHold::findRow(TDataListRec& row, bool& ownSet)
{
    // A distributed set lies in a sub-folder of its consolidated set's folder, which is the
    // folder the catalogue finds its row by.
    for (const QString& candidate : {m_folder, QFileInfo(m_folder).path()}) {
        TDataSentakuRec found;
        if (!m_list.GetDataListRecordByPath(candidate, found))
            continue;
        row = found;
        if (sameFolder(DataPathOf(found), m_folder)) {
            ownSet = true;
            return found.REC;
        }
        for (const QString& child : m_list.ChildDataPaths(found.REC))
            if (sameFolder(child, m_folder)) {
                ownSet = false;
                return found.REC;
            }
    }
    return 0;
}

QString PutBackHold::Take()
{
    const TSystemDef& sd = SystemDef();
    // The row and the hold's record live in the system database's catalogue.
    if (!dm().IBDatabaseDEF.Connected() && !dm().fnAccDefConnected(sd.HOSTNAME, false))
        return QStringLiteral("システムデータに接続できないため、このデータを処理中にすることが出来ませんでした。\r%1\r"
                              "システムデータに接続できるようにしてから、もう一度実行して下さい。")
            .arg(m_folder);
    TDataListRec row;
    bool ownSet = false;
    const int32_t rec = findRow(row, ownSet);
    const QString unlisted = QStringLiteral("このデータは、データの一覧に見つからないため、処理中にすることが出来ませんでした。\r%1\r"
                                            "データの選択で、このデータが一覧にあることを確かめてから、もう一度実行して下さい。")
                                 .arg(m_folder);
    if (rec < 1)
        return unlisted;
    // The database the backup replaces is shut down by the restore itself once its copy is
    // validated (the act's hold), the gate recording the hold before it; a consolidated set's
    // distributed sets the gate shuts down. So the next list read brings the whole row back
    // online whatever step a cut put-back reached. A distributed set's put-back holds its
    // consolidated set's row and replaces nothing else of it.
    const QStringList folders = ownSet ? RowDataFolders(m_list, rec) : QStringList{m_folder};
    // The operator's own lock on the row (the version-up of the set in use) stays as it is.
    const bool operatorsLock = row.DATALOCK > 0 && row.DATALOCK == sd.LOGINCODE && !m_list.RunDataLocked(rec);
    m_gate.emplace(m_list, rec, folders, DataSetGate::EngineHold::ByAct);
    const DataSetGate::Refusal refusal = m_gate->Take(
        RunLockKind::Operation, operatorsLock ? DataSetGate::Row::OperatorsLock : DataSetGate::Row::Take);
    QString told;
    switch (refusal) {
    case DataSetGate::Refusal::None:
        if (operatorsLock)
            markRun();
        return {};
    case DataSetGate::Refusal::RowHeld:
        told = QStringLiteral("このデータは他のオペレータまたは他の処理が使用中です。\r%1\r"
                              "その処理が終わってから、もう一度実行して下さい。")
                   .arg(m_folder);
        break;
    case DataSetGate::Refusal::InUse:
        told = QStringLiteral("分散データを他のプログラムが使用中です。\r%1\r"
                              "そのプログラムを終了してから、もう一度実行して下さい。")
                   .arg(m_gate->Reason());
        break;
    case DataSetGate::Refusal::UnlistedSet: // the row is free: the set in its folder is nobody's listed one
        told = unlisted;
        break;
    case DataSetGate::Refusal::Failed:
        told = QStringLiteral("このデータを処理中にすることが出来ませんでした。\r%1\r"
                              "理由を取り除いてから、もう一度実行して下さい。")
                   .arg(m_gate->Reason());
        break;
    }
    m_gate.reset();
    return told;
}
