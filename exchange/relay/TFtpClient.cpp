#include "exchange/relay/TFtpClient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <limits>

#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/FbErrorLog.h"
#include "core/SystemUtils.h"
#include "platform/ondemand/LibraryFailures.h"
#include "platform/text/FileUtil.h"

const QString RelayFileName = QStringLiteral("qxacc.wen");

QString RelaySetAsideName()
{
    return RelayFileName + QStringLiteral("bak");
}

QString RelayUploadName()
{
    return RelayFileName + QStringLiteral(".part-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString RelayFolder(int number)
{
    return QStringLiteral("/%1").arg(number, 2, 10, QLatin1Char('0'));
}

namespace {

size_t discard(char*, size_t size, size_t n, void*)
{
    return size * n;
}

// The bound of a whole request, in milliseconds: the connect and read time-outs, and for a
// file transfer its bytes at MinTransferRate plus SlowTransferTime besides. A transfer
// that keeps above the minimum rate therefore always finishes, and one that falls below
// it is stopped by the slow-transfer guard first. No product can overflow, whatever the
// size.
long totalTimeoutMs(const TRelaySettings& s, qint64 bytes, bool transfer)
{
    const qint64 fixed = qint64(std::max(0, s.ConnectTimeoutMs)) + std::max(0, s.ReadTimeoutMs);
    if (!transfer)
        return long(fixed);
    const qint64 rate = std::max(1, s.MinTransferRate);
    const qint64 b = std::max<qint64>(0, bytes);
    const qint64 transferMs = b / rate * 1000 + b % rate * 1000 / rate;
    const qint64 margin = fixed + qint64(std::max(0, s.SlowTransferTimeS)) * 1000;
    return long(std::min(transferMs, std::numeric_limits<qint64>::max() - margin) + margin);
}

// The bound of connecting, in milliseconds. The library times a transfer's data connection,
// its TLS handshake included, as connecting from the request's start; the server takes that
// handshake up only once it has answered the passive mode, the type and the transfer command,
// each within the read time-out, and a loaded or distant server may take most of that.
long connectTimeoutMs(const TRelaySettings& s, bool transfer)
{
    const qint64 replies = transfer ? 3 : 0;
    return long(qint64(std::max(0, s.ConnectTimeoutMs)) + replies * std::max(0, s.ReadTimeoutMs));
}

// A download's target: it takes no byte past the size the server announced.
struct Sink
{
    QSaveFile& file;
    qint64 limit;
    qint64 written = 0;
    bool tooLong = false;
};

size_t toSink(char* data, size_t size, size_t n, void* sink)
{
    Sink& s = *static_cast<Sink*>(sink);
    const auto bytes = qint64(size * n);
    if (bytes > s.limit - s.written) {
        s.tooLong = true;
        return 0; // stops the transfer
    }
    if (s.file.write(data, bytes) != bytes)
        return 0;
    s.written += bytes;
    return size * n;
}

// The transfer's progress, read by the caller's display, and its cancel. A download without
// a size has no bound of its own beforehand: it is held to the bound of the bytes that have
// come so far, so that a server which never gives its last reply is waited for no longer than
// an upload of that size would be.
struct Progress
{
    std::atomic<bool>& cancel;
    std::atomic<qint64>& moved;
    const TRelaySettings* boundByMoved = nullptr;
    QElapsedTimer clock;
    bool timedOut = false;
};

int progressOrCancel(void* data, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
{
    Progress& p = *static_cast<Progress*>(data);
    p.moved = qint64(std::max(downloaded, uploaded));
    if (p.boundByMoved && p.clock.elapsed() > totalTimeoutMs(*p.boundByMoved, p.moved, true)) {
        p.timedOut = true;
        return 1;
    }
    return p.cancel.load() ? 1 : 0;
}

size_t fromFile(char* data, size_t size, size_t n, void* file)
{
    const qint64 got = static_cast<QFile*>(file)->read(data, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

// The session's sockets, opened and closed under the list's lock, so that Cancel never
// shuts down a number the system has given to another file meanwhile.
template <typename Sockets>
curl_socket_t openSocket(void* list, curlsocktype, curl_sockaddr* address)
{
    auto& s = *static_cast<Sockets*>(list);
    const std::lock_guard hold(s.lock);
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    s.open.push_back(fd);
    return fd;
}

// A socket the running transfer opened and closes is its data connection: what follows is the
// wait for the server's last reply.
template <typename Sockets>
int closeSocket(void* list, curl_socket_t fd)
{
    auto& s = *static_cast<Sockets*>(list);
    const std::lock_guard hold(s.lock);
    std::erase(s.open, int(fd));
    if (s.transfer && std::find(s.session.begin(), s.session.end(), int(fd)) == s.session.end())
        s.dataEnded = true;
    return ::close(fd);
}

struct CurlList
{
    curl_slist* list = nullptr;
    void add(const QByteArray& s) { list = curl_slist_append(list, s.constData()); }
    ~CurlList() { curl_slist_free_all(list); }
};

// Adds the CaFile certificates to the store that already holds the system's.
CURLcode addCaFile(CURL*, void* sslCtx, void* caFile)
{
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    return X509_STORE_load_file(store, static_cast<const char*>(caFile)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

QString ConnectFailureMessage(const TFtpClient& ftp, const QString& context, const QString& message)
{
    if (ftp.LibraryFailure().isEmpty())
        return message;
    WriteErrorLog(context, ftp.LibraryFailure());
    return QStringLiteral("　\r\n") + ftp.LibraryFailure() + QStringLiteral("\r\n ");
}

void SetCurlVerifiedTls(CURL* curl, const QByteArray& caFile)
{
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, addCaFile);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, caFile.constData());
    }
}

// One request: the URL path below the log-in folder and the request's own options.
struct TFtpClient::Request
{
    QString path;
    std::function<void(CURL*)> options;
    bool transfer = false;   // a connection of its own, stopped by Cancel
    qint64 bytes = 0;        // what a transfer moves: its share of the time-out
    qint64 expected = -1;    // its size as the progress display shows it (-1 unknown)
    qint64* size = nullptr;  // receives the size the server reported (-1 none)
    bool upload = false;
    bool boundByMoved = false; // a download without a size: bound by what has come
    std::function<void(CURL*)> after = nullptr; // reads what the request found, before the options go
};

TFtpClient::TFtpClient(TRelaySettings settings)
    : m_settings(std::move(settings))
{
}

TFtpClient::~TFtpClient()
{
    Quit();
}

bool TFtpClient::Connect(const QString& host, const QString& user, const QString& password)
{
    Quit();
    m_curl = curl_easy_init();
    m_libraryFailure = m_curl ? QString() : CurlLibraryFailure();
    m_host = host;
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_folder.clear();
    m_cancel = false;
    // The log-in folder without a body: log-in only.
    return m_curl != nullptr
        && perform({QStringLiteral("/"), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }}) == CURLE_OK;
}

int TFtpClient::perform(const Request& request)
{
    m_result = TFtpResult::Failed;
    if (!m_curl)
        return CURLE_FAILED_INIT;
    if (request.transfer && m_cancel) {
        m_result = TFtpResult::Cancelled;
        return CURLE_ABORTED_BY_CALLBACK;
    }
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_host);
    url.setPort(m_settings.FtpPort);
    url.setPath(request.path);
    const QByteArray u = url.toEncoded();
    const QByteArray ca = QFile::encodeName(m_settings.CaFile);
    curl_easy_setopt(m_curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    SetCurlVerifiedTls(m_curl, ca);
    // This platform's libcurl can close a TLS 1.3 data connection before the tail of an
    // upload has gone out and still call the store complete; under TLS 1.2 it does not.
    curl_easy_setopt(m_curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETFUNCTION, openSocket<Sockets>);
    curl_easy_setopt(m_curl, CURLOPT_OPENSOCKETDATA, &m_sockets);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket<Sockets>);
    curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, &m_sockets);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs(m_settings, request.transfer));
    const long readSeconds = std::max(1L, long((m_settings.ReadTimeoutMs + 999) / 1000));
    const long totalMs = totalTimeoutMs(m_settings, request.bytes, request.transfer);
    // A transfer's replies, its last one included, come within the transfer's own bound: a
    // server that reads an upload slowly says 226 only once it has read the tail that the
    // line still carried when the last byte left here.
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, request.transfer ? std::max(readSeconds, (totalMs + 999) / 1000)
                                                                              : readSeconds);
    if (request.transfer) {
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, long(std::max(1, m_settings.MinTransferRate)));
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, long(std::max(1, m_settings.SlowTransferTimeS)));
    } else {
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, readSeconds);
    }
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, discard);
    Progress progress{m_cancel, m_moved, nullptr, {}, false};
    if (request.boundByMoved) {
        progress.boundByMoved = &m_settings;
        progress.clock.start();
    }
    {
        const std::lock_guard hold(m_sockets.lock);
        m_sockets.transfer = request.transfer;
        m_sockets.session = m_sockets.open;
        m_sockets.dataEnded = false;
    }
    if (request.transfer) {
        m_moved = 0;
        m_expected = request.expected;
        m_upload = request.upload;
        curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, progressOrCancel);
        curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &progress);
    }
    request.options(m_curl);

    // The calling thread goes on handling its events meanwhile.
    CURLcode rc = CURLE_OK;
    fnRunWhileWaiting([this, &rc] { rc = curl_easy_perform(m_curl); });

    if (request.size) {
        curl_off_t reported = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported);
        *request.size = rc == CURLE_OK ? qint64(reported) : -1;
    }
    if (request.after)
        request.after(m_curl);
    curl_easy_reset(m_curl); // the connection stays; the options go
    {
        const std::lock_guard hold(m_sockets.lock);
        m_sockets.transfer = false;
    }
    // Cancel shuts the sockets down as well as telling the progress callback: the transfer may
    // then end on the broken connection before the callback sees it, and was cancelled all the same.
    m_result = rc == CURLE_OK                    ? TFtpResult::Ok
        : rc == CURLE_OPERATION_TIMEDOUT || progress.timedOut ? TFtpResult::TimedOut
        : rc == CURLE_ABORTED_BY_CALLBACK || (request.transfer && m_cancel) ? TFtpResult::Cancelled
        : rc == CURLE_REMOTE_FILE_NOT_FOUND      ? TFtpResult::NotFound
                                                 : TFtpResult::Failed;
    if (request.transfer && rc != CURLE_OK)
        dropConnection();
    return rc;
}

