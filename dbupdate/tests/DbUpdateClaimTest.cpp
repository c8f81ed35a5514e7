// The claim on a database's version-up: kept in a folder of the account's own, so that nothing
// another account plants in a shared temp folder blocks it; made owner-only whatever the umask;
// and on a file system without locks, held by files that name their process, so that two runs
// never both go.
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TSystemDef.h"
#include "dbupdate/ProcessClaim.h"
#include "dbupdate/TDbUpdateClaim.h"
#include "platform/text/FileUtil.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/text/tests/FileModeOf.h"
#include "platform/text/tests/ProcessNames.h"
#include "tools/testsupport/PreloadList.h"

namespace {

const uid_t kNobody = 65534; // nobody
const gid_t kNogroup = 65534;

const QString kBusy = QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                     "更新が終わってから、もう一度実行して下さい。");

// Every entry in the folder with its owner, mode and bytes.
QStringList folderState(const QString& folder)
{
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString path = QDir(folder).filePath(name);
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << QStringLiteral("%1 %2 %3 %4").arg(name).arg(st.st_uid).arg(st.st_mode, 0, 8).arg(
                   QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    return out;
}

// Makes a folder owned by another account (as root only: the test needs to be another one).
void makeForeignFolder(const QString& path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    ASSERT_EQ(::mkdir(p.constData(), 0700), 0);
    ASSERT_EQ(::chown(p.constData(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(p.constData(), mode), 0);
}

class DbUpdateClaimTest : public DbUpdateTest
{
protected:
    void SetUp() override
    {
        DbUpdateTest::SetUp();
        ASSERT_TRUE(shared.isValid());
        runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
        cacheBefore = qgetenv("XDG_CACHE_HOME");
        // Folders of this account's own, as a desktop session has them.
        runtime = shared.filePath(QStringLiteral("runtime"));
        cache = shared.filePath(QStringLiteral("cache"));
        ASSERT_TRUE(QDir().mkpath(runtime) && QDir().mkpath(cache));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
    }

    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", runtimeBefore);
        qputenv("XDG_CACHE_HOME", cacheBefore);
        DbUpdateTest::TearDown();
    }

    // A temp folder shared by every account (sticky, 1777) and a data set folder, both
    // reachable by another account.
    void useSharedTempFolder()
    {
        ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 0755), 0);
        const QString temp = shared.filePath(QStringLiteral("tmp"));
        const QString data = shared.filePath(QStringLiteral("DATA/0001"));
        ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(data));
        ASSERT_EQ(::chmod(QFile::encodeName(temp).constData(), 01777), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared.filePath(QStringLiteral("DATA"))).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
        SystemDef().TEMPDIR = temp;
        SystemDef().DataDir = data;
    }

    // The name the claim had in the shared temp folder before: account, device, inode, kind.
    QString oldPredictableName() const
    {
        struct stat st {};
        ::stat(QFile::encodeName(SystemDef().DataDir).constData(), &st);
        return QStringLiteral("qxdataup-%1-%2-%3-1.lock").arg(::geteuid()).arg(st.st_dev).arg(st.st_ino);
    }

    // In the build tree, where every folder above lets other accounts pass.
    QTemporaryDir shared{QStringLiteral(QT_TESTCASE_BUILDDIR "/claim-XXXXXX")};
    QString runtime;
    QString cache;
    QByteArray runtimeBefore;
    QByteArray cacheBefore;
};

} // namespace

