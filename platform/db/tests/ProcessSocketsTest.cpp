// Asking a child process for its connections.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/db/ProcessSockets.h"

namespace {

// Only the child's sockets are copied to be asked: a copy of a file the child holds open,
// closed again, would let go of this process's own record lock on that file.
TEST(ProcessSockets, AskingAChildsConnectionsKeepsThisProcesssRecordLocks)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("locked")));
    const int own = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(own, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(own, F_SETLK, &lock), 0);

    QProcess child; // holds the file open until its input ends
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec 3<\"$0\"; echo ready; read line"),
                                       QFile::decodeName(file)});
    ASSERT_TRUE(child.waitForStarted(-1));
    while (!child.readAllStandardOutput().contains("ready"))
        ASSERT_TRUE(child.waitForReadyRead(-1));
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_t(child.processId()), 0));
    ASSERT_GE(pidfd, 0);
    int refused = 0;
    EXPECT_TRUE(ProcessSockets::ConnectedOf(pid_t(child.processId()), pidfd, &refused).empty());
    ::close(pidfd);

    // A lock of an open file description conflicts with this process's record lock, this
    // process's own as well: the question finds it still held.
    const int probe = ::open(file.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    struct flock ask {};
    ask.l_type = F_WRLCK;
    ask.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &ask), 0);
    EXPECT_EQ(ask.l_type, F_WRLCK) << "this process's record lock was let go";
    ::close(probe);
    ::close(own);
    child.closeWriteChannel();
    ASSERT_TRUE(child.waitForFinished(-1));
}

} // namespace
