// The backup and restore worker on the local engine: the run and its end mark, the zone
// block, the personal-number rules around a data set's backup and restore, copy and
// rebuild, and a step that breaks off.

#include "core/tests/backup/MyNumberTestSupport.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "core/FileManTransfer.h"
#include "core/MyNumberAdminPassword.h"
#include "core/TBackupRestoreThread.h"
#include "platform/text/Cp932.h"
#include "platform/text/tests/FileModeOf.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/PlantedLink.h"

namespace {

// Runs TBackupRestoreThread to its end against fixture databases and judges it by what is left:
// the bytes of the backup file, the rows of the database, the messages shown and the worker's
// result fields. The usual path is a backup, then a changed trade name, then a restore, so that
// the trade name tells which state the database holds. WorkerTest prepares the worker and the
// folders; SharedRoute builds on it and sends backups through a loopback server and a file-manager
// database. A test that reads a zone block with cutting works on a copy wherever it still needs
// the backup whole.
const QString kBackupStopped = QStringLiteral("データベースの保存処理を中止しました。");
const QString kRestoreStopped = QStringLiteral("データベースの復元処理を中止しました。");
// A reason like this one takes MessageText and pushes the stop text into MessageText2. Where a run
// has no reason of its own to give, the stop text stands in MessageText and MessageText2 stays
// empty.
const QString kNotOurData = QStringLiteral("指定されたファイルはアンブレル財務用のデータではありません。");

// Each test gets a fresh data set 1, a save folder and, if the process has none, an application
// object. The worker's inputs are plain fields, so a test changes only those its case is about
// after calling worker().
class WorkerTest : public MyNumberTest
{
protected:
    void SetUp() override
    {
        // Qt allows one application object at a time, so one is made only where none exists. It
        // belongs to the fixture and goes with it, and the next test then makes its own.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        MyNumberTest::SetUp();
        TSystemDef& sd = SystemDef();
        // The same operator code and name that addLogRow writes, so the log rows expected below
        // all end in 10, whether the worker or a test wrote them.
        sd.LOGINCODE = 10;
        sd.OPNAME = QStringLiteral("山田太郎");
        saveFolder = folder.Root() + QStringLiteral("/save");
        QDir().mkpath(saveFolder);
        backup = saveFolder + QStringLiteral("/qxacc.fbk");
    }
    void TearDown() override
    {
        // A test may have installed a lambda that holds one of its locals by reference. It must be
        // dropped here, or a later call would reach a variable that is gone.
        MyNumberPasswordForm = nullptr;
        MyNumberTest::TearDown();
    }

    // A worker set up as the data-selection module sets it for a data set.
    std::unique_ptr<TBackupRestoreThread> worker(int mode) const
    {
        auto w = std::make_unique<TBackupRestoreThread>(true);
        // Mode chooses the run: 0 backs DatabaseFile up into BackupFile, 1 restores BackupFile
        // into DatabaseFile, 2 copies DatabaseFile to TargetDatabaseFile and 3 rebuilds
        // DatabaseFile in place. Mode 4 does nothing and leaves Success at 0.
        w->Mode = mode;
        // With no server name the run stays on the local engine. Tests of the server routes set
        // ServerName and ServerKind themselves.
        w->ServerName = QString();
        w->DatabaseFile = database;
        w->BackupFile = backup;
        w->RestoreIndexes = 1;
        // This name comes back as the second field of the log rows the worker writes, so the
        // expected rows depend on it.
        w->ProcessName = QStringLiteral("データ選択");
        return w;
    }

    // Runs the worker as every caller does, the steps inside the caller's wait.
    static void run(TBackupRestoreThread& w)
    {
        w.RunToEnd();
        // The end mark has to be there after refused and failed runs too, so it is checked here
        // for every run. Success is left to the caller, since many cases expect 0.
        EXPECT_TRUE(w.IsTerminated());
    }

    // Restores a backup (its zone block cut off first) into a scratch data set and
    // returns that data set's database.
    QString restoreScratch(const QString& from)
    {
        // Reading with the cut shortens the file in place, so it is done on a copy and the backup
        // passed in keeps its block. QFile::copy refuses to overwrite, hence the removal of the
        // copy an earlier call left.
        const QString work = saveFolder + QStringLiteral("/work.fbk");
        QFile::remove(work);
        EXPECT_TRUE(QFile::copy(from, work));
        TBackupRestoreThread reader(true);
        reader.ReadZoneInfo(work, true);
        // The counter gives each call a folder of its own (scratch1, then scratch2), so a test
        // that loops never restores over the database of its previous pass.
        const QString scratch = folder.Root() + QStringLiteral("/scratch%1").arg(++m_scratches);
        QDir().mkpath(scratch);
        const QString db = scratch + QStringLiteral("/qxacc.fdb");
        EXPECT_TRUE(d->RestoreFDB(3, QString(), db, work, true))
            << "shown: " << messages.texts().join(QLatin1Char('|')).toStdString();
        return db;
    }

