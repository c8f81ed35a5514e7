// The checks a record of a cut version-up run must pass before a run acts on it: planted
// records, folders and backups, each sorted by what the run makes of it, and the temp
// folder left exactly as it was by the sorting.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/SystemUtils.h"
#include "core/MessageHook.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateRecovery.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/text/tests/ProcessNames.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/OtherGroup.h"

namespace {

const char kDatabase[] = "/data/1/qxacc.fdb";
const uid_t kOtherAccount = 65534; // nobody

// Stale: this account's record of this file whose run the database does not carry (named
// and set aside); NotUsed: named only.
enum class Sorted { Live, Unreleased, PutBack, Finished, BackupGoneAtStamp, BackupGone, CopyAtStart, Unproven, Stale, NotUsed, PassedOver };

struct Planted
{
    QString folder; // the run folder dataup-run
    QString record;
    QString backup;
    QString outside; // a folder beside the temp folder, for what links point at
};

struct RecoveryCase
{
    const char* name;
    const char* now; // the database's stored version when the run starts
    std::function<void(TDbUpdateRunRecord&, TDbIdentity&)> change; // of the record as written, and of the database
    std::function<void(const Planted&)> plant; // after the record and backup are written
    Sorted sorted;
};

// The record of a data set's version-up from 9.0.5 to 10.0.0, in the run folder given.
TDbUpdateRunRecord runRecord(const QString& folder)
{
    TDbUpdateRunRecord record;
    record.Kind = 1;
    record.DatabaseFile = QLatin1String(kDatabase);
    record.Identity = {QStringLiteral("2026-01-01T00:00:00.000"), 5, 7, 100, 8192, QStringLiteral("QXDATAUPrun1"),
                       QStringLiteral("objects-at-9.0.5")};
    record.StartVersion = {9, 0, 5};
    record.TargetVersion = {10, 0, 0};
    record.Folder = folder;
    return record;
}

void makeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
}

void moveAndLink(const QString& path, const QString& elsewhere)
{
    ASSERT_TRUE(QFile::rename(path, elsewhere));
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData()), 0);
}

// The file gets a second name (a hard link) elsewhere.
void addName(const QString& path, const QString& elsewhere)
{
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(elsewhere).constData()), 0);
}

// A copy made before the run stands in the database's place: the same file, without the
// run's token.
void copiedBack(TDbUpdateRunRecord&, TDbIdentity& db)
{
    db.Token = QStringLiteral("QXDATAUPearlier");
}

// The file a run keeps in its folder where the file system gives no locks, naming a process.
void nameProcess(const Planted& p, const ProcessIdentity& process)
{
    makeFile(p.folder + QStringLiteral("/dataup.pid"), process.Text().toLatin1());
}

ProcessIdentity goneProcess()
{
    return ProcessNames(ProcessIdentity::This()).LaterStart;
}

