// A restore killed between the shutdown of the live database and putting the validated
// copy in its place: the next connect of the data set finishes it and says so. A work file
// not known whole is never put in place.

#include "core/tests/backup/BackupTestSupport.h"

#include "platform/db/FbError.h"
#include "platform/db/FbServices.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Gfix.h"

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
    EXPECT_EQ(workFiles(), QStringList{QStringLiteral("qxacc.fv_")});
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


// A data set an administrator shut down, with a work file beside it that no restore marked
// as validated, or a validated copy that no longer validates: nothing is moved over the live
// database, both stay as they are, and the operator is told.
TEST_F(TDMCutRestore, AWorkFileNotKnownWholeNeverReplacesTheDatabase)
{
    struct Case
    {
        const char* name;
        const char* file; // beside the database
        bool half;        // cut to half its size, as a restore killed inside gbak leaves it
    };
    const Case cases[] = {
        {"half a restore's work file", "qxacc.fr_", true},
        {"a whole restore never validated", "qxacc.fr_", false},
        {"a validated copy cut since", "qxacc.fv_", true},
    };
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    const QString restored = folder.Root() + QStringLiteral("/restored.fdb");
    FbServices(QString(), SystemDef().USER, SystemDef().PASSWORD).Restore(backup, restored, {.replace = true}, {});
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        const QString work = dataFolder + u'/' + QLatin1String(c.file);
        ASSERT_TRUE(QFile::copy(restored, work));
        if (c.half) {
            ASSERT_TRUE(QFile::resize(work, QFileInfo(restored).size() / 2));
        }
        const qint64 size = QFileInfo(work).size();
        ASSERT_TRUE(RunGfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"),
                          database}));

        EXPECT_FALSE(d->fnAccDatConnected(QString(), dataFolder, false));
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("停止中のデータベースの横に、確認されていない復元の作業ファイルがあります。")))
            << messages.shown[0].first.toStdString();
        EXPECT_EQ(workFiles(), QStringList{QLatin1String(c.file)});
        EXPECT_EQ(QFileInfo(work).size(), size);
        // The live database is the administrator's to bring back, with its own data.
        ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
        EXPECT_EQ(value(database, Fixture::Params(), kChanged), QStringLiteral("live"));
        QFile::remove(work);
    }
}

} // namespace
