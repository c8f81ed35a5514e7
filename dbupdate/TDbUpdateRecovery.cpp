#include "dbupdate/TDbUpdateRecovery.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"
#include "platform/text/ProcessIdentity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList runFolders(const QString& tempFolder)
{
    return QDir(tempFolder).entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                      QDir::Name);
}

// The step a cut run may have left part-way, the database at `now`: the one it began while
// the database is short of it, else (none begun, or the begun one stamped) its target.
QString stepLeftPartWay(const TDbUpdateRunRecord& record, const TDbVersion& now)
{
    return (record.Begun != TDbVersion{} && now < record.Begun ? record.Begun : record.TargetVersion).Text();
}

// How the operator goes on when a record cannot be acted on: once the data set is known good
// (checked, or restored from a save), the record's folder goes, and the next run starts anew.
QString wayOut(const TDbUpdateRunRecord& record)
{
    return QStringLiteral("データが正しいことを確かめてから（または保存データから復元してから）、"
                          "次のフォルダを削除して、もう一度実行して下さい。\r%1")
        .arg(record.Folder);
}

// The run folder opened once, the one look at it from here on: where its run is gone, its lock
// is taken and kept (a second recovering program finds it held) and the record and the backup
// are reached through it, never again by the folder's name, which something else may take over.
// Null when it is not this account's own folder (the checks of its ownership refuse it).
std::shared_ptr<const int> openRunFolder(const QString& folder, TDbUpdateRunRecord::RunState& state,
                                         QByteArray& named)
{
    state = TDbUpdateRunRecord::RunState::Gone;
    const int fd = OpenOwnFolder(folder);
    if (fd < 0)
        return {};
    // A live run, whatever its record says, is another program's update under way.
    state = TDbUpdateRunRecord::StateOf(fd, &named);
    return std::shared_ptr<const int>(new int(fd), [](const int* held) {
        ::close(*held);
        delete held;
    });
}

// The process and the computer a file naming a run's process names, as the operator reads them.
QString namedProcessLines(const QByteArray& named)
{
    ProcessIdentity process;
    if (!ProcessIdentity::FromText(QString::fromLatin1(named), process))
        return QStringLiteral("【プロセス】\r　（読み取れません）\r【コンピュータ】\r　（不明）");
    QString computer = process.Host;
    if (process.Host.isEmpty())
        computer = QStringLiteral("（前のバージョンのプログラムが書いたため、コンピュータ名がありません）");
    else if (ProcessIdentity::ComputerOf(process.Machine, process.Host) == ProcessIdentity::Computer::SameMachineId)
        computer += QStringLiteral("（このコンピュータと同じマシンIDの、別の名前のコンピュータ）");
    else if (ProcessIdentity::ComputerOf(process.Machine, process.Host) == ProcessIdentity::Computer::This)
        computer += QStringLiteral("（このコンピュータ）");
    return QStringLiteral("【プロセス】\r　プロセス番号 %1\r【コンピュータ】\r　%2\r　マシンID %3")
        .arg(process.Pid)
        .arg(computer, process.Machine);
}

const QString kOtherFile = QStringLiteral("データベースのファイルが、更新を始めたときのものと異なり（コピーされたか、"
                                          "別のファイルに置き換えられています）、更新の途中の状態かもしれないため");

} // namespace

TDbUpdateRecovery::TDbUpdateRecovery(int kind, const QString& host, const QString& databaseFile,
                                     const TDbIdentity& identity, const TDbVersion& now)
    : m_kind(kind), m_host(host), m_databaseFile(databaseFile), m_identity(identity), m_now(now)
{
}

bool TDbUpdateRecovery::isOwnFile(const QString& file)
{
    const QByteArray path = QFile::encodeName(file);
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && IsOwnPlainFile(st) && !WritableByOthers(st, path.constData());
}

QString TDbUpdateRecovery::failedOwnership(const TDbUpdateRunRecord& record, bool hasBackup)
{
    if (!record.Hold && !IsOwnFolder(record.Folder)) // a held folder was this account's own when opened
        return QStringLiteral("更新の記録のフォルダが、この利用者のものでないか、他の利用者も書き込めるため");
    if (!isOwnFile(record.File()))
        return QStringLiteral("更新の記録が、この利用者のものと確認できない（他の利用者のもの、リンク、"
                              "または他の利用者も書き込める）ため");
    if (hasBackup && !isOwnFile(record.BackupFile()))
        return QStringLiteral("更新前のバックアップが、この利用者のものと確認できない（他の利用者のもの、リンク、"
                              "別の名前がある、または他の利用者も書き込める）ため");
    return {};
}

void TDbUpdateRecovery::nameLeftBackup(const TDbUpdateRunRecord& cut)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(cut.BackupFile()).constData(), &st) == 0)
        NotUsed << QStringLiteral("%1 (更新の記録が読めないため、同じフォルダの更新前のバックアップ %2 が、"
                                  "どのデータベースのものか分かりません。不要であれば、このフォルダを削除して下さい)")
                       .arg(cut.ShownFile(), cut.ShownBackupFile());
}

