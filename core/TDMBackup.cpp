// TDM: backup and restore through the database services or the gbak tool.
//
// A restore never writes over the live database: it restores into a work file beside it,
// validates that, takes the live database to full shutdown (which the engine refuses while
// anyone is attached, so no one's work is cut off), puts the work file in its place in one
// step (here a rename, on the server the copy-and-rename of the server routines), and
// brings the old database back online when that step fails. The system database on a
// server cannot run its own file routines while it is shut down: its work file is put in
// place through the file-manager database's routines instead; without them (that database
// missing, or made before it carried FILEOPERATION) the restore is refused before it writes
// anything. Once the work file is validated and the live database shut down, the work file
// takes the name of a validated copy (".fv_"); on this computer a record beside it (".fvr",
// RestoreCopyRecord.h) names the run, the database and the copy first. A run killed after that
// is finished at the next connect (FinishCutRestore) only when the record vouches for the copy
// as it is on the disk then; the copy is validated once more before it is put in place. A
// restore's work file under its first name (".fr_") may be half a file, as a run killed inside
// the restore leaves it: it is never put in place, and a database shut down beside it (by an
// administrator, or by a run killed before the renaming) is left as it is, as is one beside a
// copy no record vouches for (always on a server, where the files cannot be judged). A copy
// found beside a database that is online belongs to no run that can still finish: it is set
// aside under another name (SetAsideRestoreCopy) and the operator told.

#include "core/TDM.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/DataSetFolderCheck.h"
#include "core/EServerFileReach.h"
#include "core/EServerSilent.h"
#include "core/FbErrorLog.h"
#include "core/FileManRoutines.h"
#include "core/FolderUtils.h"
#include "core/RestoreCopyRecord.h"
#include "core/RunStamp.h"
#include "core/ServerWait.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbServices.h"
#include "platform/db/ServerAnswerWatch.h"
#include "platform/text/FaultSeam.h"
#include "platform/text/FileUtil.h"
#include "platform/text/TempFileName.h"

namespace {

const char kWorkBackupExt[] = ".fb_";  // the work backup beside a database
const char kWorkRestoreExt[] = ".fr_"; // the work restore beside a database
const char kValidatedExt[] = ".fv_";   // the same once validated, with the database shut down
const char kCopyRecordExt[] = ".fvr";  // the record that vouches for the validated copy
const char kRebuildCopyExt[] = ".fd_"; // a rebuild's safety copy of the database

const long kIscOnlineAlready = 335544835; // asked online, the database is online already

QString restoreFailed()
{
    return QStringLiteral("データベースのリストアに失敗しました。");
}

// The path with the extension of its file name replaced (added when it has none).
QString changeFileExt(const QString& path, const QString& ext)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + ext;
}

QString folderOf(const QString& file)
{
    return fnExcludeBackslash(QFileInfo(file).path());
}

FbServices services(const QString& host)
{
    const TSystemDef& sd = SystemDef();
    return FbServices(TDM::OnLocalEngine(host) ? QString() : host, sd.USER, sd.PASSWORD);
}

