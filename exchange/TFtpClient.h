#pragma once
// The FTP client of the relay transfers, on libcurl: explicit TLS on the control
// and the data channel (required, certificate and host name checked against the
// system's CAs and the CaFile setting), passive mode, binary transfers. The user
// name and password go through the library's credential options, never into a
// URL. One connection serves the calls from Connect to Quit.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "exchange/TRelaySettings.h"

typedef void CURL;

class TFtpClient
{
public:
    explicit TFtpClient(TRelaySettings settings);
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Logs in on the host named by the folder list, at the FtpPort setting.
    bool Connect(const QString& host, const QString& user, const QString& password);
    // CWD to a relay folder such as "/01".
    bool ChangeDir(const QString& folder);
    // SIZE of a file of the current folder: -1 when the server reports none;
    // nothing when the session failed.
    std::optional<qint64> Size(const QString& name);
    bool Rename(const QString& from, const QString& to);
    // STOR as a new file (never appended).
    bool Put(const QString& localFile, const QString& name);
    // RETR into a temporary file renamed to localFile only when the whole file came.
    bool Get(const QString& name, const QString& localFile);
    bool Delete(const QString& name);
    // Logs out and disconnects; errors are ignored.
    void Quit();

private:
    // One request on the session: the common options, the caller's, then the
    // transfer; `size` receives the size the server reported (-1 none).
    int perform(const QString& path, const std::function<void(CURL*)>& options, qint64* size = nullptr);
    bool command(const QList<QByteArray>& commands);
    QString remotePath(const QString& name) const;

    TRelaySettings m_settings;
    CURL* m_curl = nullptr;
    QString m_host;
    QByteArray m_user;
    QByteArray m_password;
    QString m_folder;
};

// TLS 1.2 or later with the peer's certificate and host name checked against the
// system's CAs and the certificates of caFile (kept alive by the caller until the
// transfer ends).
void SetCurlVerifiedTls(CURL* curl, const QByteArray& caFile);

// "/NN" of a relay folder (1-10) and the one file each folder holds.
QString RelayFolder(int number);
extern const QString RelayFileName; // "qxacc.wen"
