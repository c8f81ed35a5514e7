// Data receive: F12 in mode 2 replaces the open data set by the data in the relay
// folder of the grid's row: checked, downloaded, deciphered, extracted, restored,
// its combined-data settings carried over, and reported to the relay server.
// Cash-book receive: the same road from a cash-book folder with the cash-book ID and
// key, restored into a work database that the cash-book import window takes over.
#include "exchange/datatusin/TfmDataTusin.h"

#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/MessageHook.h"
#include "core/SjisText.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/datatusin/DataTusinRules.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferPause.h"
#include "exchange/datatusin/TransferWatch.h"
#include "selection/WorkFolder.h"
#include "exchange/relay/TFtpClient.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/relay/TRelayRequest.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/TArchiver.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitCursor.h"

namespace {

const QString kReceiveStep[4] = {QStringLiteral("中継サーバーからデータ受信"), QStringLiteral("受信データ暗号解読"),
                          QStringLiteral("受信データ圧縮解凍"), QStringLiteral("受信データ復元・照合")};
const QString kRestoreDone = QStringLiteral("受信データ復元");

// A step that stops the receive: its message, if any, has been shown.
struct ReceiveStopped
{
};

void stopReceive(const QString& message, TMsgDlgType type = TMsgDlgType::mtError)
{
    ShowMessageBox(message, type);
    throw ReceiveStopped{};
}

const QString msgNoDownloadFile = QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n ");
const QString msgCutShort = QStringLiteral("　\r\n受信データが途中で途切れました。\r\n ");
const QString msgCutShortUnsized = QStringLiteral("　\r\n受信データが途中で途切れているか、壊れています。\r\n"
                                                  "(中継サーバーがファイルのサイズを報告しないため、受信中には確かめられません)\r\n ");
// A whole file (its size was checked) that does not decipher with the matched password.
const QString msgUndecipherable = QStringLiteral("　\r\n受信データを解読できませんでした。受信データが壊れています。\r\n"
                                                 "送信元で、もう一度送信して下さい。\r\n ");

} // namespace

