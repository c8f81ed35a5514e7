// What a killed run leaves behind: its private work folder (with the plain backups of a
// transfer in it) and the operation status of a data set. The next run removes the
// folders of runs that are gone and clears their statuses; a live run's are kept.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/ProcessNames.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/GatedChild.h"

namespace {

// In the child: makes the run's private folder under QX_TEST_RUNTIME, puts a work file in
// it and, as the crash child, dies there; otherwise prints its folder and ends normally.
TEST(LeftoverCrashChild, WorkFolder)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    qputenv("XDG_RUNTIME_DIR", qgetenv("QX_TEST_RUNTIME"));
    const QString folder = fnGetEnvironment(QString());
    ASSERT_FALSE(folder.isEmpty());
    QFile work(folder + QStringLiteral("/ComS/qxacc.fbk"));
    QDir().mkpath(folder + QStringLiteral("/ComS"));
    ASSERT_TRUE(work.open(QIODevice::WriteOnly));
    work.write("plain backup");
    work.close();
    std::printf("own folder %s exists=%d\n", qPrintable(folder), int(QFileInfo(folder).isDir()));
    if (qEnvironmentVariable("QX_FAULT_KILL") == QLatin1String("work-file-written"))
        std::raise(SIGKILL);
}

QStringList runFolders(const QString& base)
{
    return QDir(base).entryList({QStringLiteral("qx-*")}, QDir::Dirs | QDir::Hidden);
}

TEST(LeftoverWorkFiles, NextRunRemovesTheFoldersOfKilledRunsOnly)
{
    QTemporaryDir runtime;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_TEST_RUNTIME"), runtime.path());
    ASSERT_TRUE(RunCrashChild(QStringLiteral("LeftoverCrashChild.WorkFolder"), "work-file-written", env));
    ASSERT_EQ(runFolders(runtime.path()).size(), 1); // the killed run's folder, backup and all

    // A live run of another process: its folder holds the lock.
    ASSERT_TRUE(QDir().mkpath(runtime.filePath(QStringLiteral("qx-live01"))));
    const int live = ::open(QFile::encodeName(runtime.filePath(QStringLiteral("qx-live01/.run"))).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(live, 0);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // The next run: it ends normally and removes its own folder at its end.
    QString output;
    EXPECT_FALSE(RunCrashChild(QStringLiteral("LeftoverCrashChild.WorkFolder"), "none", env, &output));
    EXPECT_TRUE(output.contains(QLatin1String("exists=1"))) << output.toStdString();
    EXPECT_EQ(runFolders(runtime.path()), QStringList{QStringLiteral("qx-live01")});
    ::close(live);
}

class StaleStatusTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        set = folder.Root() + QStringLiteral("/set");
        QDir().mkpath(set);
    }
    QString set;
};

// In the child: marks the data set QX_TEST_SET with the status QX_TEST_STATUS and dies
// while it holds it.
TEST_F(StaleStatusTest, CrashChildMarksAndDies)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    TDataInfomation info;
    ASSERT_TRUE(info.WriteDataStatus(qEnvironmentVariable("QX_TEST_SET"), qEnvironmentVariable("QX_TEST_STATUS").toInt()));
    std::raise(SIGKILL);
}

