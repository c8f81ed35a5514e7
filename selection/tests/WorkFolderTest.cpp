// The work folders of runs sharing one temporary folder: a folder is never taken from a live run,
// not in its first moment, not from another computer whose locks are not shared with this one;
// the folder of a run proven gone is removed by the next run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/ProcessNames.h"
#include "selection/WorkFolder.h"
#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/GatedChild.h"

namespace {

class WorkFolderTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    TSystemDef saved = SystemDef();

    void SetUp() override
    {
        SystemDef().TEMPDIR = root.filePath(QStringLiteral("temp"));
        SystemDef().LOGDIR = root.filePath(QStringLiteral("log"));
        QDir().mkpath(SystemDef().TEMPDIR);
    }
    void TearDown() override { SystemDef() = saved; }

    static QString temp(const QString& name) { return JoinPath(SystemDef().TEMPDIR, name); }
    static QStringList logged() { return DmTest::logLines(DmTest::logFile("log")); }
};

// In the child: makes and ends work folders for QX_ROUNDS rounds in QX_WORK_TEMP once released,
// writing a file into each and reading it back, and tells how many could not be made and how many
// lost their file while the run lived.
TEST(WorkFolderRaceChild, MakesWorkFolders)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    SystemDef().TEMPDIR = qEnvironmentVariable("QX_WORK_TEMP");
    SystemDef().LOGDIR = qEnvironmentVariable("QX_WORK_LOG");
    const int rounds = qEnvironmentVariableIntValue("QX_ROUNDS");
    GatedChild::WaitAtGate();
    int refused = 0, taken = 0;
    for (int round = 0; round < rounds; ++round) {
        WorkFolder work;
        if (!work.IsValid()) {
            ++refused;
            continue;
        }
        QFile mark(work.FilePath(QStringLiteral("mark")));
        const QByteArray text = QByteArray::number(round);
        if (!mark.open(QIODevice::WriteOnly) || mark.write(text) != text.size() || !mark.flush()) {
            ++taken;
            continue;
        }
        mark.close();
        QFile again(work.FilePath(QStringLiteral("mark")));
        if (!again.open(QIODevice::ReadOnly) || again.readAll() != text)
            ++taken;
    }
    GatedChild::TellAndHold(QStringLiteral("refused=%1 taken=%2").arg(refused).arg(taken).toLatin1().constData());
}

// Three runs make folders at once, their flock coming a millisecond late as on a loaded machine:
// a folder is never seen before its run holds it, so none is refused or emptied under its run.
TEST_F(WorkFolderTest, RunsMakingFoldersAtOnceWithLateLocksNeverTakeEachOthers)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_WORK_TEMP"), SystemDef().TEMPDIR);
    env.insert(QStringLiteral("QX_WORK_LOG"), SystemDef().LOGDIR);
    env.insert(QStringLiteral("QX_ROUNDS"), QStringLiteral("1000"));
    env.insert(QStringLiteral("QX_FLOCK_DELAY_US"), QStringLiteral("1000"));
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QX_NO_LOCK_LIB));
    std::vector<std::unique_ptr<GatedChild>> runs;
    for (int i = 0; i < 3; ++i) {
        runs.push_back(std::make_unique<GatedChild>(QStringLiteral("WorkFolderRaceChild.MakesWorkFolders"), env));
        ASSERT_TRUE(runs.back()->Ready()) << runs.back()->Output().toStdString();
    }
    for (auto& run : runs)
        ASSERT_TRUE(run->Release());
    for (auto& run : runs) {
        EXPECT_EQ(run->Result(), "refused=0 taken=0") << run->Output().toStdString();
        EXPECT_TRUE(run->End());
    }
    EXPECT_TRUE(QDir(SystemDef().TEMPDIR).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(logged().isEmpty()) << logged().join(u'\n').toStdString();
}

// The sweep, as any run's next work folder makes it, on the folders that runs left: only a
// folder whose lock is free and whose held file names a process this computer proves gone goes.
// A free lock alone proves nothing where locks are not shared between computers (another
// computer's live run, or this computer's seen from there), and a name that tells no process
// cannot be judged; what is kept for that is named in the error log once.
TEST_F(WorkFolderTest, OnlyAFolderWhoseRunIsProvenGoneIsRemoved)
{
    const ProcessNames names(ProcessIdentity::This());
    struct Case { const char* name; const char* folder; QByteArray held; bool locked; bool removed; const char* told; };
    const Case cases[] = {
        {"a killed run's", "qxwork-gone01", names.LaterStart.Text().toLatin1(), false, true, nullptr},
        {"a killed run's, of an earlier boot", "qxwork-gone02", names.EarlierBoot.Text().toLatin1(), false, true, nullptr},
        {"a run killed while its folder was made", ".qxwork-gone03", names.LaterStart.Text().toLatin1(), false, true, nullptr},
        {"a live run's, its lock not seen here", "qxwork-live01", names.Live.Text().toLatin1(), false, false, nullptr},
        {"a live run's, its lock held", "qxwork-live02", names.LaterStart.Text().toLatin1(), true, false, nullptr},
        {"another computer's", "qxwork-other1", names.OtherComputer.Text().toLatin1(), false, false, "他のコンピュータの処理"},
        {"a computer cloned from this one", "qxwork-other2", names.ClonedComputer.Text().toLatin1(), false, false, "他のコンピュータの処理"},
        {"one naming no process", "qxwork-blank1", QByteArray(), false, false, "持ち主の処理を確認できない"},
        {"one being made, not yet held", ".qxwork-make01", QByteArray("-"), false, false, nullptr},
    };
    std::vector<int> holds;
    for (const Case& c : cases) {
        const QString folder = temp(QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile work(JoinPath(folder, QStringLiteral("qxacc.fbk")));
        ASSERT_TRUE(work.open(QIODevice::WriteOnly));
        work.write("a backup");
        work.close();
        if (c.held == "-")
            continue;
        QFile held(JoinPath(folder, QStringLiteral(".qxtmp-a1b2c3")));
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.write(c.held);
        held.close();
        if (c.locked) {
            holds.push_back(::open(QFile::encodeName(held.fileName()).constData(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(holds.back(), LOCK_EX), 0);
        }
    }
    WorkFolder::RemoveEnded();
    WorkFolder::RemoveEnded(); // a second sweep tells nothing again
    const QStringList log = logged();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = temp(QLatin1String(c.folder));
        EXPECT_EQ(!QFileInfo::exists(folder), c.removed);
        const auto toldOf = std::count_if(log.cbegin(), log.cend(), [&](const QString& line) { return line.contains(folder); });
        EXPECT_EQ(toldOf, c.told ? 1 : 0) << log.join(u'\n').toStdString();
        if (c.told && toldOf == 1) {
            EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [&](const QString& line) {
                return line.contains(folder) && line.contains(QString::fromUtf8(c.told));
            }));
        }
    }
    for (const int fd : holds)
        ::close(fd);
}

// A work folder names its run in its held file from its first moment, and goes with its run.
TEST_F(WorkFolderTest, AFolderNamesItsRunAndGoesWithIt)
{
    QString path;
    {
        WorkFolder work;
        ASSERT_TRUE(work.IsValid());
        path = work.Path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("qxwork-")));
        const QStringList held = QDir(path).entryList({QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden);
        ASSERT_EQ(held.size(), 1);
        QFile f(JoinPath(path, held.constFirst()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromLatin1(f.readAll()), ProcessIdentity::This().Text());
        WorkFolder::RemoveEnded();
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
