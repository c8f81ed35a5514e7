// Backup, restore and validation of a data set through the services of the embedded engine.

#include "core/tests/backup/BackupTestSupport.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/tests/OtherGroup.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRestoreFailed = QStringLiteral("データベースのリストアに失敗しました。");
const QString kBackupFailed = QStringLiteral("データベースのバックアップに失敗しました。");

class TDMBackup : public BackupTest
{
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        saveFolder = folder.Root() + QStringLiteral("/save");
        QDir().mkpath(saveFolder);
        backup = saveFolder + QStringLiteral("/qxacc.fbk");
    }

    bool shown(const QString& start) const
    {
        for (const auto& m : messages.shown)
            if (m.first.startsWith(start))
                return true;
        return false;
    }

    QString saveFolder, backup;
};

TEST_F(TDMBackup, RoundTripThroughTheWorkFileEmptiesTheProcessHistory)
{
    addProcessHistory(database);
    writeBytes(backup, "an older backup");
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, false));
    EXPECT_GT(bytes(backup).size(), 20'000);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();

    // The live data set changes after the backup; the restore brings back the saved state.
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='changed' WHERE REC=1"));
    ASSERT_TRUE(d->RestoreFDB(3, QString(), database, backup, true));
    EXPECT_TRUE(d->LastRestoreReplaced);
    EXPECT_EQ(value(database, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
              FixtureCompany().shougou);
    EXPECT_EQ(processHistoryRows(database), 0);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMBackup, RestoreOfTheSystemDatabaseKeepsItsRows)
{
    // The process history is only an accounting database's: other databases keep every row.
    const QString system = folder.SystemDatabase();
    const QString sysBackup = saveFolder + QStringLiteral("/qxaccdef.fbk");
    const QString operators = QStringLiteral("SELECT COUNT(*) FROM OPERATOR");
    const QString before = value(system, Fixture::Params(), operators);
    ASSERT_TRUE(d->BackupFDB(3, QString(), system, sysBackup, true));
    ASSERT_TRUE(d->RestoreFDB(3, QString(), system, sysBackup, true));
    EXPECT_EQ(value(system, Fixture::Params(), operators), before);
    EXPECT_TRUE(messages.shown.empty());
}

// A data set's folder whose database name, or the name of the restore's work file beside
// it, stands for another data set's database (a symbolic or a hard link planted by another
// account): the restore is refused before it restores or shuts anything down, and the other
// data set stays as it was and open to everyone.
TEST_F(TDMBackup, ANameThatStandsForAnotherDatabaseIsRefused)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    const QString other = folder.Root() + QStringLiteral("/other/qxacc.fdb");
    QDir().mkpath(QFileInfo(other).path());
    ASSERT_TRUE(QFile::copy(database, other));
    exec(other, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='other data set' WHERE REC=1"));
    const QString row = folder.Root() + QStringLiteral("/row");
    struct Case { const char* name; const char* planted; bool hard; };
    const Case cases[] = {
        {"the database a symbolic link", "qxacc.fdb", false},
        {"the database a hard link", "qxacc.fdb", true},
        {"the work file a symbolic link", "qxacc.fr_", false},
        {"the work file a hard link", "qxacc.fr_", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(row).removeRecursively();
        QDir().mkpath(row);
        const QString planted = row + QLatin1Char('/') + QLatin1String(c.planted);
        ASSERT_TRUE(c.hard ? ::link(QFile::encodeName(other).constData(), QFile::encodeName(planted).constData()) == 0
                           : QFile::link(other, planted));
        const QByteArray before = bytes(other);
        messages.shown.clear();
        EXPECT_FALSE(d->RestoreFDB(3, QString(), row + QStringLiteral("/qxacc.fdb"), backup, true));
        EXPECT_TRUE(shown(kRestoreFailed));
        EXPECT_EQ(bytes(other), before);
        EXPECT_EQ(value(other, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
                  QStringLiteral("other data set"));
    }
}

// In a folder another account may write into, that account could put its own database in
// place of the validated work file before the renaming: the restore is refused before it writes.
TEST_F(TDMBackup, ARestoreIntoAFolderOthersCanWriteIsRefused)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    const QByteArray folderName = QFile::encodeName(dataFolder);
    const std::optional<gid_t> shared = GroupOfAnotherName();
    struct Case { const char* name; unsigned mode; uid_t owner; bool sharedGroup; const char* reason; };
    const Case cases[] = {
        {"writable by a shared group", 0770, ::geteuid(), true, "他の利用者が書き込める"},
        {"writable by a shared group, setgid as an office shares it", 02775, ::geteuid(), true, "他の利用者が書き込める"},
        {"writable by everyone", 0777, ::geteuid(), false, "その他の利用者の書き込み権限"},
        {"another account's", 0755, 65534, false, "この利用者のものではありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.sharedGroup && !shared) || (c.owner != ::geteuid() && ::geteuid() != 0))
            continue; // a set-up this account cannot make here
        ASSERT_EQ(::chown(folderName.constData(), c.owner, c.sharedGroup ? *shared : ::getegid()), 0);
        ASSERT_EQ(::chmod(folderName.constData(), c.mode), 0);
        const QByteArray before = bytes(database);
        messages.shown.clear();
        EXPECT_FALSE(d->RestoreFDB(3, QString(), database, backup, true));
        EXPECT_TRUE(shown(kRestoreFailed));
        EXPECT_TRUE(messages.contains(QString::fromUtf8(c.reason))) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(bytes(database), before);
        EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    }
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
    EXPECT_EQ(value(database, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
              QStringLiteral("live"));
}

// The folder as umask 002 makes it for an account with a private group of its own: group write
// lets no other account in, and the restore goes ahead.
TEST_F(TDMBackup, ARestoreIntoAFolderOfTheAccountsPrivateGroupGoesAhead)
{
    if (!IsPrivateGroupOf(::geteuid(), ::getegid()))
        GTEST_SKIP() << "this account's primary group is shared with other accounts";
    const QString saved = value(database, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    ASSERT_NE(saved, QStringLiteral("live"));
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    exec(database, Fixture::Params(), QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='live' WHERE REC=1"));
    const QByteArray folderName = QFile::encodeName(dataFolder);
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), ::getegid()), 0);
    ASSERT_EQ(::chmod(folderName.constData(), 0775), 0);
    messages.shown.clear();
    EXPECT_TRUE(d->RestoreFDB(3, QString(), database, backup, true)) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(value(database, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")), saved);
}

// A restore puts back a database as open to others as the one it replaces, whatever the umask
// (002, as a desktop account's is); a data set restored where there was none gets the mode the
// engine gives every database it makes, which a umask of 002 does not widen.
TEST_F(TDMBackup, ARestoreKeepsThePermissionsOfTheDatabaseItReplaces)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    const mode_t umaskBefore = ::umask(002);
    struct Case { const char* name; mode_t mode; };
    const Case cases[] = {
        {"owner and group may read", 0640},
        {"only the owner", 0600},
        {"the group may write", 0660},
    };
    const auto modeOf = [](const QString& file) {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), c.mode), 0);
        messages.shown.clear();
        EXPECT_TRUE(d->RestoreFDB(3, QString(), database, backup, true)) << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(d->LastRestoreReplaced);
        EXPECT_EQ(modeOf(database), c.mode);
    }
    const QString fresh = folder.Root() + QStringLiteral("/fresh");
    ASSERT_TRUE(QDir().mkpath(fresh));
    ASSERT_EQ(::chmod(QFile::encodeName(fresh).constData(), 0700), 0);
    EXPECT_TRUE(d->RestoreFDB(3, QString(), fresh + QStringLiteral("/qxacc.fdb"), backup, true));
    EXPECT_EQ(modeOf(fresh + QStringLiteral("/qxacc.fdb")), mode_t(0660));
    ::umask(umaskBefore);
}

// A backup this process's engine writes is owner-only whatever the umask, in every mode: the
// settings' "127.0.0.1" takes the local engine in client-server mode as well.
TEST_F(TDMBackup, ABackupByTheLocalEngineIsOwnerOnlyInEveryMode)
{
    const mode_t umaskBefore = ::umask(002);
    for (const TConnectMode mode : {cmStandAlone, cmClientServer}) {
        SCOPED_TRACE(int(mode));
        ConnectMode = mode;
        for (const bool direct : {true, false}) {
            QFile::remove(backup);
            ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, direct)) << messages.texts().join(u'|').toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << (direct ? "direct" : "through the work file");
        }
    }
    ::umask(umaskBefore);
}

