// The gbak runs of the data module against a stand-in gbak in the program folder: the
// argument vector it gets, the password kept out of it, and how its end is judged.
// Also the restore through the loopback server, where the work file is put in place by the
// server's file routines.

#include "core/tests/backup/BackupTestSupport.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/OldFileManDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>

#include <chrono>
#include <memory>

#include "core/TBackupRestoreThread.h"
#include "platform/db/ServerAnswerWatch.h"
#include "tools/testsupport/SilentServer.h"

#include <sys/stat.h>

namespace {

// Writes its arguments (one a line) and the ISC_PASSWORD it was given next to itself, writes
// the file "log-text" (when there) as the log named after -y, copies "database" (when there)
// onto its last argument without a "host:" prefix, and ends with the code in "exit-code".
const char kFakeGbak[] = R"sh(#!/bin/sh
dir=$(dirname "$0")
printf '%s\n' "$@" > "$dir/args"
printf '%s' "$ISC_PASSWORD" > "$dir/password"
log=; prev=; last=
for a in "$@"; do [ "$prev" = "-y" ] && log=$a; prev=$a; last=$a; done
[ -f "$dir/log-text" ] && [ -n "$log" ] && cat "$dir/log-text" > "$log"
[ -f "$dir/database" ] && cp "$dir/database" "${last#*:}"
exit "$(cat "$dir/exit-code" 2>/dev/null || echo 0)"
)sh";

class TDMGbak : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        ConnectMode = cmClientServer; // the tool carries backups only through a server
        TSystemDef& sd = SystemDef();
        sd.PROGDIR = folder.Root() + QStringLiteral("/prog");
        sd.PASSWORD = QStringLiteral("s3cret-pw");
        QDir().mkpath(sd.PROGDIR);
        writeBytes(sd.PROGDIR + QStringLiteral("/gbak"), kFakeGbak);
        QFile::setPermissions(sd.PROGDIR + QStringLiteral("/gbak"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        earlierLog = sd.WINTEMPDIR + QStringLiteral("/gbak.log");
        backup = folder.Root() + QStringLiteral("/save/qxacc.fbk");
        QDir().mkpath(QFileInfo(backup).path());
    }
    QString prog(const char* name) const { return SystemDef().PROGDIR + QLatin1Char('/') + QLatin1String(name); }
    void setOutcome(int exitCode, const char* logText)
    {
        writeBytes(prog("exit-code"), QByteArray::number(exitCode));
        QFile::remove(prog("log-text"));
        if (logText)
            writeBytes(prog("log-text"), logText);
    }
    QStringList args() const
    {
        QString text = QString::fromUtf8(bytes(prog("args")));
        text.chop(1);
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // The log gbak was told to write (after -y): in a folder of that run's own in the temporary
    // folder, gone once the run has ended.
    QString logOfTheRun() const
    {
        const QStringList a = args();
        const qsizetype at = a.indexOf(QStringLiteral("-y"));
        const QString log = at >= 0 && at + 1 < a.size() ? a[at + 1] : QString();
        const QFileInfo logFolder(QFileInfo(log).path());
        EXPECT_EQ(logFolder.path(), SystemDef().WINTEMPDIR);
        EXPECT_TRUE(logFolder.fileName().startsWith(QStringLiteral("gbak-"))) << log.toStdString();
        EXPECT_EQ(QFileInfo(log).fileName(), QStringLiteral("gbak.log"));
        EXPECT_FALSE(logFolder.exists()) << "the run's log folder is left behind";
        return log;
    }
    QString earlierLog, backup;
};

struct OutcomeCase
{
    const char* name;
    int exitCode;
    const char* logText; // nullptr: gbak leaves no log
    bool succeeds;
};

const OutcomeCase kOutcomes[] = {
    {"a clean run", 0, "gbak:readied database for backup\ngbak:closing file\n", true},
    {"\"error\" in lower case only", 0, "gbak:no error found\n", true},
    {"\"ERROR\" in the log", 0, "gbak: ERROR:I/O error during \"open\"\n", false},
    {"an exit code other than 0", 1, "gbak:closing file\n", false},
    {"no log at all", 0, nullptr, false},
};

TEST_F(TDMGbak, BackupArgumentsOutcomesAndNoPasswordOnTheCommandLine)
{
    for (const OutcomeCase& c : kOutcomes) {
        SCOPED_TRACE(c.name);
        setOutcome(c.exitCode, c.logText);
        // Another run's log under the fixed name is not this run's: it stays as it is.
        writeBytes(earlierLog, "a log of an earlier run");
        if (c.succeeds) {
            EXPECT_TRUE(d->GbakBackup(0, QStringLiteral("dbhost"), database, backup, true));
        } else {
            try {
                d->GbakBackup(0, QStringLiteral("dbhost"), database, backup, true);
                ADD_FAILURE() << "no failure raised";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("バックアップ中にエラーが発生しました。\r")
                              + QString::fromUtf8(c.logText ? c.logText : ""));
            }
        }
        EXPECT_EQ(args(), (QStringList{QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-user"),
                                       Fixture::User(), QStringLiteral("-y"), logOfTheRun(),
                                       QStringLiteral("dbhost:") + database, backup}));
        EXPECT_EQ(bytes(earlierLog), QByteArray("a log of an earlier run"));
        EXPECT_EQ(bytes(prog("password")), QByteArray("s3cret-pw")); // through the environment only
        EXPECT_FALSE(args().join(QLatin1Char(' ')).contains(QLatin1String("s3cret")));
    }
    EXPECT_TRUE(messages.shown.empty()); // the caller reports a failed backup
}

