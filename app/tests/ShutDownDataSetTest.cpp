// F6 and F7 on a data set in full shutdown (gfix -shut full), stand-alone and through the run's
// server under each name of this computer, with the operators' damage check on and off: the
// program does not crash, calls the set neither damaged nor used by another process, and says
// it is shut down and how to bring it back; the data set, its catalogue row and the save folder
// stay as they were. Once the set is online again, F6 goes through.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/ModuleLauncher.h"
#include "app/tests/AppTestApp.h"
#include "core/Hooks.h"
#include "core/TDM.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "selection/tests/server/ServerFixtureRoot.h"
#include "tools/fixture/Gfix.h"
#include "tools/fixture/ServerEnv.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

const QString kShutDown = QStringLiteral("停止（シャットダウン）");

class ShutDownDataSetTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        TestApp();
        SelectionCatalogueTest::SetUp();
        backupFolder = useWorkFolders();
        InstallProcessHooks();
        standAlonePassword = SystemDef().PASSWORD;
        ASSERT_EQ(run(false), 1) << messages.texts().join(u'|').toStdString();
        database = source + QStringLiteral("/qxacc.fdb");
    }
    void TearDown() override
    {
        d->IBDatabaseDAT.ForceClose();
        RunGfix({QStringLiteral("-online"), database});
        ClearProcessHooks();
        SystemDef().データ破損チェック区 = 0;
        ConnectMode = cmStandAlone;
        SelectionCatalogueTest::TearDown();
    }

    // F6 of row 1 into the save folder, or F7 from it over row 1.
    int run(bool restore)
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        return restore ? module->DataFukugen(backupFolder) : module->DataHozon(backupFolder);
    }
    // Stand-alone (empty host), or client-server through the run's server under the name.
    void connectUnder(const QString& host)
    {
        d->IBDatabaseDAT.ForceClose();
        d->IBDatabaseDEF.ForceClose();
        TSystemDef& sd = SystemDef();
        if (host.isEmpty()) {
            ConnectMode = cmStandAlone;
            sd.HOSTNAME.clear();
            sd.USER = Fixture::User();
            sd.PASSWORD = standAlonePassword;
        } else {
            ConnectMode = cmClientServer;
            sd.HOSTNAME = host;
            sd.USER = server.user;
            sd.PASSWORD = server.password;
        }
        ASSERT_TRUE(d->fnAccDefConnected(sd.HOSTNAME, true)) << messages.texts().join(u'|').toStdString();
    }
    QString rowOne() { return value(QStringLiteral("SELECT ENTTEXT || '|' || NENDO || '|' || DATA_STATUS || '|' || DATALOCK FROM DATALIST WHERE REC=1")); }
    static QString thisComputer()
    {
        char name[256] = {};
        return ::gethostname(name, sizeof name - 1) == 0 ? QString::fromLocal8Bit(name) : QString();
    }

    ServerEnv server;
    QString backupFolder, database, standAlonePassword;
};

TEST_F(ShutDownDataSetTest, F6AndF7TellTheShutdownAndChangeNothing)
{
    const bool viaServer = server.Load();
    const QString port = viaServer ? server.host.section(u'/', 1) : QString();
    QStringList hosts{QString()};
    if (viaServer)
        hosts << QStringLiteral("localhost/") + port << QStringLiteral("127.0.0.1/") + port << thisComputer() + u'/' + port;
    d->IBDatabaseDAT.ForceClose();
    ASSERT_TRUE(RunGfix({QStringLiteral("-shut"), QStringLiteral("full"), QStringLiteral("-force"), QStringLiteral("0"), database}));

    for (const QString& host : hosts) {
        SCOPED_TRACE(host.isEmpty() ? std::string("stand-alone") : host.toStdString());
        connectUnder(host);
        for (const bool check : {true, false}) {
            SCOPED_TRACE(check ? "damage check on" : "damage check off");
            SystemDef().データ破損チェック区 = check ? 1 : 0;
            for (const bool restore : {false, true}) {
                SCOPED_TRACE(restore ? "F7" : "F6");
                const QStringList before = TreeHashes({source, backupFolder});
                const QString rowBefore = rowOne();
                messages.shown.clear();
                EXPECT_NE(run(restore), 1);
                const QStringList told = messages.texts();
                EXPECT_FALSE(told.filter(kShutDown).isEmpty()) << told.join(u'|').toStdString();
                EXPECT_TRUE(told.filter(QStringLiteral("別のプロセス")).isEmpty()) << told.join(u'|').toStdString();
                EXPECT_TRUE(told.filter(QStringLiteral("破損")).isEmpty()) << told.join(u'|').toStdString();
                EXPECT_EQ(TreeHashes({source, backupFolder}), before);
                EXPECT_EQ(rowOne(), rowBefore);
                EXPECT_FALSE(ConnectionLost) << told.join(u'|').toStdString(); // a shutdown is no lost connection
                ConnectionLost = false;
            }
        }
    }

    connectUnder(QString());
    ASSERT_TRUE(RunGfix({QStringLiteral("-online"), database}));
    messages.shown.clear();
    EXPECT_EQ(run(false), 1) << messages.texts().join(u'|').toStdString();
}

} // namespace
