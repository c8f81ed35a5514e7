// The information file's lock: had on a file this process may only read, and refused, not
// waited for, while another holds it past the bound.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/InfoFileLock.h"

namespace {

constexpr std::chrono::milliseconds kShortBound{50};

void plant(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write("[DATASTS]\r\nSTATUS=1\r\n"), 21);
}

// Whether another open of the file gets its lock now.
bool lockFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(InfoFileLock, HeldOnlyByAnotherPastTheBoundIsARefusal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("qxacc.ini"));
    {
        const InfoFileLock absent(path, kShortBound);
        EXPECT_FALSE(absent.HeldByAnother()) << "a file not there yet is written without a lock";
    }
    plant(path);
    {
        const InfoFileLock free(path, kShortBound);
        EXPECT_FALSE(free.HeldByAnother());
        EXPECT_FALSE(lockFree(path)) << "the lock is had while the object lives";
    }
    EXPECT_TRUE(lockFree(path));

    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    {
        const InfoFileLock held(path, kShortBound);
        EXPECT_TRUE(held.HeldByAnother());
    }
    ::close(holder);
    const InfoFileLock after(path, kShortBound);
    EXPECT_FALSE(after.HeldByAnother());
}

// Run as the child of the test below, by a process that may read the file but not write it.
TEST(InfoFileLockReadOnly, ChildTakesTheLock)
{
    const QString path = qEnvironmentVariable("QX_INFO_LOCK_FILE");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of InfoFileLockReadOnly.TheLockIsHadOnAnotherAccountsFile";
    ASSERT_EQ(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC), -1)
        << "this process still writes what the file's mode forbids";
    const InfoFileLock lock(path, kShortBound);
    EXPECT_FALSE(lock.HeldByAnother());
    EXPECT_FALSE(lockFree(path)) << "the rewrite went on without the lock";
}

// In a shared folder (2775) the information file is the last writer's, another account's,
// and readable to all: the lock is had on it all the same.
TEST(InfoFileLockReadOnly, TheLockIsHadOnAnotherAccountsFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 02775), 0);
    const QString path = dir.filePath(QStringLiteral("qxacc.ini"));
    plant(path);
    const QByteArray name = QFile::encodeName(path);
    ASSERT_EQ(::chown(name.constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(name.constData(), 0644), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_INFO_LOCK_FILE"), path);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                 QStringLiteral("--inh-caps=-dac_override,-dac_read_search"), QStringLiteral("--"), self,
                 QStringLiteral("--gtest_filter=InfoFileLockReadOnly.ChildTakesTheLock")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

} // namespace