bool TfmDataTusin::ReceiveData()
{
    const TACCINF& acc = AccInf();
    const int row = PerfectGrid1->CurrentRow();
    // 1. The checks.
    if (row < 0 || row >= int(Relay.Folders.size()) || fnAllTrim(PerfectGrid1->Cell(row, 1)).isEmpty()) {
        ShowInfo(QStringLiteral("　\r\n選択したフォルダには、データは存在しません。\r\n "));
        return true;
    }
    if (!SameDataPassword(Relay.Folders[size_t(row)].DataPassword, acc.PASWORD)) {
        ShowWarning(QStringLiteral("　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "));
        return true;
    }
    if (!dataFolderWritable())
        return true;
    if (AskMessageBox(QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。"
                                     "実行しますか？\r\n "),
                      TMsgDlgType::mtConfirmation, TMsgButtons::YesNo)
        != TMsgResult::Yes)
        return true;

    // 2. Start.
    repaint();
    KeyButton(kF12)->setEnabled(false);
    KeyButton(kF5)->setEnabled(false);
    const WorkFolder work;
    const auto cleanUp = qScopeGuard([this] {
        endTransfer();
        KeyButton(kF12)->setEnabled(true);
        KeyButton(kF5)->setEnabled(true);
    });
    const WaitCursor wait;
    const bool carriesCombined = ConnectMode == cmStandAlone && RunMode != 3;
    TCombinedTexts before;
    if (carriesCombined) {
        GassanKubunText.clear();
        GassanCountText.clear();
        ReadCombinedDataSettings();
        before = {GassanKubunText, GassanCountText};
    }

    try {
        // 3. The step window.
        openReceiveStepWindow();

        // 4. The work folder: the run's own, so no file of an earlier run stands in it.
        if (!work.IsValid())
            stopReceive(QStringLiteral("　\r\n受信用フォルダの作成に失敗しました。\r\n "));

        // 5. Download, 6. decipher, 7. extract.
        if (!downloadReceiveFile(work.FilePath(RelayFileName), row + 1, acc.WEB_HOLDER, true)
            || !unpackReceivedFile(work.Path(), acc.PASWORD))
            return true;
        TfmWaitMess& steps = *m_waitMess;

        // 8. Restore.
        if (!QFileInfo::exists(work.FilePath(BackupFileName)))
            stopReceive(RunMode == 3 ? QStringLiteral("解凍ファイルが見つかりません。\r\nプログラムの更新を実行して下さい。\r\n ")
                              : QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "));
        if (!RestoreReceivedData(true, work))
            return true;
        steps.SetDone(4, kRestoreDone);
        TransferPause();
        notTopmost();
        activateWindow();

        // 9. The combined-data settings.
        TCombinedTexts restored;
        if (carriesCombined && before.kind == QLatin1String("0")) {
            GassanKubunText.clear();
            GassanCountText.clear();
            ReadCombinedDataSettings();
            restored = {GassanKubunText, GassanCountText};
        }
        if (const auto written = CombinedDataToWrite(ConnectMode, RunMode, before, restored)) {
            GassanKubunText = written->kind;
            GassanCountText = written->count;
            WriteCombinedDataSettings();
        }
        if (dm().IBTransactionDEF.InTransaction())
            dm().IBTransactionDEF.Commit();
        m_waitMess.reset();

        // 10. The completion request.
        if (!reportReceive(row))
            return true;
    } catch (const ReceiveStopped&) {
        return true;
    }
    ShowInfo(QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n "));
    return false;
}

bool TfmDataTusin::ReceiveCashBook(int index)
{
    const TACCINF& acc = AccInf();
    const WaitCursor wait;
    const WorkFolder work; // the restored work database in it goes to the import
    const auto cleanUp = qScopeGuard([this] {
        // The restore into the work database closes the open data set's connection;
        // the import window opens it again when it runs, and so does every other end.
        TDM& d = dm();
        if (!d.IBDatabaseDAT.Connected())
            d.fnAccDatConnected(SystemDef().HOSTNAME, SystemDef().DataDir, false);
        xAnimeProgressDialog1->Close();
        endTransfer();
    });

    openReceiveStepWindow();
    if (!work.IsValid()) {
        ShowError(QStringLiteral("受信用フォルダの作成に失敗しました。"));
        return false;
    }
    if (!downloadReceiveFile(work.FilePath(RelayFileName), index + 1, acc.TUSIN_HOLDER[1], false)
        || !unpackReceivedFile(work.Path(), acc.TUSIN_PASWORD[1]))
        return false;
    if (!QFileInfo::exists(work.FilePath(BackupFileName))) {
        ShowError(QStringLiteral("　\r\n解凍ファイルが見つかりません。\r\n "));
        return false;
    }
    if (!RestoreReceivedData(true, work))
        return false;
    m_waitMess->SetDone(4, kRestoreDone);
    TransferPause();
    xAnimeProgressDialog1->Close();
    // The open data set takes the received data only in the import: up to it, a cancel
    // changes nothing.
    if (cancelShown(true))
        return false;
    return importReceivedData(index, work);
}

// Folder 01 holds a cash book returned by the client: the window shows and runs by
// itself. Folder 02 holds a cash book and folder 03 the masters from the office: they
// run silently, the window showing only after a failure.
bool TfmDataTusin::importReceivedData(int index, const WorkFolder& work)
{
    try {
        TCashBookLoaderBox box;
        box.TextKind = index == 0 ? 0 : 1;
        box.ImportKind = index == 2 ? 0 : 1;
        box.SetReceiveDatabase(work.FilePath(DataDbFileName));
        if (index == 0) {
            TMessage message;
            message.type = TMsgDlgType::mtInformation;
            message.text = box.windowTitle();
            message.results = {mrOk};
            message.dialog = &box;
            RouteMessage(message);
        } else {
            box.RunSilent();
        }
        if (box.GetSyoriResult() == 1)
            return true;
        RecvErrorShown = true;
    } catch (const std::exception&) {
        ShowError(QStringLiteral("　\r\n出納帳データローダーエラー\r\n "));
    }
    return false;
}

void TfmDataTusin::openReceiveStepWindow()
{
    WaitMessParent = this;
    m_waitMess = std::make_unique<TfmWaitMess>(this);
    TfmWaitMess& steps = *m_waitMess;
    steps.SetDesignSize(194, 435, logicalDpiY());
    steps.ShowOnly({1, 2, 3, 4});
    steps.show();
    steps.SetRunning(1, kReceiveStep[0]);
    for (int n = 2; n <= 4; ++n)
        steps.SetPending(n, kReceiveStep[n - 1]);
    TransferPause();
    setEnabled(false);
}

// A failed retrieval leaves nothing of the file; the data receive reports it, the
// cash-book receive leaves that to its caller.
bool TfmDataTusin::downloadReceiveFile(const QString& local, int folderNumber, const QString& user,
                                       bool reportFetchFailure)
{
    if (!IdFTP1)
        IdFTP1 = std::make_unique<TFtpClient>(RelaySettings);
    TFtpClient& ftp = *IdFTP1;
    std::optional<TransferWatch> watch; // goes before the client does
    watch.emplace(m_waitMess.get(), ftp);
    // A request that failed because the operator cancelled it is told as the cancel.
    const auto failed = [this](const QString& message, TMsgDlgType type) {
        if (cancelShown(true))
            throw ReceiveStopped{};
        stopReceive(message, type);
    };
    try {
        if (!ftp.Connect(Relay.FtpHost, user, Relay.FtpPassword)) {
            ftp.Quit();
            failed(ConnectFailureMessage(ftp, QStringLiteral("TfmDataTusin.downloadReceiveFile"),
                                              QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n ")),
                   TMsgDlgType::mtError);
        }
        const bool inFolder = ftp.ChangeDir(RelayFolder(folderNumber));
        std::optional<qint64> reported = inFolder ? ftp.Size(RelayFileName) : std::optional<qint64>();
        // A send cut between its two renames left the folder's file set aside and none in its
        // place: the file set aside is put back, and is what comes.
        if (inFolder && reported == -1 && ftp.LastResult() == TFtpResult::NotFound) {
            const std::optional<qint64> aside = ftp.Size(RelaySetAsideName());
            if (aside && *aside > 0 && ftp.Rename(RelaySetAsideName(), RelayFileName))
                reported = ftp.Size(RelayFileName);
        }
        const qint64 size = reported.value_or(0);
        // A server that gives no size for a file it holds (it refuses SIZE) is not taken at its
        // word as having none: the file comes without a size, within the data-size limit.
        const bool sizeRefused = reported && size == -1 && ftp.LastResult() == TFtpResult::Ok;
        if (size <= 0 && !sizeRefused)
            failed(msgNoDownloadFile, TMsgDlgType::mtWarning);
        m_receivedWithoutSize = sizeRefused;
        if (cancelShown(true))
            throw ReceiveStopped{};
        const bool received = ftp.Get(RelayFileName, local, size);
        const TFtpResult outcome = ftp.LastResult();
        if (received)
            RemoveGoneUploads(ftp, RelayFileName);
        ftp.Quit();
        watch.reset();
        IdFTP1.reset();
        if (received && sizeRefused && QFileInfo(local).size() == 0)
            stopReceive(msgNoDownloadFile, TMsgDlgType::mtWarning); // an empty file counts as none
        if (!received) {
            // gate: the part of the received file in the run's own work folder
            QFile::remove(local);
            if (cancelShown(true))
                throw ReceiveStopped{};
            if (outcome == TFtpResult::NotFound)
                stopReceive(msgNoDownloadFile, TMsgDlgType::mtWarning);
            // A size the relay announces beyond what a data set takes or the disk holds is
            // refused before any byte comes; both receives say why.
            if (outcome == TFtpResult::TooLarge)
                stopReceive(QStringLiteral("　\r\n受信データのサイズが上限(%1MB)を超えています。\r\n ")
                                .arg(RelaySettings.MaxDataSizeMiB));
            if (outcome == TFtpResult::NoSpace)
                stopReceive(QStringLiteral("　\r\n受信先の空き容量が足りません。\r\n "));
            if (!reportFetchFailure)
                return false;
            stopReceive(outcome == TFtpResult::CutShort ? msgCutShort
                                                        : QStringLiteral("　\r\nデータの受信に失敗しました。\r\n "));
        }
        if (cancelShown(true))
            throw ReceiveStopped{};
    } catch (const ReceiveStopped&) {
        return false;
    }
    return true;
}

bool TfmDataTusin::unpackReceivedFile(const QString& work, const QString& password)
{
    TfmWaitMess& steps = *m_waitMess;
    const QString enciphered = JoinPath(work, RelayFileName);
    const QString archive = JoinPath(work, QStringLiteral("qxacc.lzh"));
    steps.SetDone(1, kReceiveStep[0]);
    steps.SetRunning(2, kReceiveStep[1]);
    TransferPause();
    try {
        if (cancelShown(true))
            throw ReceiveStopped{};
        // Decipher.
        try {
            if (!QFileInfo::exists(enciphered))
                stopReceive(QStringLiteral("　\r\n受信ファイルが見つかりません。\r\n "));
            const TFileCipherKey key(password);
            // A file that came without a size to check it against and does not decipher (its
            // password was matched before the download) was cut short or damaged on the way.
            int writeError = 0;
            if (!DecryptFile(enciphered, archive, key.Bytes(), &writeError))
                stopReceive(writeError != 0          ? WriteFailureMessage(work, writeError)
                            : m_receivedWithoutSize ? msgCutShortUnsized
                                                    : msgUndecipherable);
        } catch (const std::exception&) {
            stopReceive(QStringLiteral("　\r\n暗号解読失敗\r\n "));
        }
        steps.SetDone(2, kReceiveStep[1]);
        steps.SetRunning(3, kReceiveStep[2]);
        TransferPause();
        if (cancelShown(true))
            throw ReceiveStopped{};

        // Extract; an archiver that refuses shows its own reason, the receive adds none.
        try {
            if (!QFileInfo::exists(archive))
                stopReceive(QStringLiteral("　\r\n解読ファイルが見つかりません。\r\n "));
            if (!Archiver)
                throw std::runtime_error("no archiver");
            if (Archiver->Unlha(this, QStringLiteral("e \"%1\" \"%2/\"").arg(archive, work), nullptr, 0) != 0) {
                if (!Archiver->LastFailure().isEmpty())
                    ShowError(Archiver->LastFailure());
                throw ReceiveStopped{};
            }
        } catch (const std::exception&) {
            stopReceive(QStringLiteral("　\r\n解凍失敗\r\n "));
        }
        steps.SetDone(3, kReceiveStep[2]);
        steps.SetRunning(4, kReceiveStep[3]);
        TransferPause();
        if (cancelShown(true))
            throw ReceiveStopped{};
    } catch (const ReceiveStopped&) {
        return false;
    }
    return true;
}

// Request 1830; the row's receive column shows the time.
bool TfmDataTusin::reportReceive(int row)
{
    const QString folderNo = QStringLiteral("0%1").arg(row + 1).right(2);
    TRelayClient client(RelaySettings);
    const TRelayOutcome outcome
        = client.Request(ReceiveCompletedRequest(RelaySettings.Serial, AccInf().WEB_HOLDER, folderNo));
    if (outcome == TRelayOutcome::ConnectFailed) {
        ShowError(QStringLiteral("　\r\nサーバーに接続出来ません。(完了処理)\r\n "));
        return false;
    }
    if (outcome != TRelayOutcome::Ok) {
        ShowError(QStringLiteral("　\r\n受信完了処理エラー\r\n "));
        return false;
    }
    TRelayFolderRec& folder = Relay.Folders[size_t(row)];
    const QString stamp = QString::fromLatin1(client.TimeText());
    folder.ReceivedAt = RelayStampText(stamp, false);
    folder.ReceivedText = RelayStampText(stamp, SystemDef().WarekiDisplay != 0);
    PerfectGrid1->SetCell(row, 5, folder.ReceivedText);
    if (client.Status() != "000") {
        ShowError(QStringLiteral("　\r\n完了処理サーバーエラー(") + QString::fromLatin1(client.Status())
                  + QStringLiteral(")") + QStringLiteral("\r\n "));
        return false;
    }
    return true;
}
