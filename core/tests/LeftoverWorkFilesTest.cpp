// What a killed run leaves behind: its private work folder (with the plain backups of a
// transfer in it) and the operation status of a data set. The next run removes the
// folders of runs that are gone and clears their statuses; a live run's are kept.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "platform/text/tests/ProcessNames.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/DmTest.h"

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

} // namespace
