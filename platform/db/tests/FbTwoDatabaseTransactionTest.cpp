// One transaction over two databases: both take its work or neither does.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

class FbTwoDatabaseTransactionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (TempDatabase* t : {&first, &second}) {
            t->Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
            t->Exec(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, 'old')"));
        }
        tr.AddDatabase(second.db);
        // Named by the added side only, as the data module names its own connections.
        second.db.SetTwoPhaseRecordFolder(records.path());
    }

    static void exec(FbTransaction& on, const QString& sql)
    {
        FbQuery q(on, sql);
        q.ExecQuery();
    }

    // The rows of T as a fresh transaction of that database sees them: "id:name ...".
    static QString committed(FbDatabase& db)
    {
        FbTransaction reader(db);
        reader.StartTransaction();
        FbQuery q(reader, QStringLiteral("SELECT ID, NAME FROM T ORDER BY ID"));
        QString rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows += QStringLiteral("%1:%2 ").arg(q.Field(0).AsInteger()).arg(q.Field(1).AsString());
        return rows.trimmed();
    }

    void writeBoth()
    {
        exec(tr, QStringLiteral("UPDATE T SET NAME = 'first' WHERE ID = 1"));
        exec(tr.On(second.db), QStringLiteral("UPDATE T SET NAME = 'second' WHERE ID = 1"));
        exec(tr.On(second.db), QStringLiteral("INSERT INTO T (ID, NAME) VALUES (2, 'added')"));
    }

    QTemporaryDir records;
    TempDatabase first;
    TempDatabase second;
    FbTransaction tr{first.db};
};

TEST_F(FbTwoDatabaseTransactionTest, CommitWritesBoth)
{
    tr.StartTransaction();
    EXPECT_TRUE(tr.On(second.db).InTransaction());
    writeBoth();
    tr.Commit();
    EXPECT_FALSE(tr.On(second.db).InTransaction());
    EXPECT_EQ(committed(first.db), QStringLiteral("1:first"));
    EXPECT_EQ(committed(second.db), QStringLiteral("1:second 2:added"));
    // A finished run leaves no record behind.
    EXPECT_TRUE(QDir(records.path()).isEmpty()) << QDir(records.path()).entryList().join(u' ').toStdString();
}

// Connections that name no record folder cannot commit over both: refused before either
// side is prepared, and neither keeps the work.
TEST_F(FbTwoDatabaseTransactionTest, CommitWithoutARecordFolderLeavesBothUnchanged)
{
    second.db.SetTwoPhaseRecordFolder(QString());
    tr.StartTransaction();
    writeBoth();
    EXPECT_THROW(tr.Commit(), FbError);
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(committed(first.db), QStringLiteral("1:old"));
    EXPECT_EQ(committed(second.db), QStringLiteral("1:old"));
}

TEST_F(FbTwoDatabaseTransactionTest, FailureAfterWritesInBothLeavesBothUnchanged)
{
    tr.StartTransaction();
    writeBoth();
    // the primary key refuses a second row 1: the work is discarded as a whole
    EXPECT_THROW(exec(tr, QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, 'dup')")), FbError);
    tr.Rollback();
    EXPECT_EQ(committed(first.db), QStringLiteral("1:old"));
    EXPECT_EQ(committed(second.db), QStringLiteral("1:old"));
}

TEST_F(FbTwoDatabaseTransactionTest, ClosingTheAddedDatabaseDiscardsTheWholeTransaction)
{
    tr.StartTransaction();
    writeBoth();
    second.db.Close();
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(committed(first.db), QStringLiteral("1:old"));
    second.db.Open();
    EXPECT_EQ(committed(second.db), QStringLiteral("1:old"));
}

TEST_F(FbTwoDatabaseTransactionTest, GuardOnTheAddedSideEndsOnlyWhatItStarted)
{
    // a guard made on the view of the added database starts and commits the one transaction
    {
        FbTransactionGuard guard(tr.On(second.db));
        EXPECT_TRUE(guard.Started());
        writeBoth();
        guard.Commit();
    }
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_EQ(committed(first.db), QStringLiteral("1:first"));
    EXPECT_EQ(committed(second.db), QStringLiteral("1:second 2:added"));
}

TEST_F(FbTwoDatabaseTransactionTest, RefusesADatabaseItDoesNotSpanAndStartsOnlyWithBothConnected)
{
    TempDatabase other;
    EXPECT_THROW(tr.On(other.db), FbError);
    second.db.Close();
    EXPECT_THROW(tr.StartTransaction(), FbError);
    EXPECT_FALSE(tr.InTransaction());
}

} // namespace