const RecoveryCase kCases[] = {
    {"a cut run of this database", "9.0.5", nullptr, nullptr, Sorted::PutBack},
    {"a live run of this database, its folder held by the file naming its process", "9.0.5", nullptr,
     [](const Planted& p) { nameProcess(p, ProcessIdentity::This()); }, Sorted::Live},
    {"a live run of this database at its target, clearing up", "10.0.0", nullptr,
     [](const Planted& p) { nameProcess(p, ProcessIdentity::This()); }, Sorted::Live},
    {"a live run whose record does not carry this database's token (a copy put back under it)", "9.0.5", copiedBack,
     [](const Planted& p) { nameProcess(p, ProcessIdentity::This()); }, Sorted::Live},
    // A process this computer can prove neither gone nor running holds until an administrator releases it.
    {"the file naming its process as the previous build named it", "9.0.5", nullptr,
     [](const Planted& p) { makeFile(p.folder + QStringLiteral("/dataup.pid"), ProcessNames(ProcessIdentity::This()).EarlierBuild.toLatin1()); },
     Sorted::Unreleased},
    {"the file naming a process of a cloned computer", "9.0.5", nullptr,
     [](const Planted& p) { nameProcess(p, ProcessNames(ProcessIdentity::This()).ClonedComputer); }, Sorted::Unreleased},
    {"the file naming a process of another process-id namespace", "9.0.5", nullptr,
     [](const Planted& p) { nameProcess(p, ProcessNames(ProcessIdentity::This()).OtherPidSpace); }, Sorted::Unreleased},
    {"the file naming no process", "9.0.5", nullptr,
     [](const Planted& p) { makeFile(p.folder + QStringLiteral("/dataup.pid"), "not a process"); }, Sorted::Unreleased},
    {"a cut run, the file naming its process naming one gone", "9.0.5", nullptr,
     [](const Planted& p) { nameProcess(p, goneProcess()); }, Sorted::PutBack},
    {"a cut run, the data root since moved (the same file at another path)", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.DatabaseFile = QStringLiteral("/old-root/1/qxacc.fdb"); }, nullptr,
     Sorted::PutBack},
    {"a cut run in stand-alone mode, resumed through the local server", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Host = QStringLiteral("127.0.0.1"); }, nullptr, Sorted::PutBack},
    {"a run that reached its target", "10.0.0", nullptr, nullptr, Sorted::Finished},
    {"a run that reached its target and had removed its backup", "10.0.0", nullptr,
     [](const Planted& p) { QFile::remove(p.backup); }, Sorted::Finished},
    {"no backup, no step begun, the database at the run's start", "9.0.5", nullptr,
     [](const Planted& p) { QFile::remove(p.backup); }, Sorted::BackupGoneAtStamp},
    {"no backup, cut inside the first step: the database still reads the run's start", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Begun = {10, 0, 0}; }, [](const Planted& p) { QFile::remove(p.backup); },
     Sorted::BackupGone},
    {"no backup, the database part-way", "9.0.6", nullptr, [](const Planted& p) { QFile::remove(p.backup); },
     Sorted::BackupGone},
    {"no backup, cut right after the begun step's stamp: the database reads that step's version", "9.0.6",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Begun = {9, 0, 6}; }, [](const Planted& p) { QFile::remove(p.backup); },
     Sorted::BackupGoneAtStamp},
    {"no backup, cut inside a later step: the database reads the step before the begun one", "9.0.6",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Begun = {9, 0, 7}; }, [](const Planted& p) { QFile::remove(p.backup); },
     Sorted::BackupGone},
    {"no backup, the database past the begun step (no stamp tells of a finished later step)", "9.0.7",
     [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Begun = {9, 0, 6}; }, [](const Planted& p) { QFile::remove(p.backup); },
     Sorted::BackupGone},
    {"the record is another account's", "9.0.5", nullptr,
     [](const Planted& p) { ASSERT_EQ(::chown(QFile::encodeName(p.record).constData(), kOtherAccount, kOtherAccount), 0); },
     Sorted::Unproven},
    {"the folder is another account's", "9.0.5", nullptr,
     [](const Planted& p) { ASSERT_EQ(::chown(QFile::encodeName(p.folder).constData(), kOtherAccount, kOtherAccount), 0); },
     Sorted::Unproven},
    {"the backup is another account's", "9.0.5", nullptr,
     [](const Planted& p) { ASSERT_EQ(::chown(QFile::encodeName(p.backup).constData(), kOtherAccount, kOtherAccount), 0); },
     Sorted::Unproven},
    {"others may write the folder", "9.0.5", nullptr,
     [](const Planted& p) { ASSERT_EQ(::chmod(QFile::encodeName(p.folder).constData(), 0777), 0); }, Sorted::Unproven},
    {"a shared group may write the record", "9.0.5", nullptr,
     [](const Planted& p) {
         const std::optional<gid_t> shared = GroupOfAnotherName();
         ASSERT_TRUE(shared) << "this account can give a file no shared group";
         ASSERT_EQ(::chown(QFile::encodeName(p.record).constData(), uid_t(-1), *shared), 0);
         ASSERT_EQ(::chmod(QFile::encodeName(p.record).constData(), 0660), 0);
     },
     Sorted::Unproven},
    {"the record is a symbolic link", "9.0.5", nullptr,
     [](const Planted& p) { moveAndLink(p.record, p.outside + QStringLiteral("/dataup.run")); }, Sorted::Unproven},
    {"the record has a second name", "9.0.5", nullptr,
     [](const Planted& p) { addName(p.record, p.outside + QStringLiteral("/second.run")); }, Sorted::Unproven},
    {"the backup is a symbolic link to another data set's database", "9.0.5", nullptr,
     [](const Planted& p) { moveAndLink(p.backup, p.outside + QStringLiteral("/qxacc.fdb")); }, Sorted::Unproven},
    {"the backup has a second name, another data set's database", "9.0.5", nullptr,
     [](const Planted& p) { addName(p.backup, p.outside + QStringLiteral("/qxacc.fdb")); }, Sorted::Unproven},
    {"the folder is a symbolic link to an own folder", "9.0.5", nullptr,
     [](const Planted& p) { moveAndLink(p.folder, p.outside + QStringLiteral("/run")); }, Sorted::Unproven},
    {"the run's backup restored by hand: another file with its token, the start's version and objects", "9.0.5",
     [](TDbUpdateRunRecord&, TDbIdentity& db) { db.Inode = 8; }, nullptr, Sorted::CopyAtStart},
    {"a save of the part-way database restored: its token, the start's version, other objects", "9.0.5",
     [](TDbUpdateRunRecord&, TDbIdentity& db) {
         db.Inode = 8;
         db.Objects = QStringLiteral("objects-part-way");
     },
     nullptr, Sorted::Unproven},
    {"another file with the run's token, past the start's version", "9.0.6",
     [](TDbUpdateRunRecord&, TDbIdentity& db) { db.Inode = 8; }, nullptr, Sorted::Unproven},
    {"another file with the run's token, the record telling no objects", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity& db) {
         db.Inode = 8;
         r.Identity.Objects.clear();
     },
     nullptr, Sorted::Unproven},
    {"another file with the run's token and the start's objects, the record another account's", "9.0.5",
     [](TDbUpdateRunRecord&, TDbIdentity& db) { db.Inode = 8; },
     [](const Planted& p) { ASSERT_EQ(::chown(QFile::encodeName(p.record).constData(), kOtherAccount, kOtherAccount), 0); },
     Sorted::Unproven},
    {"a save copied back with cp over the file after the run began", "9.0.5", copiedBack, nullptr, Sorted::Stale},
    {"a save copied back, the record another account's", "9.0.5", copiedBack,
     [](const Planted& p) { ASSERT_EQ(::chown(QFile::encodeName(p.record).constData(), kOtherAccount, kOtherAccount), 0); },
     Sorted::NotUsed},
    {"a save restored there (another file, without the run's token)", "9.0.5",
     [](TDbUpdateRunRecord&, TDbIdentity& db) {
         db.Inode = 8;
         db.Token.clear();
     },
     nullptr, Sorted::PassedOver},
    {"another data set's record", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity&) {
         r.DatabaseFile = QStringLiteral("/data/2/qxacc.fdb");
         r.Identity.Inode = 9;
         r.Identity.Token = QStringLiteral("QXDATAUPother");
     },
     nullptr, Sorted::PassedOver},
    {"a record of the system database", "9.0.5", [](TDbUpdateRunRecord& r, TDbIdentity&) { r.Kind = 0; }, nullptr,
     Sorted::PassedOver},
    {"another server's database of that path", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity& db) {
         r.Host = QStringLiteral("server2");
         r.Identity.Device = r.Identity.Inode = 0;
         r.Identity.Token = QStringLiteral("QXDATAUPother");
         db.Device = db.Inode = 0;
     },
     nullptr, Sorted::PassedOver},
    {"an earlier build's record of this file (no token, no begun step), its backup beside it", "9.0.5", nullptr,
     [](const Planted& p) { ASSERT_TRUE(AsEarlierBuildWroteIt(p.record)); }, Sorted::Unproven},
    {"an earlier build's record of this file, without its backup", "9.0.6", nullptr,
     [](const Planted& p) {
         ASSERT_TRUE(AsEarlierBuildWroteIt(p.record));
         QFile::remove(p.backup);
     },
     Sorted::Unproven},
    {"an earlier build's record of this file, the database at its target", "10.0.0", nullptr,
     [](const Planted& p) { ASSERT_TRUE(AsEarlierBuildWroteIt(p.record)); }, Sorted::NotUsed},
    {"an earlier build's record of another file", "9.0.5",
     [](TDbUpdateRunRecord& r, TDbIdentity&) {
         r.DatabaseFile = QStringLiteral("/data/2/qxacc.fdb");
         r.Identity.Inode = 9;
     },
     [](const Planted& p) { ASSERT_TRUE(AsEarlierBuildWroteIt(p.record)); }, Sorted::PassedOver},
    // A gone run's backup beside a record that cannot be read is named, never left without a word.
    {"not a whole record", "9.0.5", nullptr,
     [](const Planted& p) { makeFile(p.record, "KIND=1\nDATABASE=/data/1/qxacc.fdb\n"); }, Sorted::NotUsed},
    {"a pipe in the record's place", "9.0.5", nullptr,
     [](const Planted& p) {
         QFile::remove(p.record);
         ASSERT_EQ(::mkfifo(QFile::encodeName(p.record).constData(), 0600), 0);
     },
     Sorted::NotUsed},
};

