/*
 * Checks how transactions start, end and see each other's rows, against a real Firebird database.
 * GoogleTest builds a new fixture for each test, so each begins with its own TempDatabase holding
 * an empty table T. Tests write through the shared transaction t.tr, a guard around it or
 * transactions of their own on t.db. Most then call committedRows, which counts from a separate
 * transaction, so work that is still uncommitted or was rolled back does not show in the result.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include <vector>

#include <ibase.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

class FbTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)"));
    }

    // Adds a row without committing, so the caller decides its fate. A guard can be passed as
    // well, in which case the row belongs to the transaction it guards. The id must be new within
    // the test because ID is the primary key.
    void insert(FbTransaction& tr, int id)
    {
        FbQuery q(tr, QStringLiteral("INSERT INTO T (ID, V) VALUES (:ID, 0)"));
        q.Bind({{"ID", id}});
        q.ExecQuery();
    }

    // Rows as a fresh transaction sees them.
    int committedRows()
    {
        // A transaction of its own on the same connection: counting through t.tr would include its
        // uncommitted rows and prove nothing about the commit.
        FbTransaction reader(t.db);
        reader.StartTransaction();
        FbQuery q(reader, QStringLiteral("SELECT COUNT(*) FROM T"));
        q.Open();
        return q.Field(0).AsInteger();
    }

    TempDatabase t;
};

TEST_F(FbTransactionTest, GuardCommitsWhatItStarted)
{
    {
        FbTransactionGuard guard(t.tr);
        EXPECT_TRUE(guard.Started());
        EXPECT_TRUE(t.tr.InTransaction());
        insert(guard, 1);
        guard.Commit();
        EXPECT_FALSE(t.tr.InTransaction());
    }
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(FbTransactionTest, GuardRollsBackItsOwnInDestructor)
{
    {
        FbTransactionGuard guard(t.tr);
        // No Commit follows, so leaving the block is what must undo the row.
        insert(guard, 1);
    }
    EXPECT_FALSE(t.tr.InTransaction());
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(FbTransactionTest, GuardInsideCallersTransactionLeavesItAlone)
{
    t.tr.StartTransaction();
    insert(t.tr, 1);
    {
        FbTransactionGuard guard(t.tr);
        // Started is false because t.tr was already active, which is what makes the guard's Commit
        // below do nothing.
        EXPECT_FALSE(guard.Started());
        insert(guard, 2);
        guard.Commit(); // not its own: nothing happens
    }
    EXPECT_TRUE(t.tr.InTransaction());
    // Still 0 although rows 1 and 2 are both written: had the guard committed, this would be 2.
    EXPECT_EQ(committedRows(), 0);
    t.tr.Rollback();
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(FbTransactionTest, CommitRetainingKeepsTheTransaction)
{
    t.tr.StartTransaction();
    insert(t.tr, 1);
    t.tr.CommitRetaining();
    EXPECT_TRUE(t.tr.InTransaction());
    EXPECT_EQ(committedRows(), 1);
    insert(t.tr, 2);
    // Undoes only what came after CommitRetaining, here row 2. Row 1 was already committed, so the
    // final count is 1 rather than 2 or 0.
    t.tr.RollbackRetaining();
    EXPECT_TRUE(t.tr.InTransaction());
    t.tr.Commit();
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(FbTransactionTest, StartTwiceAndEndIdleAreErrors)
{
    t.tr.StartTransaction();
    EXPECT_THROW(t.tr.StartTransaction(), FbError);
    // Also shows that the refused second start left the first transaction active, since this
    // Commit must not throw.
    t.tr.Commit();
    EXPECT_THROW(t.tr.Commit(), FbError);
    EXPECT_THROW(t.tr.Rollback(), FbError);
}

TEST_F(FbTransactionTest, ReadCommittedSeesOthersCommitsConcurrencyDoesNot)
{
    FbTransaction readCommitted(t.db, FbTransaction::ReadCommitted);
    FbTransaction snapshot(t.db, FbTransaction::Concurrency);
    readCommitted.StartTransaction();
    // Both must start before the insert below. A concurrency transaction keeps the view it had at
    // its start, so starting it later would let it count the new row too.
    snapshot.StartTransaction();
    FbQuery countRc(readCommitted, QStringLiteral("SELECT COUNT(*) FROM T"));
    FbQuery countSnap(snapshot, QStringLiteral("SELECT COUNT(*) FROM T"));

    t.Exec(QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 0)"));

    countRc.Open();
    countSnap.Open();
    EXPECT_EQ(countRc.Field(0).AsInteger(), 1);
    EXPECT_EQ(countSnap.Field(0).AsInteger(), 0);
}

TEST_F(FbTransactionTest, NoWaitConflictFailsAtOnce)
{
    t.Exec(QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 0)"));
    FbTransaction first(t.db);
    FbTransaction second(t.db);
    first.StartTransaction();
    second.StartTransaction();
    FbQuery a(first, QStringLiteral("UPDATE T SET V = 1 WHERE ID = 1"));
    FbQuery b(second, QStringLiteral("UPDATE T SET V = 2 WHERE ID = 1"));
    // Stays uncommitted, so first holds the row while second tries to change it.
    a.ExecQuery();
    try {
        b.ExecQuery();
        FAIL() << "the second update should conflict";
    } catch (const FbError& e) {
        // Firebird 3 reports an update conflict first as a deadlock (SQLCODE -913)
        EXPECT_EQ(e.IscErrorCode(), isc_deadlock);
        EXPECT_EQ(e.SQLCode(), -913);
    }
}

// The wait a transaction starts with, as the engine's monitoring shows it: 0 no wait, -1 no
// end to the wait, else the lock timeout in seconds.
TEST_F(FbTransactionTest, ALockTimeoutIsTheWaitOfTheTransactionsStartedAfterIt)
{
    struct WaitCase
    {
        const char* name;
        FbTransaction::Kind kind;
        // The order matters, as the last value wins: {7, 0} ends with a wait of 0, not 7.
        std::vector<int> lockTimeouts; // set one after the other before the start
        int wait;
    };
    const WaitCase cases[] = {
        {"read committed as made", FbTransaction::ReadCommitted, {}, 0},
        {"read committed with a timeout", FbTransaction::ReadCommitted, {10}, 10},
        {"concurrency with a timeout", FbTransaction::Concurrency, {3}, 3},
        {"a timeout set back to 0", FbTransaction::ReadCommitted, {7, 0}, 0},
        {"consistency keeps its own wait", FbTransaction::Consistency, {10}, -1},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FbTransaction tr(t.db, c.kind);
        for (const int seconds : c.lockTimeouts)
            tr.SetLockTimeout(seconds);
        tr.StartTransaction();
        // CURRENT_TRANSACTION narrows the monitoring table to the row of the transaction running
        // this query, so other active ones cannot be read by mistake.
        FbQuery q(tr, QStringLiteral("SELECT MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS"
                                     " WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
        q.Open();
        EXPECT_EQ(q.Field(0).AsInteger(), c.wait);
    }
}

// A wait that runs out on a held row ends as the conflict does when the holder commits.
TEST_F(FbTransactionTest, AWaitThatRunsOutOnAHeldRowEndsInAnUpdateConflict)
{
    t.Exec(QStringLiteral("INSERT INTO T (ID, V) VALUES (1, 0)"));
    FbTransaction holder(t.db);
    holder.StartTransaction();
    FbQuery hold(holder, QStringLiteral("UPDATE T SET V = 1 WHERE ID = 1"));
    hold.ExecQuery();
    FbTransaction waiter(t.db);
    // Set before the start, since the timeout applies to transactions started after it. One second
    // keeps the test short, and holder never commits meanwhile, so the wait has to run out.
    waiter.SetLockTimeout(1);
    waiter.StartTransaction();
    FbQuery q(waiter, QStringLiteral("UPDATE T SET V = 2 WHERE ID = 1"));
    try {
        q.ExecQuery();
        FAIL() << "the update of the held row went through";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.HasCode(isc_update_conflict)) << e.Message().toStdString();
    }
}

TEST_F(FbTransactionTest, CloseRollsBackActiveTransactions)
{
    t.tr.StartTransaction();
    insert(t.tr, 1);
    t.db.Close();
    EXPECT_FALSE(t.tr.InTransaction());
    EXPECT_FALSE(t.db.Connected());
    // committedRows reads through this same connection, so it must be open again before counting.
    t.db.Open();
    EXPECT_EQ(committedRows(), 0);
    // the same transaction object works on the reopened connection
    t.tr.StartTransaction();
    // The count of 1 below stands for this row alone, because row 1 was lost with the close.
    insert(t.tr, 2);
    t.tr.Commit();
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(FbTransactionTest, ForceCloseForgetsConnectionAndTransactions)
{
    t.tr.StartTransaction();
    insert(t.tr, 1);
    t.db.ForceClose();
    EXPECT_FALSE(t.db.Connected());
    EXPECT_FALSE(t.tr.InTransaction());
    t.db.Open(); // what the reconnect does next
    EXPECT_EQ(committedRows(), 0);
}

TEST_F(FbTransactionTest, DropDatabaseRemovesTheFile)
{
    // Left active on purpose: the drop has to end it as well as remove the file.
    t.tr.StartTransaction();
    t.db.DropDatabase();
    EXPECT_FALSE(t.db.Connected());
    EXPECT_FALSE(t.tr.InTransaction());
    EXPECT_FALSE(QFileInfo::exists(t.db.DatabaseName()));
}

} // namespace
