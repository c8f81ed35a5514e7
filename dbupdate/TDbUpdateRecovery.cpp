#include "dbupdate/TDbUpdateRecovery.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

TDbUpdateRecovery::TDbUpdateRecovery(int kind, const QString& host, const QString& databaseFile,
                                     const TDbIdentity& identity, const TDbVersion& now)
    : m_kind(kind), m_host(host), m_databaseFile(databaseFile), m_identity(identity), m_now(now)
{
}

bool TDbUpdateRecovery::isOwnFolder(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode)
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool TDbUpdateRecovery::isOwnFile(const QString& file)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1
           && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void TDbUpdateRecovery::Survey(const QString& tempFolder)
{
    const QDir temp(tempFolder);
    for (const QString& name : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                              QDir::Name)) {
        TDbUpdateRunRecord record;
        if (!TDbUpdateRunRecord::Read(temp.filePath(name), record) || !record.Names(m_kind, m_host, m_databaseFile))
            continue;
        struct stat st {};
        const bool hasBackup = ::lstat(QFile::encodeName(record.BackupFile()).constData(), &st) == 0;
        if (!isOwnFolder(record.Folder) || !isOwnFile(record.File()) || (hasBackup && !isOwnFile(record.BackupFile()))
            || !record.Matches(m_identity)) {
            Unproven << record.File();
            continue;
        }
        if (m_now >= record.TargetVersion)
            Finished.push_back(record);
        else if (hasBackup)
            ToPutBack.push_back(record);
        else if (m_now == record.StartVersion)
            BackupGoneAtStart.push_back(record);
        else
            BackupGone.push_back(record);
    }
}