TDbVersion version(const char* text)
{
    TDbVersion v;
    EXPECT_TRUE(TDbVersion::FromText(QString::fromLatin1(text), v)) << text;
    return v;
}

// Every entry under the folder with its kind, owner, mode and bytes, to see that nothing changed.
QStringList stateOf(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        QByteArray bytes;
        if (S_ISREG(st.st_mode)) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                bytes = f.readAll();
        }
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(path).arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_nlink)
                   .arg(QString::fromLatin1(bytes.toHex()));
    }
    out.sort();
    return out;
}

// In the child: sweeps the run folders of QX_SWEEP_TEMP (held between its look at a folder and
// its hold when QX_FAULT_PAUSE says so).
TEST(DbUpdateRunFolderSweep, DISABLED_Child)
{
    TDbUpdateRunRecord::RemoveCutBeforeRecord(qEnvironmentVariable("QX_SWEEP_TEMP"));
}

// A run that writes its record after the sweep has looked at its folder (part of a backup and a
// process proven gone, as a cut run leaves them) and before the sweep holds it: the folder is
// looked at again under the hold, and the run keeps its backup and its record.
TEST(DbUpdateRunFolderSweep, ARecordWrittenBeforeTheHoldKeepsTheFolder)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath(QStringLiteral("dataup-a1B2c3"));
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    makeFile(folder + QStringLiteral("/dataup.fbk"), "part");
    makeFile(folder + QStringLiteral("/dataup.pid"), goneProcess().Text().toLatin1());

    QProcess sweep;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_SWEEP_TEMP"), temp.path());
    env.insert(QStringLiteral("QX_FAULT_PAUSE"), QStringLiteral("run-folder-listed"));
    sweep.setProcessEnvironment(env);
    sweep.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=DbUpdateRunFolderSweep.DISABLED_Child")});
    QByteArray said;
    while (!said.contains("paused run-folder-listed") && sweep.waitForReadyRead(60000))
        said += sweep.readAllStandardOutput();
    ASSERT_TRUE(said.contains("paused run-folder-listed")) << said.toStdString();
    makeFile(folder + QStringLiteral("/dataup.run"), "KIND=1\n"); // the run's record, written now
    sweep.write("go\n");
    sweep.closeWriteChannel();
    ASSERT_TRUE(sweep.waitForFinished(60000));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/dataup.fbk")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/dataup.run")));
}

} // namespace

