// A two-database commit killed at each of its steps: afterwards a reader of the rows the
// run touched is refused ("stuck in limbo") until the resolution ends the run as its record
// says; then both databases are readable and agree, and the record is gone.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTwoPhaseCommit.h"
#include "tools/fixture/CrashChild.h"

namespace {

void exec(FbTransaction& on, const QString& sql)
{
    FbQuery q(on, sql);
    q.ExecQuery();
}

// NAME of row 1 as a fresh transaction sees it; throws FbError while a run holds it in limbo.
QString name(FbDatabase& db)
{
    FbTransaction reader(db);
    reader.StartTransaction();
    FbQuery q(reader, QStringLiteral("SELECT NAME FROM T WHERE ID = 1"));
    q.Open();
    const QString value = q.Eof() ? QString() : q.Field(0).AsString();
    q.Close();
    return value;
}

FbDatabase& open(FbDatabase& db, const QString& path)
{
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=SJIS_0208")});
    db.Open();
    return db;
}

// In the child: one run over the two databases the parent names, killed by the seam.
TEST(FbTwoPhaseCrashChild, Run)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    FbDatabase first, second;
    open(first, qEnvironmentVariable("QX_TEST_FIRST"));
    open(second, qEnvironmentVariable("QX_TEST_SECOND"));
    second.SetTwoPhaseRecordFolder(qEnvironmentVariable("QX_TEST_RECORDS"));
    FbTransaction tr(first);
    tr.AddDatabase(second);
    tr.StartTransaction();
    exec(tr, QStringLiteral("UPDATE T SET NAME = 'new' WHERE ID = 1"));
    exec(tr.On(second), QStringLiteral("UPDATE T SET NAME = 'new' WHERE ID = 1"));
    tr.Commit();
    ADD_FAILURE() << "the commit was to be killed";
}

struct KillCase
{
    const char* point;
    const char* after; // NAME on both databases once the run is resolved
};

TEST(FbTwoPhaseCrash, KilledAtEachStepEndsWholeOnBothSides)
{
    const KillCase cases[] = {
        {"two-phase-first-prepared", "old"},  // one side prepared, no decision
        {"two-phase-prepared", "old"},        // both prepared, no decision
        {"two-phase-decided", "new"},         // both prepared, the record says commit
        {"two-phase-first-committed", "new"}, // one side committed, the other in limbo
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.point);
        TempDatabase first, second;
        for (TempDatabase* t : {&first, &second}) {
            t->Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
            t->Exec(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, 'old')"));
        }
        const QString firstPath = first.db.DatabaseName(), secondPath = second.db.DatabaseName();
        first.db.Close();
        second.db.Close();
        QTemporaryDir records;
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_FIRST"), firstPath);
        env.insert(QStringLiteral("QX_TEST_SECOND"), secondPath);
        env.insert(QStringLiteral("QX_TEST_RECORDS"), records.path());
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), c.point, env, &output)) << output.toStdString();

        // The restart: the second database (the office's data set) is connected first.
        FbDatabase secondAgain, firstAgain;
        open(secondAgain, secondPath);
        secondAgain.SetTwoPhaseRecordFolder(records.path());
        const QStringList log = FbTwoPhaseCommit::ResolveLimbo(secondAgain);
        open(firstAgain, firstPath);
        firstAgain.SetTwoPhaseRecordFolder(records.path());
        EXPECT_EQ(name(firstAgain), QLatin1String(c.after)) << log.join(u'\n').toStdString();
        EXPECT_EQ(name(secondAgain), QLatin1String(c.after)) << log.join(u'\n').toStdString();
        EXPECT_TRUE(QDir(records.path()).isEmpty()) << QDir(records.path()).entryList().join(u' ').toStdString();
        // Nothing is left for a second resolution.
        EXPECT_TRUE(FbTwoPhaseCommit::ResolveLimbo(secondAgain).isEmpty());
        EXPECT_TRUE(FbTwoPhaseCommit::ResolveLimbo(firstAgain).isEmpty());
    }
}

TEST(FbTwoPhaseCrash, LimboRefusesReadersUntilResolved)
{
    TempDatabase first, second;
    for (TempDatabase* t : {&first, &second}) {
        t->Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
        t->Exec(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, 'old')"));
    }
    const QString secondPath = second.db.DatabaseName();
    QTemporaryDir records;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_TEST_FIRST"), first.db.DatabaseName());
    env.insert(QStringLiteral("QX_TEST_SECOND"), secondPath);
    env.insert(QStringLiteral("QX_TEST_RECORDS"), records.path());
    first.db.Close();
    second.db.Close();
    ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), "two-phase-first-committed", env));
    FbDatabase again;
    open(again, secondPath);
    // The fault as the operator met it: the row's reader is refused.
    EXPECT_THROW(name(again), FbError);
    again.SetTwoPhaseRecordFolder(records.path());
    const QStringList log = FbTwoPhaseCommit::ResolveLimbo(again);
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QLatin1String("committed"))) << log[0].toStdString();
    EXPECT_EQ(name(again), QStringLiteral("new"));
}

} // namespace
