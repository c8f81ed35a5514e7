// Saving a data set as a backup file (F6) and restoring one into a row (F7), through the
// backup and restore worker.
#include "selection/TDataSentakuBox.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <cstdio>

#include "core/AppGlobals.h"
#include "core/DateText.h"
#include "core/EServerFileReach.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/ServerRowWork.h"
#include "core/TDM.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/FaultSeam.h"
#include "core/DataSetGate.h"
#include "core/TBackupRestoreThread.h"
#include "selection/ConfirmBox.h"
#include "selection/DataFileCopy.h"
#include "selection/ProgressWindow.h"
#include "selection/SaveFolderHold.h"
#include "selection/TFileOperationBox.h"
#include "selection/TFileOperationBoxEx1.h"
#include "selection/WorkFolder.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

const QString msgNotThisFolder = QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。");
const QString msgInUseRestore = QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。");

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a) == QDir::cleanPath(b);
}

void prepareChoice(TFileOperationBox& box, const QString& title, const QString& message, const QString& hint)
{
    const TSystemDef& sd = SystemDef();
    box.UseHistory = 1;
    box.HistFolder = sd.INIDIR;
    box.HistFile = QStringLiteral("history.ini");
    box.HistSection = QStringLiteral("DataBackFolder");
    box.Title = title;
    box.Message = message;
    box.MessageColor = Qt::red;
    box.PlaceLabel = QStringLiteral("保存先の場所:");
    box.DefaultFolder = sd.DOCDIR;
    box.DefaultFile.clear();
    box.PlaceHint = hint;
    box.FileHint.clear();
    box.DefaultExt.clear();
    box.FilterName.clear();
}

} // namespace

bool TDataSentakuBox::runWorker(TBackupRestoreThread& worker)
{
    worker.RunToEnd();
    if (worker.Success)
        return true;
    ShowWarning(worker.MessageText + QStringLiteral("\r") + worker.MessageText2);
    return false;
}

QString TDataSentakuBox::chooseSaveFolder()
{
    if (!m_saveFileBox)
        m_saveFileBox = std::make_unique<TFileOperationBox>(this);
    TFileOperationBox& box = *m_saveFileBox;
    box.Mode = 3;
    prepareChoice(box, QStringLiteral("データの保存"), QStringLiteral("選択中のデータを保存します。"),
                  QStringLiteral("ﾃﾞｰﾀを保存する場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀを保存する場所を選択します。\r\n前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。"));
    for (;;) {
        box.Setup(1);
        if (box.ShowModal() != 1)
            return QString();
        const QString chosen = fnExcludeBackslash(box.ResultPath);
        if (!sameFolder(chosen, SystemDef().TEMPDIR))
            return chosen;
        ShowInfo(msgNotThisFolder);
    }
}

int TDataSentakuBox::DataHozon(const QString& folder)
{
    return EndAtUnreachable([&] { return saveRow(folder); }, 0);
}

int TDataSentakuBox::saveRow(const QString& folder)
{
    const TSystemDef& sd = SystemDef();
    if (!PrepareSharedSave())
        return 0;
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return 0;
    const QString dataFolder = GetRowDataPath(row);
    // The backup is written beside the database before it goes to the chosen folder.
    if (!dataFolderWritable(dataFolder) || !CheckRowDamage(row))
        return 0;
    const int status = CheckDataFolder(dataFolder, true, true);
    if (status != 1 && !(IsServerConnectMode() && status == 2 && ConfirmBox({QStringLiteral("このデータは他のオペレータが使用中です。保存しますか？")})))
        return 0;
    if (!m_dataInfo->IsUseData(dataFolder))
        return 0;
    QString target = fnExcludeBackslash(folder);
    if (target.isEmpty()) {
        target = chooseSaveFolder();
        if (target.isEmpty())
            return 0;
    } else if (sameFolder(target, sd.TEMPDIR)) {
        ShowInfo(msgNotThisFolder);
        return 0;
    }
    if (!fnForceDirectories(target)) {
        ShowInfo(QStringLiteral("バックアップフォルダの作成に失敗しました。"));
        return 0;
    }
    const QString backupFile = JoinPath(target, BackupFileName);
    if (folder.isEmpty() && QFileInfo::exists(backupFile)
        && !ConfirmBox({QStringLiteral("この場所には、同じ名前のバックアップファイルが既に存在します。"), QStringLiteral("上書きしますか？")}))
        return 0;

    SetDataStatus(dataFolder, 4);
    int result = -1;
    {
        ProgressWindow progress(m_progress, this, QStringLiteral("保存中"), QStringLiteral("保存中、しばらくお待ちください…"), true);
        DataListRefresh(row);
        // The new backup is written under a name of its own and takes the old one's place
        // only once it is complete. A save killed before that leaves its work file, which the
        // next save into the folder removes.
        const SaveFolderHold hold(target);
        QTemporaryFile work(JoinPath(target, SaveFolderHold::WorkFilePattern()));
        if (work.open()) {
            work.close();
            result = runSave(dataFolder, work.fileName()) ? 1 : -1;
            if (result == 1)
                FaultPoint("save-backup-complete");
            // gate: the finished backup takes the place of the backup file of the same name
            if (result == 1 && std::rename(QFile::encodeName(work.fileName()).constData(), QFile::encodeName(backupFile).constData()) != 0) {
                ShowWarning(QStringLiteral("データベースの保存処理を中止しました。"));
                result = -1;
            }
            if (result == 1)
                work.setAutoRemove(false);
        }
        PerfectGrid1->SetCurrentCell(row, colNo);
        raise();
    }
    SetDataStatus(dataFolder, 1);
    show();
    return result;
}

