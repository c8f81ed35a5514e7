#include "dbupdate/TDbUpdateRecovery.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList runFolders(const QString& tempFolder)
{
    return QDir(tempFolder).entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
}

// The step a cut run may have left part-way: the one it began, or its target when the
// record tells of none.
QString stepLeftPartWay(const TDbUpdateRunRecord& record)
{
    return (record.Begun != TDbVersion{} ? record.Begun : record.TargetVersion).Text();
}

} // namespace

TDbUpdateRecovery::TDbUpdateRecovery(int kind, const QString& host, const QString& databaseFile,
                                     const TDbIdentity& identity, const TDbVersion& now)
    : m_kind(kind), m_host(host), m_databaseFile(databaseFile), m_identity(identity), m_now(now)
{
}

bool TDbUpdateRecovery::isOwnFile(const QString& file)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(file).constData(), &st) == 0 && IsOwnPlainFile(st) && !WritableByOthers(st);
}

QString TDbUpdateRecovery::failedCheck(const TDbUpdateRunRecord& record, bool hasBackup) const
{
    if (!IsOwnFolder(record.Folder))
        return QStringLiteral("更新の記録のフォルダが、この利用者のものでないか、他の利用者も書き込めるため");
    if (!isOwnFile(record.File()))
        return QStringLiteral("更新の記録が、この利用者のものと確認できない（他の利用者のもの、リンク、"
                              "または他の利用者も書き込める）ため");
    if (hasBackup && !isOwnFile(record.BackupFile()))
        return QStringLiteral("更新前のバックアップが、この利用者のものと確認できない（他の利用者のもの、リンク、"
                              "別の名前がある、または他の利用者も書き込める）ため");
    if (!record.NamesFile(m_identity, m_host, m_databaseFile))
        return QStringLiteral("データベースのファイルが、更新を始めたときのものと異なる（コピーされたか、"
                              "別のディスクへ移されたファイルです）ため");
    return {};
}

void TDbUpdateRecovery::surveySetAside(const QString& folder)
{
    TDbUpdateRunRecord live;
    live.Folder = folder;
    struct stat st {};
    if (!IsOwnFolder(folder) || ::lstat(QFile::encodeName(live.File()).constData(), &st) == 0)
        return;
    for (const QString& name : TDbUpdateRunRecord::SetAsideNames(folder)) {
        TDbUpdateRunRecord record;
        if (!isOwnFile(QDir(folder).filePath(name)) || !TDbUpdateRunRecord::Read(folder, record, name)
            || record.Kind != m_kind || !record.NamesFile(m_identity, m_host, m_databaseFile)
            || m_now < record.TargetVersion)
            continue;
        SetAsideDone.push_back(record);
        return; // its removal takes every record set aside in the folder
    }
}

void TDbUpdateRecovery::Survey(const QString& tempFolder)
{
    const QDir temp(tempFolder);
    for (const QString& name : runFolders(tempFolder)) {
        TDbUpdateRunRecord record;
        if (!TDbUpdateRunRecord::Read(temp.filePath(name), record)) {
            surveySetAside(temp.filePath(name));
            continue;
        }
        if (record.Kind != m_kind)
            continue;
        const bool ofThisRun = record.IsRunOf(m_identity);
        if (!ofThisRun && !record.NamesFile(m_identity, m_host, m_databaseFile))
            continue; // another database's run
        struct stat st {};
        const bool hasBackup = ::lstat(QFile::encodeName(record.BackupFile()).constData(), &st) == 0;
        const QString failed = failedCheck(record, hasBackup);
        if (!ofThisRun) {
            // This file, but not this run's database: a copy made before the run was put in
            // its place. Its backup must never go back over that copy.
            if (failed.isEmpty())
                Stale.push_back(record);
            NotUsed << QStringLiteral("%1 (このデータベースには、この更新を始めたときの印がないため。"
                                      "更新の後に、それより前の保存データが戻されています)")
                           .arg(record.File());
            continue;
        }
        if (!failed.isEmpty()) {
            if (m_now >= record.TargetVersion)
                NotUsed << QStringLiteral("%1 (%2)").arg(record.File(), failed);
            else
                Unproven.push_back({record, failed});
            continue;
        }
        if (m_now >= record.TargetVersion)
            Finished.push_back(record);
        else if (hasBackup)
            ToPutBack.push_back(record);
        else if (record.Begun == TDbVersion{} && m_now == record.StartVersion)
            BackupGoneAtStart.push_back(record);
        else
            BackupGone.push_back(record);
    }
}