// A transfer that failed can leave the control connection out of step: the library takes a
// data connection that failed for a refused passive mode and asks again, and each later
// request would read the reply meant for the one before it. The next request logs in anew.
void TFtpClient::dropConnection()
{
    {
        const std::lock_guard hold(m_sockets.lock);
        for (const int fd : m_sockets.open)
            ::shutdown(fd, SHUT_RDWR); // no reply to the closing QUIT is awaited
    }
    closeSession();
    m_curl = curl_easy_init();
}

QString TFtpClient::remotePath(const QString& name) const
{
    return QLatin1Char('/') + m_folder + QLatin1Char('/') + name;
}

bool TFtpClient::ChangeDir(const QString& folder)
{
    const QString below = folder.startsWith(QLatin1Char('/')) ? folder.mid(1) : folder;
    if (perform({QLatin1Char('/') + below + QLatin1Char('/'), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }})
        != CURLE_OK)
        return false;
    m_folder = below;
    return true;
}

std::optional<qint64> TFtpClient::Size(const QString& name)
{
    qint64 size = -1;
    Request request{remotePath(name), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }};
    request.size = &size;
    const int rc = perform(request);
    // A file the server has no size for is not a failure of the session.
    if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND && rc != CURLE_FTP_COULDNT_RETR_FILE)
        return std::nullopt;
    return size;
}

