// The data-communication module's side of every transfer's backup: saving the open
// data set for sending, restoring a received backup over it after checking that it
// belongs to the same company and period, the comparison report, and the data set's
// combined-data settings that a receive carries over.
#include "exchange/datatusin/TfmDataTusin.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FileUtils.h"
#include "core/DataSetFolderCheck.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TBackupRestoreThread.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "exchange/common/OpenDataSetGate.h"
#include "exchange/datatusin/DataTusinRules.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "selection/WorkFolder.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

const QString kCaption = QStringLiteral("復元");
const QString kCombinedGroup = QStringLiteral("基本設定");
const QString kCombinedKind = QStringLiteral("合算データ区分");
const QString kCombinedCount = QStringLiteral("合算データ数");
const QString msgConnectFailed = QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r"
                                                "DBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。");
const QString msgSettingsFailed = QStringLiteral("基本情報の取得に失敗しました。\r");

// A verification's folder path; an empty one is refused with its warning ("元" the
// source, "先" the target).
bool pathGiven(const QString& caption, const QString& side, const QString& path)
{
    if (!path.isEmpty())
        return true;
    ShowWarning(QStringLiteral("%1処理%2のデータパスが不正です。").arg(caption, side) + QLatin1Char('\r'));
    return false;
}

QString workerLines(const TBackupRestoreThread& w)
{
    return w.MessageText + QLatin1Char('\r') + w.MessageText2;
}

QString shortDate(const QDate& date)
{
    return TfmDataTusin::DateText10(date);
}

// Restores the received backup with the worker into the work folder's database. The work folder
// is this run's alone (mode 0700, in the temporary folder the program judged at its start), so
// the database, which the engine makes open to its group, is made owner-only there before anyone
// reads it; a database an earlier check restored there is replaced. The worker's Success and
// messages tell the outcome.
void restoreIntoWorkArea(TBackupRestoreThread& w, const WorkFolder& work)
{
    w.DatabaseFile = work.FilePath(DataDbFileName);
    // gate: the database of this run's own work folder, never the data set's
    if (work.IsValid() && (!QFileInfo::exists(w.DatabaseFile) || QFile::remove(w.DatabaseFile))) {
        w.RunToEnd();
        if (w.Success != 1 || SetOwnFileMode(w.DatabaseFile, 0600))
            return;
    }
    const int err = errno;
    w.Success = 0;
    w.MessageText = QStringLiteral("ワーク領域に復元したデータベースを置けませんでした。");
    w.MessageText2 = SystemErrorText(err);
}

} // namespace

void TfmDataTusin::notTopmost()
{
    if (!(windowFlags() & Qt::WindowStaysOnTopHint))
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    if (shown)
        show();
}

bool TfmDataTusin::dataFolderWritable()
{
    // On the database server the server's account owns the data sets.
    if (ConnectMode != cmStandAlone)
        return true;
    const QString refusal = DataFolderWriteRefusal(SystemDef().DataDir);
    if (!refusal.isEmpty())
        ShowInfo(refusal);
    return refusal.isEmpty();
}

bool TfmDataTusin::SaveSendData(bool ShowFailMessage, const WorkFolder& work)
{
    TSystemDef& sd = SystemDef();
    TDM& d = dm();
    const TACCINF& acc = AccInf();
    WriteDataStatus(sd.DataDir, 4);
    m_worker = std::make_unique<TBackupRestoreThread>(true);
    TBackupRestoreThread& w = *m_worker;
    w.Mode = 0;
    w.ServerKind = ConnectMode != cmStandAlone ? 1 : 0;
    w.ServerName = sd.HOSTNAME;
    w.DatabaseFile = JoinPath(sd.DataDir, DataDbFileName);
    w.BackupFile = work.FilePath(BackupFileName);
    w.RestoreIndexes = 1;
    w.WriteZone = 1;
    w.AskMyNumber = 0;
    w.MyNumberCheck = 1;
    w.LogMyNumber = 1;
    w.ProcessName = QStringLiteral("データ送信");
    w.SHOUGOU = acc.SHOUGOU;
    w.KISHU = shortDate(acc.KISHU);
    w.KIMATU = shortDate(acc.KIMATU);
    w.SIWAKE = d.GetYukouSiwakeCount(QString());
    w.TOTALSIWAKE = d.GetSiwakeCountTotal(QString());
    // Nothing in this program sets the process-wide data-version numbers.
    w.DATAVARSION = QStringLiteral("0.0.0");
    w.GASSAN = acc.合算データ区分;
    w.USEMYNUMBER = acc.NUMBER_USE;
    d.LastBackupWriteError = 0;
    w.RunToEnd();
    const bool ok = w.Success == 1;
    if (!ok)
        ShowWarning(workerLines(w));
    m_worker.reset();
    if (SyoriType == 1)
        notTopmost();
    WriteDataStatus(sd.DataDir, 1);
    if (SyoriType == 1) {
        raise();
        activateWindow();
    }
    // A backup a folder would not take (the work folder, the data folder, the server's) is told
    // as that, with the folder.
    const int writeError = d.LastBackupWriteError;
    if (!ok && ShowFailMessage)
        ShowError(writeError != 0 ? WriteFailureMessage(d.LastBackupWriteFolder, writeError)
                                  : QStringLiteral("データの保存に失敗しました。\r保存処理を中止しました。"));
    return ok;
}