bool TDataSentakuBox::runSave(const QString& dataFolder, const QString& backupFile)
{
    const TSystemDef& sd = SystemDef();
    TBackupRestoreThread worker(true);
    worker.ProcessName = QStringLiteral("データ選択");
    worker.Mode = 0;
    worker.ServerKind = IsServerConnectMode() ? 1 : 0;
    worker.ServerName = sd.HOSTNAME;
    worker.DatabaseFile = JoinPath(dataFolder, DataDbFileName);
    worker.BackupFile = backupFile;
    worker.RestoreIndexes = 1;
    worker.ClearZoneInfo();
    worker.SHOUGOU = FInfoRec.SHOUGOU;
    worker.KISHU = FInfoRec.KISHU;
    worker.KIMATU = FInfoRec.KIMATU;
    worker.SIWAKE = FInfoRec.SIWAKE;
    worker.TOTALSIWAKE = FInfoRec.TOTALSIWAKE;
    worker.DATAVARSION = QStringLiteral("%1.%2.%3").arg(FInfoRec.MAJOR).arg(FInfoRec.MINOR1).arg(FInfoRec.MINOR2);
    worker.GASSAN = FInfoRec.GASSANKBN;
    worker.USEMYNUMBER = FInfoRec.USEMYNUMBER;
    worker.WriteZone = 1;
    worker.AskMyNumber = 1;
    worker.LogMyNumber = 1;
    return runWorker(worker);
}

bool TDataSentakuBox::restoreStateAllows(const QString& dataFolder, bool damaged, bool firstCheck, bool heldHere)
{
    if (damaged)
        return true;
    // A row this run holds (a bring-back's) is locked by that hold: no other state stops it.
    const int status = heldHere ? (CheckDataFolder(dataFolder, false, false) == 3 ? 1 : 0)
                                : CheckDataFolder(dataFolder, false, true);
    if (status == 1)
        return !firstCheck || m_dataInfo->IsUseData(dataFolder);
    if (status == 10 && !firstCheck)
        return true;
    if (IsServerConnectMode() && status == 2)
        ShowInfo(msgInUseRestore);
    return false;
}

int TDataSentakuBox::chooseRestoreSource(const QString& dataFolder, QString& sourceFolder, int& sourceMode)
{
    if (!m_restoreFileBox)
        m_restoreFileBox = std::make_unique<TFileOperationBoxEx1>(this);
    TFileOperationBoxEx1& box = *m_restoreFileBox;
    box.Mode = 2;
    prepareChoice(box, QStringLiteral("データの復元"),
                  QStringLiteral("指定された保存先の場所にバックアップファイルがある場合は、商号、会計期間および仕訳数をチェックし、条件が満たされれば復元されます。"),
                  QStringLiteral("ﾃﾞｰﾀが保存されている場所を選択します。変更する場合は［参照］を押してください。|ﾃﾞｰﾀが保存されている場所を選択します。\r\n前回保存又は復元を行った場所を初期値として表示しています。それ以前の場所もリストから選択できます。その他の場所を指定する場合は［参照］を押してください。\r\n［OK］を押すと処理を実行します。"));
    box.SetSelect1Caption(QStringLiteral("保存先の場所を選択して復元する"));
    box.SetSelect2Caption(QStringLiteral("プログラムの既定の保存先の場所より復元する"));
    box.SelectChoice(1);
    for (;;) {
        box.Setup(1);
        if (box.ShowModal() != 1)
            return 0;
        if (box.Choice == 2) {
            sourceFolder = dataFolder;
            sourceMode = ConnectMode;
            return 1;
        }
        sourceFolder = fnExcludeBackslash(box.ResultPath);
        sourceMode = 0;
        if (!sameFolder(sourceFolder, SystemDef().TEMPDIR))
            return 1;
        ShowInfo(msgNotThisFolder);
    }
}

