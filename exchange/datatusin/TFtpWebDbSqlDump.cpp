/*
 * Carries one cloud upload from dump to zip, address request, FTP transfer and completion request.
 * Execute resets the state, holds the dump folder and calls run, which leaves at the first failure
 * by setting FStatus and throwing Stop. Cancel is polled between the steps and inside the HTTP
 * requests, until the completion request, during which it is held back. The reply headers of the
 * latest request live in FHeaderList, so each value must be taken out before the next request.
 * SendToCloud wraps it all for the form and shows the outcome.
 */
#include "exchange/datatusin/TFtpWebDbSqlDump.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <curl/curl.h>
#include <openssl/crypto.h>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "exchange/cloud/CloudDumpFolder.h"
#include "exchange/cloud/TWebDbSqlDump.h"
#include "exchange/cloud/ZipArchive.h"
#include "exchange/datatusin/DataTusinRules.h"
#include "exchange/datatusin/TfmDataTusin.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/TransferWatch.h"
#include "exchange/relay/TFtpClient.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/ondemand/LibraryFailures.h"

const QString CloudStatusBadId = QStringLiteral("803");

namespace {

struct StatusText
{
    const char* status;
    const char* text;
};

// Some codes, such as 900 or 921, are not set by run itself but can arrive in the service's
// X-Status header. The texts are UTF-8, so GetStatusMessage decodes them as such.
const StatusText kStatusTexts[] = {
    {"000", "正常終了"},
    {"001", "「qmaimu」データ無し"},
    {"002", "「qmaimu」データより、認証不許可"},
    {"003", "「FtpUsers」データ無し"},
    {"801", "通信IDなし"},
    {"802", "データリスト番号不正"},
    {"803", "通信IDに使用できない文字があります"},
    {"811", "SQLDumpファイル作成失敗"},
    {"812", "SQLDumpファイル作成失敗(結果0バイト)"},
    {"813", "SQLDumpファイルZip圧縮失敗"},
    {"814", "SQLDumpファイルZip圧縮失敗(結果0バイト)"},
    {"821", "FTP コネクト失敗"},
    {"822", "FTP ログアウト失敗"},
    {"823", "FTP ディレクトリ移動失敗"},
    {"824", "FTP アップロード失敗"},
    {"825", "FTP ダウンロード失敗"},
    {"831", "HTTP GET失敗"},
    {"900", "ユーザーエージェント不正"},
    {"901", "制御モード不明"},
    {"902", "通信ID不明"},
    {"903", "該当制御コード無し"},
    {"911", "データ管理番号不正"},
    {"912", "データバージョン不正"},
    {"913", "データバージョン内容不正"},
    {"921", "Zipオープン失敗"},
    {"922", "Zip解凍パスワード失敗"},
    {"923", "Zip展開失敗"},
    {"924", "SQLDumpファイル不明"},
};

// The status ends the upload where it was found.
struct Stop
{
};

// The answer is read from the headers alone. curl takes a return value other than the full size as
// a write error, so the body must be reported as consumed.
size_t discardBody(char*, size_t size, size_t n, void*)
{
    return size * n;
}

// A non-zero return makes curl abort the request. This runs on the thread performing the request,
// hence the atomic flag.
int stopWhenCancelled(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

size_t headerLine(char* data, size_t size, size_t n, void* list)
{
    // curl's buffer is not null-terminated, so the length must come from size and n.
    QByteArray line(data, qsizetype(size * n));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Drops the blank line that ends the headers, but the full size is still returned, as curl
    // would otherwise fail the transfer.
    if (!line.isEmpty())
        static_cast<QStringList*>(list)->append(QString::fromLatin1(line));
    return size * n;
}

} // namespace

TFtpWebDbSqlDump::TFtpWebDbSqlDump(TRelaySettings settings)
    : FHost(AppInfo().WebMirovanthServer)
    , m_settings(std::move(settings))
    , FDump(std::make_unique<TWebDbSqlDump>())
    , FZipPassword(AppInfo().CloudZipPassword.toUtf8())
{
}

TFtpWebDbSqlDump::~TFtpWebDbSqlDump()
{
    OPENSSL_cleanse(FZipPassword.data(), size_t(FZipPassword.size()));
    OPENSSL_cleanse(FFtpPassword.data(), size_t(FFtpPassword.size()));
}

QString TFtpWebDbSqlDump::GetStatusMessage(const QString& status)
{
    // A status missing from the table, including the empty one left by a reply without X-Status,
    // gets the general text below.
    for (const StatusText& s : kStatusTexts)
        if (status == QLatin1String(s.status))
            return QString::fromUtf8(s.text);
    return QStringLiteral("原因不明のエラー発生");
}

QString TFtpWebDbSqlDump::DataVersionText(int major, int minor, int revision)
{
    // The revision never appears in the result: 7.9.3 is raised to "8.0.0", and 8.1.5 gives
    // "8.1.0".
    if (major < 8 || (major == 8 && minor == 0 && revision < 2))
        return QStringLiteral("8.0.0");
    return QStringLiteral("%1.%2.0").arg(major).arg(minor);
}

QString TFtpWebDbSqlDump::HeaderValue(const QStringList& headerList, const QString& name)
{
    for (const QString& line : headerList) {
        // Only the first colon separates, so a value may contain colons itself. A status line such
        // as "HTTP/1.1 200 OK" has none and is skipped. The first matching header wins.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            QString value = line.mid(colon + 1);
            // Blanks and control characters go from both ends.
            while (!value.isEmpty() && value.front() <= QLatin1Char(' '))
                value.remove(0, 1);
            while (!value.isEmpty() && value.back() <= QLatin1Char(' '))
                value.chop(1);
            return value;
        }
    }
    return {};
}

