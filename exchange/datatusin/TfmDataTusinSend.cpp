// Data send: F12 in mode 1 puts the open data set into the relay folder of the
// grid's row: saved, packed, enciphered, uploaded, reported to the relay server,
// shown in the grid, and passed on to the cloud send when the company uses it.
// Cash-book and master send: the same road to a fixed cash-book folder, with the
// cash-book ID and key, the cash journal stamped before or after it.
#include "exchange/datatusin/TfmDataTusin.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "exchange/cashbook/TCashBookSender.h"
#include "exchange/datatusin/DataTusinRules.h"
#include "exchange/datatusin/DataTusinTransfers.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferPause.h"
#include "exchange/datatusin/TransferWatch.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/relay/TRelayRequest.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/TArchiver.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/WorkFolder.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitCursor.h"

namespace {

const QString kStep[5] = {QStringLiteral("送信用データ保存"), QStringLiteral("送信用データ圧縮"),
                          QStringLiteral("送信用データ暗号化"), QStringLiteral("中継サーバーへデータ送信"),
                          QStringLiteral("経営ミロベインクラウドへデータ送信")};
const QString msgAntivirus = QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、"
                                            "終了してから再度送信を行ってください。");
const QString msgFtpConnect = QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n ");
const QString msgSendFailed = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
const QString msgSendCancelled = QStringLiteral("　\r\n送信を中止しました。\r\n中継サーバーのデータは変更されていません。\r\n ");
const QString msgReceiveCancelled
    = QStringLiteral("　\r\n受信を中止しました。\r\n現在利用中のデータは変更されていません。\r\n ");
const QString msgSizeUnchecked = QStringLiteral("　\r\n中継サーバーがファイルのサイズを報告しないため、送信したデータを確認できません。\r\n"
                                                "中継サーバーのデータは変更されていません。\r\n ");
const QString whyReplacing = QStringLiteral("中継サーバーのデータを置き換え中のため、キャンセルできません。");
// Nothing in this program sets the process-wide data-version numbers.
constexpr int kDataVersionMajor = 0;
constexpr int kDataVersionMinor = 0;

// A step that stops the send: its message has been shown.
struct SendStopped
{
};

void stopSend(const QString& message)
{
    ShowError(message);
    throw SendStopped{};
}

QString folderNumber(int row)
{
    return QStringLiteral("0%1").arg(row + 1).right(2);
}

} // namespace