bool TDbUpdateRecovery::surveySetAside(const QString& folder)
{
    TDbUpdateRunRecord live;
    live.Folder = folder;
    struct stat st {};
    if (!IsOwnFolder(folder) || ::lstat(QFile::encodeName(live.File()).constData(), &st) == 0)
        return false;
    for (const QString& name : TDbUpdateRunRecord::SetAsideNames(folder)) {
        TDbUpdateRunRecord record;
        if (!isOwnFile(QDir(folder).filePath(name)) || !TDbUpdateRunRecord::Read(folder, record, name)
            || record.Kind != m_kind || !record.NamesFile(m_identity, m_host, m_databaseFile)
            || m_now < record.TargetVersion)
            continue;
        SetAsideDone.push_back(record);
        return true; // its removal takes every record set aside in the folder
    }
    return !TDbUpdateRunRecord::SetAsideNames(folder).isEmpty();
}

void TDbUpdateRecovery::Survey(const QString& tempFolder)
{
    const QDir temp(tempFolder);
    for (const QString& name : runFolders(tempFolder)) {
        TDbUpdateRunRecord record;
        TDbUpdateRunRecord::RunState state;
        QByteArray named;
        std::shared_ptr<const int> hold = openRunFolder(temp.filePath(name), state, named);
        if (!TDbUpdateRunRecord::Read(temp.filePath(name), record, {}, hold)) {
            if (!surveySetAside(temp.filePath(name)) && state == TDbUpdateRunRecord::RunState::Gone && hold)
                nameLeftBackup(record);
            continue;
        }
        if (record.Kind != m_kind)
            continue;
        if (!record.IsRunOf(m_identity) && !record.NamesFile(m_identity, m_host, m_databaseFile))
            continue; // another database's run
        if (state == TDbUpdateRunRecord::RunState::Live)
            Live.push_back(record);
        else if (state == TDbUpdateRunRecord::RunState::Unproven)
            Unreleased.push_back({record, named});
        else
            sort(record);
    }
}

void TDbUpdateRecovery::sort(const TDbUpdateRunRecord& record)
{
    const bool ofThisRun = record.IsRunOf(m_identity);
    const bool namesFile = record.NamesFile(m_identity, m_host, m_databaseFile);
    struct stat st {};
    const bool hasBackup = ::lstat(QFile::encodeName(record.BackupFile()).constData(), &st) == 0;
    const QString notOwn = failedOwnership(record, hasBackup);
    if (record.Earlier) {
        // Of this file, but nothing tells whether the database is still that run's, nor how
        // far it went: never passed over while the database is short of its target.
        const QString reason = QStringLiteral("前のバージョンのプログラムが書いた記録で、このデータベースが"
                                              "その更新の途中のものかどうかを確かめられないため");
        if (m_now >= record.TargetVersion)
            NotUsed << QStringLiteral("%1 (%2)").arg(record.ShownFile(), reason);
        else
            Unproven.push_back({record, notOwn.isEmpty() ? reason : notOwn});
        return;
    }
    if (!ofThisRun) {
        // This file, but not this run's database: a copy made before the run was put in
        // its place. Its backup must never go back over that copy.
        if (notOwn.isEmpty())
            Stale.push_back(record);
        NotUsed << QStringLiteral("%1 (このデータベースには、この更新を始めたときの印がないため。"
                                  "更新の後に、それより前の保存データが戻されています)")
                       .arg(record.ShownFile());
        return;
    }
    if (!notOwn.isEmpty() || !namesFile) {
        if (m_now >= record.TargetVersion) {
            NotUsed << QStringLiteral("%1 (%2)").arg(record.ShownFile(), notOwn.isEmpty() ? kOtherFile : notOwn);
        } else if (notOwn.isEmpty() && m_now == record.StartVersion && !record.Identity.Objects.isEmpty()
                   && m_identity.Objects == record.Identity.Objects) {
            // Another file with the run's token, at the run's start with the start's
            // objects: its backup restored, or a copy made before its first step.
            CopyAtStart.push_back(record);
        } else {
            Unproven.push_back({record, notOwn.isEmpty() ? kOtherFile : notOwn});
        }
        return;
    }
    if (m_now >= record.TargetVersion)
        Finished.push_back(record);
    else if (hasBackup)
        ToPutBack.push_back(record);
    else if (m_now == (record.Begun == TDbVersion{} ? record.StartVersion : record.Begun))
        // A step stamps its version only at its end: the database reading the begun step's
        // version has finished it, and no later step had begun.
        BackupGoneAtStamp.push_back(record);
    else
        BackupGone.push_back(record);
}

void TDbUpdateRecovery::SortAsReleased()
{
    for (const UnprovenHold& held : Unreleased)
        sort(held.Record);
    Unreleased.clear();
}