// Every status a run holds while it works on a data set: saved, restored, copied from (F2
// until the paste ends) and pasted into. What a killed restore left of its work file beside the
// database (half a restore, never put in place) goes with the killed run's status; a live run's
// stays.
TEST_F(StaleStatusTest, AKilledRunsStatusIsClearedAndALiveOneKept)
{
    struct Case { const char* name; int status; };
    const Case cases[] = {{"in use", 2}, {"being saved", 4}, {"being restored", 5}, {"copied from", 6},
                          {"pasted into", 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataInfomation info;
        ASSERT_TRUE(info.WriteDataStatus(set, 1));
        const QString halfRestore = set + QStringLiteral("/qxacc.fr_");
        const auto plantHalfRestore = [&] {
            QFile half(halfRestore);
            ASSERT_TRUE(half.open(QIODevice::WriteOnly));
            half.write("half a restore");
        };
        plantHalfRestore();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_SET"), set);
        env.insert(QStringLiteral("QX_TEST_STATUS"), QString::number(c.status));
        ASSERT_TRUE(RunCrashChild(QStringLiteral("StaleStatusTest.CrashChildMarksAndDies"), "none", env));
        ASSERT_EQ(TIniFile(TDataInfomation::IniFileName(set)).ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0),
                  c.status); // the killed run's mark, as it left it

        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadDataInfo(set, rec));
        EXPECT_EQ(rec.STATUS, 1); // free again, and so on disk
        EXPECT_FALSE(TIniFile(TDataInfomation::IniFileName(set)).ValueExists(QStringLiteral("DATASTS"), QStringLiteral("RUN")));
        EXPECT_FALSE(QFileInfo::exists(halfRestore));

        // This process's own status is its live run's: it stays, and so does its work file.
        ASSERT_TRUE(info.WriteDataStatus(set, c.status));
        plantHalfRestore();
        ASSERT_TRUE(info.ReadDataInfo(set, rec));
        EXPECT_EQ(rec.STATUS, c.status);
        EXPECT_TRUE(QFileInfo::exists(halfRestore));
        ASSERT_TRUE(QFile::remove(halfRestore));
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A status whose run is named by a process this computer proves gone is freed; one whose
// process may live, or is another computer's, stays. Each written by hand as a run leaves it.
TEST_F(StaleStatusTest, AStatusIsFreedOnlyWhenItsProcessIsProvenGone)
{
    const ProcessNames names(ProcessIdentity::This());
    struct Case { const char* name; QString run; bool freed; };
    const Case cases[] = {
        {"its pid now another process's (started at another time)", names.LaterStart.Text(), true},
        {"a process of the boot before a power cut", names.EarlierBoot.Text(), true},
        {"a live process of this computer", names.Live.Text(), false},
        {"a process of another computer", names.OtherComputer.Text(), false},
        {"a process of a computer cloned from this one (its machine id, another name)", names.ClonedComputer.Text(), false},
        {"a process of a namespace of its own", names.OtherPidSpace.Text(), false},
        {"the previous build's name, without namespace", names.EarlierBuild, false},
        {"an earlier build's stamp of another computer", QStringLiteral("othercomputer:1"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile ini(TDataInfomation::IniFileName(set));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[DATASTS]\r\nSTATUS=6\r\nRUN=" + c.run.toLatin1() + "\r\nOPCODE=100010\r\nSHARE_STATUS=1\r\n");
        ini.close();
        TDataInfomation info;
        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadDataInfo(set, rec));
        EXPECT_EQ(rec.STATUS, c.freed ? 1 : 6);
        const TIniFile after(TDataInfomation::IniFileName(set));
        EXPECT_EQ(after.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), c.freed ? 1 : 6);
        EXPECT_EQ(after.ValueExists(QStringLiteral("DATASTS"), QStringLiteral("RUN")), !c.freed);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// In the child: reads the data set QX_TEST_SET, clearing the status an ended run left (held
// between its read and its write when QX_FAULT_PAUSE says so).
TEST_F(StaleStatusTest, ChildClearsAnEndedRunsStatus)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadDataInfo(qEnvironmentVariable("QX_TEST_SET"), rec));
}

// In the child: another run marks the data set QX_TEST_SET copied from (6), and holds it.
TEST_F(StaleStatusTest, ChildMarksCopiedFrom)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    TDataInfomation info;
    ASSERT_TRUE(info.WriteDataStatus(qEnvironmentVariable("QX_TEST_SET"), 6));
    GatedChild::TellAndHold("written");
}