    // Reads the cell that setTradeName writes, over a local connection. The SharedRoute tests read
    // the live database through remote() and the server's params instead.
    QString tradeName(const QString& db) const
    {
        return value(db, Fixture::Params(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    }

    // Work folders of a cleared copy left in the data folder.
    QStringList clearedCopies() const
    {
        // Without QDir::Hidden the list would pass over folders whose names begin with a dot, and
        // a leftover of that kind would go unnoticed.
        return QDir(dataFolder).entryList({QStringLiteral("*mynumber-*")}, QDir::Dirs | QDir::Hidden);
    }

    QString saveFolder, backup;

private:
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives. These
    // members are therefore declared before m_app, which makes them outlive it, as members are
    // destroyed in reverse order.
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
    int m_scratches = 0;
};

// Writes a block with one worker and reads it with another, so every value compared has gone
// through the file and none can be left over from the writer.
TEST_F(WorkerTest, ZoneBlockIsAppendedAndReadBackAndCutOff)
{
    const QByteArray data(3000, 'D');
    writeBytes(backup, data);
    TBackupRestoreThread w(true);
    w.SHOUGOU = QStringLiteral("株式会社髙橋商店");
    w.KISHU = QStringLiteral("2019/04/01");
    w.KIMATU = QStringLiteral("2020/03/31");
    w.SIWAKE = 12;
    w.TOTALSIWAKE = 345;
    w.DATAVARSION = QStringLiteral("10.0.0");
    w.GASSAN = 1;
    w.USEMYNUMBER = 1;
    ASSERT_TRUE(w.WriteZoneInfo(backup));
    // The block is compared as CP932 bytes with CRLF line ends and a fixed order of keys. The name
    // contains 髙, which CP932 has but the plain JIS X 0208 set does not, so a narrower encoding
    // would show up here.
    const QByteArray block = Cp932::FromUnicode(QStringLiteral(
        "## TalvineZone\r\nSHOUGOU=株式会社髙橋商店\r\nKISHU=2019/04/01\r\nKIMATU=2020/03/31\r\nSIWAKE=12\r\n"
        "TOTALSIWAKE=345\r\nDATAVARSION=10.0.0\r\nGASSAN=1\r\nUSEMYNUMBER=1\r\n"));
    EXPECT_EQ(bytes(backup), data + block);

    TBackupRestoreThread r(true);
    ASSERT_TRUE(r.ReadZoneInfo(backup, false));
    EXPECT_EQ(r.SHOUGOU, w.SHOUGOU);
    EXPECT_EQ(r.KISHU, w.KISHU);
    EXPECT_EQ(r.KIMATU, w.KIMATU);
    EXPECT_EQ(r.SIWAKE, 12);
    EXPECT_EQ(r.TOTALSIWAKE, 345);
    EXPECT_EQ(r.DATAVARSION, w.DATAVARSION);
    EXPECT_EQ(r.GASSAN, 1);
    EXPECT_EQ(r.USEMYNUMBER, 1);
    // Reading with false must leave the file alone. Only the second read, with true, cuts it back
    // to exactly the 3000 bytes of data.
    EXPECT_EQ(bytes(backup), data + block);
    ASSERT_TRUE(r.ReadZoneInfo(backup, true));
    EXPECT_EQ(bytes(backup), data);
}

// A block counts only if its marker begins within the last 512 bytes and has data in front of it.
// Anything else must be taken for plain backup data and never cut.
TEST_F(WorkerTest, FilesWithoutAZoneBlockAtTheirEndAreLeftAlone)
{
    const QByteArray marker = QByteArrayLiteral("## TalvineZone\r\nSHOUGOU=X\r\n");
    struct Case { const char* name; QByteArray file; };
    // In the second case the file has 100 + 27 + 600 = 727 bytes, so its last 512 begin at offset
    // 215, well behind the marker at offset 100. In the third the marker is at offset 0, where
    // cutting would leave an empty file.
    const Case cases[] = {
        {"no marker", QByteArray(2000, 'D')},
        {"a marker in the data further up than the last 512 bytes", QByteArray(100, 'D') + marker + QByteArray(600, 'D')},
        {"nothing but the block (a marker at the very start)", marker},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(backup, c.file);
        TBackupRestoreThread r(true);
        // Old values are put in first to show that a failed read clears them. Otherwise a worker
        // used for a second file would go on showing the name and counts of the first.
        r.SHOUGOU = QStringLiteral("前の値");
        r.SIWAKE = 7;
        EXPECT_FALSE(r.ReadZoneInfo(backup, true));
        EXPECT_TRUE(r.SHOUGOU.isEmpty());
        EXPECT_EQ(r.SIWAKE, 0);
        EXPECT_EQ(bytes(backup), c.file);
    }
}

TEST_F(WorkerTest, ZoneNumbersThatAreNoNumbersReadAsZeroAndAnEmptyNameWritesNothing)
{
    // Three ways for a number to be unusable: kanji digits, an empty value and, for USEMYNUMBER,
    // no line at all. GASSAN=2 shows that a proper number is taken as it is and not forced to 0 or
    // 1.
    writeBytes(backup, QByteArray(600, 'D')
                           + Cp932::FromUnicode(QStringLiteral("## TalvineZone\r\nSHOUGOU=商店\r\nSIWAKE=十二\r\n"
                                                               "TOTALSIWAKE=\r\nGASSAN=2\r\n")));
    TBackupRestoreThread r(true);
    ASSERT_TRUE(r.ReadZoneInfo(backup, false));
    EXPECT_EQ(r.SIWAKE, 0);
    EXPECT_EQ(r.TOTALSIWAKE, 0);
    EXPECT_EQ(r.GASSAN, 2);
    EXPECT_EQ(r.USEMYNUMBER, 0);

    writeBytes(backup, "backup");
    TBackupRestoreThread w(true);
    w.KISHU = QStringLiteral("2019/04/01");
    // An empty SHOUGOU means no block, even though KISHU is set. That counts as success, so a
    // caller cannot conclude from true that the file now ends in a block.
    EXPECT_TRUE(w.WriteZoneInfo(backup));
    EXPECT_EQ(bytes(backup), QByteArray("backup"));
}

// The full round trip on the local engine: a backup with a zone block, a change to the live data,
// then a restore from a copy whose block has been read and cut off.
TEST_F(WorkerTest, BackupWithZoneThenRestoreBringsTheSavedStateBack)
{
    auto save = worker(0);
    save->WriteZone = 1;
    save->SHOUGOU = FixtureCompany().shougou;
    save->DATAVARSION = QStringLiteral("10.0.0");
    save->LogMyNumber = 1; // no personal numbers: nothing is logged
    run(*save);
    ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString();
    EXPECT_TRUE(save->MessageText.isEmpty());
    EXPECT_TRUE(logRows(database).isEmpty());
    EXPECT_TRUE(messages.shown.empty());

    setTradeName(database, QStringLiteral("変更後"));
    const QString work = saveFolder + QStringLiteral("/work.fbk");
    ASSERT_TRUE(QFile::copy(backup, work));
    auto restore = worker(1);
    restore->BackupFile = work;
    // The block is read into the very worker that will restore, so its fields, USEMYNUMBER among
    // them, describe the backup by the time the run starts. The cut leaves the engine's own backup
    // data alone in the file.
    ASSERT_TRUE(restore->ReadZoneInfo(work, true));
    EXPECT_EQ(restore->SHOUGOU, FixtureCompany().shougou);
    EXPECT_EQ(restore->DATAVARSION, QStringLiteral("10.0.0"));
    EXPECT_EQ(restore->USEMYNUMBER, 0);
    run(*restore);
    ASSERT_EQ(restore->Success, 1) << restore->MessageText.toStdString();
    EXPECT_EQ(tradeName(database), FixtureCompany().shougou);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

// The refusals have to come before the first write. The older backup is therefore only a line of
// text and the live database is compared byte for byte, so that even a small change would be seen.
TEST_F(WorkerTest, OtherModesAndOtherFilesAreRefusedBeforeAnythingIsTouched)
{
    struct Case { const char* name; int mode; QString databaseFile; QString text, text2; };
    const Case cases[] = {
        {"mode 4 runs nothing", 4, database, QString(), QString()},
        {"backup of a file that is neither database", 0, dataFolder + QStringLiteral("/other.fdb"), kNotOurData,
         kBackupStopped},
        {"restore into a file that is neither database", 1, dataFolder + QStringLiteral("/other.fdb"), kNotOurData,
         kRestoreStopped},
    };
    writeBytes(backup, "an older backup");
    const QByteArray live = bytes(database);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = worker(c.mode);
        w->DatabaseFile = c.databaseFile;
        w->MyNumberCheck = 0;
        run(*w);
        EXPECT_TRUE(w->IsTerminated());
        EXPECT_EQ(w->Success, 0);
        EXPECT_EQ(w->MessageText, c.text);
        EXPECT_EQ(w->MessageText2, c.text2);
    }
    EXPECT_EQ(bytes(backup), QByteArray("an older backup"));
    EXPECT_EQ(bytes(database), live);
    EXPECT_TRUE(messages.shown.empty());
}

// A restore into a data folder shared through a group (setgid 2775, the operator's own) is
// refused before the run writes anything: every file of the folder, the database and the
// personal-number log in it included, is as it was, and the operator is told which folder and
// what to change.
TEST_F(WorkerTest, ARestoreThatWouldBeRefusedWritesNothing)
{
    auto save = worker(0);
    run(*save);
    ASSERT_EQ(save->Success, 1);
    setTradeName(database, QStringLiteral("変更後"));
    const QByteArray folderName = QFile::encodeName(dataFolder);
    ASSERT_EQ(::chown(folderName.constData(), ::geteuid(), 65534), 0);
    ASSERT_EQ(::chmod(folderName.constData(), 02775), 0);
    // Taken after the owner and mode are set and just before the run. No database is opened
    // between the two listings, so any difference between them would come from the worker.
    const QStringList before = FolderHashes(dataFolder);
    messages.shown.clear();
    auto restore = worker(1);
    restore->USEMYNUMBER = 1;
    run(*restore);
    // The result fields carry only the general stop text. The folder and the advice reach the
    // operator through the message box, which is why the texts shown are searched below.
    EXPECT_EQ(restore->Success, 0);
    EXPECT_EQ(restore->MessageText, kRestoreStopped);
    EXPECT_EQ(FolderHashes(dataFolder), before);
    const QString told = messages.texts().join(u'|');
    for (const QString& part : {QStringLiteral("データベースの復元を行いませんでした。データは元のままです。"), dataFolder,
                                QStringLiteral("chmod go-w")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
    // The folder gets its private mode back before the database in it is opened again to read the
    // trade name.
    ASSERT_EQ(::chmod(folderName.constData(), 0700), 0);
    EXPECT_EQ(tradeName(database), QStringLiteral("変更後"));
}

// Here the work itself fails, after the checks on the file names have passed. Neither the backup
// file nor the live data may suffer: a failed backup keeps the older file, and a failed restore
// keeps both its source and the database.
TEST_F(WorkerTest, AFailedServiceStopsTheRunWithItsMessage)
{
    auto save = worker(0);
    run(*save);
    ASSERT_EQ(save->Success, 1);
    const QByteArray whole = bytes(backup);
    setTradeName(database, QStringLiteral("変更後"));
    struct Case { const char* name; int mode; QString databaseFile; QByteArray backupBytes; QString text; };
    const Case cases[] = {
        {"backup of a data set that is not there", 0, folder.Root() + QStringLiteral("/none/qxacc.fdb"), whole,
         kBackupStopped},
        {"restore from a backup cut in half", 1, database, whole.left(whole.size() / 2), kRestoreStopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(backup, c.backupBytes);
        auto w = worker(c.mode);
        w->DatabaseFile = c.databaseFile;
        run(*w);
        EXPECT_EQ(w->Success, 0);
        EXPECT_EQ(w->MessageText, c.text);
        EXPECT_TRUE(w->MessageText2.isEmpty());
        EXPECT_EQ(bytes(backup), c.backupBytes);
    }
    EXPECT_EQ(tradeName(database), QStringLiteral("変更後"));
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

// The backup is taken before the data set starts to manage personal numbers. Restoring it would
// wipe the settings and the password, so the run must stop while the database manages numbers and
// USEMYNUMBER of the backup is 0.
TEST_F(WorkerTest, RestoreThatWouldLosePersonalNumbersIsRefused)
{
    auto save = worker(0);
    save->MyNumberCheck = 0;
    run(*save);
    ASSERT_EQ(save->Success, 1);
    manageMyNumbers(database, QStringLiteral("abc123"));
    setTradeName(database, QStringLiteral("変更後"));
    const QStringList before = settings(database);

    auto restore = worker(1);
    restore->USEMYNUMBER = 0; // the backup carries none
    run(*restore);
    EXPECT_EQ(restore->Success, 0);
    EXPECT_EQ(restore->MessageText, QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"));
    EXPECT_EQ(restore->MessageText2, kRestoreStopped);
    EXPECT_EQ(tradeName(database), QStringLiteral("変更後"));
    EXPECT_EQ(settings(database), before);
}

TEST_F(WorkerTest, RestoreIntoADataSetInUseIsRefused)
{
    auto save = worker(0);
    run(*save);
    ASSERT_EQ(save->Success, 1);
    setTradeName(database, QStringLiteral("変更後"));
    // This second connection stays open during the whole run and is what makes the data set count
    // as in use. It is closed only after the checks on the refusal.
    FbDatabase other;
    other.SetDatabaseName(database);
    other.SetParams(Fixture::Params());
    other.Open();
    auto restore = worker(1);
    run(*restore);
    EXPECT_EQ(restore->Success, 0);
    EXPECT_EQ(restore->MessageText, QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。"));
    EXPECT_EQ(restore->MessageText2, kRestoreStopped);
    EXPECT_EQ(restore->InUseFolder, QFileInfo(database).path()); // for a caller to name
    other.Close();
    EXPECT_EQ(tradeName(database), QStringLiteral("変更後"));
}

// A backup without personal numbers: taken from a cleared copy, the live data set as it was.
TEST_F(WorkerTest, BackupWithoutPersonalNumbersLeavesTheLiveDataSetAsItWas)
{
    struct Case { const char* name; bool admin; QString shown; };
    const Case cases[] = {
        {"an operator who is no administrator is told", false, QStringLiteral("保存データにマイナンバー情報は含まれません。")},
        {"an administrator answers No", true, QStringLiteral("保存データにマイナンバー情報を含めますか？")},
    };
    manageMyNumbers(database, QStringLiteral("abc123"));
    // Dated in the past, so in a log sorted by date it comes before the row the worker adds, as
    // the expected list at the end needs.
    addLogRow(database, QDateTime(QDate(2024, 1, 5), QTime(9, 0)), QStringLiteral("PC09"), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        SystemDef().MYNUMBER_ADM = c.admin;
        // Only an administrator is asked a question, so only that case has an answer prepared. The
        // other operator gets a notice, and the backup goes on without the numbers.
        if (c.admin)
            messages.answer(mrNo);
        const QStringList settingsBefore = settings(database);
        const QStringList logBefore = logRows(database);
        QFile::remove(backup);

        auto save = worker(0);
        save->AskMyNumber = 1;
        save->LogMyNumber = 1;
        save->WriteZone = 1;
        // A name is needed for the block to be written at all; with an empty one the ReadZoneInfo
        // check below would fail.
        save->SHOUGOU = FixtureCompany().shougou;
        save->USEMYNUMBER = 1;
        run(*save);
        ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString();
        EXPECT_EQ(save->ExcludeMyNumber, 1);
        EXPECT_EQ(save->USEMYNUMBER, 1); // the data set's own switch again
        EXPECT_EQ(messages.texts(), QStringList{c.shown});

        EXPECT_EQ(settings(database), settingsBefore);
        EXPECT_EQ(logRows(database), logBefore);
        EXPECT_TRUE(clearedCopies().isEmpty()) << clearedCopies().join(QLatin1Char(' ')).toStdString();

        TBackupRestoreThread zone(true);
        ASSERT_TRUE(zone.ReadZoneInfo(backup, false));
        // The block says 0 although the worker started with 1 and ends with 1 again: it has to
        // describe what the file holds, not what the live data set does.
        EXPECT_EQ(zone.USEMYNUMBER, 0);
        const QString copy = restoreScratch(backup);
        // In the backup the switch is 0 and the two password rows are gone, not just emptied; "-"
        // is what settings() returns for a missing row.
        EXPECT_EQ(settings(copy), (QStringList{QStringLiteral("0"), QStringLiteral("-"), QStringLiteral("-")}));
        // The removal is logged in the copy alone, as one row with state 3 behind the rows it took
        // over. The live log was compared above and has no such row.
        EXPECT_EQ(logRows(copy),
                  logBefore + QStringList{QStringLiteral("3|データ選択＞データ保存|マイナンバー情報が削除されました。|PC01|10")});
    }
}

// The administrator wants the numbers in the backup but enters a wrong password each time. After
// the third showing the run gives up, leaving no file and no log row; it does not fall back to a
// backup without the numbers.
TEST_F(WorkerTest, AdministratorWhoFailsThePasswordGetsNoBackup)
{
    manageMyNumbers(database, QStringLiteral("abc123"));
    SystemDef().MYNUMBER_ADM = true;
    messages.answer(mrYes);
    int showings = 0;
    MyNumberPasswordForm = [&](int, QString& entry) {
        ++showings;
        entry = QStringLiteral("wrong");
        return true;
    };
    auto save = worker(0);
    save->AskMyNumber = 1;
    save->LogMyNumber = 1;
    save->USEMYNUMBER = 1;
    run(*save);
    EXPECT_EQ(save->Success, 0);
    EXPECT_EQ(save->MessageText, kBackupStopped);
    EXPECT_TRUE(save->MessageText2.isEmpty());
    EXPECT_EQ(showings, 3);
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(logRows(database).isEmpty());
}

// The log row is checked in the live data set and in a restored copy. It can be in the copy only
// if it was committed before the engine read the database for the backup.
TEST_F(WorkerTest, BackupCarryingPersonalNumbersIsLoggedBeforeItIsTaken)
{
    struct Case { const char* name; bool ask; };
    const Case cases[] = {
        {"not asked", false},
        {"an administrator answers Yes and gives the password", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass expects exactly one row, so the row the previous pass logged in the live data
        // set has to go first.
        exec(database, Fixture::Params(), QStringLiteral("DELETE FROM MYNUMBER_LOG"));
        manageMyNumbers(database, QStringLiteral("abc123"));
        SystemDef().MYNUMBER_ADM = c.ask;
        if (c.ask)
            messages.answer(mrYes);
        MyNumberPasswordForm = [](int, QString& entry) {
            entry = QStringLiteral("abc123");
            return true;
        };
        auto save = worker(0);
        save->AskMyNumber = c.ask ? 1 : 0;
        save->LogMyNumber = 1;
        save->USEMYNUMBER = 1;
        run(*save);
        ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString() << " / shown: "
                                    << messages.texts().join(QLatin1Char('|')).toStdString();
        // The action number is also the state in the log row, its first field: 6 for a backup that
        // carries personal numbers, 7 for such a restore in the next test.
        EXPECT_EQ(save->MyNumberAction, 6);
        const QString row = QStringLiteral("6|データ選択|マイナンバー情報を含むデータが保存されました。|PC01|10");
        EXPECT_EQ(logRows(database), QStringList{row});
        const QString copy = restoreScratch(backup);
        EXPECT_EQ(settings(copy)[0], QStringLiteral("1"));
        // The password is stored hashed, so the restored key and value are checked by matching the
        // password against them and not by comparing text.
        EXPECT_TRUE(TMyNumberPassword(settings(copy)[1], settings(copy)[2]).Matches(QStringLiteral("abc123")));
        EXPECT_EQ(logRows(copy), QStringList{row});
    }
}

TEST_F(WorkerTest, RestoreCarryingPersonalNumbersKeepsTheReplacedLogAndLogsItself)
{
    manageMyNumbers(database, QStringLiteral("abc123"));
    auto save = worker(0);
    save->USEMYNUMBER = 1;
    run(*save);
    ASSERT_EQ(save->Success, 1);
    // After the backup the live data set logs an event of its own.
    addLogRow(database, QDateTime(QDate(2024, 2, 1), QTime(10, 0)), QStringLiteral("PC09"), 4);

    auto restore = worker(1);
    restore->USEMYNUMBER = 1;
    restore->LogMyNumber = 1;
    run(*restore);
    ASSERT_EQ(restore->Success, 1) << restore->MessageText.toStdString();
    EXPECT_EQ(restore->MyNumberAction, 7);
    // The first row was added after the backup, so the backup does not hold it and it survives
    // only because the run carries the replaced log over. Its empty comment gives the two bars in
    // a row. The restore's own row follows, being later.
    EXPECT_EQ(logRows(database),
              (QStringList{QStringLiteral("4|データ選択||PC09|10"),
                           QStringLiteral("7|データ選択|マイナンバー情報を含むデータが復元されました。|PC01|10")}));
}

TEST_F(WorkerTest, SystemDatabaseGoesWithoutPersonalNumberSteps)
{
    const QString system = folder.SystemDatabase();
    const QString sysBackup = saveFolder + QStringLiteral("/qxaccdef.fbk");
    SystemDef().MYNUMBER_ADM = true;
    // The order matters: mode 1 restores the file that mode 0 has just written. Operator and flags
    // are set as they would be for a data set with personal numbers, yet no question may appear
    // and no action be recorded.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto w = worker(mode);
        w->DatabaseFile = system;
        w->BackupFile = sysBackup;
        w->AskMyNumber = 1;
        w->USEMYNUMBER = 1;
        run(*w);
        EXPECT_EQ(w->Success, 1) << w->MessageText.toStdString();
        EXPECT_EQ(w->MyNumberAction, 0);
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Stand-alone, the names of the local engine (none, and "127.0.0.1") run there with no server
// anywhere: a run that took either to a server would fail.
TEST_F(WorkerTest, StandAloneRunsOnTheLocalEngineUnderItsNames)
{
    ConnectMode = cmStandAlone;
    for (const QString& name : {QString(), QStringLiteral("127.0.0.1")}) {
        SCOPED_TRACE(name.toStdString());
        // Without this the second pass could restore the file of the first and hide a backup that
        // wrote nothing.
        QFile::remove(backup);
        auto save = worker(0);
        save->ServerName = name;
        run(*save);
        ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString();
        setTradeName(database, QStringLiteral("変更後"));
        auto restore = worker(1);
        restore->ServerName = name;
        run(*restore);
        ASSERT_EQ(restore->Success, 1) << restore->MessageText.toStdString();
        EXPECT_EQ(tradeName(database), FixtureCompany().shougou);
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
}

TEST_F(WorkerTest, CopyAndRebuild)
{
    const QString target = folder.Root() + QStringLiteral("/copy/qxacc.fdb");
    // The folder is made beforehand; the worker is given only the path of the database to create
    // in it.
    QDir().mkpath(QFileInfo(target).path());
    auto copy = worker(2);
    copy->TargetDatabaseFile = target;
    run(*copy);
    ASSERT_EQ(copy->Success, 1);
    EXPECT_EQ(tradeName(target), FixtureCompany().shougou);

    // This row shows that the rebuild empties the process history while the company data stays:
    // one row before, none after.
    addProcessHistory(database);
    auto rebuild = worker(3);
    run(*rebuild);
    ASSERT_EQ(rebuild->Success, 1);
    // For a rebuild no target is set, and the worker fills in the database itself, so source and
    // target are the same file.
    EXPECT_EQ(rebuild->TargetDatabaseFile, database);
    EXPECT_EQ(tradeName(database), FixtureCompany().shougou);
    EXPECT_EQ(processHistoryRows(database), 0);
    EXPECT_TRUE(rebuild->MessageText.isEmpty());
    EXPECT_TRUE(workFiles().isEmpty()) << workFiles().join(QLatin1Char(' ')).toStdString();
}

// The step breaks off inside the tool backup (no gbak in the program folder) after the
// cleared copy was made: the run ends, marked and reported, and the live data set is as it
// was, without work files. The tool carries backups only through a server.
TEST_F(WorkerTest, AStepThatBreaksOffLeavesTheDataSetAsItWas)
{
    if (!useLoopbackServer())
        GTEST_SKIP() << "no loopback server";
    manageMyNumbers(database, QStringLiteral("abc123"));
    // Points the program folder at a place that was never made, so the tool cannot be found when
    // its turn comes.
    SystemDef().PROGDIR = folder.Root() + QStringLiteral("/prog-without-tools");
    const QStringList before = settings(database);
    auto save = worker(0);
    save->ServerKind = 1; // no file-manager database here: the tool backup
    save->ServerName = server.NamedHost();
    save->AskMyNumber = 1;
    save->USEMYNUMBER = 1;
    run(*save);
    EXPECT_TRUE(save->IsTerminated());
    EXPECT_EQ(save->Success, 0);
    EXPECT_EQ(save->MessageText, kBackupStopped);
    // The switch has to return to the data set's own value even when a step breaks off, just as it
    // does after a backup that succeeds.
    EXPECT_EQ(save->USEMYNUMBER, 1);
    EXPECT_EQ(settings(database), before);
    EXPECT_TRUE(logRows(database).isEmpty());
    EXPECT_TRUE(clearedCopies().isEmpty()) << clearedCopies().join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(backup));
    EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QStringLiteral("TBackupRestoreThread.Execute")))
        << logLines(logFile("log")).join(QLatin1Char('\n')).toStdString();
}

TEST_F(WorkerTest, WithoutAFileManagerDatabaseTheToolCarriesTheBackup)
{
    auto save = worker(0);
    // ServerKind 1 asks for the server route. WorkerTest creates no file-manager database, and it
    // is that absence which sends the backup to the tool; SharedRoute creates one and gets the
    // other route.
    save->ServerKind = 1;
    save->ServerName = QStringLiteral("127.0.0.1"); // the tool's own way for the local server
    run(*save);
    ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString();
    EXPECT_GT(bytes(backup).size(), 20'000);
}

// Client-server mode on the loopback server with the file-manager database beside the
// system database: backup files travel through FILETRANS.
class SharedRoute : public WorkerTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as it makes the folders and system settings that the
        // server settings below build on. A skip here keeps the test body from running, while
        // TearDown still runs.
        WorkerTest::SetUp();
        if (!useLoopbackServer())
            GTEST_SKIP() << "no loopback server";
        // Only the path is set; the folder is not created. Tests that put files there themselves
        // make it first.
        SystemDef().SVBACKUPDIR = folder.Root() + QStringLiteral("/svbackup");
        fileMan = folder.SysDir() + QStringLiteral("/qxfileman.fdb");
        Fixture::CreateFromScript(fileMan, Fixture::SqlDir() + QStringLiteral("/fileman.sql"));
    }

    // Firebird's form for a database on a server, host:path. The tests here reach the databases
    // this way to go through the same server as the run under test.
    QString remote(const QString& file) const { return server.NamedHost() + QLatin1Char(':') + file; }
    QString transferKeys() const
    {
        // LIST always gives one row: null for an empty table, which the tests read as an empty
        // string, the bare key for one transfer, and keys joined by commas for more.
        return value(remote(fileMan), params, QStringLiteral("SELECT LIST(CONTENT_ID) FROM FILETRANS"));
    }
    QStringList serverWorkFiles() const
    {
        return QDir(SystemDef().SVBACKUPDIR).entryList(QDir::Files, QDir::Name);
    }

    QString fileMan;
};

TEST_F(SharedRoute, FilesArriveByteIdenticalAndLeaveNoTransferRow)
{
    QByteArray data;
    // Since 7 is odd, any 256 bytes in a row within a block contain each value once, and i / 256
    // shifts every block by one: byte 0 is 0, byte 1 is 7, byte 256 is 1. Neighbouring blocks
    // therefore differ, and a segment lost, doubled or swapped with its neighbour would show.
    for (int i = 0; i < 150000; ++i) // several blob segments, every byte value
        data.append(static_cast<char>((i * 7 + i / 256) & 0xff));
    writeBytes(backup, data);
    QDir().mkpath(SystemDef().SVBACKUPDIR);
    const QString onServer = SystemDef().SVBACKUPDIR + QStringLiteral("/qxacc.sent");
    const QString back = saveFolder + QStringLiteral("/back.fbk");
    ASSERT_TRUE(d->fnFileManConnected(QString()));
    ASSERT_TRUE(SendFileToServer(NewTransferToken(), backup, onServer));
    EXPECT_EQ(bytes(onServer), data);
    ASSERT_TRUE(FetchServerFile(NewTransferToken(), onServer, back));
    EXPECT_EQ(bytes(back), data);
    // A server file that cannot be read gives nothing, and the local file is not touched.
    writeBytes(back, "kept");
    EXPECT_FALSE(FetchServerFile(NewTransferToken(), onServer + QStringLiteral(".none"), back));
    EXPECT_EQ(bytes(back), QByteArray("kept"));
    // The test opened this connection with fnFileManConnected and so closes it itself. Runs of the
    // worker have to leave it closed, which the later tests check.
    d->IBFileMan.Close();
    EXPECT_TRUE(transferKeys().isEmpty());
}

// The save folder may be one others can write into: what comes down from the server is owner-only
// whatever the umask, and a link planted under its name is refused, never written through.
TEST_F(SharedRoute, AFetchedFileIsOwnerOnlyAndNoLinkIsWrittenThrough)
{
    writeBytes(backup, QByteArray(70000, 'f'));
    QDir().mkpath(SystemDef().SVBACKUPDIR);
    const QString onServer = SystemDef().SVBACKUPDIR + QStringLiteral("/qxacc.sent");
    ASSERT_TRUE(d->fnFileManConnected(QString()));
    ASSERT_TRUE(SendFileToServer(NewTransferToken(), backup, onServer));

    const QString back = saveFolder + QStringLiteral("/back.fbk");
    // Under umask 002 a file created in the ordinary way would get 0664, so 0600 can only come
    // from the fetch itself. The result is kept in a variable because a failed assertion leaves
    // the test at once, and the old mask must be back by then.
    const ::mode_t oldMask = ::umask(002);
    const bool fetched = FetchServerFile(NewTransferToken(), onServer, back);
    ::umask(oldMask);
    ASSERT_TRUE(fetched);
    EXPECT_EQ(FileModeOf(back), 0600);
    EXPECT_EQ(bytes(back), QByteArray(70000, 'f'));

    ASSERT_TRUE(QFile::remove(back));
    const PlantedLink link(back);
    ASSERT_TRUE(link.Planted());
    // A link in the way is an exception, unlike an unreadable server file, for which the fetch
    // returns false. The link itself must remain in place, and so must what it points to.
    EXPECT_THROW(FetchServerFile(NewTransferToken(), onServer, back), std::runtime_error);
    EXPECT_TRUE(link.Untouched());
    EXPECT_TRUE(QFileInfo(back).isSymLink());
    EXPECT_EQ(QDir(saveFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{QStringLiteral("back.fbk"), QStringLiteral("qxacc.fbk")})); // no work file left
    d->IBFileMan.Close();
    EXPECT_TRUE(transferKeys().isEmpty());
}

// A save through the server whose backup a full disk refuses: in the server's work folder, where
// the server's engine writes it (the seam hands back the engine's own report of a full disk once
// it wrote), or in the folder on this computer the fetch writes into. Either is told as that
// folder's lack of room; no part is left on either side, the old backup and the data set stay.
TEST_F(SharedRoute, AFullFolderOnEitherSideIsToldAsFullAndLeavesNoPart)
{
    QDir().mkpath(SystemDef().SVBACKUPDIR);
    const auto tradeNameOnServer = [&] {
        return value(remote(database), params, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    };
    const QString before = tradeNameOnServer();
    // Covers an early exit by a failed assertion, after which the simulated full disk would carry
    // over into later tests. The loop also removes it right after each run, so that the checks
    // work with a normal disk.
    const auto unset = qScopeGuard([] { qunsetenv("QX_FAULT_ENOSPC"); });
    const struct
    {
        const char* name;
        const char* fullAt; // the file whose write the disk refuses
        QString folder;     // the folder told
    } cases[] = {
        {"the server's work folder", "/svbackup/qxacc.", SystemDef().SVBACKUPDIR},
        {"this computer's save folder", "/save/qxacc.fbk", saveFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(backup, "an older backup");
        messages.shown.clear();
        auto save = worker(0);
        save->ServerKind = 1;
        save->ServerName = server.NamedHost();
        save->WriteZone = 1;
        qputenv("QX_FAULT_ENOSPC", c.fullAt);
        run(*save);
        qunsetenv("QX_FAULT_ENOSPC");
        EXPECT_EQ(save->Success, 0);
        EXPECT_EQ(save->MessageText, kBackupStopped);
        // Exactly one message: the full disk must not be reported a second time as a general
        // failure of the backup or of the transfer.
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(messages.shown[0].first,
                  QStringLiteral("データベースのバックアップに失敗しました。\r\r[詳細情報]\rディスクの空き容量が不足しています。"
                                 "\r【フォルダ】")
                      + c.folder + QStringLiteral("\r空き容量を確保して、もう一度実行して下さい。"));
        EXPECT_EQ(d->LastBackupWriteError, ENOSPC);
        EXPECT_EQ(d->LastBackupWriteFolder, c.folder);
        // The older backup is still whole even when this very folder is the full one, so a new
        // backup may not replace it before it has arrived completely.
        EXPECT_EQ(bytes(backup), QByteArray("an older backup"));
        EXPECT_EQ(QDir(saveFolder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{QStringLiteral("qxacc.fbk")});
        EXPECT_TRUE(serverWorkFiles().isEmpty()) << serverWorkFiles().join(u' ').toStdString();
        EXPECT_FALSE(d->IBFileMan.Connected());
        EXPECT_TRUE(transferKeys().isEmpty());
        EXPECT_EQ(tradeNameOnServer(), before);
    }
}

TEST_F(SharedRoute, BackupAndRestoreTravelThroughTheServerWithoutTouchingAnotherRun)
{
    // The same operator on another computer is in the middle of a transfer of its own, under
    // the names a fixed operator-number scheme would give this run as well.
    const int opNo = SystemDef().OPNO;
    QDir().mkpath(SystemDef().SVBACKUPDIR);
    // With operator number 5, say, the other run's file would be qxacc.5 and its row QXZ_5. This
    // run has to use different names for its own and may remove only those.
    const QString othersFile = SystemDef().SVBACKUPDIR + QStringLiteral("/qxacc.%1").arg(opNo);
    writeBytes(othersFile, "the other computer's backup");
    exec(remote(fileMan), params,
         QStringLiteral("INSERT INTO FILETRANS (CONTENT_ID, CONTENT) VALUES ('QXZ_%1', 'other')").arg(opNo));

    auto save = worker(0);
    save->ServerKind = 1;
    save->ServerName = server.NamedHost();
    save->WriteZone = 1;
    save->SHOUGOU = FixtureCompany().shougou;
    run(*save);
    ASSERT_EQ(save->Success, 1) << save->MessageText.toStdString();
    TBackupRestoreThread zone(true);
    const QString work = saveFolder + QStringLiteral("/work.fbk");
    ASSERT_TRUE(QFile::copy(backup, work));
    ASSERT_TRUE(zone.ReadZoneInfo(work, true));
    EXPECT_EQ(zone.SHOUGOU, FixtureCompany().shougou);

    // Changed through the server, on which both runs work, and with the server's params instead of
    // the local ones.
    setTradeName(remote(database), QStringLiteral("変更後"), params);
    auto restore = worker(1);
    restore->ServerKind = 1;
    restore->ServerName = server.NamedHost();
    restore->BackupFile = work;
    run(*restore);
    ASSERT_EQ(restore->Success, 1) << restore->MessageText.toStdString();
    EXPECT_EQ(value(remote(database), params, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1")),
              FixtureCompany().shougou);

    // Just the other run's key is left, which shows two things at once: this run removed its own
    // rows, and it did not touch the foreign one.
    EXPECT_EQ(transferKeys(), QStringLiteral("QXZ_%1").arg(opNo));
    // CONTENT is a blob, so it is cast to a short text for the comparison. The content is checked
    // as well as the key, since a run that reused the key would have replaced it.
    EXPECT_EQ(value(remote(fileMan), params, QStringLiteral("SELECT CAST(CONTENT AS VARCHAR(20)) FROM FILETRANS")),
              QStringLiteral("other"));
    EXPECT_EQ(serverWorkFiles(), QStringList{QStringLiteral("qxacc.%1").arg(opNo)});
    EXPECT_EQ(bytes(othersFile), QByteArray("the other computer's backup"));
    EXPECT_FALSE(d->IBFileMan.Connected());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

} // namespace