TEST(DbUpdateRecovery, ARecordIsActedOnOnlyWhenProvenOwnAndOfThisDatabase)
{
    for (const RecoveryCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString temp = root.filePath(QStringLiteral("temp"));
        const QString outside = root.filePath(QStringLiteral("outside"));
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_TRUE(QDir().mkpath(outside));
        TDbUpdateRunRecord record = runRecord(temp + QStringLiteral("/dataup-run"));
        TDbIdentity database = record.Identity;
        if (c.change)
            c.change(record, database);
        ASSERT_EQ(::mkdir(QFile::encodeName(record.Folder).constData(), 0700), 0);
        record.Write();
        makeFile(record.BackupFile(), "backup");
        if (c.plant)
            c.plant({record.Folder, record.File(), record.BackupFile(), outside});
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        const QStringList before = stateOf(root.path());

        TDbUpdateRecovery found(1, QString(), QLatin1String(kDatabase), database, version(c.now));
        found.Survey(temp);

        const auto count = [&](Sorted s) -> size_t {
            switch (s) {
            case Sorted::Live: return found.Live.size();
            case Sorted::Unreleased: return found.Unreleased.size();
            case Sorted::PutBack: return found.ToPutBack.size();
            case Sorted::Finished: return found.Finished.size();
            case Sorted::BackupGoneAtStamp: return found.BackupGoneAtStamp.size();
            case Sorted::BackupGone: return found.BackupGone.size();
            case Sorted::CopyAtStart: return found.CopyAtStart.size();
            case Sorted::Unproven: return found.Unproven.size();
            case Sorted::Stale: return found.Stale.size();
            case Sorted::NotUsed: return 0;
            case Sorted::PassedOver: return 0;
            }
            return 0;
        };
        for (Sorted s : {Sorted::Live, Sorted::Unreleased, Sorted::PutBack, Sorted::Finished, Sorted::BackupGoneAtStamp, Sorted::BackupGone,
                         Sorted::CopyAtStart, Sorted::Unproven, Sorted::Stale})
            EXPECT_EQ(count(s), s == c.sorted ? 1u : 0u) << static_cast<int>(s);
        // A row that sorts wrongly is reported and the next row still runs: nothing below
        // reads an entry that is not there.
        const bool named = c.sorted == Sorted::Stale || c.sorted == Sorted::NotUsed;
        EXPECT_EQ(found.NotUsed.size(), named ? 1 : 0) << found.NotUsed.join(QLatin1Char('|')).toStdString();
        if (named && !found.NotUsed.empty()) {
            EXPECT_TRUE(found.NotUsed.front().startsWith(record.File()));
        }
        if (c.sorted == Sorted::Unproven && !found.Unproven.empty()) {
            EXPECT_EQ(found.Unproven.front().Record.ShownFile(), record.File());
            EXPECT_FALSE(found.Unproven.front().Reason.isEmpty());
        }
        if (c.sorted == Sorted::PutBack && !found.ToPutBack.empty()) {
            EXPECT_EQ(found.ToPutBack.front().ShownBackupFile(), record.BackupFile());
            EXPECT_EQ(found.ToPutBack.front().StartVersion, record.StartVersion);
        }
        // Once released, a run whose process could not be judged sorts as a gone run's.
        if (c.sorted == Sorted::Unreleased && !found.Unreleased.empty()) {
            found.SortAsReleased();
            EXPECT_EQ(found.ToPutBack.size(), 1u);
        }
        EXPECT_EQ(stateOf(root.path()), before);
    }
}

