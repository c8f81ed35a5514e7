// A child process of ours that talks to a server itself (gbak) under the answer watch: its
// run counts as a call waiting, and it is ended once the server it is connected to stops
// answering.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/db/ServerAnswerWatch.h"
#include "tools/fixture/ServerEnv.h"

namespace {

// A server that takes connections and answers nobody, as one stopped under its connections.
class ServerAnsweringNobody
{
public:
    ServerAnsweringNobody()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), size) == 0 && ::listen(m_fd, 16) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
            m_port = ntohs(at.sin_port);
    }
    ~ServerAnsweringNobody()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ServerAnsweringNobody(const ServerAnsweringNobody&) = delete;
    ServerAnsweringNobody& operator=(const ServerAnsweringNobody&) = delete;

    bool Listening() const { return m_port != 0; }
    QString Host() const { return QStringLiteral("127.0.0.1/%1").arg(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The watch's bounds, short for the test, the program's own again at the end.
struct ShortChildBounds
{
    ShortChildBounds() { ServerAnswerWatch::SetBounds(std::chrono::milliseconds(300), std::chrono::seconds(1)); }
    ~ShortChildBounds() { ServerAnswerWatch::SetBounds(std::chrono::seconds(5), std::chrono::seconds(10)); }
};

// A child connected to its server ("host/port") that waits as long as the server keeps it
// waiting: its connection is what the watch finds it by.
bool startWaitingChild(QProcess& child, const QString& server)
{
    const QString host = server.section(QLatin1Char('/'), 0, 0), port = server.section(QLatin1Char('/'), 1, 1);
    child.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("exec 3<>/dev/tcp/%1/%2 && echo connected && exec sleep 600").arg(host, port)});
    return child.waitForStarted() && child.waitForReadyRead(10000) && child.readAll().startsWith("connected");
}

// Two children, one of a server that has stopped, one of the run's server, which answers: the
// first is ended within the watch's bound, and in that same round of asking the second is left
// running.
TEST(ServerAnswerWatchChild, AChildOfAStoppedServerIsEndedAndOneOfAServerThatAnswersRunsOn)
{
    ServerEnv server;
    if (!server.Load())
        GTEST_SKIP() << "no loopback server";
    const ServerAnsweringNobody stopped;
    ASSERT_TRUE(stopped.Listening());
    const ShortChildBounds bounds;
    QProcess ofStopped, ofAnswering;
    ASSERT_TRUE(startWaitingChild(ofStopped, stopped.Host()));
    ASSERT_TRUE(startWaitingChild(ofAnswering, server.host));
    QElapsedTimer since;
    since.start();
    {
        const ServerAnswerWatch::Child stoppedsChild(static_cast<pid_t>(ofStopped.processId()), stopped.Host());
        const ServerAnswerWatch::Child answeringsChild(static_cast<pid_t>(ofAnswering.processId()), server.host);
        ASSERT_TRUE(ofStopped.waitForFinished(60000)) << "the child of the stopped server still runs";
        EXPECT_LT(since.elapsed(), 30000);
        EXPECT_EQ(ofStopped.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(stoppedsChild.Ended());
        EXPECT_FALSE(ofAnswering.waitForFinished(0));
        EXPECT_FALSE(answeringsChild.Ended());
    }
    ofAnswering.kill(); // the test's own child
    ofAnswering.waitForFinished();
}

// A child no longer watched (its run over) is never ended by the watch, however its server fares.
TEST(ServerAnswerWatchChild, AChildWhoseRunIsOverIsLeftAlone)
{
    const ServerAnsweringNobody stopped;
    ASSERT_TRUE(stopped.Listening());
    const ShortChildBounds bounds;
    QProcess left, watched;
    ASSERT_TRUE(startWaitingChild(left, stopped.Host()));
    ASSERT_TRUE(startWaitingChild(watched, stopped.Host()));
    { const ServerAnswerWatch::Child over(static_cast<pid_t>(left.processId()), stopped.Host()); }
    {
        const ServerAnswerWatch::Child running(static_cast<pid_t>(watched.processId()), stopped.Host());
        ASSERT_TRUE(watched.waitForFinished(60000)); // the watch has asked the server and acted
    }
    EXPECT_FALSE(left.waitForFinished(0));
    left.kill(); // the test's own child
    left.waitForFinished();
}

// Run as the child of the test below, pidfd_getfd refused by a preload: the program attached to
// the silent server by its name, then started a child against that server.
TEST(ServerAnswerWatchChildUnreadable, ChildEndsItsOwnChild)
{
    if (qEnvironmentVariableIsEmpty("QX_GETFD_REFUSED"))
        GTEST_SKIP() << "runs only as the child of ServerAnswerWatchChild.AChildWhoseConnectionsCannotBeReadIsEndedWithItsServer";
    const ServerAnsweringNobody stopped;
    ASSERT_TRUE(stopped.Listening());
    const ShortChildBounds bounds;
    {
        // Closed after the attach has ended, as an attach's connection later goes.
        struct Close { int fd; ~Close() { ::close(fd); } } connection{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
        const ServerAnswerWatch::Attach attach(stopped.Host());
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(stopped.Host().section(QLatin1Char('/'), 1).toInt()));
        ASSERT_EQ(::connect(connection.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    }
    QProcess gbak;
    ASSERT_TRUE(startWaitingChild(gbak, stopped.Host()));
    const ServerAnswerWatch::Child watched(static_cast<pid_t>(gbak.processId()), stopped.Host());
    ASSERT_TRUE(gbak.waitForFinished(60000)) << "the child of the stopped server still runs";
    EXPECT_EQ(gbak.exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(watched.Ended());
}

// Where the kernel refuses pidfd_getfd, a child's connections cannot be read: the child is ended
// when the server it was started against is found silent, and the log says why.
TEST(ServerAnswerWatchChild, AChildWhoseConnectionsCannotBeReadIsEndedWithItsServer)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_GETFD_REFUSED"), QStringLiteral("1"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QX_NO_GETFD_LIB));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=ServerAnswerWatchChildUnreadable.ChildEndsItsOwnChild")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("cannot be read (Operation not permitted)"))) << output.toStdString();
}

} // namespace