int TDataSentakuBox::DataFukugen(const QString& folder)
{
    return EndAtUnreachable([&] { return restoreRow(folder); }, 0);
}

int TDataSentakuBox::restoreRow(const QString& folder)
{
    const TSystemDef& sd = SystemDef();
    const int row = gridRow();
    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return 0;
    const QString dataFolder = GetRowDataPath(row);
    if (!rowFolderAllowed(row) || !dataFolderWritable(dataFolder))
        return 0;
    // A bring-back (this run holds the row) restores into the row it carried out.
    const bool heldHere = IsServerConnectMode() && m_listCtl->HoldsRunDataLock(rec->REC);
    if (!heldHere && clearEndedRowRuns())
        rec = GetRowRecord(row); // what a cut run made in the folder went first
    if (!rec)
        return 0;
    bool damaged = rec->DATA_STATUS == 1;
    if (damaged) {
        dm().AccDatDisconnect(dataFolder, false, false);
    } else if ((!IsZeroDate(rec->KISHU) || !IsZeroDate(rec->KIMATU)) && !CheckRowDamage(row)) {
        // Not sound: damaged, which the check marked in the row, or no verdict (a data set
        // shut down), the operator told why: then nothing is restored over it.
        rec = GetRowRecord(row);
        if (!rec || rec->DATA_STATUS != 1)
            return 0;
        damaged = true;
    }
    if (!restoreStateAllows(dataFolder, damaged, true, heldHere))
        return 0;
    QString sourceFolder = fnExcludeBackslash(folder);
    int sourceMode = 0;
    if (sourceFolder.isEmpty() && chooseRestoreSource(dataFolder, sourceFolder, sourceMode) == 0)
        return 0;
    if (!restoreStateAllows(dataFolder, damaged, false, heldHere))
        return 0;
    const QString sourceFile = JoinPath(sourceFolder, BackupFileName);
    if (!dm().FExist(sourceFile, sourceMode)) {
        ShowInfo(QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(BackupFileName));
        return 0;
    }
    // Decided before anything of the data set changes (its status, its folder): the route is
    // the one the restore below takes.
    const bool viaServerFiles = sourceMode == 0 && IsServerConnectMode();
    if (dm().RefuseRestore(viaServerFiles || !TDM::OnLocalEngine(sd.HOSTNAME) ? sd.HOSTNAME : QString(),
                           JoinPath(dataFolder, DataDbFileName)))
        return 0;

    int result = 0;
    rec = GetRowRecord(row);
    const int32_t number = rec ? rec->REC : 0;
    // A lock the operator already holds on the row stays as it is, as does the hold of this
    // run's bring-back; one another run holds (the same operator's on another computer, or a
    // cut one's) is no such lock.
    const bool ownLock = rec && (heldHere || (rec->DATALOCK == sd.LOGINCODE && !m_listCtl->RunDataLocked(number)));
    // A restore that makes the row's data set in a folder without one: a cut one's set goes.
    const RunLockKind lockKind = dm().FExist(JoinPath(dataFolder, DataDbFileName), ConnectMode) ? RunLockKind::Operation
                                                                                                : RunLockKind::NewData;
    {
        ProgressWindow progress(m_progress, this, QStringLiteral("復元中"), QStringLiteral("復元中、しばらくお待ちください…"), true);
        // The row's lock names this run and the hold on its database is recorded before the
        // restore shuts it down, so that what a cut restore leaves (its lock, its work on the
        // server, its status, a database it shut down) is put right at the next list read. A
        // consolidated set's distributed sets are held by the gate through the restore, which
        // may remove them. Given back however the restore ends, a folder it could not check on
        // the server included. A free row's folder that holds a set nobody listed is refused
        // here: that set is not this row's to replace.
        DataSetGate gate(*m_listCtl, number, rec ? setFolders(*rec, dataFolder) : QStringList{dataFolder},
                         DataSetGate::EngineHold::ByAct);
        const DataSetGate::Refusal refusal
            = gate.Take(lockKind, ownLock ? DataSetGate::Row::OperatorsLock : DataSetGate::Row::Take,
                        DataSetGate::Target::RowsFolder);
        if (refusal == DataSetGate::Refusal::RowHeld) {
            if (!ConnectionLost) // a lost connection is told as such
                ShowInfo(msgInUseRestore);
        } else if (gateRefusalTold(refusal, gate, QStringLiteral("復元"), dataFolder)) {
            result = restoreInto(row, dataFolder, sourceFolder, sourceMode, damaged);
            if (!gate.Release())
                ShowInfo(QStringLiteral("このデータのロックは、サーバーに接続できるようになった後、データの一覧を読み直すと解除されます。"));
        }
        raise();
    }
    if (result == 1)
        DataListRefresh(row);
    if (dm().DExist(dataFolder, ConnectMode))
        SetDataStatus(dataFolder, 1);
    show();
    return result;
}