// The tool writes the backup on this computer: when it reports that the disk had no room (in its
// own words, or the system's through its I/O error), the save folder's lack of room is told, not
// the tool's error, and the part it wrote goes.
TEST_F(TDMGbak, AToolOutOfRoomIsToldAsAFullFolderAndLeavesNoPart)
{
    const struct
    {
        const char* name;
        const char* logText;
    } cases[] = {
        {"the tool's own words", "gbak:writing data for table ACCDEF1\ngbak: ERROR:free disk space exhausted\n"
                                 "gbak:Exiting before completion due to errors\n"},
        {"the system's I/O error", "gbak: ERROR:I/O error during \"write\" operation for file \"qxacc.fbk\"\n"
                                   "gbak: ERROR:    Error while trying to write to file\n"
                                   "gbak: ERROR:    No space left on device\n"},
    };
    writeBytes(prog("database"), "the part of a backup the disk took");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setOutcome(1, c.logText);
        messages.shown.clear();
        EXPECT_FALSE(d->GbakBackup(0, QStringLiteral("dbhost"), database, backup, true));
        EXPECT_FALSE(QFileInfo::exists(backup));
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
        const QString saveFolder = QFileInfo(backup).path();
        EXPECT_EQ(messages.shown[0].first,
                  QStringLiteral("データベースのバックアップに失敗しました。\r\r[詳細情報]\rディスクの空き容量が不足しています。"
                                 "\r【フォルダ】")
                      + saveFolder + QStringLiteral("\r空き容量を確保して、もう一度実行して下さい。"));
        EXPECT_EQ(d->LastBackupWriteError, ENOSPC);
        EXPECT_EQ(d->LastBackupWriteFolder, saveFolder);
    }
}

TEST_F(TDMGbak, AMissingToolCannotStart)
{
    QFile::remove(prog("gbak"));
    try {
        d->GbakBackup(0, QStringLiteral("dbhost"), database, backup, true);
        FAIL() << "no failure raised";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。"));
    }
}