bool TfmDataTusin::RestoreReceivedData(bool, const WorkFolder& work)
{
    TSystemDef& sd = SystemDef();
    TDM& d = dm();
    if (SyoriType == 2) {
        const int row = PerfectGrid1->CurrentRow();
        if (row == -1 || row == 32700)
            return false;
    }
    // The received backup and every database restored from it lie in the receive's own work
    // folder, which goes when the receive ends.
    const QString received = work.FilePath(BackupFileName);
    if (!work.IsValid() || !QFileInfo::exists(received)) {
        ShowInfo(QStringLiteral("この場所には、バックアップファイル(%1)がありませんでした。").arg(BackupFileName)
                 + QLatin1Char('\r'));
        return false;
    }
    const QString liveDatabase = JoinPath(sd.DataDir, DataDbFileName);
    // A cash-book receive restores into the work folder's database, on this computer,
    // and leaves the open data set alone: the import window takes the data over.
    const bool intoWorkArea = SyoriType == 4 || SyoriType == 6 || SyoriType == 10;

    struct AlwaysAfter
    {
        TfmDataTusin& form;
        ~AlwaysAfter()
        {
            if (form.SyoriType == 2)
                form.notTopmost();
            form.xAnimeProgressDialog1->Close();
            form.m_worker.reset();
            form.WriteDataStatus(SystemDef().DataDir, 1);
            if (form.SyoriType == 2) {
                form.raise();
                form.activateWindow();
            }
        }
    } alwaysAfter{*this};

    m_worker = std::make_unique<TBackupRestoreThread>(true);
    const bool zone = m_worker->ReadZoneInfo(received, true);
    const int receivedMyNumber = zone ? m_worker->USEMYNUMBER : 0;

    xAnimeProgressDialog1->SetCaption(windowTitle());
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    xAnimeProgressDialog1->Show(this);
    if (d.FExist(liveDatabase, ConnectMode)) {
        xAnimeProgressDialog1->SetInfoLabel(QStringLiteral("照合チェック中、しばらくお待ちください…"));
        const bool accepted = checkBeforeRestore(*m_worker, zone, work);
        m_worker.reset();
        if (!accepted)
            return false;
    }
    // Up to here nothing is replaced and a cancel stops the receive; from here the restore of
    // the open data set runs to its end, or the data set would be left half replaced.
    if (cancelShown(true))
        return false;
    if (!intoWorkArea && m_waitMess)
        m_waitMess->HoldCancel(QStringLiteral("現在利用中のデータを置き換え中のため、キャンセルできません。"));

    // The open set is held from here to the end of its replacement: its row (the operator's own
    // lock stays theirs) and the hold, recorded before the restore shuts the database down
    // itself once its copy is validated, so that the next list read puts right whatever step
    // a cut receive reached. This program's own attachment is closed first; another program
    // attached refuses that shutdown, and the set stays as it was.
    OpenDataSetGate gate(DataSetGate::EngineHold::ByAct);
    if (!intoWorkArea) {
        if (const QString refusal = gate.Take(QStringLiteral("受信")); !refusal.isEmpty()) {
            ShowWarning(refusal);
            return false;
        }
        FaultPause("receive-held"); // a test lets another program attach from here
    }
    xAnimeProgressDialog1->SetInfoLabel(QStringLiteral("復元中、しばらくお待ちください…"));
    if (!d.DExist(sd.DataDir, ConnectMode))
        d.MkDir(sd.DataDir, ConnectMode);
    WriteDataStatus(sd.DataDir, 5);
    m_worker = std::make_unique<TBackupRestoreThread>(true);
    TBackupRestoreThread& w = *m_worker;
    w.Mode = 1;
    w.ServerKind = !intoWorkArea && ConnectMode != cmStandAlone ? 1 : 0;
    w.ServerName = intoWorkArea ? QStringLiteral("127.0.0.1") : sd.HOSTNAME;
    w.BackupFile = received;
    w.RestoreIndexes = 1;
    w.MyNumberCheck = 1;
    w.LogMyNumber = 1;
    w.ProcessName = QStringLiteral("データ受信");
    w.USEMYNUMBER = receivedMyNumber;
    // A program that attached after the gate's check stops the restore before it changes
    // anything: told as the gate tells it, asked while the hold is still recorded.
    QString inUse;
    if (intoWorkArea) {
        restoreIntoWorkArea(w, work);
    } else {
        w.DatabaseFile = liveDatabase;
        w.RunToEnd();
        if (!w.InUseFolder.isEmpty())
            inUse = gate.InUseRefusal(QStringLiteral("受信"), w.InUseFolder);
        gate.Release();
    }
    if (w.Success != 1) {
        ShowWarning(inUse.isEmpty() ? workerLines(w) : inUse);
        return false;
    }
    m_worker.reset();

    if (SyoriType == 2) {
        TDataInfomationRec info;
        DataInfo->ReadDataBaseInfo(sd.DataDir, info);
        DataInfo->UpdateDataInfomation(sd.HOSTNAME, sd.DataDir, info);
        TDataSentakuRec row;
        row.ENTTEXT = info.DATALISTNAME;
        row.PASNAME = sd.DataDir;
        row.DATALOCK = info.UPDATE_LOCK;
        row.NENDO = info.NENDO;
        row.KISHU = QDate::fromString(info.KISHU, QStringLiteral("yyyy/MM/dd"));
        row.KIMATU = QDate::fromString(info.KIMATU, QStringLiteral("yyyy/MM/dd"));
        row.VER_MAJOR = info.MAJOR;
        row.VER_MINOR1 = info.MINOR1;
        row.VER_MINOR2 = info.MINOR2;
        row.VER_TEXT = info.VERSION2;
        UpdateDataListRow(row);
    }
    DataRestored = true;
    return true;
}

