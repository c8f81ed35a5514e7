/*
 * Checks a named mutex shared between processes, with forked children as the other processes. A
 * ChildHolder takes the mutex in its own process, reports the outcome through one pipe and then
 * waits on a second until the parent ends or kills it. Reading owned() is what makes the parent
 * wait for the child's attempt, so it comes before any check that depends on that attempt. The
 * fixture points XDG_RUNTIME_DIR at a fresh temporary folder, so the tests do not meet each
 * other's lock files.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "platform/win/NamedMutex.h"

namespace {

// A forked child that takes the mutex, reports whether it got it through a pipe
// and keeps it until told to end (or is killed).
class ChildHolder
{
public:
    explicit ChildHolder(const QString& name)
    {
        // One byte goes from child to parent through report and one back through release; each
        // process closes the two ends it does not use.
        int report[2];
        int release[2];
        EXPECT_EQ(::pipe(report), 0);
        EXPECT_EQ(::pipe(release), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(report[0]);
            ::close(release[1]);
            NamedMutex m(name);
            const char got = m.Owned() ? '1' : '0';
            (void)!::write(report[1], &got, 1);
            // The child leaves through _exit, which runs no destructors: its inherited copy of the
            // fixture's QTemporaryDir does not delete the folder the parent still uses, and m is
            // let go only by the end of the process.
            char c;
            (void)!::read(release[0], &c, 1); // until the parent says so
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(release[0]);
        m_report = report[0];
        m_release = release[1];
    }
    ~ChildHolder() { end(); }

    // Call it once per child: a single byte is sent, and a second read would block while the child
    // lives. If the child dies before reporting, the read returns 0, the check fails and the
    // answer is false.
    bool owned() // waits for the child's report
    {
        char got = 0;
        EXPECT_EQ(::read(m_report, &got, 1), 1);
        return got == '1';
    }
    void end()
    {
        if (m_pid <= 0)
            return;
        // A byte rather than end-of-file: later children hold copies of this pipe's end.
        (void)!::write(m_release, "x", 1);
        reap();
    }
    void kill()
    {
        // Passing -1 to ::kill would signal every process this one may signal, so a failed fork or
        // a child already reaped must stop here.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        reap();
    }

private:
    // Waits for the child to be gone before returning, so a test can check the mutex straight
    // after end() or kill(). Setting m_pid to -1 turns the later call from the destructor into a
    // no-op.
    void reap()
    {
        ::waitpid(m_pid, nullptr, 0);
        ::close(m_release);
        ::close(m_report);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_report = -1;
    int m_release = -1;
};

class NamedMutexTest : public ::testing::Test
{
protected:
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1); }
    void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }
    QTemporaryDir m_dir;
};

TEST_F(NamedMutexTest, HeldByAnotherProcessExistsUntilItEnds)
{
    const QString name = QStringLiteral("QxRendo_Mutex");
    EXPECT_FALSE(NamedMutex::Exists(name));
    ChildHolder child(name);
    ASSERT_TRUE(child.owned());
    EXPECT_TRUE(NamedMutex::Exists(name));
    {
        NamedMutex mine(name);
        EXPECT_FALSE(mine.Owned());
    }
    EXPECT_TRUE(NamedMutex::Exists(name)); // the failed attempt changed nothing
    child.end();
    EXPECT_FALSE(NamedMutex::Exists(name));
    NamedMutex mine(name);
    EXPECT_TRUE(mine.Owned());
}

TEST_F(NamedMutexTest, KilledHolderReleasesTheMutex)
{
    const QString name = QStringLiteral("Global\\会社データ");
    ChildHolder child(name);
    ASSERT_TRUE(child.owned());
    EXPECT_TRUE(NamedMutex::Exists(name));
    // SIGKILL leaves the child no chance to clean up, so the release has to come from the end of
    // the process itself.
    child.kill();
    EXPECT_FALSE(NamedMutex::Exists(name));
}

TEST_F(NamedMutexTest, OwnMutexIsNotAnotherProcesssAndOthersSeeIt)
{
    const QString name = QStringLiteral("own");
    NamedMutex mine(name);
    ASSERT_TRUE(mine.Owned());
    EXPECT_FALSE(NamedMutex::Exists(name)); // held by this process, not another
    {
        // A second object in the same process is refused as well, and its destruction must not
        // drop the hold of the first: the child forked next is still refused.
        NamedMutex again(name);
        EXPECT_FALSE(again.Owned());
    }
    ChildHolder child(name);
    EXPECT_FALSE(child.owned());
    child.end();
    mine.Release();
    EXPECT_FALSE(mine.Owned());
    ChildHolder after(name);
    EXPECT_TRUE(after.owned());
}

TEST_F(NamedMutexTest, OnlyOneOfManyRacingProcessesOwnsIt)
{
    const QString name = QStringLiteral("race");
    // Held by pointer because a growing vector would copy ChildHolder objects, and destroying the
    // old copies would end children still in use.
    std::vector<std::unique_ptr<ChildHolder>> children;
    for (int i = 0; i < 8; ++i)
        children.push_back(std::make_unique<ChildHolder>(name));
    // All the children live until the vector goes, after the count, so a slow child cannot take a
    // mutex that an earlier owner has already released.
    int owners = 0;
    for (auto& c : children)
        owners += c->owned() ? 1 : 0;
    EXPECT_EQ(owners, 1);
}

TEST_F(NamedMutexTest, NamesMapToDistinctFilesInTheRuntimeFolder)
{
    // Replacing separators with an underscore would give all three names the same file, and
    // unrelated mutexes would then block each other.
    const QString a = NamedMutex::LockPath("a/b");
    const QString b = NamedMutex::LockPath("a\\b");
    const QString c = NamedMutex::LockPath("a_b");
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
    for (const QString& p : {a, b, c})
        EXPECT_EQ(QFileInfo(p).absolutePath(), m_dir.path()) << p.toStdString();
    NamedMutex m("a/b");
    EXPECT_TRUE(m.Owned());
    EXPECT_TRUE(QFile::exists(a));
}

// A lock file that cannot be made is not another instance: the failure names the file
// and the reason.
TEST_F(NamedMutexTest, LockFileThatCannotBeMadeSaysWhatFailed)
{
    // The folder is never created, so making the lock file in it fails with ENOENT.
    const QString missing = m_dir.filePath(QStringLiteral("no-such-folder"));
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(missing).constData(), 1);
    NamedMutex m(QStringLiteral("VELKARN_RENDO"));
    EXPECT_FALSE(m.Owned());
    EXPECT_TRUE(m.Error().startsWith(missing + QLatin1Char('/'))) << qPrintable(m.Error());
    EXPECT_TRUE(m.Error().endsWith(QString::fromLocal8Bit(std::strerror(ENOENT)))) << qPrintable(m.Error());
    EXPECT_FALSE(NamedMutex::Exists(QStringLiteral("VELKARN_RENDO")));

    // Held by another process: no failure, only not owned.
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData(), 1);
    ChildHolder child(QStringLiteral("VELKARN_RENDO"));
    ASSERT_TRUE(child.owned());
    NamedMutex second(QStringLiteral("VELKARN_RENDO"));
    EXPECT_FALSE(second.Owned());
    EXPECT_TRUE(second.Error().isEmpty());
}

} // namespace
