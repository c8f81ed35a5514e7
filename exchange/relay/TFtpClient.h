#pragma once
// The FTP client of the relay transfers, on libcurl: explicit TLS on the control
// and the data channel (required, certificate and host name checked against the
// system's CAs and the CaFile setting), passive mode, binary transfers. The user
// name and password go through the library's credential options, never into a
// URL.
// Paths: a relay folder such as "/01" lies below the folder the server logs the
// account into, and after ChangeDir every command names its file inside that
// folder; no command uses any other form.
// Each request runs on a worker thread while the calling thread goes on handling
// its events, so the step window repaints and its cancel reaches Cancel; the
// worker's end wakes the caller. Each has a total time-out: the connect and read
// time-outs, plus for a transfer the time its size takes at the MinTransferRate
// setting and SlowTransferTime seconds besides, so one that keeps above that rate
// finishes; a transfer that stays below the rate for SlowTransferTime seconds stops as
// timed out. A download without a size is bound by the bytes that have come so far. The server's last reply of a transfer (226 after an upload, which a slow
// server gives only once it has read what the line still carries) is awaited within the
// same bound, never the read time-out alone. A download's size is the server's word:
// it is believed only up to the MaxDataSize setting and the target's free space. Every
// request, the transfers included, runs on the one control connection that Connect
// logged in on, up to Quit: a send or a receive logs in once. A transfer that fails drops
// that connection, which may have fallen out of step with the server's replies; the next
// request logs in anew.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "exchange/relay/TRelaySettings.h"

typedef void CURL;

enum class TFtpResult {
    Ok,
    Failed,    // refused by the server, the connection or TLS failed, a local file failed
    TimedOut,  // the request's total time-out ran out, or a transfer stayed too slow
    Cancelled, // Cancel stopped the transfer
    TooLong,   // the server sent more than the size it announced
    TooLarge,  // the announced size is more than the MaxDataSize setting takes
    NoSpace,   // the announced size does not fit the target folder's free space
    NotFound,  // the server says the file is not there (SIZE or RETR answered 550)
    CutShort,  // a download ended before its size, or the server said it was broken off
};

class TFtpClient
{
public:
    explicit TFtpClient(TRelaySettings settings);
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Logs in on the host named by the folder list, at the FtpPort setting.
    bool Connect(const QString& host, const QString& user, const QString& password);
    // Changes to a relay folder such as "/01" (below the log-in folder); false when
    // there is no such folder.
    bool ChangeDir(const QString& folder);
    // SIZE of a file of the current folder: -1 when the server reports none, LastResult
    // NotFound when it says the file is not there (else Ok: a server that refuses SIZE);
    // nothing when the session failed.
    std::optional<qint64> Size(const QString& name);
    // MDTM of a file of the current folder, as the server's clock gives it: nothing when the
    // server gives none or the session failed.
    std::optional<QDateTime> ModifiedAt(const QString& name);
    // NLST of the current folder: the names of its files; nothing when the listing failed.
    std::optional<QStringList> List();
    bool Rename(const QString& from, const QString& to);
    // STOR as a new file (never appended).
    bool Put(const QString& localFile, const QString& name);
    // RETR into a temporary file renamed to localFile only when exactly
    // `announcedSize` bytes came (the size the server reported): a byte more stops
    // the transfer. A size above the MaxDataSize setting (TooLarge) or above the
    // free space of localFile's folder (NoSpace) is refused before the RETR.
    // announcedSize -1 (a server that gives no size): whatever comes up to the
    // MaxDataSize setting and the free space, a byte more stopping it as TooLarge. A data
    // stream that breaks off, or ends before the announced size, is CutShort.
    bool Get(const QString& name, const QString& localFile, qint64 announcedSize);
    bool Delete(const QString& name);
    // Logs out and disconnects; errors are ignored.
    void Quit();

    // Stops the running transfer and refuses further ones until the next Connect;
    // callable from any thread. The session's connections are shut down as well, so that
    // a wait for the server's reply (which hears no progress) ends at once too.
    void Cancel();
    // How the last request ended.
    TFtpResult LastResult() const { return m_result; }
    // The bytes the running (or last) transfer has moved so far, and its size (-1 when
    // unknown): for a progress display; callable from any thread.
    qint64 Moved() const { return m_moved.load(); }
    qint64 Expected() const { return m_expected.load(); }
    // Whether the running (or last) transfer is an upload; its Moved counts what was handed
    // to the line, which may still carry it to the server.
    bool Uploading() const { return m_upload.load(); }
    // Whether the running transfer's data connection has ended: the server's last reply is
    // awaited.
    bool AwaitingReply() const { return m_sockets.dataEnded.load(); }
    // Why the last Connect could not start: the transfer library cannot be loaded (its
    // name and the loader's reason); empty otherwise.
    const QString& LibraryFailure() const { return m_libraryFailure; }

private:
    struct Request; // the options of one request
    // Runs the request; the library's result code, LastResult set.
    int perform(const Request& request);
    bool command(const QList<QByteArray>& commands);
    // Closes the session's connection without awaiting the server; the next request logs in.
    void dropConnection();
    // Closes the session's connection; the credentials stay.
    void closeSession();
    QString remotePath(const QString& name) const;

    TRelaySettings m_settings;
    CURL* m_curl = nullptr;
    QString m_host;
    QByteArray m_user;
    QByteArray m_password;
    QString m_folder; // "01": the relay folder below the log-in folder
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_moved{0};
    // The sockets the library opened for this session, for Cancel to shut down.
    struct Sockets
    {
        std::mutex lock;
        std::vector<int> open;
        bool transfer = false;    // a transfer is running
        std::vector<int> session; // what was open when it started
        std::atomic<bool> dataEnded{false};
    } m_sockets;
    std::atomic<bool> m_upload{false};
    std::atomic<qint64> m_expected{-1};
    TFtpResult m_result = TFtpResult::Ok;
    QString m_libraryFailure;
};

// The operator's message for a Connect that failed: when the transfer library cannot be
// loaded, the library's failure (also written to the error log under context), else
// `message`.
QString ConnectFailureMessage(const TFtpClient& ftp, const QString& context, const QString& message);

// TLS 1.2 or later with the peer's certificate and host name checked against the
// system's CAs and the certificates of caFile (kept alive by the caller until the
// transfer ends).
void SetCurlVerifiedTls(CURL* curl, const QByteArray& caFile);

// "/NN" of a relay folder (1-10) and the one file each folder holds.
QString RelayFolder(int number);
extern const QString RelayFileName; // "qxacc.wen"
// The folder's file set aside while a send puts its own in place ("qxacc.wenbak").
QString RelaySetAsideName();
// A send's upload until its size has been checked: a name of that send alone
// ("qxacc.wen.part-" and a random part), so that two sends to one folder at once (two
// computers under one communication ID) never write into one file.
QString RelayUploadName();
// Removes from the current relay folder the uploads of killed sends: those unchanged for a
// day before the file `stored` there was written. Both ages come from the relay's own clock,
// and that file was written no later than now, so no clock of this computer judges a file of
// another and no live send's upload is taken. A listing or a time the relay does not give
// removes nothing.
void RemoveGoneUploads(TFtpClient& ftp, const QString& stored);