// A record set aside is renamed in its own folder and no run finds it again; a record
// removed takes its backup and folder with it, and nothing else.
TEST(DbUpdateRecovery, SetAsideAndRemoveStayInTheRecordsFolder)
{
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    TDbUpdateRunRecord record = runRecord(temp + QStringLiteral("/dataup-a"));
    ASSERT_EQ(::mkdir(QFile::encodeName(record.Folder).constData(), 0700), 0);
    record.Write();

    const QString aside = record.SetAside();
    ASSERT_FALSE(aside.isEmpty());
    EXPECT_EQ(QFileInfo(aside).path(), record.Folder);
    EXPECT_TRUE(QFile::exists(aside));
    EXPECT_FALSE(QFile::exists(record.File()));
    TDbUpdateRecovery found(1, QString(), QLatin1String(kDatabase), record.Identity, {9, 0, 5});
    found.Survey(temp);
    EXPECT_TRUE(found.ToPutBack.empty() && found.BackupGoneAtStamp.empty() && found.Unproven.empty());
    EXPECT_TRUE(found.SetAsideDone.empty()); // the data set short of the record's target: kept

    // Once the data set stands at the record's target (brought up by a later run, which
    // wrote a token of its own), the record set aside goes with its folder.
    TDbIdentity later = record.Identity;
    later.Token = QStringLiteral("QXDATAUPlater");
    TDbUpdateRecovery atTarget(1, QString(), QLatin1String(kDatabase), later, {10, 0, 0});
    atTarget.Survey(temp);
    ASSERT_EQ(atTarget.SetAsideDone.size(), 1u);
    EXPECT_TRUE(atTarget.Recover([](const TDbUpdateRunRecord&) { return QStringLiteral("not called"); }));
    EXPECT_FALSE(QFileInfo::exists(record.Folder));

    // Removal with the folder holding only the record and the backup, next to a file outside.
    const QString outside = root.filePath(QStringLiteral("keep.fdb"));
    makeFile(outside, "keep");
    TDbUpdateRunRecord other = record;
    other.Folder = temp + QStringLiteral("/dataup-b");
    ASSERT_EQ(::mkdir(QFile::encodeName(other.Folder).constData(), 0700), 0);
    other.Write();
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(other.BackupFile()).constData()), 0);
    other.Remove();
    EXPECT_FALSE(QFileInfo::exists(other.Folder));
    EXPECT_TRUE(QFile::exists(outside));
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("keep"));
}

