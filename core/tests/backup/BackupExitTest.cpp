// Backups through the services in processes of their own, each ending as the programs end
// (the engine shut down once at the end of main, after the work): none crashes or hangs on
// its way out.

#include <QProcess>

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
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QX_TEST_USER"), SystemDef().USER);
        env.insert(QStringLiteral("QX_TEST_DATABASE"), database);
        env.insert(QStringLiteral("QX_TEST_BACKUP"), folder.Root() + QStringLiteral("/loop.fbk"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=BackupExitChild.Backups")});
        ASSERT_TRUE(p.waitForFinished(120000)) << "the child hangs";
        const QString output = QString::fromLocal8Bit(p.readAll());
        ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << output.toStdString();
        ASSERT_EQ(p.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QLatin1String("[  PASSED  ] 1 test"))) << output.toStdString();
    }
    EXPECT_GT(QFileInfo(folder.Root() + QStringLiteral("/loop.fbk")).size(), 20'000);
}

} // namespace
