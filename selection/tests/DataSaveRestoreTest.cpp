// Saving a data set of the data-selection module into a folder and restoring it into
// another row, on the fixture catalogue.
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "core/TDataInfomation.h"
#include "core/TBackupRestoreThread.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

class DataSaveRestoreTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        QDir().mkpath(sd.TEMPDIR);
        backupFolder = folder.Root() + QStringLiteral("/usb");
        module = openModule({QStringLiteral("SyoriType=0")});
    }
    void TearDown() override
    {
        module.reset();
        SelectionCatalogueTest::TearDown();
    }
    void selectRec(int rec) { selectRow(*module, rec); }
    static TDataInfomationRec databaseInfo(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataBaseInfo(dataFolder, rec);
        return rec;
    }

    QString backupFolder;
    std::unique_ptr<TDataSentakuBox> module;
};

// What a save writes holds the company's data: owner-only while it is written and after,
// whatever the umask.
TEST_F(DataSaveRestoreTest, TheSavedBackupIsOwnerOnlyWhateverTheUmask)
{
    selectRec(1);
    const ::mode_t oldMask = ::umask(002);
    const int saved = module->DataHozon(backupFolder);
    ::umask(oldMask);
    ASSERT_EQ(saved, 1);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(backupFolder + QStringLiteral("/qxacc.fbk")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(DataSaveRestoreTest, SavedDataSetRestoresIntoAFreeRowAsItWas)
{
    selectRec(1);
    ASSERT_EQ(module->DataHozon(backupFolder), 1);
    ASSERT_TRUE(QFile::exists(backupFolder + QStringLiteral("/qxacc.fbk")));
    EXPECT_EQ(QDir(backupFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qxacc.fbk")});

    selectRec(2);
    ASSERT_EQ(module->DataFukugen(backupFolder), 1);
    const TDataInfomationRec saved = databaseInfo(source), restored = databaseInfo(target);
    EXPECT_EQ(restored.SHOUGOU, saved.SHOUGOU);
    EXPECT_EQ(restored.KISHU, saved.KISHU);
    EXPECT_EQ(restored.SIWAKE, saved.SIWAKE);
    EXPECT_EQ(restored.TOTALSIWAKE, saved.TOTALSIWAKE);
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), saved.DATALISTNAME);
    TDataInfomationRec state;
    TDataInfomation().ReadDataInfo(target, state);
    EXPECT_EQ(state.STATUS, 1);
    // The operator's backup keeps its zone block; only the work copy loses it.
    TBackupRestoreThread zone(true);
    EXPECT_TRUE(zone.ReadZoneInfo(backupFolder + QStringLiteral("/qxacc.fbk"), false));
    EXPECT_EQ(zone.SHOUGOU, saved.SHOUGOU);
}

TEST_F(DataSaveRestoreTest, RestoreFromAFolderWithoutABackupNamesTheFileAndChangesNothing)
{
    QDir().mkpath(backupFolder);
    selectRec(2);
    EXPECT_EQ(module->DataFukugen(backupFolder), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("この場所には、バックアップファイル(qxacc.fbk)がありませんでした。")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/qxacc.fdb")));
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=2")), QString());
}

// A restore into a data folder another account may write into (an office folder shared
// through a group, setgid 2775, the operator's own) is refused before anything of the data
// set changes: every file in the folder is as it was, byte for byte, and the operator is told
// which folder and what to change.
TEST_F(DataSaveRestoreTest, ARestoreThatWouldBeRefusedIsRefusedBeforeAnythingChanges)
{
    selectRec(1);
    ASSERT_EQ(module->DataHozon(backupFolder), 1);
    const QByteArray folderName = QFile::encodeName(source);
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), 65534), 0); // a group of the office
    ASSERT_EQ(::chmod(folderName.constData(), 02775), 0);
    const QStringList before = FolderHashes(source);
    ASSERT_FALSE(before.isEmpty());
    messages.shown.clear();
    selectRec(1);
    EXPECT_EQ(module->DataFukugen(backupFolder), 0);
    EXPECT_EQ(FolderHashes(source), before);
    const QString told = messages.texts().join(u'|');
    for (const QString& part : {QStringLiteral("このデータフォルダに対する処理は行えません。"), source,
                                QStringLiteral("chmod go-w")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
    ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
}

TEST_F(DataSaveRestoreTest, SaveIntoTheTemporaryFolderIsRefused)
{
    selectRec(1);
    EXPECT_EQ(module->DataHozon(SystemDef().TEMPDIR), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。")));
    EXPECT_FALSE(QFile::exists(SystemDef().TEMPDIR + QStringLiteral("/qxacc.fbk")));
}

// In the child of the killed-save test: saves data set 1 into QX_SAVE_FOLDER and, as the
// crash child, dies at the point it was given.
TEST_F(DataSaveRestoreTest, KilledSaveChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the killed-save test";
    selectRec(1);
    module->DataHozon(qEnvironmentVariable("QX_SAVE_FOLDER"));
}

// A save killed while the engine's backup is written or once it is complete, before it takes
// the old backup's place, leaves the operator's earlier backup as it was and its own work file
// beside it; a save into the folder while another save holds it leaves that file (it may be
// the other's), and the next save alone removes it: only the new backup stays.
TEST_F(DataSaveRestoreTest, SavesKilledPartWayLeaveNothingTheNextSaveDoesNotRemove)
{
    selectRec(1);
    ASSERT_EQ(module->DataHozon(backupFolder), 1);
    for (const char* point : {"backup-written", "save-backup-complete"}) {
        SCOPED_TRACE(point);
        const QStringList earlier = FolderHashes(backupFolder);
        ASSERT_EQ(earlier.size(), 1);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_SAVE_FOLDER"), backupFolder);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("DataSaveRestoreTest.KilledSaveChild"), point, env, &output))
            << output.toStdString();
        const QStringList left = FolderHashes(backupFolder);
        ASSERT_EQ(left.size(), 2) << left.join(u'|').toStdString();
        EXPECT_TRUE(left.contains(earlier.front()));
        EXPECT_TRUE(left.front().startsWith(QStringLiteral(".qxacc-"))) << left.join(u'|').toStdString();

        const int other = ::open(QFile::encodeName(backupFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_SH), 0); // another save at work in the folder
        selectRec(1);
        EXPECT_EQ(module->DataHozon(backupFolder), 1);
        ::close(other);
        EXPECT_TRUE(FolderHashes(backupFolder).front().startsWith(QStringLiteral(".qxacc-")));

        selectRec(1);
        EXPECT_EQ(module->DataHozon(backupFolder), 1);
        EXPECT_EQ(QDir(backupFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("qxacc.fbk")});
    }
}

// A process that holds a folder alone and is then stopped, as a save stopped in its clean-up
// is; it is ended when the test ends, however the test ends.
class StoppedFolderHolder
{
public:
    explicit StoppedFolderHolder(const QString& folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        m_stopped = m_pid > 0 && ::waitpid(m_pid, &status, WUNTRACED) == m_pid && WIFSTOPPED(status);
    }
    ~StoppedFolderHolder()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    StoppedFolderHolder(const StoppedFolderHolder&) = delete;
    StoppedFolderHolder& operator=(const StoppedFolderHolder&) = delete;
    bool Stopped() const { return m_stopped; }

private:
    pid_t m_pid = -1;
    bool m_stopped = false;
};

// Another save stopped while it holds the folder alone for its clean-up: this save waits a short
// while, then saves without the hold, where it would wait as long as the other stays stopped.
TEST_F(DataSaveRestoreTest, ASaveStoppedInItsCleanUpDoesNotHoldTheNextOne)
{
    QDir().mkpath(backupFolder);
    const StoppedFolderHolder holder(backupFolder);
    ASSERT_TRUE(holder.Stopped());
    selectRec(1);
    EXPECT_EQ(module->DataHozon(backupFolder), 1);
    EXPECT_EQ(QDir(backupFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("qxacc.fbk")});
    EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QStringLiteral("確保せずに保存します")));
}

} // namespace