// Runs gbak from the program folder and waits for it while the interface keeps answering and
// takes a Cancel (ServerWait). The password reaches it through its environment, never its
// command line. Its connection to the server is the answer watch's as the program's own are:
// a server that stops under it ends it within the same bound. Throws
// startFailure when it cannot start, and runFailure followed by the log's text when it
// ends with an exit code other than 0, leaves no log, or logs "ERROR"; followed by the server's
// silence when the watch ended it.
void runGbak(QStringList args, const QString& server, const QString& startFailure, const QString& runFailure)
{
    const TSystemDef& sd = SystemDef();
    // The log lies in a folder of this run's own (0700): under one fixed name in a temporary
    // folder others use, two runs would take each other's log, and gbak would write through a
    // link planted under that name. The folder goes with its log at the end.
    const QString temp = sd.WINTEMPDIR.isEmpty() ? QDir::tempPath() : sd.WINTEMPDIR;
    const QTemporaryDir logFolder(JoinPath(temp, QStringLiteral("gbak-XXXXXX")));
    if (!logFolder.isValid())
        throw std::runtime_error((runFailure + temp + QLatin1Char('\r') + logFolder.errorString()).toStdString());
    const QString log = logFolder.filePath(QStringLiteral("gbak.log"));
    args.insert(args.size() - 2, QStringLiteral("-y"));
    args.insert(args.size() - 2, log);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), sd.PASSWORD);
    QProcess gbak;
    gbak.setProcessEnvironment(env);
    gbak.setStandardInputFile(QProcess::nullDevice());
    gbak.start(JoinPath(sd.PROGDIR, QStringLiteral("gbak")), args);
    if (!gbak.waitForStarted())
        throw std::runtime_error(startFailure.toStdString());
    {
        std::optional<ServerAnswerWatch::Child> watched;
        if (!server.isEmpty())
            watched.emplace(static_cast<pid_t>(gbak.processId()), server);
        ServerWait::Process(gbak);
        if (watched && watched->Ended())
            throw EServerSilent(runFailure, server);
    }
    QFile file(log);
    const bool logged = file.open(QIODevice::ReadOnly);
    const QString text = logged ? QString::fromUtf8(file.readAll()) : QString();
    if (gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0 || !logged
        || text.contains(QLatin1String("ERROR")))
        throw std::runtime_error((runFailure + text).toStdString());
}

// The full-disk seam at a backup the engine writes, which this process cannot make fail
// itself: what the engine wrote stays, and its own report of a full disk comes back.
void engineFullDiskSeam(const QString& file)
{
    if (FaultWriteError(QFile::encodeName(file).constData()) != 0)
        throw FbError(QStringLiteral("free disk space exhausted\n-Exiting before completion due to errors"), 0, -901);
}

// The file steps of putting a work file in place: on this computer, through the system
// database's routines, or through the file-manager database's (see the header comment).
class PlacingFiles
{
public:
    PlacingFiles(TDM& d, int mode, const QString& databaseFile)
        : m_d(d)
        , m_mode(mode)
        , m_viaFileMan((mode == cmClientServer || mode == cmServerBased) && databaseFile.contains(SysDbFileName))
    {
    }
    // Why a work file could not be put in place, asked before anything is written; empty
    // when it can. Through the file-manager database, that database must be reachable and
    // declare FILEOPERATION (one made before the procedure belonged to it does not).
    QString Refusal()
    {
        if (!m_viaFileMan)
            return {};
        const bool connectedHere = !m_d.IBFileMan.Connected();
        if (connectedHere && !m_d.fnFileManConnected(SystemDef().HOSTNAME))
            return QStringLiteral("ファイル管理データベース(qxfileman.fdb)に接続できないため、"
                                  "システムデータベースの復元を行いませんでした。システムデータベースは元のままです。");
        struct CloseAtEnd
        {
            FbDatabase& db;
            bool close;
            ~CloseAtEnd()
            {
                if (close)
                    db.Close();
            }
        } closeAtEnd{m_d.IBFileMan, connectedHere};
        FbTransactionGuard tr(m_d.IBTransFileMan);
        if (FileManDeclaresFileOperation(tr))
            return {};
        return QStringLiteral("ファイル管理データベース(qxfileman.fdb)にファイル操作の手続き(FILEOPERATION)がないため、"
                              "システムデータベースの復元を行いませんでした。システムデータベースは元のままです。");
    }
    bool Exists(const QString& file)
    {
        return m_viaFileMan ? m_d.FileManFileOperation(QStringLiteral("FEXIST"), file, QString()) : m_d.FExist(file, m_mode);
    }
    bool Move(const QString& source, const QString& target)
    {
        if (!m_viaFileMan)
            // gate: the restore's work and validated copies (restoreInPlace holds the set shut down)
            return m_d.FMove(source, target, m_mode);
        // gate: the restore's work and validated copies
        if (!m_d.FileManFileOperation(QStringLiteral("FCOPY"), source, target))
            return false;
        Remove(source);
        return true;
    }
    void Remove(const QString& file)
    {
        if (m_viaFileMan)
            // gate: the restore's work and validated copies
            m_d.FileManFileOperation(QStringLiteral("FDEL"), file, QString());
        else
            // gate: the restore's work and validated copies
            m_d.FDel(file, m_mode, false);
    }

private:
    TDM& m_d;
    int m_mode;
    bool m_viaFileMan;
};