bool TDbUpdateRecovery::Recover(const std::function<bool(const TDbUpdateRunRecord&)>& putBack) const
{
    // Named once in a program's life; this account's own are set aside and so never found again.
    static QSet<QString> named;
    for (const QString& line : NotUsed) {
        if (named.contains(line))
            continue;
        named.insert(line);
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"),
                      QStringLiteral("使用しないデータベースの更新の記録: %1").arg(line));
    }
    for (const TDbUpdateRunRecord& record : Stale)
        record.SetAside();
    for (const TDbUpdateRunRecord& record : SetAsideDone)
        record.RemoveWithSetAside();
    for (const TDbUpdateRunRecord& record : Finished)
        record.Remove(); // every step of that run was done: it was cut off while it cleared up
    if (!Unproven.empty()) {
        const Doubtful& d = Unproven.front();
        struct stat st {};
        const bool hasBackup = ::lstat(QFile::encodeName(d.Record.BackupFile()).constData(), &st) == 0;
        ShowError(QStringLiteral("前回中断されたデータベースの更新の記録がありますが、%1、"
                                 "その記録と更新前のバックアップを使用しませんでした。\r"
                                 "データはVer %2の状態で、Ver %3の更新が途中まで行われている可能性があるため、"
                                 "データベースの更新を行いません。\r"
                                 "更新前のバックアップ: %4\r更新の記録: %5")
                      .arg(d.Reason, m_now.Text(), stepLeftPartWay(d.Record),
                           hasBackup ? d.Record.BackupFile() : QStringLiteral("（ありません）"), d.Record.File()));
        return false;
    }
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
                                 "更新前のバックアップがありません。データはVer %1の状態で、Ver %2の更新が途中まで"
                                 "行われている可能性があります。\r更新の記録は次の場所にあります。\r%3")
                      .arg(m_now.Text(), stepLeftPartWay(record), record.File()));
        return false;
    }
    for (const TDbUpdateRunRecord& record : ToPutBack) {
        if (!putBack(record)) {
            ShowError(QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r"
                                     "更新前のバックアップが壊れているか読み込めないため、戻すことが出来ません"
                                     "（理由はエラーログにあります）。データはVer %1の状態で、Ver %2の更新が途中まで"
                                     "行われている可能性があります。\r"
                                     "保存してあるデータから復元してから、もう一度実行して下さい。\r"
                                     "更新前のバックアップは次の場所に残っています。\r%3")
                          .arg(m_now.Text(), stepLeftPartWay(record), record.BackupFile()));
            return false;
        }
        record.Remove();
        ShowInfo(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver %1）に戻しました。")
                     .arg(record.StartVersion.Text()));
    }
    return true;
}

void TDbUpdateRecovery::ClearFinished(FbDatabase& db, const QString& file)
{
    const TSystemDef& sd = SystemDef();
    if (runFolders(sd.TEMPDIR).isEmpty())
        return;
    TDbIdentity identity;
    TDbVersion now;
    const bool local = DatabaseIsLocal();
    if (!ReadOpenDatabase(db, file, local, identity, now))
        return;
    TDbUpdateRecovery found(1, sd.HOSTNAME, file, identity, now);
    found.Survey(sd.TEMPDIR);
    for (const TDbUpdateRunRecord& record : found.SetAsideDone)
        record.RemoveWithSetAside();
    for (const TDbUpdateRunRecord& record : found.Finished)
        record.Remove();
}