// A run cut before it wrote its record leaves its folder with part of a backup. The next run
// removes such a folder only when it is this account's own, holds nothing but part of a
// backup of this account's own, and its run is gone (its hold can be taken); a live run's
// folder, and anything else, stays as it is.
TEST(DbUpdateRecovery, AFolderOfARunCutBeforeItsRecordIsRemovedOnlyWhenProvenOwnAndDead)
{
    struct FolderCase
    {
        const char* name;
        std::function<void(const QString& folder)> plant;
        bool held;    // a live run holds the folder
        bool removed;
    };
    const FolderCase cases[] = {
        {"part of a backup, its run gone", [](const QString& f) { makeFile(f + QStringLiteral("/dataup.fbk"), "part"); },
         false, true},
        {"empty, its run gone", [](const QString&) {}, false, true},
        {"part of a backup, the file naming its process naming one gone",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             makeFile(f + QStringLiteral("/dataup.pid"), goneProcess().Text().toLatin1());
         },
         false, true},
        {"part of a backup, the file naming its process naming a live one",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             makeFile(f + QStringLiteral("/dataup.pid"), ProcessIdentity::This().Text().toLatin1());
         },
         false, false},
        {"the file naming its process naming none",
         [](const QString& f) { makeFile(f + QStringLiteral("/dataup.pid"), "not a process"); }, false, false},
        {"part of a backup, its run alive", [](const QString& f) { makeFile(f + QStringLiteral("/dataup.fbk"), "part"); },
         true, false},
        {"a record set aside beside the backup",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             makeFile(f + QStringLiteral("/dataup-20260101000000.run"), "KIND=1\n");
         },
         false, false},
        {"another file in the folder", [](const QString& f) { makeFile(f + QStringLiteral("/notes.txt"), "keep"); }, false,
         false},
        {"the folder open to others",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0777), 0);
         },
         false, false},
        {"the folder another account's",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             ASSERT_EQ(::chown(QFile::encodeName(f).constData(), kOtherAccount, kOtherAccount), 0);
         },
         false, false},
        {"the backup a link to a file outside",
         [](const QString& f) {
             ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(f + QStringLiteral("/dataup.fbk")).constData()), 0);
         },
         false, false},
        {"the backup with a second name outside",
         [](const QString& f) {
             makeFile(f + QStringLiteral("/dataup.fbk"), "part");
             addName(f + QStringLiteral("/dataup.fbk"), f + QStringLiteral("/../../second.fbk"));
         },
         false, false},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString temp = root.filePath(QStringLiteral("temp"));
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString folder = temp + QStringLiteral("/dataup-cut");
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
        c.plant(folder);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        // The hold a live run keeps, taken through a descriptor of another open file
        // description, as another process's would be.
        int held = -1;
        if (c.held) {
            held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
            ASSERT_GE(held, 0);
            ASSERT_EQ(::flock(held, LOCK_EX), 0);
        }
        const QStringList before = stateOf(root.path());

        TDbUpdateRunRecord::RemoveCutBeforeRecord(temp);

        if (held >= 0)
            ::close(held);
        if (c.removed) {
            EXPECT_FALSE(QFileInfo::exists(folder));
            EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        } else {
            EXPECT_EQ(stateOf(root.path()), before);
        }
        ::chown(QFile::encodeName(folder).constData(), ::geteuid(), ::getegid()); // so that the folder can go
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
}

// A run's own folder is held while its run lives: the clearing of dead folders leaves it, and
// the folder goes once the run has ended without writing its record.
TEST(DbUpdateRecovery, ARunsFolderIsHeldForTheRun)
{
    QTemporaryDir root;
    SystemDef().TEMPDIR = root.filePath(QStringLiteral("temp"));
    QString folder;
    {
        TDbUpdateRunRecord record;
        ASSERT_EQ(record.MakeFolder(), QString());
        folder = record.Folder;
        makeFile(record.BackupFile(), "part");
        TDbUpdateRunRecord::RemoveCutBeforeRecord(SystemDef().TEMPDIR);
        EXPECT_TRUE(QFile::exists(record.BackupFile()));
    }
    TDbUpdateRunRecord::RemoveCutBeforeRecord(SystemDef().TEMPDIR);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A run whose folder cannot be made says where and why, for the box and the error log.
TEST(DbUpdateRecovery, ARunFolderThatCannotBeMadeIsNamedWithTheReason)
{
    QTemporaryDir root;
    SystemDef().TEMPDIR = root.filePath(QStringLiteral("temp"));
    makeFile(SystemDef().TEMPDIR, "a file where the temp folder should be");
    TDbUpdateRunRecord record;
    const QString failed = record.MakeFolder();
    EXPECT_TRUE(failed.contains(SystemDef().TEMPDIR + QStringLiteral("/dataup-"))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("作業用フォルダを作成できない"))) << failed.toStdString();
    EXPECT_TRUE(record.Folder.isEmpty());
    EXPECT_FALSE(record.Hold);
}