// The hold a backup by this computer's engine keeps on its work backup beside the database,
// from before the engine writes it until it is moved to the backup file: a lock on the file
// itself, which the engine writes in place and the move only renames. A work backup nobody
// holds is a killed backup's (RemoveAbandonedWorkBackup). The engine of a server writes the
// file as its own account: there the hold is not taken.
class WorkBackupHold
{
public:
    explicit WorkBackupHold(const QString& work)
    {
        m_fd = OpenOwnFile(work, O_WRONLY | O_CREAT, 0600);
        if (m_fd < 0)
            throw std::runtime_error(QStringLiteral("バックアップの作業ファイルを作成できませんでした。\r%1\r%2")
                                         .arg(work, SystemErrorText(errno))
                                         .toStdString());
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
            throw std::runtime_error(QStringLiteral("このデータは、他の処理でバックアップ中です。終了してから、もう一度実行して下さい。\r%1")
                                         .arg(work)
                                         .toStdString());
        }
    }
    ~WorkBackupHold()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WorkBackupHold(const WorkBackupHold&) = delete;
    WorkBackupHold& operator=(const WorkBackupHold&) = delete;

private:
    int m_fd = -1;
};

// Gives the restored work file the permissions of the database it is to replace, so a put-back
// or a restore leaves the data set as open to others as it was (the engine makes every file it
// creates 0660); a new data set keeps the engine's. No set-id bit is carried over. Opened
// without following a link, in a folder already proven this account's own.
void keepDatabaseMode(const QString& databaseFile, const QString& work)
{
    struct stat live {};
    if (::lstat(QFile::encodeName(databaseFile).constData(), &live) != 0 || !S_ISREG(live.st_mode))
        return;
    const int fd = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const bool kept = fd >= 0 && ::fchmod(fd, live.st_mode & 0777) == 0;
    const int err = errno;
    if (fd >= 0)
        ::close(fd);
    if (!kept)
        throw std::runtime_error(QStringLiteral("復元したデータベースの権限を元のデータベースと同じにできませんでした。\r%1\r%2")
                                     .arg(work, SystemErrorText(err))
                                     .toStdString());
}

// True when the database file validates; the engine's report goes to report.
bool validates(const QString& host, const QString& file, QStringList& report)
{
    return services(host).Validate(file, [&](const QString& line) { report << line; });
}

// The why of a Cancel pressed while a restore puts its work file in place: the live database
// is shut down from then on, and only the step's own end brings it back.
QString placingHold()
{
    return QStringLiteral("データベースを置き換え中のため、キャンセルできません。");
}

// Why the files of a restore into databaseFile on this computer are not this data set's own to
// replace; empty when they are. The engine would restore into, and shut down, whatever file a
// planted link or a second name stands for, such as another data set's database. The folder
// must be this account's alone: in one another account may write into, that account could swap
// a database of its own in for the work file between its validation and its renaming.
QString foreignFiles(const QString& databaseFile)
{
    const QString folder = folderOf(databaseFile);
    if (const DataSetFolderFault fault = OwnDataSetFolderFault(folder); fault != DataSetFolderFault::None)
        return DataSetFolderRefusal(fault, folder);
    if (!IsOwnDatabaseFile(databaseFile) || !IsOwnDatabaseFile(changeFileExt(databaseFile, QLatin1String(kWorkRestoreExt))))
        return DataSetFolderRefusal(DataSetFolderFault::ForeignDatabase, folder);
    return {};
}