TEST_F(TDMGbak, RestoreWithoutALocalBackupDoesNothing)
{
    EXPECT_FALSE(d->GbakRestore(0, QStringLiteral("dbhost"), database, backup, true));
    EXPECT_FALSE(QFileInfo::exists(prog("args")));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMGbak, FailedRestoreIsReportedAndLeavesTheLiveDatabase)
{
    writeBytes(backup, "a backup");
    setOutcome(1, "gbak: ERROR:unexpected end of file\n");
    const QByteArray live = bytes(database);
    EXPECT_FALSE(d->GbakRestore(0, QStringLiteral("dbhost"), database, backup, true));
    EXPECT_EQ(args(), (QStringList{QStringLiteral("-rep"), QStringLiteral("-bu"), QStringLiteral("4096"),
                                   QStringLiteral("-p"), QStringLiteral("16384"), QStringLiteral("-user"),
                                   Fixture::User(), QStringLiteral("-y"), logOfTheRun(), backup,
                                   QStringLiteral("dbhost:") + dataFolder + QStringLiteral("/qxacc.fr_")}));
    EXPECT_FALSE(args().join(QLatin1Char(' ')).contains(QLatin1String("s3cret")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("データベースのリストアに失敗しました。")));
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("レストア中にエラーが発生しました。\r"
                                                                "gbak: ERROR:unexpected end of file")));
    EXPECT_EQ(bytes(database), live);
}

// The answer watch's bounds, short for a test, the program's own again at the end.
struct ShortWatchBounds
{
    ShortWatchBounds() { ServerAnswerWatch::SetBounds(std::chrono::milliseconds(300), std::chrono::seconds(1)); }
    ~ShortWatchBounds() { ServerAnswerWatch::SetBounds(std::chrono::seconds(5), std::chrono::seconds(10)); }
};

// A restore whose server stops under gbak (one that takes the connection and never answers
// stands for it): gbak is ended within the bound of the program's own calls (short here), the
// restore is told as failed with the server's silence, and the live database stays as it was.
TEST_F(TDMGbak, ARestoreWhoseServerStopsUnderGbakEndsWithinTheWatchsBound)
{
    const QString realGbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (realGbak.isEmpty())
        GTEST_SKIP() << "no gbak installed";
    ASSERT_TRUE(d->GbakBackup(0, QStringLiteral("127.0.0.1"), database, backup, true)); // through the local engine
    QFile::remove(prog("gbak"));
    ASSERT_TRUE(QFile::link(realGbak, prog("gbak")));
    SilentServer stopped;
    ASSERT_TRUE(stopped.Listening());
    const ShortWatchBounds bounds;
    const QByteArray live = bytes(database);
    EXPECT_FALSE(d->GbakRestore(0, stopped.Host(), database, backup, true));
    EXPECT_TRUE(stopped.Connected()); // gbak had reached it
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("データベースのリストアに失敗しました。")));
    EXPECT_TRUE(messages.shown[0].first.contains(
        QStringLiteral("データベースサーバー(%1)が応答しないため、処理を中断しました。").arg(stopped.Host())))
        << messages.shown[0].first.toStdString();
    EXPECT_EQ(bytes(database), live);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