// A record whose run still holds its folder is a live run, whatever it says: the next run is
// refused as another program's update, nothing of the live run touched and nothing put back.
TEST(DbUpdateRecovery, ALiveRunIsRefusedAndNothingOfItIsTouched)
{
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // A cut run's record beside the live one: the refusal comes before it is put back.
    TDbUpdateRunRecord cut = runRecord(temp + QStringLiteral("/dataup-cut"));
    TDbUpdateRunRecord live = runRecord(temp + QStringLiteral("/dataup-live"));
    live.Identity.Token = QStringLiteral("QXDATAUPlive");
    live.Begun = {10, 0, 0};
    for (const TDbUpdateRunRecord* r : {&cut, &live}) {
        ASSERT_EQ(::mkdir(QFile::encodeName(r->Folder).constData(), 0700), 0);
        r->Write();
        makeFile(r->BackupFile(), "backup");
    }
    // The live run's hold, through another open file description as another process's would be.
    const int held = ::open(QFile::encodeName(live.Folder).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const QStringList before = stateOf(root.path());
    std::vector<QString> shown;
    MessageHook = [&](const TMessage& m) {
        shown.push_back(m.text);
        return mrOk;
    };

    TDbUpdateRecovery found(1, QString(), QLatin1String(kDatabase), live.Identity, {9, 0, 5});
    found.Survey(temp);
    bool putBack = false;
    const bool recovered = found.Recover([&](const TDbUpdateRunRecord&) {
        putBack = true;
        return QString();
    });
    MessageHook = nullptr;
    ::close(held);

    ASSERT_EQ(found.Live.size(), 1u);
    EXPECT_EQ(found.Live.front().Folder, live.Folder);
    EXPECT_FALSE(recovered);
    EXPECT_FALSE(putBack);
    EXPECT_EQ(shown, std::vector<QString>{QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                                         "更新が終わってから、もう一度実行して下さい。")});
    EXPECT_EQ(stateOf(root.path()), before);
}

namespace {

// A cut run's folder "dataup-cut" in `temp` with its record and a backup of those bytes.
TDbUpdateRunRecord plantCutRun(const QString& temp, const QByteArray& backup)
{
    EXPECT_TRUE(QDir().mkpath(temp));
    TDbUpdateRunRecord cut = runRecord(temp + QStringLiteral("/dataup-cut"));
    EXPECT_EQ(::mkdir(QFile::encodeName(cut.Folder).constData(), 0700), 0);
    cut.Write();
    makeFile(cut.BackupFile(), backup);
    return cut;
}

} // namespace

// The release of a run whose process cannot be judged removes only the file the box named:
// one rewritten since (another run's name now) stays, and so does the run's refusal.
TEST(DbUpdateRecovery, AReleaseRemovesOnlyTheFileItNamed)
{
    struct ReleaseCase
    {
        const char* name;
        bool rewritten; // the file names another process by the time the answer comes
        bool released;
    };
    const ReleaseCase cases[] = {{"the file as named", false, true}, {"the file rewritten meanwhile", true, false}};
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString temp = root.filePath(QStringLiteral("temp"));
        const TDbUpdateRunRecord cut = plantCutRun(temp, "backup");
        ASSERT_FALSE(testing::Test::HasFailure());
        const QString pid = cut.Folder + QStringLiteral("/dataup.pid");
        makeFile(pid, ProcessNames(ProcessIdentity::This()).EarlierBuild.toLatin1());
        std::vector<QString> shown;
        MessageHook = [&](const TMessage& m) {
            shown.push_back(m.text);
            if (c.rewritten)
                makeFile(pid, ProcessNames(ProcessIdentity::This()).ClonedComputer.Text().toLatin1());
            return mrYes;
        };
        TDbUpdateRecovery found(1, QString(), QLatin1String(kDatabase), cut.Identity, {9, 0, 7});
        found.Survey(temp);
        ASSERT_EQ(found.Unreleased.size(), 1u);
        const bool released = found.ReleaseUnproven(true);
        MessageHook = nullptr;
        EXPECT_EQ(released, c.released);
        EXPECT_EQ(QFileInfo::exists(pid), !c.released);
        EXPECT_EQ(found.ToPutBack.size(), c.released ? 1u : 0u);
        ASSERT_EQ(shown.size(), c.released ? 1u : 2u);
        EXPECT_TRUE(shown.front().contains(QStringLiteral("【ファイル】\r　") + pid)) << shown.front().toStdString();
        if (!c.released) {
            EXPECT_TRUE(shown.back().contains(QStringLiteral("解除は行いませんでした"))) << shown.back().toStdString();
        }
    }
}