// Restores (with `restore`) into the work file beside the database and puts it in the live
// database's place as the header comment says. Throws on failure; the work file is then
// removed and the live database is as it was.
void restoreInPlace(TDM& d, const QString& host, const QString& databaseFile,
                    const std::function<void(const QString& work)>& restore)
{
    PlacingFiles files(d, ConnectMode, databaseFile);
    const QString work = changeFileExt(databaseFile, QLatin1String(kWorkRestoreExt));
    const QString validated = changeFileExt(databaseFile, QLatin1String(kValidatedExt));
    const QString record = changeFileExt(databaseFile, QLatin1String(kCopyRecordExt));
    bool shutDown = false;
    std::optional<ServerWait::Hold> placing; // also over the catch's bringing back online
    // Handled here, the names are judged on the disk, first and again right before
    // the shutdown (see foreignFiles).
    const bool local = TDM::FilesHandledHere(host);
    const auto refuseForeign = [&] {
        if (const QString refusal = local ? foreignFiles(databaseFile) : QString(); !refusal.isEmpty())
            throw std::runtime_error(refusal.toStdString());
    };
    refuseForeign();
    if (const QString refusal = files.Refusal(); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    try {
        if (files.Exists(validated)) // of an earlier run that did not end: this run's data wins
            files.Remove(validated);
        if (local)
            RemoveRestoreCopyRecord(record);
        restore(work);
        QStringList report;
        bool whole = false;
        ServerWait::Call([&] { whole = validates(host, work, report); });
        if (!whole)
            throw std::runtime_error(QStringLiteral("復元したデータベースに不整合が見つかりました。\r%1")
                                         .arg(report.join(QLatin1Char('\r')))
                                         .toStdString());
        FaultPoint("restore-written");
        FaultPause("restore-written"); // a test lets another program attach from here
        if (local)
            keepDatabaseMode(databaseFile, work);
        refuseForeign();
        placing.emplace(placingHold());
        if (files.Exists(databaseFile)) {
            ServerWait::Call([&] { services(host).Shutdown(databaseFile); });
            shutDown = true;
        }
        if (local)
            // The run is named as the run locks name it: the next connect finishes only a gone run's.
            WriteRestoreCopyRecord(record, databaseFile, work, ThisRunStamp());
        if (!files.Move(work, validated))
            throw std::runtime_error(QStringLiteral("復元したデータベースの名前を変更できませんでした。").toStdString());
        FaultPoint("restore-shut-down");
        if (!files.Move(validated, databaseFile))
            throw std::runtime_error(QStringLiteral("復元したデータベースを元の場所へ移せませんでした。").toStdString());
        d.LastRestoreReplaced = true;
        if (local)
            RemoveRestoreCopyRecord(record);
    } catch (...) {
        for (const QString& file : {work, validated})
            if (files.Exists(file))
                files.Remove(file);
        if (local)
            RemoveRestoreCopyRecord(record);
        if (shutDown) // a failure here is told instead
            ServerWait::Call([&] { services(host).BringOnline(databaseFile); });
        throw;
    }
}

// A restored accounting database loses the process history its backup carried.
// False when it cannot be connected (already reported).
bool clearProcessHistory(TDM& d, const QString& server, const QString& databaseFile)
{
    if (!databaseFile.contains(DataDbFileName))
        return true;
    if (!d.fnAccDatConnected(server, folderOf(databaseFile), false))
        return false;
    FbTransactionGuard tr(d.IBTransactionDAT);
    FbQuery q(tr, QStringLiteral("DELETE FROM OPINF"));
    q.ExecQuery();
    tr.Commit();
    return true;
}

// The frame both restores share: restore in place, clear the process history (connecting
// on connectServer), report a failure once, and leave the accounting database closed.
bool restoreFrame(TDM& d, const QString& host, const QString& connectServer, const QString& databaseFile,
                  const std::function<void(const QString& work)>& restore)
{
    bool result = false;
    d.LastRestoreReplaced = false;
    d.LastRestoreInUse = false;
    try {
        restoreInPlace(d, host, databaseFile, restore);
        result = clearProcessHistory(d, connectServer, databaseFile);
    } catch (const ServerWait::CancelledError&) {
        // The run tells of the Cancel; the cut connection's failure is not shown.
    } catch (const FbError& e) {
        // Refused only by the shutdown before the swap: a program attached after the caller
        // checked, which the caller tells as its check's finding; the engine's words are logged.
        d.LastRestoreInUse = e.RefusesShutdown();
        if (d.LastRestoreInUse)
            LogFailure(e, QStringLiteral("TDM.RestoreFDB"));
        else
            FbErrorLog(e, QStringLiteral("TDM.RestoreFDB"), restoreFailed());
    } catch (const std::exception& e) {
        fnShowError(restoreFailed(), ExceptionText(e));
    }
    d.AccDatDisconnect(databaseFile, false, false);
    return result;
}

} // namespace

