// The folder swap of paste and shared store-back: a kill at its step, a swap cut off
// between its two renames, and the catalogue read that puts such a folder back.
#include "core/DataFolderReplace.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/FolderUtils.h"
#include "core/TDataSentakuListCtl.h"
#include "platform/text/ProcessIdentity.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The hidden swap folders left beside a target.
QStringList swapLeftovers(const QString& parent)
{
    return QDir(parent).entryList({QStringLiteral(".*-old-*"), QStringLiteral(".*-new-*")},
                                  QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
}

// In the child: swaps a folder of new content over QX_SWAP_TARGET.
TEST(DataFolderReplaceCrashChild, Swap)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    const QString target = qEnvironmentVariable("QX_SWAP_TARGET");
    DataFolderReplace replace(target);
    ASSERT_TRUE(replace.IsValid());
    writeText(replace.StagingPath() + QStringLiteral("/qxacc.fdb"), "new database");
    writeText(replace.StagingPath() + QStringLiteral("/qxacc.ini"), "new info");
    EXPECT_TRUE(replace.Commit());
}

TEST(DataFolderReplace, KilledRightAfterTheExchangeLeavesTheNewFolderWhole)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path()); // the old content is removed only inside a data root
    const QString target = root.filePath(QStringLiteral("DATA0001"));
    writeText(target + QStringLiteral("/qxacc.fdb"), "old database");
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_SWAP_TARGET"), target);
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("DataFolderReplaceCrashChild.Swap"), "folder-swap-exchanged", env, &output))
        << output.toStdString();
    // The target was never missing: it holds the new content, all of it.
    EXPECT_EQ(readText(target + QStringLiteral("/qxacc.fdb")), "new database");
    EXPECT_EQ(readText(target + QStringLiteral("/qxacc.ini")), "new info");
    // The old content waits under the staging name; a catalogue read leaves the live folder alone.
    EXPECT_FALSE(DataFolderReplace::RepairCutSwap(target));
    EXPECT_EQ(readText(target + QStringLiteral("/qxacc.fdb")), "new database");
}

TEST(DataFolderReplace, SwapReplacesAndLeavesNothingBeside)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path()); // the old content is removed only inside a data root
    const QString target = root.filePath(QStringLiteral("DATA0001"));
    writeText(target + QStringLiteral("/qxacc.fdb"), "old database");
    writeText(target + QStringLiteral("/old-only.txt"), "x");
    DataFolderReplace replace(target);
    writeText(replace.StagingPath() + QStringLiteral("/qxacc.fdb"), "new database");
    ASSERT_TRUE(replace.Commit());
    EXPECT_EQ(readText(target + QStringLiteral("/qxacc.fdb")), "new database");
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old-only.txt")));
    EXPECT_TRUE(swapLeftovers(root.path()).isEmpty()) << swapLeftovers(root.path()).join(u' ').toStdString();
}

// An office area shared by a group (2775) stays so after a swap: the setgid bit keeps new
// files in the group, and the new folder is as open as the old one, no more.
TEST(DataFolderReplace, SwapKeepsTheTargetsModeWithItsSetgidBit)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path());
    for (const mode_t mode : {mode_t(02775), mode_t(0700)}) {
        SCOPED_TRACE(mode);
        const QString target = root.filePath(QStringLiteral("DATA%1").arg(mode, 0, 8));
        writeText(target + QStringLiteral("/qxacc.fdb"), "old database");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
        DataFolderReplace replace(target);
        writeText(replace.StagingPath() + QStringLiteral("/qxacc.fdb"), "new database");
        ASSERT_TRUE(replace.Commit());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(readText(target + QStringLiteral("/qxacc.fdb")), "new database");
    }
}

// The state a swap without the exchange leaves when cut between its renames: the target
// gone, its old content renamed aside, the new content still in staging.
struct CutSwap
{
    explicit CutSwap(const QString& parent)
        : target(parent + QStringLiteral("/DATA0001"))
    {
        writeText(parent + QStringLiteral("/.DATA0001-old-a1B2c3/qxacc.fdb"), "old database");
        writeText(parent + QStringLiteral("/.DATA0001-new-d4E5f6/qxacc.fdb"), "half");
        // Another folder's complete swap stays as it is.
        writeText(parent + QStringLiteral("/DATA0002/qxacc.fdb"), "other");
    }
    QString target;
};