// A run clearing an ended run's status has read the file when another run writes a status of
// its own: that one waits until the clear is written, and is then written over it, kept.
TEST_F(StaleStatusTest, AStatusWrittenDuringAClearSurvives)
{
    const QString ini = TDataInfomation::IniFileName(set);
    QFile planted(ini);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("[DATASTS]\r\nSTATUS=4\r\nRUN=" + ProcessNames(ProcessIdentity::This()).LaterStart.Text().toLatin1()
                  + "\r\nOPCODE=100010\r\nSHARE_STATUS=1\r\n");
    planted.close();

    // Each run is a child of this test, paused at its fault point; its output so far is kept.
    struct PausedRun {
        QProcess process;
        QByteArray said;
        void start(const QString& set, const char* pause, const char* childTest)
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
            env.insert(QStringLiteral("QX_TEST_SET"), set);
            env.insert(QStringLiteral("QX_FAULT_PAUSE"), QString::fromLatin1(pause));
            process.setProcessEnvironment(env);
            process.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                          {QStringLiteral("--gtest_filter=") + QString::fromLatin1(childTest)});
        }
        bool told(const QByteArray& words)
        {
            while (!said.contains(words) && process.waitForReadyRead(60000))
                said += process.readAllStandardOutput();
            return said.contains(words);
        }
    };
    PausedRun clearer;
    clearer.start(set, "info-file-read", "StaleStatusTest.ChildClearsAnEndedRunsStatus");
    ASSERT_TRUE(clearer.told("paused info-file-read")) << clearer.said.toStdString();

    // The other run finds the lock held and stands there until the clear is written.
    PausedRun writer;
    writer.start(set, "info-file-lock-busy", "StaleStatusTest.ChildMarksCopiedFrom");
    ASSERT_TRUE(writer.told("paused info-file-lock-busy")) << writer.said.toStdString();

    clearer.process.write("go\n");
    clearer.process.closeWriteChannel();
    ASSERT_TRUE(clearer.process.waitForFinished(60000));
    writer.process.write("go\n");
    EXPECT_TRUE(writer.told("gate: written")) << writer.said.toStdString();
    const TIniFile after(ini);
    EXPECT_EQ(after.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 6);
    EXPECT_NE(after.ReadString(QStringLiteral("DATASTS"), QStringLiteral("RUN"), {}),
              ProcessNames(ProcessIdentity::This()).LaterStart.Text());
    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadDataInfo(set, rec));
    EXPECT_EQ(rec.STATUS, 6); // the live run's
    writer.process.write("end\n");
    writer.process.closeWriteChannel();
    EXPECT_TRUE(writer.process.waitForFinished(60000) && writer.process.exitCode() == 0) << writer.said.toStdString();
}

// A run started in a private process-id namespace (a sandboxed start on the same data root) marks
// the data set copied from: judged from outside, where its pid 1 is another process, the status
// is kept while the run lives; once it has ended, the first namespace, which sees every process,
// proves it gone and the status is freed.
TEST_F(StaleStatusTest, ARunInAPrivateNamespaceKeepsItsStatusWhileItLives)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-r"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                                           QStringLiteral("--mount-proc"), QStringLiteral("true")});
    if (!probe.waitForFinished(-1) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no private process-id namespace for this account here";
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_TEST_SET"), set);
    QTemporaryDir engineLocks; // no file of an account mapped in the child's namespace
    env.insert(QStringLiteral("FIREBIRD_LOCK"), engineLocks.path());
    GatedChild run(QStringLiteral("StaleStatusTest.ChildMarksCopiedFrom"), env,
                   {QStringLiteral("unshare"), QStringLiteral("-r"), QStringLiteral("--pid"), QStringLiteral("--fork"),
                    QStringLiteral("--mount-proc")});
    ASSERT_EQ(run.Result(), "written") << run.Output().toStdString();
    TDataInfomation info;
    TDataInfomationRec rec;
    ASSERT_TRUE(info.ReadDataInfo(set, rec));
    EXPECT_EQ(rec.STATUS, 6); // alive: kept
    ProcessIdentity named;
    ASSERT_TRUE(ProcessIdentity::FromText(TIniFile(TDataInfomation::IniFileName(set))
                                              .ReadString(QStringLiteral("DATASTS"), QStringLiteral("RUN"), {}),
                                          named));
    EXPECT_EQ(named.Pid, 1);

    EXPECT_TRUE(run.End()) << run.Output().toStdString();
    // A run that shares its clock tick with another process cannot be proven gone (then either
    // answer is true).
    const bool shared = AnyProcessStartedAt(named.Started);
    ASSERT_TRUE(info.ReadDataInfo(set, rec));
    if (!EveryProcessSeen()) {
        EXPECT_EQ(rec.STATUS, 6);
    } else if (!shared) {
        EXPECT_EQ(rec.STATUS, 1);
    }
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
