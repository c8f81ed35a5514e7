#pragma once
// The database services interface: backup, restore, validation, shutdown and the
// server version. Host "" means the embedded engine. Every call returns only once the
// service has ended; an engine that gives neither output nor the end for 30 minutes, or a
// server that leaves one call unanswered as long (stopped, cut off), stops the call with
// FbError (FbServiceOutput.h, ServerCallBound.h).

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class FbServices
{
public:
    using LineSink = std::function<void(const QString&)>;

    // Backup options (bits).
    enum BackupOption { IgnoreLimbo = 1, NoGarbageCollection = 2, NonTransportable = 4 };
    struct RestoreOptions
    {
        bool replace = false;            // overwrite an existing file (else it must not exist)
        int pageSize = 0;                // 0: the backup's own
        int buffers = 0;                 // page buffers; 0: the engine's default
        bool deactivateIndexes = false;  // indexes restored inactive
    };

    FbServices(const QString& host, const QString& user, const QString& password);

    // Both report each line of the engine's verbose output to the sink as it comes. A restore
    // whose output never reaches its closing step (a truncated backup) throws std::runtime_error.
    void Backup(const QString& database, const QString& backupFile, const LineSink& progress = {},
                int options = 0);
    void Restore(const QString& backupFile, const QString& database, const RestoreOptions& options,
                 const LineSink& progress = {});
    // Full validation of every page and record, checksums ignored: true when the engine
    // reports nothing; the report lines go to the sink.
    bool Validate(const QString& database, const LineSink& report = {});
    // Takes the database to full shutdown at once; refused (FbError) while anyone is
    // attached, so no attachment is ever cut off.
    void Shutdown(const QString& database);
    // Brings a shut-down database back to normal use.
    void BringOnline(const QString& database);
    QString ServerVersion();

    // How long a service may give neither output nor its end, and a server leave one call
    // unanswered (30 minutes unless set): for every later call of the process.
    static void SetSilenceBound(std::chrono::milliseconds bound);

private:
    QString m_host, m_user, m_password;
};
