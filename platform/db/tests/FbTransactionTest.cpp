#include <gtest/gtest.h>

#include <QFileInfo>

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

    void insert(FbTransaction& tr, int id)
    {
        FbQuery q(tr, QStringLiteral("INSERT INTO T (ID, V) VALUES (:ID, 0)"));
        q.Bind({{"ID", id}});
        q.ExecQuery();
    }

    // Rows as a fresh transaction sees them.
    int committedRows()
    {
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
        EXPECT_FALSE(guard.Started());
        insert(guard, 2);
        guard.Commit(); // not its own: nothing happens
    }
    EXPECT_TRUE(t.tr.InTransaction());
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
    t.tr.RollbackRetaining();
    EXPECT_TRUE(t.tr.InTransaction());
    t.tr.Commit();
    EXPECT_EQ(committedRows(), 1);
}

TEST_F(FbTransactionTest, StartTwiceAndEndIdleAreErrors)
{
    t.tr.StartTransaction();
    EXPECT_THROW(t.tr.StartTransaction(), FbError);
    t.tr.Commit();
    EXPECT_THROW(t.tr.Commit(), FbError);
    EXPECT_THROW(t.tr.Rollback(), FbError);
}

TEST_F(FbTransactionTest, ReadCommittedSeesOthersCommitsConcurrencyDoesNot)
{
    FbTransaction readCommitted(t.db, FbTransaction::ReadCommitted);
    FbTransaction snapshot(t.db, FbTransaction::Concurrency);
    readCommitted.StartTransaction();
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

TEST_F(FbTransactionTest, CloseRollsBackActiveTransactions)
{
    t.tr.StartTransaction();
    insert(t.tr, 1);
    t.db.Close();
    EXPECT_FALSE(t.tr.InTransaction());
    EXPECT_FALSE(t.db.Connected());
    t.db.Open();
    EXPECT_EQ(committedRows(), 0);
    // the same transaction object works on the reopened connection
    t.tr.StartTransaction();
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
    t.tr.StartTransaction();
    t.db.DropDatabase();
    EXPECT_FALSE(t.db.Connected());
    EXPECT_FALSE(t.tr.InTransaction());
    EXPECT_FALSE(QFileInfo::exists(t.db.DatabaseName()));
}

} // namespace
