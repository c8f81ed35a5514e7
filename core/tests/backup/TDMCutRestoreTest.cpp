// A restore killed between the shutdown of the live database and putting the validated
// copy in its place: the next connect of the data set finishes it and says so.

#include "core/tests/backup/BackupTestSupport.h"

#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "tools/fixture/CrashChild.h"

namespace {

const QString kChanged = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");

class TDMCutRestore : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        backup = folder.Root() + QStringLiteral("/qxacc.fbk");
    }
    QString backup;
};

// In the child: restores QX_RESTORE_BACKUP over QX_RESTORE_DATABASE.
TEST_F(TDMCutRestore, CrashChildRestore)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    d->RestoreFDB(3, QString(), qEnvironmentVariable("QX_RESTORE_DATABASE"), qEnvironmentVariable("QX_RESTORE_BACKUP"),
                  true);
    ADD_FAILURE() << "the restore was to be killed";
}

TEST_F(TDMCutRestore, KilledAfterTheShutdownTheNextConnectFinishesTheRestore)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='changed' WHERE REC=1"));
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_RESTORE_DATABASE"), database);
    env.insert(QStringLiteral("QX_RESTORE_BACKUP"), backup);
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMCutRestore.CrashChildRestore"), "restore-shut-down", env, &output))
        << output.toStdString();
    // What the kill left: the live database shut down, the validated copy beside it.
    EXPECT_EQ(workFiles(), QStringList{QStringLiteral("qxacc.fr_")});
    EXPECT_THROW(value(database, Fixture::Params(), kChanged), FbError);

    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("前回中断されたデータベースの復元を完了しました。")))
        << messages.shown[0].first.toStdString();
    d->AccDatDisconnect(dataFolder, false, false);
    // The data set is the backup's, usable by everyone, and no work file is left.
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(TDMCutRestore, ADatabaseShutDownByOthersIsLeftAsItIs)
{
    // No work file beside it: not a restore of this program, so the connect fails as before.
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).Shutdown(database);
    EXPECT_FALSE(d->fnAccDatConnected(QString(), dataFolder, false));
    EXPECT_THROW(value(database, Fixture::Params(), kChanged), FbError);
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).BringOnline(database);
    EXPECT_EQ(value(database, Fixture::Params(), kChanged), FixtureCompany().shougou);
}

} // namespace