QString TFtpWebDbSqlDump::Execute(const QString& commId, int32_t folderNo)
{
    // With the hyphens gone, "12-34" and folder 3 give the database name "mirova_d_1234_3". The
    // name is built before the ID is checked, but run uses it only after its checks.
    FCommId = QString(commId).remove(QLatin1Char('-'));
    FFolderNo = folderNo;
    FDatabaseName = QStringLiteral("mirova_d_%1_%2").arg(FCommId).arg(folderNo);
    // A cancelled run also ends with "000", since cancelling leaves the status alone, so callers
    // must look at Cancelled before the status.
    FStatus = QStringLiteral("000");
    FFtpHost.clear();
    FFtpPassword.clear();
    FHeaderList.clear();
    LibraryFailure.clear();
    WriteFailure.clear();
    Cancelled = false;
    m_cancel = false;
    // The signal sets a flag that curl's callback can read while a request is running. The lambda
    // captures this object, so the connection is cut before Execute returns.
    const QMetaObject::Connection cancel = m_steps
        ? QObject::connect(m_steps.data(), &TfmWaitMess::CancelRequested, [this] { m_cancel = true; })
        : QMetaObject::Connection();
    {
        // The dump's folder is held for the whole send, so that nobody takes its files for a
        // killed send's; it goes at the end with them whatever happened.
        CloudDumpFolder folder;
        // Stop is caught inside the folder's scope, so the folder is released after an early end
        // just as after a full run.
        try {
            const CloudDumpFolder::HoldResult held = folder.Hold();
            if (held != CloudDumpFolder::HoldResult::Held) {
                const QString reason = held == CloudDumpFolder::HoldResult::Busy
                    ? QStringLiteral("この利用者の別の経営ミロベインクラウドへの送信が実行中です。"
                                     "その送信が終わってから、再度送信してください。\r")
                    : QStringLiteral("作業フォルダを作成できないか、この利用者だけのフォルダではありません。\r");
                ShowErrorWithDetail(QStringLiteral("SQLDumpファイルの作成に失敗しました。"),
                                    reason + CloudDumpFolder::Path(), TMsgDlgType::mtError);
                FStatus = QStringLiteral("811");
            } else {
                run();
            }
        } catch (const Stop&) {
        }
    }
    QObject::disconnect(cancel);
    if (!LibraryFailure.isEmpty())
        WriteErrorLog(QStringLiteral("TFtpWebDbSqlDump.Execute"), LibraryFailure);
    return FStatus;
}

