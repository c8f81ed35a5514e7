#pragma once
// The upload of the cloud dump: dumps the open data set, zips it with the cloud
// password, asks the service over HTTPS where to put it, puts the zip by FTP over
// TLS into the folder of the relay folder's number, and reports completion. Every
// outcome is a three-digit status; "000" is success.
// Documented routines: Create, Execute, GetStatusMessage; SendToCloud.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

#include "exchange/relay/TRelaySettings.h"

class TWebDbSqlDump;
class TfmDataTusin;
class TfmWaitMess;

class TFtpWebDbSqlDump
{
public:
    // The service host, the zip password and the dump writer from the settings as they
    // stand now; the relay settings give the trusted certificates, the FTP port and
    // the time-outs.
    explicit TFtpWebDbSqlDump(TRelaySettings settings);
    ~TFtpWebDbSqlDump();
    TFtpWebDbSqlDump(const TFtpWebDbSqlDump&) = delete;
    TFtpWebDbSqlDump& operator=(const TFtpWebDbSqlDump&) = delete;

    QString Execute(const QString& commId, int32_t folderNo);
    // The step window whose cancel stops the upload at any of its steps and which shows
    // the FTP transfer's progress; null: none.
    void SetStepWindow(TfmWaitMess* steps);
    // Set by Execute when the operator stopped it: the service's data were not replaced
    // (the completion request, which makes the service take the upload, was not sent).
    bool Cancelled = false;
    static QString GetStatusMessage(const QString& status);
    // "%d.%d.0" of a data version, "8.0.0" below 8.0.2.
    static QString DataVersionText(int major, int minor, int revision);
    // The value of a reply header in the header text, "" when it is not there.
    static QString HeaderValue(const QStringList& headerList, const QString& name);

    // Fields (documented names).
    QString FHost;
    QString FFtpHost;
    QString FStatus;
    QString FCommId;
    int32_t FFolderNo = 0;
    QString FDatabaseName;
    QString FDumpFileName;
    QString FZipFileName;
    QStringList FHeaderList;
    QString FDataVersionText;
    // Why the status came: a library that cannot be loaded, named with the loader's
    // reason (also in the error log); empty for every other status.
    QString LibraryFailure;
    // Why the zip could not be written in the dump's folder (a full disk above all), with the
    // folder; empty for every other status.
    QString WriteFailure;

private:
    void run();
    // One GET of the service; false when it failed (no connection, TLS, an HTTP
    // error status, the time-out). The reply's header lines go to FHeaderList.
    bool request(const QByteArray& query);
    // Whether the step window's cancel was asked, its pending input handled first.
    bool cancelAsked();

    TRelaySettings m_settings;
    std::unique_ptr<TWebDbSqlDump> FDump;
    QByteArray FFtpPassword;
    QByteArray FZipPassword;
    QPointer<TfmWaitMess> m_steps;
    std::atomic<bool> m_cancel{false}; // read by a request on its worker thread
};

// The status the uploader gives an ID holding a character that would break the target
// database's name or a request.
extern const QString CloudStatusBadId; // "803"

// The module's cloud send after a data send: true when the upload answered "000";
// any other status is shown in one error box, and a cancel in the step window by its own.
bool SendToCloud(TfmDataTusin& form);