std::optional<QDateTime> TFtpClient::ModifiedAt(const QString& name)
{
    Request request{remotePath(name), [](CURL* c) {
                        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
                        curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
                    }};
    curl_off_t seconds = -1;
    request.after = [&seconds](CURL* c) { curl_easy_getinfo(c, CURLINFO_FILETIME_T, &seconds); };
    if (perform(request) != CURLE_OK || seconds < 0)
        return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC);
}

std::optional<QStringList> TFtpClient::List()
{
    QByteArray names;
    const auto collect = +[](char* data, size_t size, size_t n, void* to) {
        static_cast<QByteArray*>(to)->append(data, qsizetype(size * n));
        return size * n;
    };
    if (perform({QLatin1Char('/') + m_folder + QLatin1Char('/'),
                 [&](CURL* c) {
                     curl_easy_setopt(c, CURLOPT_DIRLISTONLY, 1L);
                     curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
                     curl_easy_setopt(c, CURLOPT_WRITEDATA, &names);
                 }})
        != CURLE_OK)
        return std::nullopt;
    QStringList list;
    for (const QByteArray& line : names.split('\n'))
        if (const QByteArray name = line.trimmed(); !name.isEmpty())
            list << QString::fromUtf8(name);
    return list;
}

// Commands on files of the relay folder: sent once the library has changed into it,
// so they name the files as the transfers do.
bool TFtpClient::command(const QList<QByteArray>& commands)
{
    CurlList list;
    for (const QByteArray& c : commands)
        list.add(c);
    return perform({QLatin1Char('/') + m_folder + QLatin1Char('/'),
                    [&list](CURL* c) {
                        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
                        curl_easy_setopt(c, CURLOPT_POSTQUOTE, list.list);
                    }})
        == CURLE_OK;
}

bool TFtpClient::Rename(const QString& from, const QString& to)
{
    return command({"RNFR " + from.toUtf8(), "RNTO " + to.toUtf8()});
}

bool TFtpClient::Delete(const QString& name)
{
    return command({"DELE " + name.toUtf8()});
}

