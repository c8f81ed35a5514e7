// Two computers cloned from one disk image share the machine id and differ in name (and boot):
// on a shared folder without locks neither takes the other's live run for gone, so neither
// clears the other's status or take-out claim, and the operator is told once that another
// computer has this one's machine id. (A store-back's staging folder is never made where no lock
// is had; a clone's staging mark is judged in the staging folder's own tests.)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/ShareClaim.h"
#include "core/SharedMachineIdNotice.h"
#include "core/TDataInfomation.h"
#include "platform/text/ProcessIdentity.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/GatedChild.h"
#include "tools/testsupport/PreloadList.h"

namespace {

// What a computer holds in its own folder: a data set with a run's status (copied from) and a
// shared folder under its take-out claim.
struct Holdings
{
    explicit Holdings(const QString& root)
        : set(root + QStringLiteral("/set")), shared(root + QStringLiteral("/shared"))
    {
        QDir().mkpath(set);
        QDir().mkpath(shared);
    }
    QString set, shared;
};

// Whether the other computer's holdings in root are all kept by this computer's look at them.
QByteArray judge(const QString& root)
{
    const Holdings other(root);
    TDataInfomation info;
    TDataInfomationRec rec;
    const bool status = info.ReadDataInfo(other.set, rec) && rec.STATUS == 6;
    const bool claim = ShareClaim::Claimed(other.shared);
    return QByteArray("status=") + (status ? "kept" : "cleared") + " claim=" + (claim ? "kept" : "cleared");
}

const QByteArray kAllKept = "status=kept claim=kept";

class ClonedComputerTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
    }
};

// In the child, the clone: holds its own things in QX_CLONE_OWN, judges this computer's in
// QX_CLONE_OTHER, tells the judgement and holds until told to end.
TEST_F(ClonedComputerTest, CloneChildHoldsAndJudges)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a test";
    const QString own = qEnvironmentVariable("QX_CLONE_OWN");
    const Holdings mine(own);
    TDataInfomation info;
    ASSERT_TRUE(info.WriteDataStatus(mine.set, 6));
    const ShareClaim claim(mine.shared);
    ASSERT_TRUE(claim.Taken());
    GatedChild::TellAndHold(judge(qEnvironmentVariable("QX_CLONE_OTHER")).constData());
}

TEST_F(ClonedComputerTest, NeitherClearsTheOthersLiveRuns)
{
    QTemporaryDir ids;
    const QString boot = ids.filePath(QStringLiteral("boot_id"));
    QFile bootFile(boot);
    ASSERT_TRUE(bootFile.open(QIODevice::WriteOnly) && bootFile.write("01234567-89ab-cdef-0123-456789abcdef\n") > 0);
    bootFile.close();
    // The clone: this kernel's machine id, a boot id and a computer name of its own, and no locks
    // on files (a shared folder without locks: only the runs' names tell).
    const QStringList clone{QStringLiteral("unshare"), QStringLiteral("-r"), QStringLiteral("--uts"), QStringLiteral("--mount"),
                            QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount --bind \"$QX_CLONE_BOOT\" /proc/sys/kernel/random/boot_id && hostname clonedpc"
                                           " || exit 90; exec \"$@\""),
                            QStringLiteral("sh")};
    QProcess probe;
    QProcessEnvironment probeEnv = QProcessEnvironment::systemEnvironment();
    probeEnv.insert(QStringLiteral("QX_CLONE_BOOT"), boot);
    probe.setProcessEnvironment(probeEnv);
    probe.start(clone[0], clone.mid(1) << QStringLiteral("true"));
    if (QStandardPaths::findExecutable(clone[0]).isEmpty() || !probe.waitForFinished(-1) || probe.exitCode() != 0)
        GTEST_SKIP() << "no private namespaces for this account here";

    InstallSharedMachineIdNotice();
    messages.shown.clear();
    const QString mineRoot = folder.Root() + QStringLiteral("/this"), cloneRoot = folder.Root() + QStringLiteral("/clone");
    const Holdings mine(mineRoot);
    TDataInfomation info;
    ASSERT_TRUE(info.WriteDataStatus(mine.set, 6));
    const ShareClaim claim(mine.shared);
    ASSERT_TRUE(claim.Taken());

    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_CLONE_BOOT"), boot);
    env.insert(QStringLiteral("QX_CLONE_OWN"), cloneRoot);
    env.insert(QStringLiteral("QX_CLONE_OTHER"), mineRoot);
    env.insert(QStringLiteral("LD_PRELOAD"), PreloadList(QStringLiteral(QX_NO_LOCK_LIB)));
    env.insert(QStringLiteral("QX_NO_LOCK_UNDER"), QFileInfo(folder.Root()).canonicalFilePath()); // the shared folder only
    // The engine's lock folder is no file of an account mapped in the clone's namespaces: one of
    // its own, the clone's databases being its own.
    QTemporaryDir engineLocks;
    env.insert(QStringLiteral("FIREBIRD_LOCK"), engineLocks.path());
    GatedChild child(QStringLiteral("ClonedComputerTest.CloneChildHoldsAndJudges"), env, clone);
    EXPECT_EQ(child.Result(), kAllKept) << child.Output().toStdString(); // the clone keeps this computer's
    EXPECT_EQ(judge(cloneRoot), kAllKept);                                // and this computer the clone's
    EXPECT_TRUE(child.End()) << child.Output().toStdString();

    QCoreApplication::processEvents(); // the notice comes from the event loop
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("clonedpc")));
    ProcessIdentity::SetSharedMachineIdNotice({});
}

} // namespace