// The check before a restore over an existing database: without a zone block the
// received copy is restored into the work area and compared; with one (data receive
// only) the combined-data kinds and the zone are compared.
bool TfmDataTusin::checkBeforeRestore(TBackupRestoreThread& w, bool zone, const WorkFolder& work)
{
    const TSystemDef& sd = SystemDef();
    if (!zone) {
        // gate: restores into this run's own work folder, never over a data set
        w.Mode = 1;
        w.ServerKind = 0;
        w.ServerName = QStringLiteral("127.0.0.1");
        w.BackupFile = work.FilePath(BackupFileName);
        w.RestoreIndexes = 0;
        w.MyNumberCheck = 0;
        restoreIntoWorkArea(w, work);
        if (w.Success != 1) {
            ShowWarning(workerLines(w));
            return false;
        }
        return VerifyRestoredCopy(kCaption, w.ServerName, work.Path(), sd.DataDir);
    }
    if (SyoriType != 2)
        return true;
    TDataInfomationRec source;
    source.SHOUGOU = w.SHOUGOU;
    source.KISHU = w.KISHU;
    source.KIMATU = w.KIMATU;
    source.SIWAKE = w.SIWAKE;
    source.TOTALSIWAKE = w.TOTALSIWAKE;
    source.VERSION2 = w.DATAVARSION;
    source.USEMYNUMBER = w.USEMYNUMBER;
    const QString refusal = CombinedKindRefusal(AccInf().合算データ区分, w.GASSAN);
    if (!refusal.isEmpty()) {
        ShowWarning(refusal);
        return false;
    }
    return VerifyZoneInfo(kCaption, source, sd.DataDir);
}

bool TfmDataTusin::VerifyDataInfo(const QString& caption, const TDataInfomationRec& source,
                                  const TDataInfomationRec& target)
{
    if (IsUnreadableDataInfo(source)) {
        ShowWarning(QStringLiteral("%1処理元のデータ情報が不正です。").arg(caption) + QLatin1Char('\r'));
        return false;
    }
    if (IsUnreadableDataInfo(target)) {
        ShowWarning(QStringLiteral("%1処理先のデータ情報が不正です。").arg(caption) + QLatin1Char('\r'));
        return false;
    }
    ReportLines = VerifyReportLines(caption, source, target, SystemDef().WarekiDisplay != 0);
    if (ReportLines.isEmpty())
        return true;
    MsgBox->Kind = 2;
    MsgBox->CaptionText = QStringLiteral("データ照合チェックの結果");
    MsgBox->Message = QStringLiteral("以下の項目に違いが検出されました。");
    MsgBox->MessageColor = QColor(255, 0, 0);
    MsgBox->AgreeCaption = QStringLiteral("データ%1処理の続行に同意します。").arg(caption);
    MsgBox->AgreeTicked = false;
    MsgBox->SetMemoLines(ReportLines);
    MsgBox->SetupControls(true);
    // The transfer disables the form while its step window runs, and a disabled form disables
    // the dialogs it owns: the box is shown with the form enabled (the box is modal, so the
    // form still takes no input), or nobody could tick it or press a button.
    const bool formEnabled = isEnabled();
    setEnabled(true);
    const int answer = MsgBox->ShowModal();
    setEnabled(formEnabled);
    return answer == mrOk;
}