bool TFtpClient::Put(const QString& localFile, const QString& name)
{
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly)) {
        m_result = TFtpResult::Failed;
        return false;
    }
    Request request{remotePath(name), [&in](CURL* c) {
                        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
                        curl_easy_setopt(c, CURLOPT_APPEND, 0L);
                        curl_easy_setopt(c, CURLOPT_READFUNCTION, fromFile);
                        curl_easy_setopt(c, CURLOPT_READDATA, &in);
                        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
                    }};
    request.transfer = true;
    request.upload = true;
    request.bytes = in.size();
    request.expected = in.size();
    return perform(request) == CURLE_OK;
}

bool TFtpClient::Get(const QString& name, const QString& localFile, qint64 announcedSize)
{
    const bool sized = announcedSize >= 0;
    if (announcedSize > m_settings.MaxDataBytes()) {
        m_result = TFtpResult::TooLarge;
        return false;
    }
    const quint64 space = SpaceForWriting(QFileInfo(localFile).absolutePath());
    if (quint64(std::max<qint64>(0, announcedSize)) > space) {
        m_result = TFtpResult::NoSpace;
        return false;
    }
    // gate: the file a transfer fetches
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly)) {
        m_result = TFtpResult::Failed;
        return false;
    }
    // Without a size, what a data set may take and what the disk holds are the limit.
    const qint64 limit = sized ? announcedSize : qint64(std::min<quint64>(quint64(m_settings.MaxDataBytes()), space));
    Sink sink{out, limit};
    Request request{remotePath(name), [&sink](CURL* c) {
                        // the size announced before is the only one that counts
                        curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
                        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toSink);
                        curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
                    }};
    request.transfer = true;
    request.bytes = limit;
    request.expected = announcedSize;
    request.boundByMoved = !sized;
    const int rc = perform(request);
    if (sink.tooLong)
        m_result = sized                           ? TFtpResult::TooLong
            : limit < m_settings.MaxDataBytes() ? TFtpResult::NoSpace
                                                : TFtpResult::TooLarge;
    // A data stream that broke off, or ended before the announced size, came cut short; one
    // that never brought a byte because the transfer failed before it is no cut.
    const bool endedShort = sized && sink.written < announcedSize && (m_result == TFtpResult::Ok || sink.written > 0);
    if (!sink.tooLong && (m_result == TFtpResult::Ok || m_result == TFtpResult::Failed)
        && (rc == CURLE_PARTIAL_FILE || rc == CURLE_RECV_ERROR || endedShort))
        m_result = TFtpResult::CutShort;
    if (rc != CURLE_OK || (sized && sink.written != announcedSize) || !out.commit()) {
        if (m_result == TFtpResult::Ok)
            m_result = TFtpResult::Failed;
        return false; // the temporary file goes with `out`
    }
    return true;
}

void TFtpClient::Cancel()
{
    m_cancel = true;
    const std::lock_guard hold(m_sockets.lock);
    for (const int fd : m_sockets.open)
        ::shutdown(fd, SHUT_RDWR);
}

void TFtpClient::Quit()
{
    closeSession();
    OPENSSL_cleanse(m_password.data(), size_t(m_password.size()));
    m_password.clear();
}

void TFtpClient::closeSession()
{
    if (m_curl) {
        // The options are gone after each request: the close callback goes with them here.
        curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETFUNCTION, closeSocket<Sockets>);
        curl_easy_setopt(m_curl, CURLOPT_CLOSESOCKETDATA, &m_sockets);
        curl_easy_cleanup(m_curl); // sends QUIT and closes
    }
    m_curl = nullptr;
    {
        const std::lock_guard hold(m_sockets.lock);
        m_sockets.open.clear();
    }
}

// A live send writes its upload at least every SlowTransferTime seconds and puts it in place
// within its requests' time-outs, minutes at most: an upload unchanged for a day is a killed
// send's.
constexpr qint64 kUploadGoneAfterS = 24 * 60 * 60;

void RemoveGoneUploads(TFtpClient& ftp, const QString& stored)
{
    const QString prefix = RelayFileName + QStringLiteral(".part-");
    const std::optional<QDateTime> writtenBefore = ftp.ModifiedAt(stored);
    const std::optional<QStringList> names = writtenBefore ? ftp.List() : std::nullopt;
    if (!names)
        return;
    for (const QString& name : *names) {
        if (!name.startsWith(prefix))
            continue;
        const std::optional<QDateTime> written = ftp.ModifiedAt(name);
        if (written && written->secsTo(*writtenBefore) > kUploadGoneAfterS)
            ftp.Delete(name);
    }
}
