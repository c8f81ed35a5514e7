// The system version-up on a database server whose file-manager database was made before
// FILEOPERATION belonged to it: the real chain from 0.3.0 through the loopback server, then
// the system database's restore in both server modes, which puts its work file in place
// through that procedure.
#include <QDir>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/ServerEnv.h"
#include "tools/testsupport/OldFileManDatabase.h"

namespace {

// Before any fixture is made: its folders then lie where the server's file routines may act.
const bool kFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);

class FileManChainTest : public DbUpdateTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        DbUpdateTest::SetUp();
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        ConnectMode = cmClientServer;
        TSystemDef& sd = SystemDef();
        sd.HOSTNAME = server.NamedHost();
        sd.USER = server.user;
        sd.PASSWORD = server.password;
    }

    ServerEnv server;
};

TEST_F(FileManChainTest, TheChainGivesAnOldFileManagerDatabaseWhatTheSystemRestoreNeeds)
{
    useOldSystemDatabase();
    CreateOldFileManDatabase(folder.SysDir() + QStringLiteral("/qxfileman.fdb"));
    TDbUpdateBox box;
    for (const TDbUpdateListRec& step : box.SystemList) {
        SCOPED_TRACE(QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2).toStdString());
        ASSERT_EQ(step.Proc(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
    ASSERT_EQ(systemVersion(), QStringLiteral("9.0.4"));

    messages.shown.clear();
    const QString system = folder.SystemDatabase();
    const QString backup = folder.SysDir() + QStringLiteral("/qxaccdef.fbk");
    for (TConnectMode mode : {cmClientServer, cmServerBased}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ConnectMode = mode;
        ASSERT_TRUE(d->BackupFDB(0, server.NamedHost(), system, backup, true));
        exec(QStringLiteral("DELETE FROM LEVELNAME"));
        d->IBDatabaseDEF.Close();
        EXPECT_TRUE(d->RestoreFDB(0, server.NamedHost(), system, backup, true))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LEVELNAME")), QStringLiteral("10"));
        d->IBDatabaseDEF.Close();
        EXPECT_EQ(QDir(folder.SysDir()).entryList({QStringLiteral("qxaccdef.f?_")}, QDir::Files).join(QLatin1Char(' ')),
                  QString());
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
}

} // namespace
