// The waits of the main thread: events keep running, and the wait ends with what it
// waits for (a worker, a process, a time), woken by that end rather than by polling.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include "core/ServerWait.h"
#include "core/SystemUtils.h"
#include "core/TEndWait.h"
#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "tools/testsupport/SilentServer.h"

namespace {

class WaitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    int m_argc = 1;
    char m_name[8] = "core";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

} // namespace

// The worker can only finish once the waiting thread has run a timer of its own: the
// wait processes events, and returns with the worker's work done.
TEST_F(WaitTest, RunWhileWaitingKeepsEventsRunningUntilTheWorkerEnds)
{
    for (const int delayMs : {0, 20, 200}) {
        SCOPED_TRACE(delayMs);
        std::promise<void> fromMainThread;
        QTimer::singleShot(delayMs, [&] { fromMainThread.set_value(); });
        int result = 0;
        fnRunWhileWaiting([&] {
            fromMainThread.get_future().wait();
            result = 42;
        });
        EXPECT_EQ(result, 42);
    }
}

// Work that ends before the wait has begun still ends the wait, even when the wake-up it
// queued has been taken by other event processing first: the wait returns on its own, not
// through the rescue that would end it after a long while.
TEST_F(WaitTest, AnEndBeforeTheWaitEndsItAtOnce)
{
    bool ran = false;
    fnRunWhileWaiting([&] { ran = true; });
    EXPECT_TRUE(ran);

    TEndWait wait;
    wait.End();
    QCoreApplication::processEvents(); // takes the queued wake-up before the wait runs
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        rescued = true;
        wait.End();
    });
    rescue.start(60000);
    wait.Wait();
    EXPECT_FALSE(rescued);
}

TEST_F(WaitTest, WaitForProcessReturnsWithTheProcessEnded)
{
    const struct { const char* name; const char* script; int exitCode; } cases[] = {
        {"quick", "exit 3", 3},
        {"a while", "sleep 0.3; exit 0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess p;
        p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(c.script)});
        ASSERT_TRUE(p.waitForStarted());
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        fnWaitForProcess(p);
        EXPECT_EQ(p.state(), QProcess::NotRunning);
        EXPECT_EQ(p.exitCode(), c.exitCode);
        EXPECT_TRUE(timerRan);
    }
    QProcess never;
    fnWaitForProcess(never); // not started: nothing to wait for
}

TEST_F(WaitTest, TimedWaitRunsEventsForItsTime)
{
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(fnWait(100));
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_GT(ticks, 0);
}

// A call to a server that never answers (its attach waits for the reply): events keep running
// while it waits, and the Cancel one of them gives cuts it, so it ends with the Cancel's error
// rather than the connection's; every later call of the run then fails before it begins, and
// the next run starts uncancelled.
TEST_F(WaitTest, ServerWaitCancelCutsTheCallAndTheRestOfTheRun)
{
    SilentServer server;
    ASSERT_TRUE(server.Listening());
    {
        const ServerWait::Run run;
        // The server's own socket tells the waiting thread of the call's connection.
        bool cancelTaken = false;
        QObject::connect(server.Socket(), &QTcpServer::newConnection, [&] { cancelTaken = ServerWait::Cancel().isEmpty(); });
        bool cancelled = false;
        try {
            ServerWait::Call([&] { FbServices(server.Host(), QStringLiteral("SYSDBA"), QStringLiteral("x")).ServerVersion(); });
        } catch (const ServerWait::CancelledError&) {
            cancelled = true;
        } catch (const FbError& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        EXPECT_TRUE(cancelTaken);
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(ServerWait::Cancelled());
        bool ran = false;
        EXPECT_THROW(ServerWait::Call([&] { ran = true; }), ServerWait::CancelledError);
        EXPECT_FALSE(ran);
        QProcess child; // started for the cancelled run: it ends with it, not left running
        child.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        ASSERT_TRUE(child.waitForStarted());
        EXPECT_THROW(ServerWait::Process(child), ServerWait::CancelledError);
        EXPECT_EQ(child.state(), QProcess::NotRunning);
    }
    EXPECT_FALSE(ServerWait::Cancelled());
    bool ran = false;
    ServerWait::Call([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A failure of the call itself comes back as it was, and a Cancel while a step holds it is
// refused with the step's reason and changes nothing.
TEST_F(WaitTest, ServerWaitPassesFailuresAndAHoldRefusesTheCancel)
{
    const ServerWait::Run run;
    EXPECT_THROW(ServerWait::Call([] { throw std::runtime_error("the call's own"); }), std::runtime_error);
    EXPECT_FALSE(ServerWait::Cancelled());
    {
        const ServerWait::Hold hold(QStringLiteral("置き換え中のため、キャンセルできません。"));
        EXPECT_EQ(ServerWait::Cancel(), QStringLiteral("置き換え中のため、キャンセルできません。"));
        EXPECT_FALSE(ServerWait::Cancelled());
        bool ran = false;
        ServerWait::Call([&] { ran = true; });
        EXPECT_TRUE(ran);
    }
    EXPECT_TRUE(ServerWait::Cancel().isEmpty());
    EXPECT_TRUE(ServerWait::Cancelled());
}