// The cut run's folder swapped for another between the survey and the put-back (renamed away,
// a folder of another record and backup put under its name): the put-back reads the cut run's
// own backup, the swapped folder is neither read nor removed, and while the survey holds the
// cut run's folder a second recovering program finds it held.
TEST(DbUpdateRecovery, ThePutBackReadsTheCutRunsOwnFolderWhateverItsNameStandsForNow)
{
    QTemporaryDir root;
    const QString temp = root.filePath(QStringLiteral("temp"));
    const TDbUpdateRunRecord cut = plantCutRun(temp, "the cut run's backup");
    ASSERT_FALSE(testing::Test::HasFailure());
    std::vector<QString> shown;
    MessageHook = [&](const TMessage& m) {
        shown.push_back(m.text);
        return mrOk;
    };

    TDbUpdateRecovery found(1, QString(), QLatin1String(kDatabase), cut.Identity, {9, 0, 7});
    found.Survey(temp);
    ASSERT_EQ(found.ToPutBack.size(), 1u);
    TDbUpdateRecovery second(1, QString(), QLatin1String(kDatabase), cut.Identity, {9, 0, 7});
    second.Survey(temp);
    EXPECT_EQ(second.Live.size(), 1u); // held by the first

    const QString away = temp + QStringLiteral("/dataup-away");
    ASSERT_TRUE(QFile::rename(cut.Folder, away));
    TDbUpdateRunRecord swapped = cut;
    ASSERT_EQ(::mkdir(QFile::encodeName(swapped.Folder).constData(), 0700), 0);
    swapped.Write();
    makeFile(swapped.BackupFile(), "another data set's backup");
    const QStringList swappedState = stateOf(swapped.Folder);

    QByteArray putBackFrom;
    const bool recovered = found.Recover([&](const TDbUpdateRunRecord& record) {
        QFile backup(record.BackupFile());
        if (backup.open(QIODevice::ReadOnly))
            putBackFrom = backup.readAll();
        return QString();
    });
    MessageHook = nullptr;
    EXPECT_TRUE(recovered);
    EXPECT_EQ(putBackFrom, "the cut run's backup");
    EXPECT_EQ(stateOf(swapped.Folder), swappedState);
    EXPECT_FALSE(QFileInfo::exists(away + QStringLiteral("/dataup.fbk"))); // the put-back run's own, removed
}

// The server names that are this computer: loopback names and addresses, and the computer's
// own name; any other name is another computer's.
TEST(DbUpdateRecovery, TheLoopbackNamesAndThisComputersNameAreLocal)
{
    char own[256] = {};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const struct
    {
        QString host;
        bool local;
    } cases[] = {
        {QStringLiteral("127.0.0.1"), true},
        {QStringLiteral("localhost"), true},
        {QStringLiteral("LOCALHOST"), true},
        {QStringLiteral("localhost.localdomain"), true},
        {QStringLiteral("127.0.1.1"), true},
        {QStringLiteral("::1"), true},
        {QStringLiteral("[::1]"), true},
        {QStringLiteral("localhost/3050"), true},
        {QString::fromLocal8Bit(own), true},
        {QString(), true},
        {QStringLiteral("192.0.2.10"), false},
        {QStringLiteral("128.0.0.1"), false},
        {QStringLiteral("server2"), false},
        {QStringLiteral("localhost2"), false},
        {QStringLiteral("::2"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostIsThisComputer(c.host), c.local) << c.host.toStdString();
}
