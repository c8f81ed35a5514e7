// SIGTERM, SIGINT, SIGHUP and SIGQUIT reach the main loop as an event, also after the database
// client has put its own handlers in place at its first attach, and the connections stay
// open for the close the program then runs.

#include "app/TerminationSignals.h"

#include <QProcessEnvironment>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <unistd.h>

#include "app/tests/AppTestApp.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"

namespace {

TEST(TerminationSignals, ReceivedAfterTheDatabaseClientsFirstAttach)
{
    TestApp();
    TerminationSignals handlers;
    QSignalSpy received(&handlers, &TerminationSignals::Received);
    // This process attaches for the first time now: the client takes the signals.
    FixtureTestFolder folder;
    FbDatabase db;
    db.SetDatabaseName(folder.SystemDatabase());
    db.SetParams(Fixture::Params());
    db.Open();
    handlers.TakeBack();

    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(s);
        received.clear();
        ::kill(::getpid(), s);
        ASSERT_TRUE(received.wait(5000));
        EXPECT_EQ(received.first().first().toInt(), s);
    }
    // The client's own handler did not run: the connection still answers.
    FbTransaction t(db, FbTransaction::ReadCommitted);
    FbTransactionGuard tr(t);
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR WHERE OPCODE >= 10")); // the fixture's operator
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
    q.Close();
    tr.Commit();
}

// Held by the main thread, as a program holds them from main's first line: a signal is read
// as it comes, without any handler running, for as long as they are held (a box before the
// log-on, the log-on window, the engine's start on a thread of its own); after Open it
// reaches the main thread through the handler, which no longer holds it.
TEST(TerminationSignals, HeldSignalsAreReadAsTheyComeUntilOpen)
{
    TestApp();
    sigset_t set, before;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &set, &before), 0);
    {
        TerminationSignals handlers;
        QSignalSpy received(&handlers, &TerminationSignals::Received);
        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            SCOPED_TRACE(s);
            received.clear();
            ::raise(s); // to this thread, which holds it
            ASSERT_TRUE(received.wait(5000));
            EXPECT_EQ(received.first().first().toInt(), s);
        }
        handlers.Open();
        sigset_t now;
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &now), 0);
        EXPECT_EQ(sigismember(&now, SIGHUP), 0);
        received.clear();
        ::raise(SIGHUP);
        ASSERT_TRUE(received.count() == 1 || received.wait(5000));
        EXPECT_EQ(received.first().first().toInt(), SIGHUP);
    }
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &before, nullptr), 0);
}

// Once the run has given its answer, a signal changes nothing, also after the handlers are
// gone: the process is not ended by it (which would give an exit status of the signal), and
// a request counted but never read is none to the next instance.
TEST(TerminationSignals, ASignalAfterTheAnswerChangesNothing)
{
    TestApp();
    struct sigaction before[4] {};
    const int kinds[4] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
    for (int i = 0; i < 4; ++i)
        ::sigaction(kinds[i], nullptr, &before[i]);
    {
        TerminationSignals handlers;
        handlers.Open();
        ::raise(SIGHUP); // taken by the handler, never read by a loop
        EXPECT_TRUE(TerminationSignals::RequestUnread());
        handlers.IgnoreAfterAnswer();
    }
    for (const int s : kinds) {
        SCOPED_TRACE(s);
        ::raise(s); // would end the test program by default
    }
    {
        const TerminationSignals next;
        EXPECT_FALSE(TerminationSignals::RequestUnread());
    }
    for (int i = 0; i < 4; ++i)
        ::sigaction(kinds[i], &before[i], nullptr);
}

// In a child of the test below: the program's first line, the engine's first attach, then
// the signal it is given. It lives on only when the signal did not end it.
TEST(EndAtOnceChild, AttachesAndTakesTheSignal)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs as the child of EndAtOnce.ASignalAfterTheFirstAttachEndsTheProgram";
    TerminationSignals::EndAtOnce();
    FbDatabase db;
    db.SetDatabaseName(qEnvironmentVariable("QX_CHILD_DATABASE"));
    db.SetParams(Fixture::Params());
    db.Open();
    ::kill(::getpid(), qEnvironmentVariableIntValue("QX_CHILD_SIGNAL"));
    ::sleep(5);
    std::printf("lived on\n");
}

// A program that takes no signal of its own ends by each termination signal at once, also
// once the database client has put its handlers in place at the first attach.
TEST(EndAtOnce, ASignalAfterTheFirstAttachEndsTheProgram)
{
    FixtureTestFolder folder;
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(s);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_CHILD_DATABASE"), folder.SystemDatabase());
        env.insert(QStringLiteral("QX_CHILD_SIGNAL"), QString::number(s));
        const ChildEnd end = RunChildTest(QStringLiteral("EndAtOnceChild.AttachesAndTakesTheSignal"), env);
        ASSERT_TRUE(end.ended);
        EXPECT_EQ(end.signal, s) << qPrintable(end.output);
        EXPECT_FALSE(end.output.contains(QStringLiteral("lived on")));
    }
}

} // namespace