bool TfmDataTusin::VerifyRestoredCopy(const QString& caption, const QString& server, const QString& source,
                                      const QString& target)
{
    ReportLines.clear();
    if (!pathGiven(caption, QStringLiteral("元"), source) || !pathGiven(caption, QStringLiteral("先"), target))
        return false;
    TDataInfomationRec targetInfo, sourceInfo;
    if (!readTargetInfo(target, targetInfo))
        return true;
    // The work area is this computer's own: read as a local folder.
    const quint8 mode = DataInfo->Mode;
    DataInfo->Mode = 0;
    DataInfo->ReadIniFile(server, source, sourceInfo);
    DataInfo->Mode = mode;
    return VerifyDataInfo(caption, sourceInfo, targetInfo);
}

bool TfmDataTusin::VerifyZoneInfo(const QString& caption, const TDataInfomationRec& source, const QString& target)
{
    ReportLines.clear();
    if (!pathGiven(caption, QStringLiteral("先"), target))
        return false;
    TDataInfomationRec targetInfo;
    if (!readTargetInfo(target, targetInfo))
        return true;
    return VerifyDataInfo(caption, source, targetInfo);
}

bool TfmDataTusin::readTargetInfo(const QString& target, TDataInfomationRec& info)
{
    TDM& d = dm();
    if (!d.DExist(target, ConnectMode)) {
        d.MkDir(target, ConnectMode);
        return false;
    }
    if (!d.FExist(JoinPath(target, DataDbFileName), ConnectMode))
        return false;
    DataInfo->RefreshIniFile(target, QStringLiteral("DATAINFO"));
    DataInfo->ReadDataInfo(target, info);
    return true;
}

bool TfmDataTusin::openOwnConnection()
{
    const TSystemDef& sd = SystemDef();
    IBDatabaseDAT.Close();
    IBDatabaseDAT.SetDatabaseName(TDM::DatabaseName(sd.HOSTNAME, sd.DataDir, DataDbFileName));
    IBDatabaseDAT.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                             QStringLiteral("lc_ctype=SJIS_0208")});
    try {
        IBDatabaseDAT.Open();
        return true;
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("Bunsan DatConnected"), msgConnectFailed);
    } catch (const std::exception& e) {
        ShowErrorWithDetail(msgConnectFailed, ExceptionText(e), TMsgDlgType::mtError);
    }
    return false;
}

// An error rolls back what was done and the connection is closed on every way out.
void TfmDataTusin::combinedDataSettings(bool write)
{
    struct CloseAtEnd
    {
        FbDatabase& db;
        ~CloseAtEnd() { db.Close(); }
    } closeAtEnd{IBDatabaseDAT};
    if (!openOwnConnection())
        return;
    try {
        FbTransactionGuard tr(IBTransaction1);
        const std::pair<const QString*, QString*> keys[] = {{&kCombinedKind, &GassanKubunText},
                                                             {&kCombinedCount, &GassanCountText}};
        for (const auto& [key, text] : keys) {
            if (write) {
                FbQuery q(tr, QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT"));
                q.AddLine(QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
                q.Bind({{"ATEXT", *text}, {"AGROUP", kCombinedGroup}, {"ACODE", *key}});
                q.ExecQuery();
            } else {
                FbQuery q(tr, QStringLiteral("SELECT * FROM ACCREG"));
                q.AddLine(QStringLiteral("WHERE AGROUP=:AGROUP and ACODE=:ACODE"));
                q.Bind({{"AGROUP", kCombinedGroup}, {"ACODE", *key}});
                q.Open();
                if (!q.Eof())
                    *text = q.FieldByName(QStringLiteral("ATEXT")).AsString();
                q.Close();
            }
        }
        tr.Commit();
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("ACCREG"), msgSettingsFailed);
    } catch (const std::exception& e) {
        ShowErrorWithDetail(msgSettingsFailed, ExceptionText(e), TMsgDlgType::mtError);
    }
}

bool TfmDataTusin::ReadCombinedDataSettings()
{
    combinedDataSettings(false);
    return true;
}

bool TfmDataTusin::WriteCombinedDataSettings()
{
    combinedDataSettings(true);
    return true;
}