void TFtpWebDbSqlDump::run()
{
    const auto stop = [this](const char* status) {
        FStatus = QLatin1String(status);
        // Stop is no std::exception, so a handler for std::exception does not catch it; it is
        // meant for Execute.
        throw Stop();
    };
    // Up to the completion request nothing of the service's data is replaced.
    const auto stopWhenCancelled = [this] {
        if (cancelAsked()) {
            Cancelled = true;
            throw Stop();
        }
    };
    if (FCommId.isEmpty())
        stop("801");
    // The ID becomes part of a database name between backquotes and of the requests.
    static const QRegularExpression kIdChars(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!kIdChars.match(FCommId).hasMatch())
        stop("803");
    if (FFolderNo < 1 || FFolderNo > 10)
        stop("802");

    // The dump.
    FDump->DatabaseName = FDatabaseName;
    // Lets the dump writer ask for a cancel while it is working, not only after it has finished.
    FDump->Cancelled = [this] { return cancelAsked(); };
    bool written = false;
    try {
        written = FDump->WriteDump();
    } catch (const std::exception& e) {
        ShowErrorWithDetail(QStringLiteral("SQLDumpファイルの作成に失敗しました。"), ExceptionText(e),
                            TMsgDlgType::mtError);
    }
    // Comes before the test of written, so that a dump ended by the operator counts as a cancel
    // and not as status 811. The failed request and the failed Put below follow the same order.
    stopWhenCancelled();
    if (!written)
        stop("811");
    const QFileInfo dump(FDump->DumpFile());
    if (!dump.exists() || dump.size() == 0)
        stop("812");

    // The zip, beside the dump in its owner-only folder.
    FDumpFileName = dump.fileName();
    FZipFileName = dump.completeBaseName() + QStringLiteral(".zip");
    const QString zip = dump.absoluteDir().filePath(FZipFileName);
    int writeError = 0;
    if (ZipArchive(zip, dump.absoluteFilePath(), QString::fromUtf8(FZipPassword), &writeError) != 0) {
        LibraryFailure = ZipLibraryFailure();
        // Filled only when the zip failed on a write error; other zip failures leave it empty and
        // show no folder advice.
        if (writeError != 0)
            WriteFailure = WriteFailureText(dump.absolutePath(), writeError);
        stop("813");
    }
    // 22 bytes is the size of a ZIP end record alone, so a file no larger than that holds no
    // entry.
    if (!QFile::exists(zip) || QFileInfo(zip).size() <= 22)
        stop("814");
    stopWhenCancelled();

    // Where to put it.
    if (!request("pmd=1000&fnm=" + FCommId.toLatin1())) {
        stopWhenCancelled();
        stop("831");
    }
    // Host and password are copied out now because the completion request clears FHeaderList.
    FFtpHost = HeaderValue(FHeaderList, QStringLiteral("X-Add"));
    FFtpPassword = HeaderValue(FHeaderList, QStringLiteral("X-Pas")).toUtf8();
    FStatus = HeaderValue(FHeaderList, QStringLiteral("X-Status"));
    // A missing X-Status reads as empty and stops here too. Otherwise the service's own code
    // becomes the result.
    if (FStatus != QLatin1String("000"))
        throw Stop();
    stopWhenCancelled();

    // The upload into the folder of the relay folder's number.
    {
        TFtpClient ftp(m_settings);
        // Declared after the client, so it is destroyed first and does not outlive the client it
        // watches, even when Stop is thrown.
        const TransferWatch watch(m_steps.data(), ftp);
        if (!ftp.Connect(FFtpHost, FCommId, QString::fromUtf8(FFtpPassword))) {
            LibraryFailure = ftp.LibraryFailure();
            stop("821");
        }
        if (!ftp.ChangeDir(RelayFolder(FFolderNo)))
            stop("823");
        stopWhenCancelled();
        if (!ftp.Put(zip, FZipFileName)) {
            stopWhenCancelled();
            stop("824");
        }
        ftp.Quit();
    }
    stopWhenCancelled();

    // Completion: once asked, the service takes the upload whatever becomes of the request, so
    // a cancel now would only hide its answer. The cancel waits for it, as at the relay's replace.
    if (m_steps)
        m_steps->HoldCancel(QStringLiteral("経営ミロベインクラウドのデータを置き換え中のため、キャンセルできません。"));
    const TACCINF& acc = AccInf();
    FDataVersionText = DataVersionText(acc.VER_MAJOR, acc.VER_MINOR1, acc.VER_MINOR2);
    const bool answered = request("pmd=1100&fnm=" + FCommId.toLatin1() + "&dno=" + QByteArray::number(FFolderNo)
                                  + "&dvr=" + FDataVersionText.toLatin1() + "&fpa=" + FZipPassword);
    // Released before the answer is tested, so that a failed request does not leave the window
    // refusing cancels.
    if (m_steps)
        m_steps->ReleaseCancel();
    if (!answered)
        stop("831");
    // The service's verdict is the final status, so "000" here means that it reported success, not
    // merely that it replied.
    FStatus = HeaderValue(FHeaderList, QStringLiteral("X-Status"));
}