// Another account plants what it can where it can: under the name the claim's file once had in
// the shared temp folder, a file of its own it holds locked, or a link; and a folder of its own
// named as the claims' folder, in a shared folder named as this account's runtime folder. None
// of it blocks this account's claim, and none of it is touched; a second run of this account
// is still kept out.
TEST_F(DbUpdateClaimTest, WhatAnotherAccountPlantsBlocksNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    useSharedTempFolder();
    ASSERT_FALSE(HasFatalFailure());
    const QString temp = SystemDef().TEMPDIR;
    const QByteArray planted = QFile::encodeName(QDir(temp).filePath(oldPredictableName()));
    const QByteArray link = QFile::encodeName(QDir(temp).filePath(oldPredictableName() + QStringLiteral(".x")));
    // A shared sticky folder given as the runtime folder, with the claims' folder made in it first.
    const QString sharedRuntime = shared.filePath(QStringLiteral("sharedruntime"));
    ASSERT_TRUE(QDir().mkpath(sharedRuntime));
    ASSERT_EQ(::chmod(QFile::encodeName(sharedRuntime).constData(), 01777), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(sharedRuntime));
    int held = -1;
    ASSERT_EQ(::setegid(kNogroup), 0);
    ASSERT_EQ(::seteuid(kNobody), 0);
    held = ::open(planted.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    const bool locked = held >= 0 && ::flock(held, LOCK_EX | LOCK_NB) == 0;
    const bool linked = ::symlink("/etc/passwd", link.constData()) == 0;
    const bool foreignFolder = ::mkdir(QFile::encodeName(sharedRuntime + QStringLiteral("/qxdataup")).constData(), 0777) == 0;
    ASSERT_EQ(::seteuid(0), 0);
    ASSERT_EQ(::setegid(0), 0);
    ASSERT_TRUE(locked && linked && foreignFolder);
    const QStringList tempBefore = folderState(temp);
    const QStringList runtimeBeforeClaim = folderState(sharedRuntime);

    TDbUpdateClaim own;
    EXPECT_EQ(own.Take(1), QString());
    TDbUpdateClaim second;
    EXPECT_EQ(second.Take(1), kBusy);

    EXPECT_EQ(folderState(temp), tempBefore);
    EXPECT_EQ(folderState(sharedRuntime), runtimeBeforeClaim);
    EXPECT_EQ(TDbUpdateClaim::Folder(), cache + QStringLiteral("/qxdataup")); // passed over for the cache
    ::close(held);
}

// The claims' folder as the account finds it: one it cannot prove its own is refused with the
// folder named and what to do, before anything is made in it.
TEST_F(DbUpdateClaimTest, AClaimFolderNotProvenOwnIsRefusedByName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder of another account";
    useSharedTempFolder();
    ASSERT_FALSE(HasFatalFailure());
    const QString claims = cache + QStringLiteral("/qxdataup");
    struct Case { const char* name; std::function<void()> make; };
    const Case cases[] = {
        {"another account's folder", [&] { makeForeignFolder(claims, 0777); }},
        {"this account's folder every account may write", [&] {
             ASSERT_EQ(::mkdir(QFile::encodeName(claims).constData(), 0700), 0);
             ASSERT_EQ(::chmod(QFile::encodeName(claims).constData(), 0777), 0);
         }},
        {"a link to a folder of this account", [&] {
             ASSERT_TRUE(QDir().mkpath(shared.filePath(QStringLiteral("elsewhere"))));
             ASSERT_EQ(::symlink(QFile::encodeName(shared.filePath(QStringLiteral("elsewhere"))).constData(),
                                 QFile::encodeName(claims).constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        ASSERT_FALSE(HasFatalFailure());
        const QStringList before = folderState(claims);
        TDbUpdateClaim claim;
        const QString refusal = claim.Take(1);
        EXPECT_TRUE(refusal.contains(claims)) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("この利用者のものでないか、他の利用者も書き込める"))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("このフォルダを削除するか"))) << refusal.toStdString();
        EXPECT_EQ(folderState(claims), before);
        QFile::remove(claims);
        QDir(claims).removeRecursively();
    }
}

// Under umask 002 the folder and file the claim makes are still the account's alone.
TEST_F(DbUpdateClaimTest, WhatTheClaimMakesIsOwnerOnlyWhateverTheUmask)
{
    useSharedTempFolder();
    ASSERT_FALSE(HasFatalFailure());
    const mode_t umaskBefore = ::umask(002);
    TDbUpdateClaim claim;
    const QString refusal = claim.Take(1);
    ::umask(umaskBefore);
    ASSERT_EQ(refusal, QString()) << refusal.toStdString();
    const QString claims = cache + QStringLiteral("/qxdataup");
    EXPECT_EQ(FileModeOf(claims), 0700);
    const QStringList files = QDir(claims).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(FileModeOf(QDir(claims).filePath(files[0])), 0600);
}

// The claim without locks, by what the files in its folder name.
TEST(ProcessClaim, AClaimantsFileHoldsWhileItsProcessRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A process that runs until its input ends.
    QProcess running;
    running.start(QStringLiteral("/bin/cat"));
    ASSERT_TRUE(running.waitForStarted(-1));
    ProcessIdentity live = ProcessIdentity::This();
    live.Pid = running.processId();
    live.Started = ProcessStartTicks(live.Pid);
    ASSERT_NE(live.Started, 0u);
    const ProcessNames names(live);
    struct Case { const char* name; QString planted; bool taken; };
    const Case cases[] = {
        {"a running process of this computer", ProcessClaim::FileName("c", names.Live), false},
        {"its id now run by a process started at another time", ProcessClaim::FileName("c", names.LaterStart), true},
        {"its id and start, of an earlier boot", ProcessClaim::FileName("c", names.EarlierBoot), true},
        {"a process of another computer (cannot be proven gone)", ProcessClaim::FileName("c", names.OtherComputer), false},
        {"a name that tells no process (an earlier build's)", QStringLiteral("c.host-1-1"), false},
        {"a claim of another name", ProcessClaim::FileName("d", names.LaterStart), true},
    };
    const int folderFd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folderFd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile planted(dir.filePath(c.planted));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.close();
        QString holder;
        {
            ProcessClaim claim;
            const ProcessClaim::Outcome outcome = claim.Take(folderFd, QStringLiteral("c"), holder);
            EXPECT_EQ(outcome == ProcessClaim::Outcome::Taken, c.taken);
            if (!c.taken) {
                EXPECT_EQ(holder, c.planted);
                EXPECT_TRUE(planted.exists()); // a holder is never removed
            } else if (c.planted.startsWith(QLatin1String("c."))) {
                EXPECT_FALSE(planted.exists()); // a gone process's claim is cleared away
            }
        }
        planted.remove();
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()); // the holder's file went with it
    }
    ::close(folderFd);
    running.closeWriteChannel();
    running.waitForFinished(-1);
}