bool TfmDataTusin::SendData()
{
    const int row = PerfectGrid1->CurrentRow();
    if (!dataFolderWritable())
        return true;
    if (AskMessageBox(QStringLiteral("　\r\n中継サーバーの No.") + QString::number(row + 1)
                          + QStringLiteral(" フォルダに、現在利用中のデータを送信します。実行しますか？") + QStringLiteral("\r\n "),
                      TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return true;

    repaint();
    const bool cloud = RunMode != 2 && CloudKubun == 1;
    const WaitCursor wait;
    const WorkFolder work;
    const auto cleanUp = qScopeGuard([this] { endTransfer(); });

    openSendStepWindow(cloud);
    TfmWaitMess& steps = *m_waitMess;
    const TACCINF& acc = AccInf();
    const QString enciphered = packSendFile(work, acc.PASWORD, false);
    if (enciphered.isEmpty())
        return true;

    // Upload, then the completion request.
    if (!uploadSendFile(enciphered, row + 1, acc.WEB_HOLDER))
        return true;
    QString sentText;
    if (!reportSend(row, sentText))
        return true;

    // The grid row.
    const bool wareki = SystemDef().WarekiDisplay != 0;
    PerfectGrid1->SetCell(row, 1, acc.ENTTEXT);
    PerfectGrid1->SetCell(row, 2, QString::number(acc.NENDO) + QStringLiteral("期"));
    PerfectGrid1->SetCell(row, 3,
                          wareki ? fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, acc.KISHU) + QStringLiteral(" ～ ")
                                       + fnFormatWareki(QStringLiteral("yy/mm/dd"), 2, acc.KIMATU)
                                 : DateText10(acc.KISHU) + QStringLiteral(" ～ ") + DateText10(acc.KIMATU));
    PerfectGrid1->SetCell(row, 4, sentText);
    PerfectGrid1->SetCell(row, 5, QStringLiteral("-"));
    PerfectGrid1->SetCell(row, 6, GetVersionText(kDataVersionMajor, kDataVersionMinor));

    // The cloud send.
    steps.SetDone(4, kStep[3]);
    if (cloud) {
        steps.SetRunning(5, kStep[4]);
        steps.ReleaseCancel();
    }
    TransferPause();
    if (cloud) {
        const auto& sendToCloud = DataTusinTransfers().SendToCloud;
        if (!sendToCloud)
            throw ETransferNotBuilt();
        if (!sendToCloud(*this))
            return true;
        steps.SetDone(5, kStep[4]);
        TransferPause();
    }

    // Finish.
    m_waitMess.reset();
    notTopmost();
    setEnabled(true);
    activateWindow();
    ShowInfo(QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n "));
    return false;
}

// The cash-book folders: "/01" takes what run mode 3 sends, "/02" the cash book of
// the normal run mode, "/03" the masters.
bool TfmDataTusin::SendCashBook()
{
    const int folderIndex = SyoriType == 5 ? 2 : SyoriType == 3 ? 1 : 0;
    const WaitCursor wait;
    const WorkFolder work;
    const auto cleanUp = qScopeGuard([this] {
        xAnimeProgressDialog1->Close();
        endTransfer();
    });

    openSendStepWindow(false);
    // The masters go out with every cash line stamped, so the stamps travel with them.
    if (SyoriType == 5 && !stampCashJournal(false))
        return false;
    const TACCINF& acc = AccInf();
    const QString enciphered = packSendFile(work, acc.TUSIN_PASWORD[1], true);
    if (enciphered.isEmpty() || !uploadSendFile(enciphered, folderIndex + 1, acc.TUSIN_HOLDER[1]))
        return false;
    {
        TRelayClient client(RelaySettings);
        if (!requestSendCompleted(client, folderIndex))
            return false;
        if (client.Status() != "000") {
            showServerError(client);
            return false;
        }
    }
    xAnimeProgressDialog1->Close();
    // The cash lines sent are linked only once the relay server has the file.
    if (SyoriType != 5 && !stampCashJournal(true))
        return false;
    m_waitMess.reset();
    return true;
}

// A stamping that did not succeed has shown its cause; this adds the send's own
// message. Both a failed run (-100) and no result at all stop the send.
bool TfmDataTusin::stampCashJournal(bool link)
{
    TCashBookSender sender;
    sender.ForceLink = link;
    sender.Mode = link ? 1 : 0;
    sender.Execute();
    if (sender.GetSyoriResult() == 1)
        return true;
    ShowError(link ? QStringLiteral("　\r\nデータセンダーエラー2\r\n ") : QStringLiteral("　\r\nデータセンダーエラー1\r\n "));
    return false;
}

bool TfmDataTusin::transferCancelled()
{
    if (!m_waitMess)
        return false;
    // wait: the transfer's wait window (TfmWaitMess) holds the WaitModality while it shows
    QCoreApplication::processEvents();
    return m_waitMess && m_waitMess->Cancelled();
}

void TfmDataTusin::showTransferCancelled(bool receive)
{
    RecvErrorShown = receive; // the cash-book receive adds no failure of its own
    m_waitMess.reset();
    ShowInfo(receive ? msgReceiveCancelled : msgSendCancelled);
}

bool TfmDataTusin::cancelShown(bool receive)
{
    if (!transferCancelled())
        return false;
    showTransferCancelled(receive);
    return true;
}

void TfmDataTusin::endTransfer()
{
    setEnabled(true);
    m_waitMess.reset();
    IdFTP1.reset();
}

void TfmDataTusin::openSendStepWindow(bool cloud)
{
    WaitMessParent = this;
    m_waitMess = std::make_unique<TfmWaitMess>(this);
    TfmWaitMess& steps = *m_waitMess;
    steps.SetDesignSize(cloud ? 206 : 194, 435, logicalDpiY());
    steps.show();
    if (cloud)
        steps.ShowOnly({1, 2, 3, 4, 5});
    else
        steps.ShowOnly({1, 2, 3, 4});
    steps.SetRunning(1, kStep[0]);
    for (int n = 2; n <= (cloud ? 5 : 4); ++n)
        steps.SetPending(n, kStep[n - 1]);
    setEnabled(false);
    TransferPause();
}

QString TfmDataTusin::packSendFile(const WorkFolder& work, const QString& password, bool cashBook)
{
    // The cash-book send words three of its stops its own way.
    const QString folderFailed = cashBook ? QStringLiteral("　\r\n送信用フォルダの作成に失敗しました。\r\n ")
                                          : QStringLiteral("送信用フォルダの作成に失敗しました。");
    const QString unlhaFailed = cashBook ? QStringLiteral("圧縮失敗") : QStringLiteral("圧縮エラー");
    const QString compressFailed = cashBook ? QStringLiteral("　\r\n圧縮失敗\r\n ") : QStringLiteral("圧縮失敗");
    TfmWaitMess& steps = *m_waitMess;
    try {
        // Save, into the run's own folder: no file of an earlier run stands in it.
        if (!work.IsValid())
            stopSend(folderFailed);
        const QString backup = work.FilePath(BackupFileName);
        const QString archive = work.FilePath(QStringLiteral("qxacc.lzh"));
        const QString enciphered = work.FilePath(RelayFileName);
        if (cancelShown(false))
            throw SendStopped{};
        if (!SaveSendData(true, work))
            return {};
        steps.SetDone(1, kStep[0]);
        steps.SetRunning(2, kStep[1]);
        TransferPause();
        if (cancelShown(false))
            throw SendStopped{};

        // Compress.
        try {
            if (!QFileInfo::exists(backup))
                stopSend(QStringLiteral("　\r\nバックアップファイルが見つかりません。\r\n "));
            if (!Archiver)
                throw std::runtime_error("no archiver");
            if (Archiver->Unlha(this, QStringLiteral("a \"%1\" \"%2\"").arg(archive, backup), nullptr, 0) != 0)
                stopSend(Archiver->LastWriteError() != 0 ? WriteFailureMessage(work.Path(), Archiver->LastWriteError())
                                                         : unlhaFailed);
            TransferPause();
            if (QFileInfo::exists(archive) && !Archiver->UnlhaCheckArchive(archive, 2))
                stopSend(msgAntivirus);
        } catch (const std::exception&) {
            stopSend(compressFailed);
        }
        steps.SetDone(2, kStep[1]);
        steps.SetRunning(3, kStep[2]);
        if (cancelShown(false))
            throw SendStopped{};

        // Encipher.
        try {
            if (!QFileInfo::exists(archive))
                stopSend(QStringLiteral("　\r\n圧縮ファイルが見つかりません。\r\n "));
            const TFileCipherKey key(password);
            int writeError = 0;
            if (!EncryptFile(archive, enciphered, key.Bytes(), &writeError) && writeError != 0)
                stopSend(WriteFailureMessage(work.Path(), writeError));
        } catch (const std::exception&) {
            stopSend(QStringLiteral("　\r\n暗号失敗\r\n "));
        }
        steps.SetDone(3, kStep[2]);
        steps.SetRunning(4, kStep[3]);
        TransferPause();
        if (cancelShown(false))
            throw SendStopped{};
        if (!QFileInfo::exists(enciphered))
            stopSend(QStringLiteral("　\r\n暗号化ファイルが見つかりません。\r\n "));
        return enciphered;
    } catch (const SendStopped&) {
        return {};
    }
}

// The upload goes to its own name first; only a file of the right size takes the
// place of "qxacc.wen", whose old contents stay as "qxacc.wenbak". A failed or short
// upload removes only its own file: the folder's file is never touched. Once in place,
// the uploads that killed sends left are removed.
bool TfmDataTusin::uploadSendFile(const QString& local, int folderNumber, const QString& user)
{
    const qint64 localSize = QFileInfo(local).size();
    if (!IdFTP1)
        IdFTP1 = std::make_unique<TFtpClient>(RelaySettings);
    TFtpClient& ftp = *IdFTP1;
    std::optional<TransferWatch> watch; // goes before the client does
    watch.emplace(m_waitMess.get(), ftp);
    const WaitCursor wait;
    const QString upload = RelayUploadName();
    // Up to the replace, a cancel leaves the relay folder as it was: the part that came is
    // removed on a session of its own, the cancelled one being broken off.
    const auto cancelled = [&](bool removeUpload) {
        if (removeUpload && ftp.Connect(Relay.FtpHost, user, Relay.FtpPassword)
            && ftp.ChangeDir(RelayFolder(folderNumber)))
            ftp.Delete(upload);
        ftp.Quit();
        showTransferCancelled(false);
        return false;
    };
    // A request that failed because the operator cancelled it is told as the cancel.
    const auto fail = [&](const QString& message, bool removeUpload) {
        if (transferCancelled())
            return cancelled(removeUpload);
        if (removeUpload)
            ftp.Delete(upload);
        ftp.Quit();
        ShowError(message);
        return false;
    };
    if (!ftp.Connect(Relay.FtpHost, user, Relay.FtpPassword))
        return fail(ConnectFailureMessage(ftp, QStringLiteral("TfmDataTusin.uploadSendFile"), msgFtpConnect), false);
    if (!ftp.ChangeDir(RelayFolder(folderNumber)))
        return fail(QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), false);
    if (transferCancelled())
        return cancelled(false);
    if (!ftp.Put(local, upload))
        return fail(msgSendFailed, true);
    TransferPause();
    const std::optional<qint64> uploaded = ftp.Size(upload);
    if (!uploaded)
        return fail(msgSendFailed, true);
    // A relay that refuses SIZE gives no way to check what it stored: told so, not as a
    // changed file.
    if (*uploaded == -1 && ftp.LastResult() == TFtpResult::Ok)
        return fail(msgSizeUnchecked, true);
    if (*uploaded != localSize)
        return fail(msgAntivirus, true);
    if (transferCancelled())
        return cancelled(true);
    if (m_waitMess)
        m_waitMess->HoldCancel(whyReplacing);
    const std::optional<qint64> previous = ftp.Size(RelayFileName);
    const bool setAside = previous && *previous > 0;
    if (setAside && !ftp.Rename(RelayFileName, RelaySetAsideName()))
        return fail(msgSendFailed, true);
    if (!ftp.Rename(upload, RelayFileName)) {
        if (setAside)
            ftp.Rename(RelaySetAsideName(), RelayFileName);
        return fail(msgSendFailed, true);
    }
    RemoveGoneUploads(ftp, RelayFileName);
    ftp.Quit();
    watch.reset();
    IdFTP1.reset();
    return true;
}

bool TfmDataTusin::requestSendCompleted(TRelayClient& client, int folderIndex)
{
    fYobi = QString::fromLatin1(RelayVersionValue(kDataVersionMajor, kDataVersionMinor));
    const TRelayOutcome outcome = client.Request(SendCompletedRequest(
        RelaySettings.Serial, SyoriType, AccInf(), folderNumber(folderIndex), kDataVersionMajor, kDataVersionMinor));
    if (outcome == TRelayOutcome::ConnectFailed) {
        ShowError(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
        return false;
    }
    if (outcome != TRelayOutcome::Ok) {
        ShowError(QStringLiteral("　\r\n送信エラー\r\n "));
        return false;
    }
    return true;
}

void TfmDataTusin::showServerError(const TRelayClient& client)
{
    ShowError(QStringLiteral("　\r\nサーバーエラー(") + QString::fromLatin1(client.Status()) + QStringLiteral(")")
              + QStringLiteral("\r\n "));
}

// Request 1820; sentText receives the send time as the grid shows it.
bool TfmDataTusin::reportSend(int row, QString& sentText)
{
    TRelayClient client(RelaySettings);
    if (!requestSendCompleted(client, row))
        return false;
    TRelayFolderRec& folder = Relay.Folders[size_t(row)];
    const QString stamp = QString::fromLatin1(client.TimeText());
    folder.SentAt = stamp;
    folder.ReceivedAt = QStringLiteral("-");
    folder.ReceivedText = QStringLiteral("-");
    sentText = RelayStampText(stamp, SystemDef().WarekiDisplay != 0);
    folder.SentText = sentText;
    if (client.Status() != "000") {
        showServerError(client);
        return false;
    }
    return true;
}