int TDataSentakuBox::restoreInto(int row, const QString& dataFolder, const QString& sourceFolder, int sourceMode, bool damaged)
{
    const TSystemDef& sd = SystemDef();
    TDM& d = dm();
    // The backup is read from a copy in a work folder of this run, so the zone block can be
    // taken off it without touching the operator's file.
    WorkFolder work;
    QString backup;
    TDataInfomationRec source;
    TDataInfomation::ClearDataInfo(source);
    bool zone = false;
    // On the server the restore works in the row's folder for it, which this restore alone
    // uses while it holds the row: what a cut restore left there goes first, and the folder
    // goes when the restore ends, however it ends.
    const TDataListRec* target = GetRowRecord(row);
    const QString serverWork = IsServerConnectMode() && target ? ServerRestoreWorkFolder(*m_listCtl, target->REC) : QString();
    const auto removeServerWork = qScopeGuard([&serverWork] {
        if (!serverWork.isEmpty())
            RemoveServerWorkFolder(serverWork);
    });
    if (!serverWork.isEmpty()) {
        RemoveServerWorkFolder(serverWork);
        d.MkDir(serverWork, ConnectMode);
    }
    if (sourceMode == 0) {
        backup = work.FilePath(BackupFileName);
        // gate: the backup chosen is copied into this run's own work folder
        if (!work.IsValid() || !CopyDataFile(JoinPath(sourceFolder, BackupFileName), backup, 0)) {
            ShowInfo(QStringLiteral("ワーク領域にファイルをコピー出来なかったため、復元処理は失敗しました。"));
            return 0;
        }
        zone = readZone(backup, source);
    } else {
        backup = JoinPath(sourceFolder, BackupFileName);
    }
    FaultPoint("restore-work-ready");

    const bool hadDatabase = d.FExist(JoinPath(dataFolder, DataDbFileName), ConnectMode);
    bool ok = true;
    if (damaged) {
        ok = ConfirmBox({QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずに復元を行います。"),
                      QStringLiteral("よろしいですか？")});
    } else {
        FCopySrcRec = TDataListRec();
        if (hadDatabase) {
            if (m_progress)
                m_progress->SetInfoLabel(QStringLiteral("照合チェック中、しばらくお待ちください…"));
            if (!zone) {
                const QString workFolder = sourceMode == 0 ? work.Path() : serverWork;
                ok = runRestore(JoinPath(workFolder, DataDbFileName), backup, sourceMode == 0, true, serverWork, source)
                    && m_dataInfo->ReadIniFile(sourceMode == 0 ? QStringLiteral("127.0.0.1") : sd.HOSTNAME, workFolder, source);
            }
            ok = ok && CheckGassanPattern(QStringLiteral("復元"), source, dataFolder);
        }
    }
    if (!ok)
        return -1;

    showProgressAgain();
    if (m_progress)
        m_progress->SetInfoLabel(QStringLiteral("復元中、しばらくお待ちください…"));
    const bool madeFolder = !d.DExist(dataFolder, ConnectMode);
    d.MkDir(dataFolder, ConnectMode);
    SetDataStatus(dataFolder, 5);
    if (!runRestore(JoinPath(dataFolder, DataDbFileName), backup, sourceMode == 0, false, serverWork, source)) {
        // A folder made for this restore goes with it: the row is left as it was.
        if (madeFolder)
            // gate: the folder this restore made
            d.RmDir(dataFolder, ConnectMode, false);
        return -1;
    }

    TDataListRec* rec = GetRowRecord(row);
    if (!rec)
        return 1;
    // The children of a consolidated set restored from another company go only once the
    // restore has succeeded, so that a failure leaves the set as it was; restoreRow's gate
    // holds them meanwhile.
    if (ConnectMode == cmStandAlone && IsConsolidatingKind(rec->GASSAN) && !source.SHOUGOU.isEmpty()
        && rec->SHOUGOU != source.SHOUGOU)
        ClearChildren(row, true);
    TDataInfomationRec info;
    if (!hadDatabase && m_dataInfo->ReadDataBaseInfo(dataFolder, info)) {
        FCopySrcRec.SHOUGOU = info.SHOUGOU;
        FCopySrcRec.KISHU = fnStrToDateDef(info.KISHU);
        FCopySrcRec.KIMATU = fnStrToDateDef(info.KIMATU);
        FCopySrcRec.VER_TEXT = info.VERSION2;
        FCopySrcRec.GASSAN = info.GASSANKBN;
    }
    AdjustGassanKind(row);
    if (m_dataInfo->ReadDataBaseInfo(dataFolder, info)) {
        m_dataInfo->UpdateDataInfomation(sd.HOSTNAME, dataFolder, info);
        takeDataSetInfo(row, *rec, info);
    }
    // The row is read again from its data set by the caller, once the row's run lock is given
    // back: a row still locked reads as one whose data set is out of reach.
    PerfectGrid1->SetCurrentCell(row, colNo);
    return 1;
}