TEST_F(TDMBackup, TruncatedBackupLeavesTheLiveDatabaseByteIdentical)
{
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    const QByteArray whole = bytes(backup);
    writeBytes(backup, whole.left(whole.size() / 2));
    const QByteArray live = bytes(database);

    d->LastRestoreReplaced = true; // left over from an earlier restore
    EXPECT_FALSE(d->RestoreFDB(3, QString(), database, backup, true));
    EXPECT_FALSE(d->LastRestoreReplaced);
    EXPECT_EQ(bytes(database), live);
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(shown(kRestoreFailed));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

TEST_F(TDMBackup, AnAttachedConnectionRefusesTheRestoreAndKeepsWorking)
{
    addProcessHistory(database);
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, backup, true));
    FbDatabase other;
    other.SetDatabaseName(database);
    other.SetParams(Fixture::Params());
    other.Open();

    EXPECT_FALSE(d->RestoreFDB(3, QString(), database, backup, true));
    EXPECT_FALSE(d->LastRestoreReplaced); // what the rebuild asks before putting anything back
    // Told by the caller as in use, as its own check tells it: no failed restore's box here.
    EXPECT_TRUE(d->LastRestoreInUse);
    EXPECT_FALSE(shown(kRestoreFailed));
    {
        FbTransaction tr(other);
        tr.StartTransaction();
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM OPINF"));
        q.Open();
        EXPECT_EQ(q.Field(0).AsInteger(), 1); // still the live data set, still usable
        q.Close();
        tr.Commit();
    }
    other.Close();
    EXPECT_EQ(processHistoryRows(database), 1); // neither replaced nor left shut down
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

