// Backups through the services in processes of their own, each ending as the programs end
// (the engine shut down once at the end of main, after the work): none crashes or hangs on
// its way out.

#include <QProcessEnvironment>

#include "core/tests/backup/BackupTestSupport.h"
#include "platform/db/FbApi.h"
#include "platform/db/FbServices.h"
#include "tools/fixture/CrashChild.h"

namespace {

const int kChildren = 12;
const int kBackupsPerChild = 4;

// In the child: the backups, then the end of a program's main.
TEST(BackupExitChild, Backups)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    const FbApi::EngineShutdownAtEnd engine;
    FbServices services(QString(), qEnvironmentVariable("QX_TEST_USER"), QString());
    const QString backup = qEnvironmentVariable("QX_TEST_BACKUP");
    for (int i = 0; i < kBackupsPerChild; ++i) {
        QFile::remove(backup);
        services.Backup(qEnvironmentVariable("QX_TEST_DATABASE"), backup, {},
                        FbServices::IgnoreLimbo | FbServices::NoGarbageCollection | FbServices::NonTransportable);
    }
}

class BackupExit : public BackupTest
{
};

TEST_F(BackupExit, ManyBackupsInProcessesOfTheirOwnEndCleanly)
{
    for (int child = 0; child < kChildren; ++child) {
        SCOPED_TRACE(child);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_USER"), SystemDef().USER);
        env.insert(QStringLiteral("QX_TEST_DATABASE"), database);
        env.insert(QStringLiteral("QX_TEST_BACKUP"), folder.Root() + QStringLiteral("/loop.fbk"));
        const ChildEnd end = RunChildTest(QStringLiteral("BackupExitChild.Backups"), env);
        const QString& output = end.output;
        ASSERT_TRUE(end.ended) << "the child hangs";
        ASSERT_EQ(end.signal, 0) << output.toStdString();
        ASSERT_EQ(end.exitCode, 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    }
    EXPECT_GT(QFileInfo(folder.Root() + QStringLiteral("/loop.fbk")).size(), 20'000);
}

} // namespace