bool TDbUpdateRecovery::ReleaseUnproven(bool administrator)
{
    while (!Unreleased.empty()) {
        const UnprovenHold held = Unreleased.front();
        const QString found =
            QStringLiteral("このデータベースは、他のプログラムで更新中の可能性があります。\r"
                           "更新中のプログラムを示す次のファイルがありますが、そのプログラムが終了したことを"
                           "このコンピュータからは確かめられません。\r【ファイル】\r　%1\r%2\r")
                .arg(held.Record.ShownProcessFile(), namedProcessLines(held.Named));
        if (!administrator) {
            ShowError(found + QStringLiteral("そのプログラムが終了していることを確かめてから、管理者のオペレータがこの更新を"
                                             "実行して、このファイルによる更新中の状態を解除して下さい。解除すると、"
                                             "中断された更新を元に戻してから、データベースの更新を行います。"));
            return false;
        }
        if (AskMessageBox(found + QStringLiteral("そのプログラムが更新を続けている場合、解除するとデータベースが"
                                                 "壊れることがあります。終了していることを確かめてから解除して下さい。\r"
                                                 "このファイルによる更新中の状態を解除しますか？"),
                          TMsgDlgType::mtConfirmation, TMsgButtons::YesNo, mrNo)
            != TMsgResult::Yes)
            return false;
        // Only the file the box named: one that names another process now is another run's.
        if (!held.Record.Hold || !TDbUpdateRunRecord::ReleaseProcessFile(*held.Record.Hold, held.Named)) {
            ShowError(QStringLiteral("更新中のプログラムを示すファイルが変わったか、削除できないため、解除は行いませんでした。\r"
                                     "【ファイル】\r　%1")
                          .arg(held.Record.ShownProcessFile()));
            return false;
        }
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"),
                      QStringLiteral("更新中のプログラムを示すファイルを解除しました: %1 (%2)")
                          .arg(held.Record.ShownProcessFile(), QString::fromLatin1(held.Named)));
        Unreleased.erase(Unreleased.begin());
        sort(held.Record);
    }
    return true;
}

bool TDbUpdateRecovery::Recover(const std::function<QString(const TDbUpdateRunRecord&)>& putBack) const
{
    if (!Live.empty() || !Unreleased.empty()) {
        // Nothing of a live run is touched: its record, its backup and its database are its own.
        ShowError(TDbUpdateClaim::Busy());
        return false;
    }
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
                                 "データベースの更新を行いません。\r%4\r"
                                 "更新前のバックアップ: %5\r更新の記録: %6")
                      .arg(d.Reason, m_now.Text(), stepLeftPartWay(d.Record, m_now), wayOut(d.Record),
                           hasBackup ? d.Record.ShownBackupFile() : QStringLiteral("（ありません）"), d.Record.ShownFile()));
        return false;
    }
    for (const TDbUpdateRunRecord& record : CopyAtStart) {
        ShowWarning(QStringLiteral("前回中断されたデータベースの更新の記録がありますが、データベースはその後、別のファイルに"
                                   "置き換えられています（バックアップからの復元など）。\r"
                                   "データは更新前のVer %1の状態で、更新で変わるところが変わっていないため、"
                                   "その記録と更新前のバックアップは使用せずに更新を続けます。\r"
                                   "記録とバックアップが不要であれば、次のフォルダを削除して下さい。\r%2")
                        .arg(record.StartVersion.Text(), record.Folder));
    }
    for (const TDbUpdateRunRecord& record : BackupGoneAtStamp) {
        const QString aside = record.SetAside();
        const QString state = m_now == record.StartVersion
                                  ? QStringLiteral("データは更新前のVer %1のままのため").arg(m_now.Text())
                                  : QStringLiteral("データはVer %1の更新まで終わっていて、その先の更新は始まっていないため")
                                        .arg(m_now.Text());
        ShowWarning(QStringLiteral("前回中断されたデータベースの更新の記録がありますが、更新前のバックアップがありません。\r"
                                   "%1、記録を次の名前で残して更新を続けます。\r%2")
                        .arg(state, aside.isEmpty() ? record.ShownFile() : aside));
        if (aside.isEmpty())
            return false;
    }
    if (!BackupGone.empty()) {
        const TDbUpdateRunRecord& record = BackupGone.front();
        ShowError(QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r"
                                 "更新前のバックアップがありません。データはVer %1の状態で、Ver %2の更新が途中まで"
                                 "行われている可能性があります。\r更新の記録は次の場所にあります。\r%3\r%4")
                      .arg(m_now.Text(), stepLeftPartWay(record, m_now), record.ShownFile(), wayOut(record)));
        return false;
    }
    for (const TDbUpdateRunRecord& record : ToPutBack) {
        if (const QString failed = putBack(record); !failed.isEmpty()) {
            ShowError(QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r%1\r"
                                     "データはVer %2の状態で、Ver %3の更新が途中まで行われている可能性があります。\r"
                                     "更新前のバックアップは次の場所に残っています。\r%4")
                          .arg(failed, m_now.Text(), stepLeftPartWay(record, m_now), record.ShownBackupFile()));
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
    TDbUpdateRunRecord::RemoveCutBeforeRecord(sd.TEMPDIR);
    TDbUpdateRecovery found(1, sd.HOSTNAME, file, identity, now);
    found.Survey(sd.TEMPDIR);
    for (const TDbUpdateRunRecord& record : found.SetAsideDone)
        record.RemoveWithSetAside();
    for (const TDbUpdateRunRecord& record : found.Finished)
        record.Remove();
}
