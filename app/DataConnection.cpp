/*
 * Chooses, opens and closes the wizard's accounting data set. SelectAndConnectData runs rounds of
 * choice, shared fetch, connect and checks until a data set passes or the attempt is given up; a
 * refused set is closed and handed to SendShareData before the next round. The chosen folder is
 * not a member: it lives in SystemDef().DataDir, which the fetch, the store and the closing
 * routines all read. The steps also share one progress window and the m_connected flag.
 */
#include "app/DataConnection.h"

#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include "app/AppDialogs.h"
#include "app/ModuleLauncher.h"
#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/MessageHook.h"
#include "core/ServerRowWork.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "linkage/TComDataExport.h"
#include "platform/win/PathUtil.h"
#include "core/TDataSentakuListCtl.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

const QString kRequiredDataVersion = QStringLiteral("10.0.0");

bool askAgain(const QString& text)
{
    return AskMessageBox(text, TMsgDlgType::mtConfirmation, TMsgButtons::OKCancel) == TMsgResult::OK;
}

} // namespace

// Returns with the window still open; closing it is the caller's part. SendShareData shows it
// again with new texts while SelectAndConnectData still has it up.
void ShowProgress(TxAnimeProgressDialog& progress, QWidget* form, const QString& caption, const QString& text)
{
    progress.SetCaption(caption);
    progress.SetInfoLabel(text);
    progress.SetAviFile(PathUtil::Join(SystemDef().PROGDIR, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(false);
    progress.Show(form);
}

DataConnection::DataConnection(TxAnimeProgressDialog& progress, QWidget* form, int selectionPattern,
                               const QString& dataVersionMajor)
    : m_progress(progress), m_form(form), m_selectionPattern(selectionPattern), m_dataVersionMajor(dataVersionMajor)
{
}

// Defined here because the header only forward-declares TDataSentakuListCtl, and destroying the
// unique_ptr needs the complete type.
DataConnection::~DataConnection() = default;

TDataSentakuListCtl& DataConnection::listCtl()
{
    if (!m_listCtl)
        m_listCtl = std::make_unique<TDataSentakuListCtl>();
    // Set on each call, so an object made earlier follows a later change of ConnectMode.
    m_listCtl->FConnectMode = ConnectMode;
    return *m_listCtl;
}

void DataConnection::Disconnect()
{
    // The folder comes from SystemDef(), so this has to run while DataDir still names the open
    // data set; the cancel path below clears it only afterwards.
    dm().AccDatDisconnect(SystemDef().DataDir, true, true);
    m_connected = false;
}

void DataConnection::CloseForExit()
{
    if (!m_connected)
        return;
    m_connected = false; // whatever happens below, the data set is not used any more
    const TSystemDef& def = SystemDef();
    if (!dm().IBDatabaseDAT.Connected() && !dm().fnAccDatConnected(def.HOSTNAME, def.DataDir, false))
        return; // the failure has been logged; nothing is open to record or close
    dm().AccDatDisconnect(def.DataDir, true, true);
}

// The result tells whether the choice was confirmed, not whether a data set is open: cancelling
// the selection while DataDir still holds "/d/A" connects that folder again and returns false with
// m_connected true. Connected() gives the other answer.
bool DataConnection::SelectAndConnectData(int syoriType, bool ask)
{
    TSystemDef& def = SystemDef();
    if (def.DataDir.isEmpty())
        ask = true;
    def.DATAVER.clear();
    def.ProcessHistoryFlag = false;
    const QString previous = def.DataDir;
    bool firstRound = true;

    for (;;) {
        bool success = false;
        int result = 1;
        if (ask) {
            // With syoriType 1, selection pattern 2 and major version "10" the module gets
            // "SyoriType=1", "JyokenSet=1", "DataType=2" and "DataVerMajor=10", joined by carriage
            // returns.
            QStringList lines{QStringLiteral("SyoriType=%1").arg(syoriType), QStringLiteral("JyokenSet=1")};
            if (m_selectionPattern == 1)
                lines << QStringLiteral("DataType=%1").arg(-13) << QStringLiteral("CodeType=%1").arg(0);
            else if (m_selectionPattern == 2)
                lines << QStringLiteral("DataType=2");
            lines << QStringLiteral("DataVerMajor=%1").arg(m_dataVersionMajor);
            result = StartModule(QStringLiteral("QmDataSenkaku"), 1, lines.join(QLatin1Char('\r')));
        } else {
            ask = true; // the remembered folder is used once without asking
        }
        // A request to end dismissed the selection, or came before it: nothing is attached,
        // neither the choice nor the set chosen before (another program may hold it).
        if (EndRequested())
            return false;
        if (result != 1) {
            success = false;
            // After a failed connect DataDir still names the refused folder, so cancelling the
            // next choice goes back to the folder held on entry.
            if (!firstRound)
                def.DataDir = previous;
        } else {
            success = true;
        }
        // A cancelled choice goes on with the folder that was chosen before: the data set
        // the button disconnected is connected again.
        if (def.DataDir.trimmed().isEmpty())
            return success;

        if (RunMode == 0) {
            QString sharePath;
            int32_t netDrive = 0;
            int32_t kyoyuLock = 0;
            if (listCtl().ConvLocalPathToSharePath(def.DataDir, sharePath, netDrive, kyoyuLock)) {
                // KyoyuDataAuto decides about a shared data set not yet taken out: 0 refuses it
                // with a warning, any other value fetches it. A failed fetch has shown its own
                // message, so the loop goes straight back to the selection.
                if (ReceiveShareData(def.KyoyuDataAuto != 0) != 1) {
                    def.DataDir = previous;
                    continue;
                }
            } else {
                if (!askAgain(QStringLiteral("共有データパスの変換に失敗しました。\rデータ選択画面を開き、選択しなおしますか？\r"))) {
                    def.DataDir.clear();
                    return false;
                }
                def.DataDir = previous;
                continue;
            }
        }

        ShowProgress(m_progress, m_form, QStringLiteral("接続中"), QStringLiteral("会計データに接続中です…"));

        m_connected = dm().fnAccDatConnected(def.HOSTNAME, def.DataDir, true);
        bool cancelled = false;
        // The order matters: account information, rights and version are read only over an open
        // connection. Each later refusal disconnects even when the operator wants another choice,
        // and the cleared m_connected is what sends the loop round again.
        if (!m_connected) {
            cancelled = !askAgain(QStringLiteral("データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
        } else if (!dm().fnGetAccInfo()) {
            cancelled = !askAgain(QStringLiteral("データの接続に失敗しました。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
            Disconnect();
        } else if (!dm().fnGetExistsOpeDefSisetu()) {
            cancelled = !askAgain(QStringLiteral("このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r"));
            Disconnect();
        } else {
            QString version;
            dm().fnGetDataBaseVer(version);
            def.DATAVER = version;
            if (!TComDataExport::CompareVersionStrings(version, kRequiredDataVersion)) {
                cancelled = !askAgain(QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:")
                                      + kRequiredDataVersion + QStringLiteral("以降のデータを選択して下さい。") + QStringLiteral("\r")
                                      + QStringLiteral("\r") + QStringLiteral("データ選択画面を開き、別のデータを選択しますか？")
                                      + QStringLiteral("\r"));
                Disconnect();
            }
        }
        if (cancelled) {
            if (m_connected)
                Disconnect();
            def.DataDir.clear();
            m_progress.Close();
            return false;
        }
        // The refused data set is closed by now, so one taken out from the share can be stored
        // back before another is chosen.
        if (!m_connected)
            SendShareData();
        m_progress.Close();
        if (m_connected)
            return success;
        firstRound = false;
    }
}

int DataConnection::ReceiveShareData(bool automate)
{
    if (RunMode != 0 || ConnectMode != cmStandAlone)
        return 1;
    QString sharePath;
    int32_t netDrive = 0, kyoyuLock = 0;
    if (!toSharePath(QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。"), sharePath, netDrive,
                     kyoyuLock))
        return 0;
    // Of the pairs (netDrive, kyoyuLock) only (1, 0) goes on to the fetch; (0, 0) and (1, 1) need
    // none.
    if (netDrive != 1 || kyoyuLock != 0)
        return 1; // a local data set, or one this operator has already taken out
    if (!automate) {
        ShowWarning(QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。"));
        return 0;
    }
    const QString folder = SystemDef().DataDir;
    ShowProgress(m_progress, m_form, QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
    // A take-out or store-back cut here before (the program killed) left its row's lock and its
    // holds on the sets: given back first, as the data selection's list read does, so that this
    // take-out is not refused as in use by a run that is gone.
    ClearEndedRowRuns(listCtl());
    TDataSentakuRec row;
    const bool taken = listCtl().GetDataListRecordByPath(folder, row) && listCtl().KyoyuDataGetCheck(row, 1) == 1;
    m_progress.Close();
    // The database file itself has to be there: a take-out reported as done without it still
    // counts as failed.
    if (!taken || !QFileInfo::exists(JoinPath(folder, DataDbFileName))) {
        ShowInfo(QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。")
                 + QStringLiteral("\r共有データパス: ") + sharePath);
        return 0;
    }
    return 1;
}

int DataConnection::SendShareData()
{
    const TSystemDef& def = SystemDef();
    if (RunMode != 0 || ConnectMode != cmStandAlone || def.DataDir.isEmpty())
        return 1;
    // Tested before KyoyuDataAuto, so a nonzero HASON gives 0 even when automatic storing is off.
    if (def.HASON != 0)
        return 0;
    if (def.KyoyuDataAuto == 0)
        return 1;
    QString sharePath;
    int32_t netDrive = 0, kyoyuLock = 0;
    if (!toSharePath(QStringLiteral("共有データパスの変換に失敗しました。共有データの自動保管は行えませんでした。"), sharePath,
                     netDrive, kyoyuLock))
        return 0;
    // The counterpart of the fetch test: only (1, 1), a shared set already taken out, is stored
    // back.
    if (netDrive != 1 || kyoyuLock != 1)
        return 1;
    ShowProgress(m_progress, m_form, QStringLiteral("共有データ送信中"), QStringLiteral("共有データへ送信中…"));
    TDataSentakuRec row;
    listCtl().GetDataListRecordByPath(def.DataDir, row);
    // A damaged data set or child is never stored over the shared copy, nor one another
    // program has open (its verification could not run).
    QList<int> checks{fnCallExternalCheck(def.HOSTNAME, def.DataDir, 1, 0)};
    for (const TDataListRec& child : row.CHILDREN)
        checks << fnCallExternalCheck(def.HOSTNAME, child.DATAPATH, 1, 0);
    // In use is tested before damage, so results such as {0, kValidationInUse} give the message
    // about trying again later, not the one about restoring a backup.
    if (checks.contains(TDM::kValidationInUse)) {
        m_progress.Close();
        ShowInfo(QStringLiteral("別のプロセスがデータファイルを使用中のため、共有データの自動保管を中止します。\r"
                                "しばらくしてから、もう一度やり直して下さい。"));
        return 0;
    }
    if (checks.contains(0)) {
        m_progress.Close();
        ShowInfo(QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの自動保管を中止します。\r"
                                "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。"));
        return 0;
    }
    const int result = listCtl().KyoyuDataHokanCheck(row, 1);
    m_progress.Close();
    return result;
}

// Fills the three outputs for the current DataDir; both callers return 0 when it fails.
bool DataConnection::toSharePath(const QString& failure, QString& sharePath, int32_t& netDrive, int32_t& kyoyuLock)
{
    if (listCtl().ConvLocalPathToSharePath(SystemDef().DataDir, sharePath, netDrive, kyoyuLock))
        return true;
    ShowWarning(failure);
    return false;
}