// A save (F6) through a server reached without the file-manager database, whose server stops
// under gbak: gbak is ended, and the operator's box says that the server stopped answering,
// then that the save was stopped; no backup is left.
TEST_F(TDMGbak, ASaveWhoseServerStopsUnderGbakTellsWhy)
{
    const QString realGbak = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (realGbak.isEmpty())
        GTEST_SKIP() << "no gbak installed";
    QFile::remove(prog("gbak"));
    ASSERT_TRUE(QFile::link(realGbak, prog("gbak")));
    SilentServer stopped;
    ASSERT_TRUE(stopped.Listening());
    const ShortWatchBounds bounds;
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1/1"); // the file-manager database cannot be reached
    // The worker's steps run in the caller's event loop.
    int argc = 1;
    char arg0[] = "core_backup_tests";
    char* argv[] = {arg0, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    TBackupRestoreThread worker(true);
    worker.Mode = 0;
    worker.ServerKind = 1;
    worker.ServerName = stopped.Host();
    worker.DatabaseFile = database;
    worker.BackupFile = backup;
    worker.RunToEnd();
    EXPECT_TRUE(stopped.Connected()); // gbak had reached it
    EXPECT_EQ(worker.Success, 0);
    EXPECT_EQ(worker.MessageText,
              QStringLiteral("データベースサーバー(%1)が応答しないため、処理を中断しました。").arg(stopped.Host()));
    EXPECT_EQ(worker.MessageText2, QStringLiteral("データベースの保存処理を中止しました。"));
    EXPECT_FALSE(QFileInfo::exists(backup));
}

TEST_F(TDMGbak, TheLocalServerGoesThroughTheServices)
{
    ASSERT_TRUE(d->GbakBackup(0, QStringLiteral("127.0.0.1"), database, backup, true));
    EXPECT_GT(bytes(backup).size(), 20'000);
    EXPECT_FALSE(QFileInfo::exists(prog("args")));
}

// Client-server mode on the loopback server: the files lie on the server's disk, and the
// restored work file is put in place by the server's file routines.
class TDMServerRestore : public TDMGbak
{
protected:
    void SetUp() override
    {
        TDMGbak::SetUp();
        if (!useLoopbackServer())
            GTEST_SKIP() << "no loopback server";
        remote = server.NamedHost() + QLatin1Char(':') + database;
    }
    QString remote;
};

TEST_F(TDMServerRestore, ServicesRestoreIsPutInPlaceOnTheServer)
{
    addProcessHistory(remote, params);
    ASSERT_TRUE(d->BackupFDB(0, server.NamedHost(), database, backup, true));
    exec(remote, params, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='changed' WHERE REC=1"));
    ASSERT_TRUE(d->RestoreFDB(0, server.NamedHost(), database, backup, true));
    EXPECT_EQ(value(remote, params, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), FixtureCompany().shougou);
    EXPECT_EQ(processHistoryRows(remote, params), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMServerRestore, AnAttachmentOnTheServerRefusesTheRestore)
{
    addProcessHistory(remote, params);
    ASSERT_TRUE(d->BackupFDB(0, server.NamedHost(), database, backup, true));
    FbDatabase other;
    other.SetDatabaseName(remote);
    other.SetParams(params);
    other.Open();
    EXPECT_FALSE(d->RestoreFDB(0, server.NamedHost(), database, backup, true));
    // Told by the caller as in use, as its own check tells it: no failed restore's box here.
    EXPECT_TRUE(d->LastRestoreInUse);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
    other.Close();
    EXPECT_EQ(processHistoryRows(remote, params), 1);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

// The system database is shut down while its restored work file is put in place, so its own
// file routines cannot serve: the file-manager database's routines do.
TEST_F(TDMServerRestore, TheSystemDatabaseIsRestoredInPlaceOnTheServer)
{
    Fixture::CreateFromScript(folder.SysDir() + QStringLiteral("/qxfileman.fdb"), Fixture::SqlDir() + QStringLiteral("/fileman.sql"));
    const QString system = folder.SystemDatabase();
    const QString remoteSystem = server.NamedHost() + QLatin1Char(':') + system;
    const QString sysBackup = folder.SysDir() + QStringLiteral("/qxaccdef.fbk");
    const QString operators = QStringLiteral("SELECT COUNT(*) FROM OPERATOR");
    const QString before = value(remoteSystem, params, operators);
    ASSERT_TRUE(d->BackupFDB(0, server.NamedHost(), system, sysBackup, true));
    exec(remoteSystem, params, QStringLiteral("DELETE FROM OPERATOR"));
    ASSERT_EQ(value(remoteSystem, params, operators), QStringLiteral("0"));
    // Shared with the engine's group, as an installation keeps it.
    ASSERT_EQ(::chmod(QFile::encodeName(system).constData(), 0660), 0);

    ASSERT_TRUE(d->RestoreFDB(0, server.NamedHost(), system, sysBackup, true));
    EXPECT_EQ(value(remoteSystem, params, operators), before);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(system).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0].first.toStdString());
    EXPECT_FALSE(QFileInfo::exists(folder.SysDir() + QStringLiteral("/qxaccdef.fr_")));
    // The restored system database serves its own file routines again.
    EXPECT_TRUE(d->FExist(sysBackup, cmClientServer));
}

// Without the file-manager database's FILEOPERATION (no such database, or one made before
// the procedure belonged to it) the system database's restore on the server is refused in
// plain words before anything is written, in both server modes: no work file, no engine
// text, and the system database as it was.
TEST_F(TDMServerRestore, TheSystemDatabaseIsNotRestoredWithoutTheFileManagersFileOperation)
{
    const QString fileMan = folder.SysDir() + QStringLiteral("/qxfileman.fdb");
    const QString system = folder.SystemDatabase();
    const QString remoteSystem = server.NamedHost() + QLatin1Char(':') + system;
    const QString sysBackup = folder.SysDir() + QStringLiteral("/qxaccdef.fbk");
    const QString operators = QStringLiteral("SELECT COUNT(*) FROM OPERATOR");
    ASSERT_TRUE(d->BackupFDB(0, server.NamedHost(), system, sysBackup, true));
    exec(remoteSystem, params, QStringLiteral("DELETE FROM OPERATOR"));
    const struct
    {
        const char* name;
        bool oldFileMan;
        TConnectMode mode;
        const char* reason;
    } cases[] = {
        {"no file-manager database", false, cmClientServer, "ファイル管理データベース(qxfileman.fdb)に接続できない"},
        {"an old one, client-server", true, cmClientServer, "ファイル操作の手続き(FILEOPERATION)がない"},
        {"an old one, server-based", true, cmServerBased, "ファイル操作の手続き(FILEOPERATION)がない"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.oldFileMan && !QFileInfo::exists(fileMan))
            CreateOldFileManDatabase(fileMan);
        ConnectMode = c.mode;
        messages.shown.clear();
        EXPECT_FALSE(d->RestoreFDB(0, server.NamedHost(), system, sysBackup, true));
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        const QString text = messages.shown[0].first;
        EXPECT_TRUE(text.startsWith(QStringLiteral("データベースのリストアに失敗しました。"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SQL"))) << text.toStdString();
        EXPECT_EQ(QDir(folder.SysDir()).entryList({QStringLiteral("qxaccdef.f?_")}, QDir::Files).join(QLatin1Char(' ')),
                  QString());
        EXPECT_EQ(value(remoteSystem, params, operators), QStringLiteral("0"));
    }
}

TEST_F(TDMServerRestore, GbakRestoreIsPutInPlaceOnTheServer)
{
    // The stand-in gbak "restores" a prepared copy without process history.
    const QString prepared = folder.Root() + QStringLiteral("/prepared.fdb");
    ASSERT_TRUE(QFile::copy(database, prepared));
    exec(prepared, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='restored' WHERE REC=1"));
    addProcessHistory(prepared);
    ASSERT_TRUE(QFile::copy(prepared, prog("database")));
    setOutcome(0, "gbak:finishing, closing, and going home\n");
    writeBytes(backup, "a backup");

    ASSERT_TRUE(d->GbakRestore(0, server.NamedHost(), database, backup, true));
    EXPECT_EQ(args().last(), server.NamedHost() + QLatin1Char(':') + dataFolder + QStringLiteral("/qxacc.fr_"));
    EXPECT_EQ(value(remote, params, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), QStringLiteral("restored"));
    EXPECT_EQ(processHistoryRows(remote, params), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