TEST(DataFolderReplace, CutSwapIsPutBack)
{
    enum By { byTarget, byParent, byCatalogueRows };
    struct Case { const char* name; By by; };
    for (const Case& c : {Case{"by the target", byTarget}, Case{"by its parent", byParent},
                          Case{"among the catalogue's rows", byCatalogueRows}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        AddSafeDirectoryRoot(root.path());
        const CutSwap cut(root.path());
        if (c.by == byParent)
            DataFolderReplace::RepairCutSwaps(root.path());
        else if (c.by == byTarget) {
            EXPECT_TRUE(DataFolderReplace::RepairCutSwap(cut.target));
        } else {
            // Rows whose folders are there, missing without a swap, or in another folder.
            DataFolderReplace::RepairCutSwapsOf({root.filePath(QStringLiteral("DATA0002")), cut.target,
                                                root.filePath(QStringLiteral("DATA0009")),
                                                root.filePath(QStringLiteral("elsewhere/DATA0001"))});
            EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("DATA0009"))));
        }
        EXPECT_EQ(readText(cut.target + QStringLiteral("/qxacc.fdb")), "old database");
        EXPECT_EQ(readText(root.filePath(QStringLiteral("DATA0002/qxacc.fdb"))), "other");
        EXPECT_TRUE(swapLeftovers(root.path()).isEmpty()) << swapLeftovers(root.path()).join(u' ').toStdString();
    }
}

TEST(DataFolderReplace, CatalogueRowsRepairOnlyTheirOwnFolders)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path());
    const CutSwap cut(root.path());
    DataFolderReplace::RepairCutSwapsOf({root.filePath(QStringLiteral("DATA0002"))});
    // DATA0001 is no row of this read: its cut swap waits for the read that lists it.
    EXPECT_FALSE(QFileInfo::exists(cut.target));
    EXPECT_EQ(readText(root.filePath(QStringLiteral(".DATA0001-old-a1B2c3/qxacc.fdb"))), "old database");
}

TEST(DataFolderReplace, NoRepairWithoutAnOldFolder)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path()); // the old content is removed only inside a data root
    // A folder being made for the first time has only a staging folder: it is not touched.
    writeText(root.filePath(QStringLiteral(".DATA0003-new-x1Y2z3/qxacc.fdb")), "being made");
    EXPECT_FALSE(DataFolderReplace::RepairCutSwap(root.filePath(QStringLiteral("DATA0003"))));
    EXPECT_EQ(readText(root.filePath(QStringLiteral(".DATA0003-new-x1Y2z3/qxacc.fdb"))), "being made");
}

// On a network file system the staging folder's lock holds only on the computer that took
// it: the run named beside the folder is what another computer goes by. A staging folder of
// another computer's run, or of a run an earlier build named (without its process's namespace),
// is never taken for abandoned; one of a run of this computer that is gone goes with its mark.
TEST(DataFolderReplace, AStagingFolderOfAnotherComputersRunIsLeftAlone)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path());
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    ProcessIdentity endedRun = ProcessIdentity::This();
    endedRun.Pid = ended.processId();
    endedRun.Started = ProcessStartTicks(endedRun.Pid);
    ASSERT_TRUE(ended.waitForFinished());
    ProcessIdentity clone = endedRun; // this machine id, another computer's name and boot
    clone.Host = QStringLiteral("clonedcomputer");
    clone.Boot = QStringLiteral("0123456789abcdef0123456789abcdef");
    const QString other = QStringLiteral(".DATA0001-new-a1B2c3"), gone = QStringLiteral(".DATA0002-new-d4E5f6"),
                  earlier = QStringLiteral(".DATA0003-new-g7H8i9"), cloned = QStringLiteral(".DATA0004-new-j1K2l3");
    const struct { QString staging; QByteArray run; } marks[] = {
        {other, "another-computer:4242"},
        {earlier, (QSysInfo::machineHostName() + QStringLiteral(":%1").arg(endedRun.Pid)).toUtf8()},
        {cloned, clone.Text().toUtf8()},
        {gone, endedRun.Text().toUtf8()},
    };
    for (const auto& m : marks) {
        writeText(root.filePath(m.staging + QStringLiteral("/qxacc.fdb")), "stored back from elsewhere");
        writeText(root.filePath(m.staging + QStringLiteral(".run")), m.run);
    }

    DataFolderReplace::RepairCutSwaps(root.path());
    const QStringList kept{other, earlier, cloned};
    EXPECT_EQ(swapLeftovers(root.path()), kept);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{other + QStringLiteral(".run"), earlier + QStringLiteral(".run"), cloned + QStringLiteral(".run")}));
    for (const QString& staging : kept)
        EXPECT_EQ(readText(root.filePath(staging + QStringLiteral("/qxacc.fdb"))), "stored back from elsewhere");
}

