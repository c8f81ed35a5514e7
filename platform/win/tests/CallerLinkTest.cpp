#include "platform/win/CallerLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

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

// A link connected to its caller, the close lines it reports counted.
struct LinkedCaller
{
    explicit LinkedCaller(qint64 handle)
        : caller(handle)
    {
        EXPECT_TRUE(link.Connect(handle));
        caller.accept();
    }
    // On the link's side once this returns.
    void send(const QByteArray& bytes)
    {
        if (!caller.peer)
            return;
        caller.peer->write(bytes);
        caller.peer->flush();
    }

    FakeCaller caller;
    CallerLink link;
    QSignalSpy closes{&link, &CallerLink::CloseRequested};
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

// A thread held in a call reads nothing from the link: another thread sees a close line waiting
// there, and only a whole line "close"; once the owning thread has read it, nothing waits.
TEST_F(CallerLinkTest, ACloseNotReadYetIsSeenFromAnotherThread)
{
    struct Case { const char* name; QByteArray sent; bool unread; };
    const Case cases[] = {
        {"a close", "close\n", true},
        {"a close after another line", "enable\nclose\n", true},
        {"another line", "closed\n", false},
        {"a close still without its line end", "close", false},
        {"nothing", "", false},
    };
    qint64 handle = 600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedCaller linked(++handle);
        linked.send(c.sent); // the link's thread runs no loop until the spy waits
        const CallerLink& link = linked.link;
        EXPECT_EQ(std::async(std::launch::async, [&link] { return link.CloseUnread(); }).get(), c.unread);
        if (c.unread) {
            EXPECT_TRUE(linked.closes.wait(5000));
            EXPECT_FALSE(link.CloseUnread());
        }
    }
    CallerLink unlinked;
    EXPECT_FALSE(unlinked.CloseUnread());
}

// The caller's close split over two writes, its first part read into the socket's buffer before
// the thread was held: the whole line is seen from another thread all the same.
TEST_F(CallerLinkTest, ACloseSplitOverTwoWritesIsSeenFromAnotherThread)
{
    LinkedCaller linked(700);
    const CallerLink& link = linked.link;
    auto* socket = link.findChild<QLocalSocket*>();
    ASSERT_NE(socket, nullptr);
    linked.send("clo");
    ASSERT_TRUE(QTest::qWaitFor([socket] { return socket->bytesAvailable() == 3; }, 5000));
    EXPECT_FALSE(std::async(std::launch::async, [&link] { return link.CloseUnread(); }).get());
    linked.send("se\n");
    EXPECT_TRUE(std::async(std::launch::async, [&link] { return link.CloseUnread(); }).get());
    EXPECT_TRUE(linked.closes.wait(5000));
    EXPECT_FALSE(link.CloseUnread());
}

TEST_F(CallerLinkTest, MissingCallerMeansNoWindowAndCallsDoNothing)
{
    CallerLink link;
    EXPECT_FALSE(link.Connect(999));
    EXPECT_FALSE(link.Connected());
    link.EnableWindow(true);
    link.PostMessage(1, 2, 3); // no crash, nothing to send to
}

// A caller that sends a line without end is not let to grow the program: the link is
// dropped once a line passes 1 KB, and what came before it still counted.
TEST_F(CallerLinkTest, OverlongLineDropsTheLink)
{
    struct Case { const char* name; QByteArray sent; bool dropped; int closes; };
    const Case cases[] = {
        {"a line of 1023 bytes and its end", QByteArray(1023, 'x') + "\nclose\n", false, 1},
        {"close, then 4 MB without a line end", "close\n" + QByteArray(4 * 1024 * 1024, 'x'), true, 1},
        {"1 KB without a line end", QByteArray(1024, 'x'), true, 0},
    };
    qint64 handle = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkedCaller linked(++handle);
        CallerLink& link = linked.link;
        QSignalSpy& closes = linked.closes;
        linked.send(c.sent);
        QSignalSpy gone(linked.caller.peer, &QLocalSocket::disconnected);
        if (c.dropped) {
            EXPECT_TRUE(gone.wait(5000));
        } else {
            EXPECT_TRUE(closes.wait(5000));
        }
        EXPECT_EQ(link.Connected(), !c.dropped);
        EXPECT_EQ(closes.count(), c.closes);
    }
}

} // namespace
