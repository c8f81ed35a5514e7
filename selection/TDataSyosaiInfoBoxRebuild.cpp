// The rebuild of a data set's database behind the details dialog's F7: a backup and a
// restore into the same database, with a safety copy that puts the data set back when the
// rebuild does not succeed.
#include "selection/TDataSyosaiInfoBox.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

#include <sys/stat.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/DataSetFolderCheck.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TDataListRec.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSystemDef.h"
#include "platform/text/FaultSeam.h"
#include "selection/DataFileCopy.h"
#include "selection/WorkFolder.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

#include "core/TBackupRestoreThread.h"
#include "selection/ConfirmBox.h"

namespace {

QString withSuffix(const QString& file, const QString& suffix)
{
    const QFileInfo info(file);
    return JoinPath(info.path(), info.completeBaseName() + suffix);
}

// Whether a safety copy that a failed rebuild kept, and named to the operator, lies beside the
// database: the data set as it was before that rebuild. One of another account under its name is
// no copy of this program's (the rebuild's copy takes a file of its own).
bool keptSafetyCopy(const QString& copy)
{
    if (ConnectMode != cmStandAlone)
        return dm().FExist(copy, ConnectMode);
    struct stat st {};
    return ::lstat(QFile::encodeName(copy).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

const QString kAttachedElsewhere
    = QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。");

} // namespace

void TDataSyosaiInfoBox::rebuild()
{
    const TSystemDef& sd = SystemDef();
    if (!ListRow)
        return;
    // The rebuild shuts down and replaces whatever file the database's name stands for.
    if (ConnectMode == cmStandAlone && !IsOwnDatabaseFile(JoinPath(DataFolder, DataDbFileName))) {
        ShowInfo(DataSetFolderRefusal(DataSetFolderFault::ForeignDatabase, DataFolder));
        return;
    }
    // Its safety copy is made beside the database: a folder another account may write could
    // hold a file of theirs under the copy's name, or swap one in. A shared area is written by
    // the office's accounts of several computers by design, and its copies go beside it only
    // through the whole-file copy: it is judged as every road of the shared list judges it.
    const bool sharedArea = ServerMode == 1;
    const QString folderRefusal = sharedArea                     ? sharedAreaRefusal()
                                  : ConnectMode == cmStandAlone ? DataFolderWriteRefusal(DataFolder)
                                                                : QString();
    if (!folderRefusal.isEmpty()) {
        ShowInfo(folderRefusal);
        return;
    }
    // Another rebuild would write its safety copy over the one kept.
    if (const QString kept = TDM::RebuildCopyOf(JoinPath(DataFolder, DataDbFileName)); !sharedArea && keptSafetyCopy(kept)) {
        ShowInfo(QStringLiteral("再構築前のデータが次のファイルに残っているため、データの再構築は行えません。\r%1\r"
                                "このファイルを別の場所に移してから、もう一度実行して下さい。")
                     .arg(kept));
        return;
    }
    // A rebuild replaces the database file: with anyone attached, or with the data set
    // marked in use by an operation, that one's work would be lost. Asked in every
    // connection mode: another program on this computer attaches as well as a client.
    // When the database cannot tell (its failure already shown), no rebuild is risked either.
    switch (dm().AccDatAttachedElsewhere(sd.HOSTNAME, DataFolder)) {
    case TDM::Attachments::None:
        break;
    case TDM::Attachments::Others:
        ShowInfo(kAttachedElsewhere);
        return;
    case TDM::Attachments::Unknown:
        ShowInfo(QStringLiteral("データの使用状況を確認できないため、データの再構築は行えません。"));
        return;
    }
    TDataInfomationRec now;
    m_info.ReadDataInfo(DataFolder, now);
    if (now.STATUS != 1 && now.STATUS != 10) {
        QString state;
        fnGetDataStatusText(now.STATUS, state);
        ShowInfo(QStringLiteral("このデータは%1のため再構築は行えません。").arg(state));
        return;
    }
    const QString first = QStringLiteral("データの再構築を行いますか？");
    const QString caution = QStringLiteral("注意１）データサイズによりデータ再構築に時間がかかる場合があります。再構築中にコンピュータの電源は切らないで下さい。");
    const bool yes = m_infoRec.STATUS == 10
        ? ConfirmBox({first, caution, QStringLiteral("注意２）破損データの場合はデータ再構築が適正に行われない場合があります。")})
        : ConfirmBox({first, caution});
    if (!yes)
        return;

    TxAnimeProgressDialog progress;
    progress.SetCaption(QStringLiteral("再構築中"));
    progress.SetInfoLabel(QStringLiteral("再構築中、しばらくお待ちください…"));
    progress.SetAviFile(JoinPath(sd.PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(false);
    progress.Show(this);

    // A local row is held by a lock naming this run (one held before stays as it was), the
    // hold on the database is recorded before the restore shuts it down and the data set is
    // marked as being restored: the next list read after a cut rebuild brings the database back
    // online, frees the row and its status and removes the rebuild's copies.
    // A shared area has no catalogue row, and its rebuild restores into a copy that then goes
    // over the live database: the area's hold shuts the live database down for the whole
    // rebuild, refused while anyone is attached, so no other computer works on a file that is
    // replaced under it.
    TDataSentakuListCtl list;
    list.FConnectMode = ConnectMode;
    list.FServerList = sharedArea ? 1 : 0;
    list.SetDataPlaceRec(DataPlace);
    DataSetGate gate(list, ListRow->REC, {}, DataSetGate::EngineHold::ByAct);
    SharedAreaGate areaGate(list, SharedArea);
    const DataSetGate::Refusal refusal = sharedArea
        ? areaGate.Take()
        : gate.Take(RunLockKind::Operation, ListRow->DATALOCK < 1 ? DataSetGate::Row::Take : DataSetGate::Row::OperatorsLock);
    if (refusal != DataSetGate::Refusal::None) {
        progress.Close();
        if (sharedArea)
            showHoldRefusal(refusal, areaGate.Reason(), areaGate.RefusedFolder());
        else
            showHoldRefusal(refusal, gate.Reason(), gate.RefusedFolder());
        return;
    }
    // The details were read before the question: another computer may have taken the area out
    // since, and its store-back would then put its own copy over the rebuilt one.
    if (sharedArea && takenOut()) {
        areaGate.Release();
        progress.Close();
        ShowInfo(QStringLiteral("共有データは他のコンピュータで取得されているため、再構築は行えません。"));
        return;
    }
    // A kept copy's record left after the operator moved that copy away (none is there now, as
    // asked above) would spare this rebuild's own copy from the clean-up after a cut.
    if (!sharedArea && !TDataInfomation::RecordKeptRebuildCopy(DataFolder, false)) {
        gate.Release();
        progress.Close();
        return;
    }
    m_info.WriteDataStatus(DataFolder, 5);
    FaultPoint("rebuild-held");
    WorkFolder work;
    const QString dataFile = DataDbFileName;
    const QString database = JoinPath(DataFolder, dataFile);
    const QString safetyCopy = sharedArea ? work.FilePath(dataFile) : TDM::RebuildCopyOf(database);
    const QString backup = withSuffix(IsServerConnectMode() ? JoinPath(DataFolder, BackupFileName) : work.FilePath(BackupFileName),
                                      QStringLiteral(".fb_"));
    // The shared area's live database is shut down: its copy is brought online for the restore.
    const bool copied = work.IsValid()
        && (sharedArea ? CopyHeldDatabase(database, safetyCopy) : CopyDataFile(database, safetyCopy, ConnectMode));
    bool done = false;
    if (!copied) {
        ShowInfo(QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"));
    } else {
        FaultPoint("rebuild-copied");
        done = rebuildBody(list, database, safetyCopy, backup);
    }
    // gate: the rebuild's backup work file
    dm().FDel(backup, ConnectMode, false);
    if (!done)
        m_info.WriteDataStatus(DataFolder, 1);
    gate.Release();
    areaGate.Release();
    raise();
    progress.Close();
    if (done) {
        ShowInfo(QStringLiteral("データの再構築は適正に行われました。"));
        showData();
        Rebuilt = 1;
    }
}

QString TDataSyosaiInfoBox::sharedAreaRefusal() const
{
    // The shared root the area lies in directly, the area, and a distributed set's folder in it.
    for (const QString& folder : {QFileInfo(fnExcludeBackslash(SharedArea)).path(), SharedArea, DataFolder})
        if (QString refusal = SharedAreaRefusal(folder); !refusal.isEmpty())
            return refusal;
    return {};
}

bool TDataSyosaiInfoBox::takenOut()
{
    TDataInfomationRec now;
    m_info.ReadDataInfo(SharedArea, now);
    return now.SHARE_STATUS == 2;
}

void TDataSyosaiInfoBox::showHoldRefusal(DataSetGate::Refusal refusal, const QString& reason, const QString& refusedFolder)
{
    switch (refusal) {
    case DataSetGate::Refusal::None:
        return;
    case DataSetGate::Refusal::RowHeld:
        ShowInfo(QStringLiteral("このデータは他のオペレータが使用中のため再構築は行えません。"));
        return;
    case DataSetGate::Refusal::InUse: // someone attached after the first question
        fnShowError(kAttachedElsewhere + QStringLiteral("\r接続しているプログラムを終了してから、もう一度実行してください。"), reason,
                    TMsgDlgType::mtInformation);
        return;
    case DataSetGate::Refusal::UnlistedSet: // the row is free: the set in its folder is nobody's listed one
        ShowInfo(QStringLiteral("このデータはデータの一覧にないため再構築は行えません。\r") + refusedFolder);
        return;
    case DataSetGate::Refusal::Failed:
        // A record that could not be written was told where it failed; a shutdown is told here.
        if (!refusedFolder.isEmpty())
            fnShowError(QStringLiteral("データの再構築を中止しました。データは元のままです。"), reason);
        return;
    }
}

bool TDataSyosaiInfoBox::rebuildBody(TDataSentakuListCtl& list, const QString& database, const QString& safetyCopy,
                                     const QString& backup)
{
    const bool sharedArea = ServerMode == 1;
    bool ok = false;
    try {
        dm().LastRestoreReplaced = false;
        TBackupRestoreThread worker(true);
        // gate: rebuild() holds the row or the shared area and has recorded the engine's hold (DataSetGate, SharedAreaGate)
        worker.Mode = 3;
        worker.ServerKind = 0;
        worker.ServerName = SystemDef().HOSTNAME;
        worker.DatabaseFile = sharedArea ? safetyCopy : database;
        worker.BackupFile = backup;
        worker.RestoreIndexes = 1;
        worker.RunToEnd();
        ok = worker.Success != 0;
        if (ok && sharedArea)
            // gate: rebuild() holds the shared area's live database shut down (SharedAreaGate)
            ok = CopyDataFile(safetyCopy, database, ConnectMode);
        if (ok)
            m_info.WriteDataStatus(DataFolder, 1);
    } catch (const std::exception&) {
        ShowInfo(QStringLiteral("データ再構築の処理に失敗しました。"));
    }
    if (ok) {
        FaultPoint("rebuild-replaced");
        // gate: the rebuild's safety copy
        dm().FDel(safetyCopy, ConnectMode, false);
        return true;
    }
    // The safety copy goes back only over a database the restore replaced: one it left
    // alone is the live data set, which may meanwhile hold another operator's work. Then the
    // copy goes, unless it is the only whole copy left (putting it back failed).
    const bool putBack = !sharedArea && dm().LastRestoreReplaced;
    if (putBack && !putBackUnderHold(list, safetyCopy, database))
        return false;
    // gate: the rebuild's safety copy
    dm().FDel(safetyCopy, ConnectMode, false);
    if (putBack) // the copy is the database again: none is kept
        TDataInfomation::RecordKeptRebuildCopy(DataFolder, false);
    return false;
}

bool TDataSyosaiInfoBox::putBackUnderHold(TDataSentakuListCtl& list, const QString& safetyCopy, const QString& database)
{
    // Since the restore replaced the database the safety copy is the only whole copy of the data
    // set as it was: it is recorded as kept before it is put back, so that the next start's
    // clean-up after a cut run on the row (this one killed during the put-back, or any later one)
    // spares it. A record that cannot be written is told with the copy's name.
    const bool recorded = TDataInfomation::RecordKeptRebuildCopy(DataFolder, true);
    // The restore brought the database it replaced back online: it is shut down again (refused
    // while anyone has attached since, whose work stays) before the safety copy goes over it.
    DataSetGate hold(list, ListRow->REC, {DataFolder}, DataSetGate::EngineHold::ByGate);
    const bool held = hold.Take(RunLockKind::Operation, DataSetGate::Row::OperatorsLock) == DataSetGate::Refusal::None;
    if (held && CopyDataFile(safetyCopy, database, ConnectMode))
        return true;
    // The safety copy stays: the only whole copy of the data set as it was before the rebuild.
    QString told = QStringLiteral("再構築前のデータに戻せませんでした。再構築前のデータは次のファイルに残しています。\r%1").arg(safetyCopy);
    if (!recorded)
        told += QStringLiteral("\rこのファイルを残したことを記録できなかったため、中断された処理の後始末で削除されることがあります。"
                               "すぐに別の場所に移して下さい。");
    fnShowError(told, held ? QStringLiteral("データファイルのコピーに失敗しました。") : hold.Reason());
    return false;
}