// A cache folder that cannot be made (a read-only home, HOME pointing nowhere) is not another's:
// the claims go to the runtime folder, where a second run of this account meets the first; with
// no runtime folder either, the refusal says the folder cannot be made, and why.
TEST_F(DbUpdateClaimTest, ACacheFolderThatCannotBeMadeGivesWayToTheRuntimeFolder)
{
    ASSERT_TRUE(QDir().mkpath(folder.DataSetFolder(1)));
    SystemDef().DataDir = folder.DataSetFolder(1);
    const QString plainFile = shared.filePath(QStringLiteral("home-file"));
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct
    {
        const char* name;
        QString cache;
        int error;
    } cases[] = {
        {"a cache folder under a plain file", plainFile + QStringLiteral("/.cache"), ENOTDIR},
        {"a cache folder where no folder can be made", QStringLiteral("/proc/self/qx-no-cache"), ENOENT},
        // The reason is the first folder's that could not be made, not the missing folder the
        // next one then finds.
        {"a cache folder under a folder that cannot be made", QStringLiteral("/sys/qx-no-cache/deeper"),
         ::mkdir("/sys/qx-no-cache", 0700) == 0 ? 0 : errno},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_CACHE_HOME", QFile::encodeName(c.cache));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        {
            TDbUpdateClaim first;
            EXPECT_EQ(first.Take(1), QString());
            TDbUpdateClaim second;
            EXPECT_EQ(second.Take(1), kBusy);
            EXPECT_TRUE(QFileInfo(runtime + QStringLiteral("/qxdataup")).isDir());
        }
        qunsetenv("XDG_RUNTIME_DIR");
        TDbUpdateClaim without;
        const QString refusal = without.Take(1);
        EXPECT_EQ(refusal, QStringLiteral("データベースの更新の排他制御用フォルダを作成できないため、"
                                          "データベースの更新を行うことが出来ません。\r%1\r%2")
                               .arg(c.cache + QStringLiteral("/qxdataup"), SystemErrorText(c.error)));
        EXPECT_FALSE(refusal.contains(QStringLiteral("この利用者のものでないか")));
    }
}

