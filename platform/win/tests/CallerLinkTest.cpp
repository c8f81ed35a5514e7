#include "platform/win/CallerLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "CallerLinkTest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication a(argc, argv);
    return a;
}

// A calling program: listens on the handle's socket and collects the lines it gets.
struct FakeCaller
{
    QLocalServer server;
    QLocalSocket* peer = nullptr;
    QByteArray received;

    explicit FakeCaller(qint64 handle)
    {
        QLocalServer::removeServer(CallerLink::SocketPath(handle));
        EXPECT_TRUE(server.listen(CallerLink::SocketPath(handle)));
    }
    void accept()
    {
        ASSERT_TRUE(server.waitForNewConnection(2000));
        peer = server.nextPendingConnection();
    }
    QByteArray readAll()
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 500) {
            peer->waitForReadyRead(50);
            received += peer->readAll();
        }
        return received;
    }
};

class CallerLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    }
    QTemporaryDir m_dir;
};

TEST_F(CallerLinkTest, SendsOneLinePerEventInOrder)
{
    FakeCaller caller(1234);
    CallerLink link;
    ASSERT_TRUE(link.Connect(1234));
    caller.accept();

    link.EnableWindow(false);
    link.EnableWindow(true);
    link.SetForegroundWindow();
    link.PostMessage(32768, 5, 0);

    EXPECT_EQ(caller.readAll(), QByteArray("disable\nenable\nforeground\npost 32768 5 0\n"));
}

TEST_F(CallerLinkTest, CloseLineFromCallerIsReported)
{
    FakeCaller caller(77);
    CallerLink link;
    ASSERT_TRUE(link.Connect(77));
    caller.accept();
    QSignalSpy spy(&link, &CallerLink::CloseRequested);

    caller.peer->write("close\n");
    caller.peer->flush();

    EXPECT_TRUE(spy.wait(2000));
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(CallerLinkTest, MissingCallerMeansNoWindowAndCallsDoNothing)
{
    CallerLink link;
    EXPECT_FALSE(link.Connect(999));
    EXPECT_FALSE(link.Connected());
    link.EnableWindow(true);
    link.PostMessage(1, 2, 3); // no crash, nothing to send to
}

} // namespace