// A swap leaves nothing of its run beside the target.
TEST(DataFolderReplace, TheRunsMarkGoesWithTheSwap)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path());
    const QString target = root.filePath(QStringLiteral("DATA0001"));
    writeText(target + QStringLiteral("/qxacc.fdb"), "old database");
    {
        DataFolderReplace replace(target);
        EXPECT_TRUE(QFileInfo::exists(replace.StagingPath() + QStringLiteral(".run")));
        writeText(replace.StagingPath() + QStringLiteral("/qxacc.fdb"), "new database");
        ASSERT_TRUE(replace.Commit());
    }
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("DATA0001")});
}

class CatalogueRepairTest : public SystemDbTest
{
};

TEST_F(CatalogueRepairTest, CatalogueReadPutsBackACutSwap)
{
    QTemporaryDir root;
    AddSafeDirectoryRoot(root.path()); // the old content is removed only inside a data root
    const CutSwap cut(root.path());
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=3"), {{"P", cut.target}});
    TDataSentakuListCtl ctl;
    ctl.Execute(0, 1, false, QString());
    EXPECT_EQ(readText(cut.target + QStringLiteral("/qxacc.fdb")), "old database");
    EXPECT_TRUE(swapLeftovers(root.path()).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// A paste cut before its exchange leaves its whole new copy in the staging folder, one cut
// after it the old content: the catalogue read that lists the target removes either once
// the run is gone, and the target keeps what it held at the cut. A staging folder whose
// run still works is left alone.
TEST_F(CatalogueRepairTest, CatalogueReadClearsTheStagingOfAGoneRun)
{
    struct Case
    {
        const char* point;
        const char* target; // the target's database afterwards
    };
    const Case cases[] = {
        {"folder-swap-staged", "old database"},
        {"folder-swap-exchanged", "new database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        QTemporaryDir root;
        AddSafeDirectoryRoot(root.path());
        const QString target = root.filePath(QStringLiteral("DATA0001"));
        writeText(target + QStringLiteral("/qxacc.fdb"), "old database");
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_SWAP_TARGET"), target);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("DataFolderReplaceCrashChild.Swap"), c.point, env, &output))
            << output.toStdString();
        ASSERT_EQ(swapLeftovers(root.path()).size(), 1);
        // A paste of this process onto the same target, alive.
        DataFolderReplace working(target);
        writeText(working.StagingPath() + QStringLiteral("/qxacc.fdb"), "being pasted");

        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=3"), {{"P", target}});
        TDataSentakuListCtl ctl;
        ctl.Execute(0, 1, false, QString());
        EXPECT_EQ(readText(target + QStringLiteral("/qxacc.fdb")), c.target);
        EXPECT_EQ(swapLeftovers(root.path()), QStringList{QFileInfo(working.StagingPath()).fileName()});
        EXPECT_EQ(readText(working.StagingPath() + QStringLiteral("/qxacc.fdb")), "being pasted");
        EXPECT_TRUE(messages.shown.empty());
    }
}

} // namespace