// One account's runs meet in one claim whatever their session: one with a runtime folder (a
// desktop session) and one without (ssh, su -, a scheduled job).
TEST_F(DbUpdateClaimTest, OneClaimWhateverTheSession)
{
    ASSERT_TRUE(QDir().mkpath(folder.DataSetFolder(1)));
    SystemDef().DataDir = folder.DataSetFolder(1);
    TDbUpdateClaim desktop;
    ASSERT_EQ(desktop.Take(1), QString());
    qunsetenv("XDG_RUNTIME_DIR");
    TDbUpdateClaim ssh;
    EXPECT_EQ(ssh.Take(1), kBusy);
    EXPECT_EQ(TDbUpdateClaim::Folder(), cache + QStringLiteral("/qxdataup"));
    EXPECT_FALSE(QFileInfo::exists(runtime + QStringLiteral("/qxdataup"))); // nothing made in the runtime folder
}

// A child in which every flock fails with ENOLCK (an NFS share whose lock service does not
// answer) takes the claim, says what came of it, and holds it until its input ends.
// (No database here: the engine's own lock files need flock.)
TEST(DbUpdateClaimNoLocks, DISABLED_TakesAndHolds)
{
    const QString data = qEnvironmentVariable("QX_CLAIM_DATADIR");
    if (data.isEmpty())
        GTEST_SKIP() << "run by TwoRunsWithoutLocksNeverBothGo";
    SystemDef().DataDir = data;
    const int probe = ::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ASSERT_EQ(::flock(probe, LOCK_EX | LOCK_NB), -1);
    ASSERT_EQ(errno, ENOLCK) << "the file system still gives locks";
    ::close(probe);
    TDbUpdateClaim claim;
    const QString refusal = claim.Take(1);
    std::printf("RESULT [%s]\n", refusal.toUtf8().constData());
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line); // the parent ends the input when the pair is checked
}

TEST_F(DbUpdateClaimTest, TwoRunsWithoutLocksNeverBothGo)
{
    ASSERT_TRUE(QDir().mkpath(folder.DataSetFolder(1)));
    const QString claims = cache + QStringLiteral("/qxdataup");
    int takers = 0;
    for (int pair = 0; pair < 10; ++pair) {
        SCOPED_TRACE(pair);
        QProcess children[2];
        // One of a desktop session, one of a session without a runtime folder.
        const QString sessions[2] = {runtime, QString()};
        for (int i = 0; i < 2; ++i)
            StartChildTest(children[i], "DbUpdateClaimNoLocks.DISABLED_TakesAndHolds",
                           {{QStringLiteral("LD_PRELOAD"), PreloadList(QStringLiteral(QX_NO_LOCK_LIB))},
                            {QStringLiteral("XDG_RUNTIME_DIR"), sessions[i]},
                            {QStringLiteral("QX_CLAIM_DATADIR"), folder.DataSetFolder(1)}});
        QByteArray said[2];
        int taken = 0;
        for (int i = 0; i < 2; ++i) {
            const QDeadlineTimer bound(60000);
            while (!said[i].contains("RESULT [") || !said[i].contains("]\n")) {
                ASSERT_FALSE(bound.hasExpired()) << said[i].constData();
                ASSERT_NE(children[i].state(), QProcess::NotRunning) << said[i].constData();
                children[i].waitForReadyRead(1000);
                said[i] += children[i].readAll();
            }
            if (said[i].contains("RESULT []"))
                ++taken;
            else
                EXPECT_TRUE(said[i].contains(kBusy.toUtf8())) << said[i].constData();
        }
        EXPECT_LE(taken, 1) << said[0].constData() << said[1].constData();
        takers += taken;
        for (QProcess& child : children) {
            child.closeWriteChannel();
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitCode(), 0) << child.readAll().constData();
        }
        // The holder's file went with it; only the lock file stays.
        EXPECT_EQ(QDir(claims).entryList(QDir::Files).size(), 1) << QDir(claims).entryList(QDir::Files).join(u' ').toStdString();
    }
    EXPECT_GE(takers, 1); // the claim is taken at all
}