bool TDM::BackupFDB(int protocol, const QString& server, const QString& databaseFile, const QString& backupFile,
                    bool direct)
{
    const QString target = direct ? backupFile
                                  : changeFileExt(JoinPath(folderOf(databaseFile), BackupFileName),
                                                  QLatin1String(kWorkBackupExt));
    // File names differ by case here: only the very same name is written in place.
    const bool moveAfter = target != backupFile;
    const QString message = QStringLiteral("データベースのバックアップに失敗しました。");
    // The local engine writes the files on this computer, whatever the mode: moved and removed
    // here; a server's files through its file routines.
    const int files = protocol == 3 ? int(cmStandAlone) : int(ConnectMode);
    LastBackupWriteError = 0;
    LastBackupWriteFolder.clear();
    bool full = false;
    try {
        // Held first: a backup another run is writing there is never cut short by this one.
        std::optional<WorkBackupHold> hold;
        if (moveAfter && protocol == 3)
            hold.emplace(target);
        // The backup holds the company's data: written by this process's engine, it goes into
        // a file made owner-only beforehand, which the engine fills in place, whatever the umask.
        if (protocol == 3) {
            const int fd = OpenOwnFile(target, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0)
                throw std::runtime_error((target + QLatin1Char('\r') + SystemErrorText(errno)).toStdString());
            ::close(fd);
        }
        ServerWait::Call([&] {
            services(protocol == 3 ? QString() : server)
                .Backup(databaseFile, target, {},
                        FbServices::IgnoreLimbo | FbServices::NoGarbageCollection | FbServices::NonTransportable);
        });
        engineFullDiskSeam(target);
        FaultPoint("backup-written");
        // The move replaces an old backup in one step: it is never deleted first. On this
        // computer the reason (a full disk above all) is told with it.
        // gate: the backup's own work file
        if (moveAfter && !FMove(target, backupFile, files)) {
            LastBackupWriteError = files == cmStandAlone ? errno : 0;
            LastBackupWriteFolder = LastBackupWriteError != 0 ? folderOf(backupFile) : QString();
            const QString why = files == cmStandAlone ? QLatin1Char('\r') + SystemErrorText(errno) : QString();
            throw std::runtime_error(
                (QStringLiteral("データベースバックアップファイルのMoveに失敗しました。\r") + backupFile + why).toStdString());
        }
        return true;
    } catch (const ServerWait::CancelledError&) {
        // The run tells of the Cancel; the cut connection's failure is not shown.
    } catch (const FbError& e) {
        // The engine (here or on the server) met a full disk while it wrote the backup: told as
        // that, with the folder, never as the engine's error.
        full = e.IsDiskFull();
        FbErrorLog(e, QStringLiteral("TDM.BackupFDB"), full ? QString() : message);
    } catch (const std::exception& e) {
        fnShowError(message, ExceptionText(e));
    }
    // No half-written work file stays behind, nor the part of a backup the disk had no room for.
    if ((moveAfter || full) && FExist(target, files))
        // gate: the backup's own work file, or the part the engine wrote of the backup
        FDel(target, files, false);
    if (full)
        TellBackupFolderFull(folderOf(target));
    return false;
}

void TDM::TellBackupFolderFull(const QString& folder)
{
    LastBackupWriteError = ENOSPC;
    LastBackupWriteFolder = folder;
    fnShowError(QStringLiteral("データベースのバックアップに失敗しました。"), NoRoomText(folder));
}

QString TDM::RebuildCopyOf(const QString& databaseFile)
{
    return changeFileExt(databaseFile, QLatin1String(kRebuildCopyExt));
}

