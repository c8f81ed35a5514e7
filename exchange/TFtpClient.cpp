/*
 * Runs each relay operation as one libcurl request on a kept handle, so that later calls can reuse
 * the connection. Connect creates the handle and stores the credentials, ChangeDir sets the folder
 * that later names are joined to, and the file operations differ only in the path and options they
 * give perform. Before Connect or after Quit, perform fails at once without touching the network.
 */
#include "exchange/TFtpClient.h"

#include <QFile>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

const QString RelayFileName = QStringLiteral("qxacc.wen");

QString RelayFolder(int number)
{
    return QStringLiteral("/%1").arg(number, 2, 10, QLatin1Char('0'));
}

namespace {

// Claims every byte as handled, since a smaller count would make libcurl abort the transfer.
size_t discard(char*, size_t size, size_t n, void*)
{
    return size * n;
}

// A short write returns 0, which differs from the count offered and so ends the transfer with an
// error; Get then leaves the file uncommitted.
size_t toFile(char* data, size_t size, size_t n, void* file)
{
    const auto bytes = qint64(size * n);
    return static_cast<QSaveFile*>(file)->write(data, bytes) == bytes ? size * n : 0;
}

// Returning 0 at the end of the file tells libcurl the upload is complete, so a read error needs
// the separate abort code.
size_t fromFile(char* data, size_t size, size_t n, void* file)
{
    const qint64 got = static_cast<QFile*>(file)->read(data, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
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
    // The store still belongs to the SSL context and must not be freed here. A file that cannot be
    // loaded fails the handshake, and with it the request.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
    return X509_STORE_load_file(store, static_cast<const char*>(caFile)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

} // namespace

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
    // Ends an earlier session first, so its handle is not leaked and its password is wiped. After
    // a failed log-in the new handle stays until the next Quit.
    Quit();
    m_curl = curl_easy_init();
    m_host = host;
    m_user = user.toUtf8();
    m_password = password.toUtf8();
    m_folder.clear();
    // A folder URL without a body: log-in only.
    return m_curl != nullptr && perform(QStringLiteral("/"), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }) == CURLE_OK;
}

int TFtpClient::perform(const QString& path, const std::function<void(CURL*)>& options, qint64* size)
{
    if (!m_curl)
        return CURLE_FAILED_INIT;
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_host);
    url.setPort(m_settings.FtpPort);
    url.setPath(path);
    const QByteArray u = url.toEncoded();
    // Must live until the transfer ends, because libcurl keeps only the pointer to it.
    const QByteArray ca = QFile::encodeName(m_settings.CaFile);
    curl_easy_setopt(m_curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    // Has to come before the version limit below: both set the same option, and this one gives
    // only a minimum.
    SetCurlVerifiedTls(m_curl, ca);
    // This platform's libcurl can close a TLS 1.3 data connection before the tail of an
    // upload has gone out and still call the store complete; under TLS 1.2 it does not.
    curl_easy_setopt(m_curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2 | CURL_SSLVERSION_MAX_TLSv1_2));
    curl_easy_setopt(m_curl, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(m_curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_settings.ConnectTimeoutMs));
    // Rounds up to whole seconds, so 1500 ms gives (1500 + 999) / 1000 = 2. The floor of 1 matters
    // because a low-speed time of 0 switches the stall check off.
    const long readSeconds = std::max(1L, long((m_settings.ReadTimeoutMs + 999) / 1000));
    curl_easy_setopt(m_curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, readSeconds);
    // Gives up when the average speed stays under one byte per second for readSeconds, which
    // catches a stalled transfer without limiting its total time.
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, readSeconds);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, discard);
    // Runs after the defaults so the caller can replace them, as Get does with the write callback.
    options(m_curl);
    const CURLcode rc = curl_easy_perform(m_curl);
    if (size) {
        curl_off_t reported = -1;
        curl_easy_getinfo(m_curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported);
        *size = rc == CURLE_OK ? qint64(reported) : -1;
    }
    // This also drops pointers to ca, open files and command lists that die when the calls return.
    curl_easy_reset(m_curl); // the connection stays; the options go
    return rc;
}

QString TFtpClient::remotePath(const QString& name) const
{
    return m_folder + QLatin1Char('/') + name;
}

bool TFtpClient::ChangeDir(const QString& folder)
{
    if (perform(folder + QLatin1Char('/'), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }) != CURLE_OK)
        return false;
    // Set only on success, so after a refused folder later names still resolve against the
    // previous one.
    m_folder = folder;
    return true;
}

std::optional<qint64> TFtpClient::Size(const QString& name)
{
    qint64 size = -1;
    // A failed request leaves size at -1, so a missing file comes back as -1 while a timeout gives
    // nullopt.
    const int rc = perform(remotePath(name), [](CURL* c) { curl_easy_setopt(c, CURLOPT_NOBODY, 1L); }, &size);
    // A file the server has no size for is not a failure of the session.
    if (rc != CURLE_OK && rc != CURLE_REMOTE_FILE_NOT_FOUND && rc != CURLE_FTP_COULDNT_RETR_FILE)
        return std::nullopt;
    return size;
}

// Commands after log-in, with absolute paths so no CWD is assumed.
bool TFtpClient::command(const QList<QByteArray>& commands)
{
    CurlList list;
    for (const QByteArray& c : commands)
        list.add(c);
    return perform(m_folder + QLatin1Char('/'), [&list](CURL* c) {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(c, CURLOPT_QUOTE, list.list);
    }) == CURLE_OK;
}

bool TFtpClient::Rename(const QString& from, const QString& to)
{
    // The pair goes in one request, in this order; a refused RNFR ends the request before RNTO is
    // sent.
    return command({"RNFR " + remotePath(from).toUtf8(), "RNTO " + remotePath(to).toUtf8()});
}

bool TFtpClient::Delete(const QString& name)
{
    return command({"DELE " + remotePath(name).toUtf8()});
}

bool TFtpClient::Put(const QString& localFile, const QString& name)
{
    QFile in(localFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return perform(remotePath(name), [&in](CURL* c) {
        curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(c, CURLOPT_APPEND, 0L);
        curl_easy_setopt(c, CURLOPT_READFUNCTION, fromFile);
        curl_easy_setopt(c, CURLOPT_READDATA, &in);
        curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
    }) == CURLE_OK;
}

bool TFtpClient::Get(const QString& name, const QString& localFile)
{
    QSaveFile out(localFile);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const int rc = perform(remotePath(name), [&out](CURL* c) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
    });
    return rc == CURLE_OK && out.commit(); // otherwise the temporary file goes with `out`
}

void TFtpClient::Quit()
{
    if (m_curl)
        curl_easy_cleanup(m_curl); // sends QUIT and closes
    m_curl = nullptr;
    // Overwrites the bytes before clear, which alone would leave them in the released memory.
    OPENSSL_cleanse(m_password.data(), size_t(m_password.size()));
    m_password.clear();
}