bool TDataSentakuBox::readZone(const QString& backup, TDataInfomationRec& source)
{
    TBackupRestoreThread worker(true);
    if (!worker.ReadZoneInfo(backup, true))
        return false;
    source.SHOUGOU = worker.SHOUGOU;
    source.KISHU = worker.KISHU;
    source.KIMATU = worker.KIMATU;
    source.SIWAKE = worker.SIWAKE;
    source.TOTALSIWAKE = worker.TOTALSIWAKE;
    source.VERSION2 = worker.DATAVARSION;
    const QStringList version = worker.DATAVARSION.split(QLatin1Char('.'));
    int* const parts[] = {&source.MAJOR, &source.MINOR1, &source.MINOR2};
    for (int i = 0; i < 3 && i < version.size(); ++i)
        *parts[i] = version[i].toInt();
    source.GASSANKBN = quint8(worker.GASSAN);
    source.USEMYNUMBER = worker.USEMYNUMBER;
    return true;
}

bool TDataSentakuBox::runRestore(const QString& databaseFile, const QString& backup, bool localSource, bool trial,
                                 const QString& serverWork, const TDataInfomationRec& source)
{
    const TSystemDef& sd = SystemDef();
    TBackupRestoreThread worker(true);
    if (!trial && !source.SHOUGOU.isEmpty()) {
        worker.SHOUGOU = source.SHOUGOU;
        worker.KISHU = source.KISHU;
        worker.KIMATU = source.KIMATU;
        worker.SIWAKE = source.SIWAKE;
        worker.TOTALSIWAKE = source.TOTALSIWAKE;
        worker.DATAVARSION = source.VERSION2;
        worker.GASSAN = source.GASSANKBN;
        worker.USEMYNUMBER = source.USEMYNUMBER;
    }
    worker.ProcessName = QStringLiteral("データ選択");
    // gate: the trial restores into this run's work folder; the restore itself runs under the
    // row's gate restoreRow holds (DataSetGate, the engine's hold recorded before the shutdown)
    worker.Mode = 1;
    worker.DatabaseFile = databaseFile;
    worker.BackupFile = backup;
    worker.ServerWorkFolder = serverWork;
    if (trial) {
        worker.ServerKind = localSource && IsServerConnectMode() ? 1 : 0;
        worker.ServerName = localSource ? QStringLiteral("127.0.0.1") : sd.HOSTNAME;
        worker.RestoreIndexes = 0;
    } else {
        worker.ServerKind = localSource && IsServerConnectMode() ? 1 : 0;
        worker.ServerName = sd.HOSTNAME;
        worker.RestoreIndexes = 1;
        worker.AskMyNumber = 1;
        worker.LogMyNumber = 1;
    }
    return runWorker(worker);
}