void TDM::RemoveCutRestoreWork(const QString& databaseFile)
{
    const QString work = changeFileExt(databaseFile, QLatin1String(kWorkRestoreExt));
    const QString validated = changeFileExt(databaseFile, QLatin1String(kValidatedExt));
    try {
        // A gone run's safety copy is a rebuild's copy in flight, the data set whole beside it. One
        // a rebuild kept because its restore had replaced the database and failed is the only
        // whole copy of the data set as it was, named to the operator: it stays whatever run on the
        // row is gone now. The record in the information file tells the two apart, not the gone
        // run's kind: a run under the operator's own lock leaves only its hold, which names none.
        // A record that cannot be read spares the copy: one left behind refuses the next rebuild,
        // naming it; one removed is lost.
        QStringList gone {work};
        const QString copy = RebuildCopyOf(databaseFile);
        switch (TDataInfomation::KeptRebuildCopy(folderOf(databaseFile))) {
        case TDataInfomation::KeptCopy::No:
            gone << copy;
            break;
        case TDataInfomation::KeptCopy::Yes:
            break;
        case TDataInfomation::KeptCopy::Unknown:
            if (FExist(copy, ConnectMode))
                WriteErrorLog(QStringLiteral("TDM.RemoveCutRestoreWork"),
                              QStringLiteral("再構築前のデータが残されたものか確認できないため、削除しません。 %1").arg(copy));
            break;
        }
        // On this computer the one file goes by its name (a link in its place goes, not what it
        // names); through the server the removal takes the dead temporary files of the folder
        // with it.
        for (const QString& file : gone) {
            if (ConnectMode == cmStandAlone)
                // gate: a gone run's half restore or safety copy beside the set, never the set's database
                QFile::remove(file);
            else if (FExist(file, ConnectMode))
                // gate: a gone run's half restore or safety copy beside the set
                FDel(file, ConnectMode, false);
        }
        if (ConnectMode == cmStandAlone)
            RemoveDeadTemporaries(QFile::encodeName(folderOf(databaseFile)).toStdString());
        // A run gone between the live database's shutdown and the copy's putting in place left
        // the database as it was, shut down by that run, and its validated copy beside: the swap
        // is undone, the data set online as it was before the restore.
        if (!FExist(validated, ConnectMode))
            return;
        try {
            services(SystemDef().HOSTNAME).BringOnline(databaseFile);
        } catch (const FbError& e) {
            // Online already: the gone run's recorded hold was undone first. Its copy goes all the same.
            if (!e.HasCode(kIscOnlineAlready))
                throw;
        }
        // gate: a gone run's validated copy, never put in place
        FDel(validated, ConnectMode, false);
        RemoveRestoreCopyRecord(changeFileExt(databaseFile, QLatin1String(kCopyRecordExt))); // it vouched for that copy
        WriteErrorLog(QStringLiteral("TDM.RemoveCutRestoreWork"),
                      QStringLiteral("中断された復元を取り消し、元のデータベースを使用できる状態に戻しました。 %1").arg(databaseFile));
    } catch (const FbError& e) {
        FbErrorLog(e, QStringLiteral("TDM.RemoveCutRestoreWork"), QString(), false);
    } catch (const EServerFileReach& e) { // a clean-up at the list read: the list read tells it
        WriteErrorLog(QStringLiteral("TDM.RemoveCutRestoreWork"), ExceptionText(e));
    }
}

