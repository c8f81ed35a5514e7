#pragma once
// The database services interface: backup, restore, validation, server version
// and the databases with attachments. Host "" means the embedded engine.

#include <QString>
#include <QStringList>

#include <functional>

class FbServices
{
public:
    using LineSink = std::function<void(const QString&)>;

    FbServices(const QString& host, const QString& user, const QString& password);

    void Backup(const QString& database, const QString& backupFile, const LineSink& progress = {});
    void Restore(const QString& backupFile, const QString& database, bool replace,
                 const LineSink& progress = {});
    // True when validation reports no error; the report lines go to the sink.
    bool Validate(const QString& database, const LineSink& report = {});
    QString ServerVersion();
    // Paths of the databases the server has attachments to.
    QStringList AttachedDatabases();

private:
    QString m_host, m_user, m_password;
};