TEST_F(TDMBackup, FailedBackupKeepsTheOldBackup)
{
    writeBytes(backup, "an older backup");
    const QString missing = folder.Root() + QStringLiteral("/none/qxacc.fdb");
    EXPECT_FALSE(d->BackupFDB(3, QString(), missing, backup, false));
    EXPECT_EQ(bytes(backup), QByteArray("an older backup"));
    EXPECT_TRUE(shown(kBackupFailed));
}

// A save folder that is full (the fault seam makes the move into it fail as a full disk
// does) is told as full, with the backup it was to write; the old backup there and the
// data folder are as they were, no work backup left beside the database.
TEST_F(TDMBackup, AFullSaveFolderIsToldAsFull)
{
    writeBytes(backup, "an older backup");
    const QStringList dataBefore = QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    qputenv("QX_FAULT_ENOSPC", "/save/qxacc.fbk");
    const bool saved = d->BackupFDB(3, QString(), database, backup, false);
    qunsetenv("QX_FAULT_ENOSPC");
    EXPECT_FALSE(saved);
    EXPECT_EQ(bytes(backup), QByteArray("an older backup"));
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), dataBefore);
    const QString told = messages.texts().join(u'|');
    EXPECT_TRUE(told.contains(QStringLiteral("ディスクの空き容量が不足しています。"))) << told.toStdString();
    EXPECT_TRUE(told.contains(backup)) << told.toStdString();
}

// The engine meeting a full disk while it writes the backup (the seam hands back its own report
// of one, after it wrote) is told as the folder's lack of room, never as the engine's error; the
// part it wrote goes, and the data set is as it was.
TEST_F(TDMBackup, AFullFolderUnderTheEngineIsToldAsFullAndLeavesNoPart)
{
    addProcessHistory(database);
    const auto unset = qScopeGuard([] { qunsetenv("QX_FAULT_ENOSPC"); });
    const struct
    {
        const char* name;
        bool direct;
        const char* fullAt; // the file whose write the disk refuses
        QString folder;     // the folder told
        QByteArray backupAfter;
    } cases[] = {
        {"the work file beside the database", false, "/qxacc.fb_", dataFolder, "an older backup"},
        {"a backup written in place", true, "/save/qxacc.fbk", saveFolder, "<absent>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(backup, "an older backup");
        const QStringList dataBefore = QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        messages.shown.clear();
        qputenv("QX_FAULT_ENOSPC", c.fullAt);
        const bool saved = d->BackupFDB(3, QString(), database, backup, c.direct);
        qunsetenv("QX_FAULT_ENOSPC");
        EXPECT_FALSE(saved);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(messages.shown[0].first,
                  kBackupFailed + QStringLiteral("\r\r[詳細情報]\rディスクの空き容量が不足しています。\r【フォルダ】") + c.folder
                      + QStringLiteral("\r空き容量を確保して、もう一度実行して下さい。"));
        EXPECT_EQ(d->LastBackupWriteError, ENOSPC);
        EXPECT_EQ(d->LastBackupWriteFolder, c.folder);
        EXPECT_EQ(QFileInfo::exists(backup) ? bytes(backup) : QByteArray("<absent>"), c.backupAfter);
        EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files | QDir::Hidden | QDir::System), dataBefore);
        EXPECT_EQ(processHistoryRows(database), 1);
    }
}

// In the child of the killed-backup test: backs the data set up through the work file and,
// as the crash child, dies once the engine has written it.
TEST_F(TDMBackup, KilledBackupChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the killed-backup test";
    d->BackupFDB(3, QString(), qEnvironmentVariable("QX_DATABASE"), qEnvironmentVariable("QX_BACKUP"), false);
}