bool TFtpWebDbSqlDump::request(const QByteArray& query)
{
    // Cleared first, so that after a failed request no headers of the previous one can be read.
    FHeaderList.clear();
    CURL* curl = curl_easy_init();
    if (!curl) {
        LibraryFailure = CurlLibraryFailure();
        return false;
    }
    QByteArray url = "https://" + FHost.toUtf8() + "/request.php?" + query;
    const QByteArray ca = QFile::encodeName(m_settings.CaFile);
    QStringList lines;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Talvine");
    SetCurlVerifiedTls(curl, ca);
    // Keeps curl from using signals for its time-outs, which is needed when a request runs on a
    // worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.ConnectTimeoutMs));
    // Limits the whole request, connecting included: 10000 ms and 30000 ms would allow 40000 ms in
    // all.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_settings.ConnectTimeoutMs + m_settings.ReadTimeoutMs));
    // Makes an HTTP status of 400 or above a failed request instead of a reply to be parsed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerLine);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &lines);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    // curl calls the progress function only when this is 0; without it a cancel would not
    // interrupt a request.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_cancel);
    // The step window goes on answering meanwhile, so that its cancel is heard.
    CURLcode rc = CURLE_OK;
    // The handle, the URL and the header list are locals used by the worker, so this call must not
    // return before the request has ended.
    fnRunWhileWaiting([curl, &rc] { rc = curl_easy_perform(curl); });
    curl_easy_cleanup(curl);
    OPENSSL_cleanse(url.data(), size_t(url.size())); // the completion request carries the zip password
    if (rc != CURLE_OK)
        return false;
    // A value may carry line breaks written as "#$D#$A".
    FHeaderList = lines.join(QStringLiteral("\r\n")).replace(QStringLiteral("#$D#$A"), QStringLiteral("\r\n"))
                      .split(QStringLiteral("\r\n"));
    return true;
}

void TFtpWebDbSqlDump::SetStepWindow(TfmWaitMess* steps)
{
    m_steps = steps;
}

bool TFtpWebDbSqlDump::cancelAsked()
{
    if (!m_steps)
        return false;
    // wait: the transfer's wait window (TfmWaitMess) holds the WaitModality while it shows
    QCoreApplication::processEvents();
    // The window is tested again because handling events may have destroyed it, which sets the
    // QPointer to null.
    return m_cancel || (m_steps && m_steps->Cancelled());
}

bool SendToCloud(TfmDataTusin& form)
{
    TFtpWebDbSqlDump upload(form.RelaySettings);
    upload.SetStepWindow(form.WaitMess());
    const int row = form.PerfectGrid1->CurrentRow();
    // Grid row 0 is folder 1. A row outside 0 to 9 fails run's range check and ends as status 802.
    const QString status = upload.Execute(AccInf().WEB_HOLDER, row + 1);
    // Must precede the status test, because a cancelled upload carries "000" and would otherwise
    // count as a success.
    if (upload.Cancelled) {
        ShowInfo(QStringLiteral("　\r\n経営ミロベインクラウドへのデータ送信を中止しました。\r\n"
                                "中継サーバーへのデータ送信は完了しています。クラウドのデータは変更されていません。\r\n "));
        return false;
    }
    if (status == QLatin1String("000"))
        return true;
    TMessage m;
    m.type = TMsgDlgType::mtError;
    m.text = QStringLiteral("経営ミロベインクラウドデータ送信エラー : ") + status + QLatin1Char(' ')
             + TFtpWebDbSqlDump::GetStatusMessage(status);
    // Each detail is added only when filled, so a plain status shows just its code and text.
    for (const QString& detail : {upload.LibraryFailure, upload.WriteFailure})
        if (!detail.isEmpty())
            m.text += QStringLiteral("\r\r[詳細情報]\r") + detail;
    m.results = {mrYes};
    RouteMessage(m);
    return false;
}
