// A two-database run over the open data set killed after one side committed: the data set's
// rows are refused to every reader until the next connect ends the run as its record says,
// and the error log tells what was done.
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DmTest.h"

namespace {

const QString kName = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");

QString firstValue(FbDatabase& db, const QString& sql)
{
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    q.Open();
    const QString value = q.Eof() ? QString() : q.Field(0).AsString().trimmed();
    q.Close();
    tr.Commit();
    return value;
}

class TDMLimbo : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        SystemDef().DATAROOT = folder.Root();
        QDir().mkpath(SystemDef().LOGDIR);
        received = folder.Root() + QStringLiteral("/received.fdb");
    }
    QString received;
};

// In the child: the open data set and a received copy written in one run, killed at QX_FAULT_KILL.
TEST_F(TDMLimbo, CrashChildImport)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    SystemDef().DATAROOT = qEnvironmentVariable("QX_TEST_ROOT"); // where the run's record goes
    ASSERT_TRUE(d->fnAccDatConnected(QString(), qEnvironmentVariable("QX_TEST_DATA"), false));
    FbDatabase copy;
    copy.SetDatabaseName(qEnvironmentVariable("QX_TEST_RECEIVED"));
    copy.SetParams(Fixture::Params());
    copy.Open();
    FbTransaction tr(copy);
    tr.AddDatabase(d->IBDatabaseDAT);
    tr.StartTransaction();
    for (FbDatabase* db : {&copy, &d->IBDatabaseDAT}) {
        FbQuery q(tr.On(*db), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='取込済' WHERE REC=1"));
        q.ExecQuery();
    }
    tr.Commit();
    ADD_FAILURE() << "the commit was to be killed";
}

TEST_F(TDMLimbo, NextConnectEndsTheRunAndBothSidesAgree)
{
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), received));
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_TEST_DATA"), folder.DataSetFolder(1));
    env.insert(QStringLiteral("QX_TEST_RECEIVED"), received);
    env.insert(QStringLiteral("QX_TEST_ROOT"), folder.Root());
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMLimbo.CrashChildImport"), "two-phase-first-committed", env, &output))
        << output.toStdString();

    FbDatabase office;
    office.SetDatabaseName(folder.AccountingDatabase(1));
    office.SetParams(Fixture::Params());
    office.Open();
    EXPECT_THROW(firstValue(office, kName), FbError); // stuck in limbo
    office.Close();

    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    EXPECT_EQ(firstValue(d->IBDatabaseDAT, kName), QStringLiteral("取込済"));
    d->AccDatDisconnect(folder.DataSetFolder(1), false, false);
    FbDatabase copy;
    copy.SetDatabaseName(received);
    copy.SetParams(Fixture::Params());
    copy.Open();
    EXPECT_EQ(firstValue(copy, kName), QStringLiteral("取込済"));
    const QStringList log = logLines(logFile("log"));
    EXPECT_TRUE(log.join(u'\n').contains(QLatin1String("committed"))) << log.join(u'\n').toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
