#include "dbupdate/TDbUpdateRecovery.h"

#include <QDir>
#include <QFile>

#include "core/MessageHook.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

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
           && st.st_uid == ::geteuid() && !WritableByOthers(st);
}

bool TDbUpdateRecovery::isOwnFile(const QString& file)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 && IsOwnPlainFile(st) && !WritableByOthers(st);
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

bool TDbUpdateRecovery::Recover(const std::function<bool(const TDbUpdateRunRecord&)>& putBack) const
{
    if (!Unproven.isEmpty())
        ShowWarning(QStringLiteral("次のデータベースの更新の記録は、この利用者のもの、またはこのデータベースのものと"
                                   "確認できないため、使用せずにそのまま残しています。\r%1")
                        .arg(Unproven.join(QLatin1Char('\r'))));
    for (const TDbUpdateRunRecord& record : Finished)
        record.Remove(); // every step of that run was done: it was cut off while it cleared up
    for (const TDbUpdateRunRecord& record : BackupGoneAtStart) {
        const QString aside = record.SetAside();
        ShowWarning(QStringLiteral("前回中断されたデータベースの更新の記録がありますが、更新前のバックアップがありません。\r"
                                   "データは更新前のVer %1のままのため、記録を次の名前で残して更新を続けます。\r%2")
                        .arg(record.StartVersion.Text(), aside.isEmpty() ? record.File() : aside));
        if (aside.isEmpty())
            return false;
    }
    if (!BackupGone.empty()) {
        const TDbUpdateRunRecord& record = BackupGone.front();
        ShowError(QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r"
                                 "更新前のバックアップがありません。データはVer %1の状態で、Ver %2への更新が途中まで"
                                 "行われている可能性があります。\r更新の記録は次の場所にあります。\r%3")
                      .arg(m_now.Text(), record.TargetVersion.Text(), record.File()));
        return false;
    }
    for (const TDbUpdateRunRecord& record : ToPutBack) {
        if (!putBack(record)) {
            ShowError(QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r"
                                     "更新前のバックアップは次の場所に残っています。\r%1")
                          .arg(record.BackupFile()));
            return false;
        }
        record.Remove();
        ShowInfo(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver %1）に戻しました。")
                     .arg(record.StartVersion.Text()));
    }
    return true;
}