void TDM::RemoveAbandonedWorkBackup(const QString& databaseFile)
{
    const QString folder = folderOf(databaseFile);
    const QByteArray name = QFile::encodeName(
        QFileInfo(changeFileExt(JoinPath(folder, BackupFileName), QLatin1String(kWorkBackupExt))).fileName());
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    // A work backup is held by its backup for as long as it is written: one nobody holds, a
    // plain file of this account, was left by a killed backup.
    struct stat st {};
    const bool there = ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    RemoveIfWriterGone(dirFd, name.constData());
    if (there && ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        WriteErrorLog(QStringLiteral("TDM.RemoveAbandonedWorkBackup"),
                      QStringLiteral("中断されたバックアップの作業ファイルを削除しました。 %1")
                          .arg(JoinPath(folder, QFile::decodeName(name))));
    ::close(dirFd);
}

bool TDM::RestoreFDB(int protocol, const QString& server, const QString& databaseFile, const QString& backupFile,
                     bool indexesActive, int pageSize)
{
    const QString host = protocol == 3 ? QString() : server;
    // The local engine's files are opened by name when the modes would go to a server.
    const QString connectServer = (IsServerConnectMode() && protocol == 3 && server.isEmpty())
                                      ? QString::fromLatin1(kLocalServer)
                                      : server;
    return restoreFrame(*this, host, connectServer, databaseFile, [&](const QString& work) {
        ServerWait::Call([&] {
            // gate: the restore writes into its own work file; restoreInPlace swaps it in under the caller's hold
            services(host).Restore(backupFile, work,
                                   {.replace = true, .pageSize = pageSize, .buffers = 4096, .deactivateIndexes = !indexesActive});
        });
    });
}

QString TDM::RestoreRefusal(const QString& host, const QString& databaseFile)
{
    struct stat folder {};
    if (TDM::FilesHandledHere(host) && ::lstat(QFile::encodeName(folderOf(databaseFile)).constData(), &folder) == 0)
        if (const QString refusal = foreignFiles(databaseFile); !refusal.isEmpty())
            return refusal;
    return PlacingFiles(*this, ConnectMode, databaseFile).Refusal();
}

bool TDM::RefuseRestore(const QString& host, const QString& databaseFile)
{
    const QString refusal = RestoreRefusal(host, databaseFile);
    if (!refusal.isEmpty())
        fnShowError(QStringLiteral("データベースの復元を行いませんでした。データは元のままです。"), refusal,
                    TMsgDlgType::mtWarning);
    return !refusal.isEmpty();
}

bool TDM::FinishCutRestore(const QString& databaseName)
{
    FbDatabase name;
    name.SetDatabaseName(databaseName);
    const QString file = name.FilePath();
    const QString validated = changeFileExt(file, QLatin1String(kValidatedExt));
    const QString work = changeFileExt(file, QLatin1String(kWorkRestoreExt));
    const QString record = changeFileExt(file, QLatin1String(kCopyRecordExt));
    PlacingFiles files(*this, ConnectMode, file);
    QStringList report;
    bool whole = false;
    if (files.Exists(validated)) {
        const QString mismatch = TDM::FilesHandledHere(name.Host())
                                     ? RestoreCopyRecordMismatch(record, file, validated)
                                     : QStringLiteral("サーバー上の作業ファイルは、この復元のものと確かめられません。");
        if (!mismatch.isEmpty()) {
            report << mismatch;
        } else if (!RunStampEnded(RestoreCopyRecordRun(record))) {
            // The restore the record names may be between its two renames right now, or its end
            // cannot be proven from here: its files are its own.
            const QString left = QStringLiteral("このデータベースは復元中か、復元したプログラムの終了を確かめられません。"
                                                "データベースも作業ファイルもそのままにしました。"
                                                "復元が終わってから、もう一度接続してください。");
            WriteErrorLog(QStringLiteral("TDM.FinishCutRestore"), left + QLatin1Char(' ') + file);
            fnShowError(left, file, TMsgDlgType::mtWarning);
            return false;
        } else {
            try {
                whole = validates(name.Host(), validated, report);
            } catch (const FbError& e) {
                report << e.Message(); // a file the engine cannot even read is no database
            }
        }
    }
    if (!whole) {
        // Shut down by someone else, or by a run cut before its copy was known whole: the
        // database and any work file stay as they are, for the administrator to decide.
        if (files.Exists(validated) || files.Exists(work)) {
            const QString left = QStringLiteral("停止中のデータベースの横に、確認されていない復元の作業ファイルがあります。"
                                                "元のデータベースも作業ファイルもそのままにしました。");
            const QString detail = QStringLiteral("%1\r%2").arg(file, report.join(QLatin1Char('\r')));
            WriteErrorLog(QStringLiteral("TDM.FinishCutRestore"), left + QLatin1Char(' ') + detail);
            fnShowError(left, detail, TMsgDlgType::mtWarning);
        }
        return false;
    }
    QString done;
    if (files.Move(validated, file)) {
        done = QStringLiteral("前回中断されたデータベースの復元を完了しました。");
        RemoveRestoreCopyRecord(record);
    } else {
        try {
            services(name.Host()).BringOnline(file);
        } catch (const FbError& e) {
            FbErrorLog(e, QStringLiteral("TDM.FinishCutRestore"), restoreFailed(), false);
            return false;
        }
        done = QStringLiteral("前回中断されたデータベースの復元を取り消し、元のデータベースを使用できる状態に戻しました。");
    }
    WriteErrorLog(QStringLiteral("TDM.FinishCutRestore"), done + QLatin1Char(' ') + file);
    fnShowError(done, file, TMsgDlgType::mtInformation);
    return true;
}

void TDM::SetAsideRestoreCopy(const QString& databaseName)
{
    FbDatabase name;
    name.SetDatabaseName(databaseName);
    if (!TDM::FilesHandledHere(name.Host()))
        return;
    const QString file = name.FilePath();
    const QString validated = changeFileExt(file, QLatin1String(kValidatedExt));
    struct stat st {};
    if (::lstat(QFile::encodeName(validated).constData(), &st) != 0)
        return;
    // Renamed, never removed: it may be someone's, and a rename in its folder changes nothing
    // it stands for, link or not.
    const QString aside = validated + QStringLiteral(".aside-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // gate: a restore's validated copy set aside under another name beside the database, never the database
    const bool moved = ::renameat2(AT_FDCWD, QFile::encodeName(validated).constData(), AT_FDCWD,
                                   QFile::encodeName(aside).constData(), RENAME_NOREPLACE)
                       == 0;
    RemoveRestoreCopyRecord(changeFileExt(file, QLatin1String(kCopyRecordExt)));
    const QString text = moved ? QStringLiteral("使用中のデータベースの横に、前回の復元の作業ファイルが残っていました。"
                                                "データベースはそのままにし、作業ファイルを別の名前にしました。")
                               : QStringLiteral("使用中のデータベースの横に、前回の復元の作業ファイルが残っていますが、"
                                                "別の名前にできませんでした。データベースはそのままです。");
    const QString detail = moved ? QStringLiteral("%1\r→ %2").arg(validated, aside) : validated;
    WriteErrorLog(QStringLiteral("TDM.SetAsideRestoreCopy"), text + QLatin1Char(' ') + detail);
    fnShowError(text, detail, TMsgDlgType::mtWarning);
}

bool TDM::GbakBackup(int, const QString& server, const QString& databaseFile, const QString& backupFile, bool flag)
{
    if (OnLocalEngine(server))
        return BackupFDB(3, QString(), databaseFile, backupFile, flag);
    LastBackupWriteError = 0;
    LastBackupWriteFolder.clear();
    const QString database = server.isEmpty() ? databaseFile : server + QLatin1Char(':') + databaseFile;
    try {
        runGbak({QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-user"), SystemDef().USER, database, backupFile},
                server, QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"),
                QStringLiteral("バックアップ中にエラーが発生しました。\r"));
    } catch (const EServerSilent&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The tool writes the backup on this computer: a disk with no room for it is told as
        // that, and the part it wrote goes.
        const QString report = QString::fromUtf8(e.what());
        if (!ReportsFullDisk(report))
            throw;
        WriteErrorLog(QStringLiteral("TDM.GbakBackup"), report);
        // gate: the part of the backup file the tool wrote, never a data set's database
        QFile::remove(backupFile);
        TellBackupFolderFull(folderOf(backupFile));
        return false;
    }
    return true;
}

bool TDM::GbakRestore(int, const QString& server, const QString& databaseFile, const QString& backupFile, bool flag,
                      int pageSize)
{
    if (OnLocalEngine(server))
        // gate: the same restore on the local engine
        return RestoreFDB(3, QString(), databaseFile, backupFile, flag, pageSize);
    if (!QFileInfo::exists(backupFile))
        return false;
    return restoreFrame(*this, server, server, databaseFile, [&](const QString& work) {
        // gate: gbak restores into the restore's own work file; restoreInPlace swaps it in under the caller's hold
        QStringList args = {QStringLiteral("-rep"), QStringLiteral("-bu"), QStringLiteral("4096")};
        if (pageSize > 0)
            args << QStringLiteral("-p") << QString::number(pageSize);
        args << QStringLiteral("-user") << SystemDef().USER << backupFile
             << (server.isEmpty() ? work : server + QLatin1Char(':') + work);
        runGbak(args, server,
                QStringLiteral("レストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"),
                QStringLiteral("レストア中にエラーが発生しました。\r"));
    });
}