// A backup killed once the engine has written the work backup leaves it beside the database
// (as large as the data set) and the old backup as it was; the next connect of the data set
// removes it, while a work backup a live backup holds is kept.
TEST_F(TDMBackup, AKilledBackupsWorkFileGoesAtTheNextConnect)
{
    writeBytes(backup, "an older backup");
    const QString work = dataFolder + QStringLiteral("/qxacc.fb_");
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_DATABASE"), database);
    env.insert(QStringLiteral("QX_BACKUP"), backup);
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMBackup.KilledBackupChild"), "backup-written", env, &output))
        << output.toStdString();
    ASSERT_TRUE(QFileInfo::exists(work));
    EXPECT_GT(QFileInfo(work).size(), 20'000);
    EXPECT_EQ(bytes(backup), QByteArray("an older backup"));

    struct Case { const char* name; bool held; bool kept; };
    const Case cases[] = {{"held by a live backup", true, true}, {"of the killed backup", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (c.held) {
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        }
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        d->AccDatDisconnect(dataFolder, false, false);
        ::close(fd);
        EXPECT_EQ(QFileInfo::exists(work), c.kept);
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(TDMBackup, BackupNamedLikeTheWorkFileInAnotherCaseIsWritten)
{
    // File names differ by letter case here: the backup must land under its own name.
    const QString upper = dataFolder + QStringLiteral("/QXACC.FB_");
    ASSERT_TRUE(d->BackupFDB(3, QString(), database, upper, false));
    EXPECT_GT(bytes(upper).size(), 20'000);
    EXPECT_FALSE(QFileInfo::exists(dataFolder + QStringLiteral("/qxacc.fb_")));
}

// One user table's first data page with its record index overwritten.
void damageDataPage(const QString& file)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray data = f.readAll();
    constexpr int kPage = 8192; // the fixture's page size
    for (int p = 0; (p + 1) * kPage <= data.size(); ++p) {
        const auto* page = reinterpret_cast<const unsigned char*>(data.constData()) + p * kPage;
        const int relation = page[20] | page[21] << 8;
        const int records = page[22] | page[23] << 8;
        if (page[0] == 5 && relation >= 128 && records > 0) { // a data page of a user table
            f.seek(p * kPage + 24);
            f.write(QByteArray(16, '\xff'));
            return;
        }
    }
    FAIL() << "no data page";
}

struct ValidationCase
{
    const char* name;
    const char* file; // relative to the fixture's folder
    bool damage;
    int expected;
    bool logged;
    const char* user = nullptr; // the settings' database account; none: the data set's owner
    bool otherProgram = false;  // another program attached to the copy
};

const ValidationCase kValidationCases[] = {
    {"a sound copy", "copy/qxacc.fdb", false, 1, false},
    {"a copy with a damaged page", "copy/qxacc.fdb", true, 0, false},
    {"a missing file cannot be read: no verdict, not sound", "none/qxacc.fdb", false, TDM::kValidationNotMade, true},
    {"an account that may not validate: no verdict, not sound", "copy/qxacc.fdb", true, TDM::kValidationNotMade, true,
     "KEIRI"},
    {"another program attached: in use, not sound", "copy/qxacc.fdb", false, TDM::kValidationInUse, true, nullptr, true},
};

TEST_F(TDMBackup, ValidationJudgesAndTheDataSetIsConnectedAgain)
{
    for (const ValidationCase& c : kValidationCases) {
        SCOPED_TRACE(c.name);
        const QString file = folder.Root() + QLatin1Char('/') + QLatin1String(c.file);
        QFile::remove(file);
        if (QLatin1String(c.file).startsWith(QLatin1String("copy"))) {
            QDir().mkpath(QFileInfo(file).path());
            ASSERT_TRUE(QFile::copy(database, file));
            if (c.damage)
                damageDataPage(file);
        }
        std::optional<AttachmentHolder> other;
        if (c.otherProgram) {
            other.emplace(file, QString());
            ASSERT_TRUE(other->Holding()) << other->Output().toStdString();
        }
        QFile::remove(logFile("log"));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        SystemDef().USER = c.user ? QLatin1String(c.user) : Fixture::User();
        EXPECT_EQ(d->fnValidateDatabase(3, QString(), file), c.expected);
        SystemDef().USER = Fixture::User();
        EXPECT_TRUE(d->IBDatabaseDAT.Connected());
        EXPECT_EQ(QFileInfo::exists(logFile("log")), c.logged);
        if (c.logged) {
            EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QLatin1String("TDM.fnValidateDatabase")));
        }
        EXPECT_TRUE(messages.shown.empty());
    }
}

// A server that cannot be reached during the check gives no verdict: neither sound nor
// damaged, and the data set's state is not read from it.
TEST_F(TDMBackup, AServerLostDuringTheValidationGivesNoVerdict)
{
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    EXPECT_EQ(d->fnValidateDatabase(0, QStringLiteral("127.0.0.1/1"), database), TDM::kValidationLost);
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
}

} // namespace
