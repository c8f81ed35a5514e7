// A two-database commit killed at each of its steps: afterwards a reader of the rows the
// run touched is refused ("stuck in limbo") until the resolution ends the run as its record
// says; then both databases are readable and agree, and the record is gone.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTwoPhaseCommit.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/PreloadList.h"

namespace {

void exec(FbTransaction& on, const QString& sql)
{
    FbQuery q(on, sql);
    q.ExecQuery();
}

// NAME of row 1 as a fresh transaction sees it; throws FbError while a run holds it in limbo.
QString name(FbDatabase& db)
{
    FbTransaction reader(db);
    reader.StartTransaction();
    FbQuery q(reader, QStringLiteral("SELECT NAME FROM T WHERE ID = 1"));
    q.Open();
    const QString value = q.Eof() ? QString() : q.Field(0).AsString();
    q.Close();
    return value;
}

FbDatabase& open(FbDatabase& db, const QString& path)
{
    db.SetDatabaseName(path);
    db.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=SJIS_0208")});
    db.Open();
    return db;
}

// In the child: one run over the two databases the parent names, killed by the seam.
// Two databases of one row each, closed, with the folder for their run's records and the
// environment that tells the crash child where all three lie.
struct TwoDatabases
{
    TwoDatabases()
    {
        for (TempDatabase* t : {&first, &second}) {
            t->Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
            t->Exec(QStringLiteral("INSERT INTO T (ID, NAME) VALUES (1, 'old')"));
        }
        firstPath = first.db.DatabaseName();
        secondPath = second.db.DatabaseName();
        first.db.Close();
        second.db.Close();
        env.insert(QStringLiteral("QX_TEST_FIRST"), firstPath);
        env.insert(QStringLiteral("QX_TEST_SECOND"), secondPath);
        env.insert(QStringLiteral("QX_TEST_RECORDS"), records.path());
    }
    TempDatabase first, second;
    QString firstPath, secondPath;
    QTemporaryDir records;
    QProcessEnvironment env;
};

TEST(FbTwoPhaseCrashChild, Run)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    FbDatabase first, second;
    open(first, qEnvironmentVariable("QX_TEST_FIRST"));
    open(second, qEnvironmentVariable("QX_TEST_SECOND"));
    second.SetTwoPhaseRecordFolder(qEnvironmentVariable("QX_TEST_RECORDS"));
    FbTransaction tr(first);
    tr.AddDatabase(second);
    tr.StartTransaction();
    exec(tr, QStringLiteral("UPDATE T SET NAME = 'new' WHERE ID = 1"));
    exec(tr.On(second), QStringLiteral("UPDATE T SET NAME = 'new' WHERE ID = 1"));
    tr.Commit();
    if (qEnvironmentVariableIsSet("QX_FAULT_KILL"))
        ADD_FAILURE() << "the commit was to be killed";
}

// In the child: the restart's resolution, the second database (the office's data set) first;
// the log goes to the output.
TEST(FbTwoPhaseCrashChild, Resolve)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    for (const char* variable : {"QX_TEST_SECOND", "QX_TEST_FIRST"}) {
        FbDatabase db;
        open(db, qEnvironmentVariable(variable));
        db.SetTwoPhaseRecordFolder(qEnvironmentVariable("QX_TEST_RECORDS"));
        for (const QString& line : FbTwoPhaseCommit::ResolveLimbo(db))
            std::printf("LOG %s\n", line.toUtf8().constData());
    }
    std::fflush(stdout);
}

struct KillCase
{
    const char* point;
    const char* after; // NAME on both databases once the run is resolved
};

TEST(FbTwoPhaseCrash, KilledAtEachStepEndsWholeOnBothSides)
{
    const KillCase cases[] = {
        {"two-phase-first-prepared", "old"},  // one side prepared, no decision
        {"two-phase-prepared", "old"},        // both prepared, no decision
        {"two-phase-decided", "new"},         // both prepared, the record says commit
        {"two-phase-first-committed", "new"}, // one side committed, the other in limbo
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.point);
        const TwoDatabases two;
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), c.point, two.env, &output)) << output.toStdString();

        // The restart: the second database (the office's data set) is connected first.
        FbDatabase secondAgain, firstAgain;
        open(secondAgain, two.secondPath);
        secondAgain.SetTwoPhaseRecordFolder(two.records.path());
        const QStringList log = FbTwoPhaseCommit::ResolveLimbo(secondAgain);
        open(firstAgain, two.firstPath);
        firstAgain.SetTwoPhaseRecordFolder(two.records.path());
        EXPECT_EQ(name(firstAgain), QLatin1String(c.after)) << log.join(u'\n').toStdString();
        EXPECT_EQ(name(secondAgain), QLatin1String(c.after)) << log.join(u'\n').toStdString();
        EXPECT_TRUE(QDir(two.records.path()).isEmpty()) << QDir(two.records.path()).entryList().join(u' ').toStdString();
        // Nothing is left for a second resolution.
        EXPECT_TRUE(FbTwoPhaseCommit::ResolveLimbo(secondAgain).isEmpty());
        EXPECT_TRUE(FbTwoPhaseCommit::ResolveLimbo(firstAgain).isEmpty());
    }
}

TEST(FbTwoPhaseCrash, LimboRefusesReadersUntilResolved)
{
    const TwoDatabases two;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), "two-phase-first-committed", two.env));
    FbDatabase again;
    open(again, two.secondPath);
    // The fault as the operator met it: the row's reader is refused.
    EXPECT_THROW(name(again), FbError);
    again.SetTwoPhaseRecordFolder(two.records.path());
    const QStringList log = FbTwoPhaseCommit::ResolveLimbo(again);
    ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("確定（コミット）"))) << log[0].toStdString();
    EXPECT_EQ(name(again), QStringLiteral("new"));
}

// What another account, or one that may write into the record folder, could plant there.
enum class Plant { OtherAccountsRecord, RecordOthersMayWrite, LinkToARecord, RecordOfAnotherRun };

struct PlantCase
{
    const char* name;
    Plant plant;
};

const PlantCase kPlants[] = {
    {"another account's record", Plant::OtherAccountsRecord},
    {"a record others may write", Plant::RecordOthersMayWrite},
    {"a link to a record", Plant::LinkToARecord},
    {"a record of another run under the run's name", Plant::RecordOfAnotherRun},
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

bool nameExists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The environment of a child in which the record folder gives no locks (flock fails with ENOLCK
// there, as on an NFS share without its lock service) while the engine's own lock files keep them.
QProcessEnvironment withoutLocks(const TwoDatabases& two)
{
    QProcessEnvironment env = two.env;
    env.insert(QStringLiteral("LD_PRELOAD"), PreloadList(QStringLiteral(QX_NO_LOCK_LIB)));
    env.insert(QStringLiteral("QX_NO_LOCK_UNDER"), QFileInfo(two.records.path()).canonicalFilePath());
    return env;
}

QStringList recordsIn(const TwoDatabases& two)
{
    return QDir(two.records.path()).entryList({QStringLiteral("*.2pc")}, QDir::Files);
}

// Where the record folder gives no locks, a two-database commit still commits, and one killed
// there is ended by the next resolution, which has no locks either: the record names its run's
// process, proven gone.
TEST(FbTwoPhaseCrash, ARecordFolderWithoutLocksCommitsAndAKilledRunIsEnded)
{
    const KillCase cases[] = {
        {nullptr, "new"},                     // not killed: committed
        {"two-phase-prepared", "old"},        // both prepared, no decision
        {"two-phase-first-committed", "new"}, // one side committed, the other in limbo
    };
    for (const KillCase& c : cases) {
        SCOPED_TRACE(c.point ? c.point : "not killed");
        const TwoDatabases two;
        const QProcessEnvironment env = withoutLocks(two);
        if (!c.point) {
            const ChildEnd end = RunChildTest(QStringLiteral("FbTwoPhaseCrashChild.Run"), env);
            ASSERT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
            EXPECT_TRUE(recordsIn(two).isEmpty());
        } else {
            QString output;
            ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), c.point, env, &output))
                << output.toStdString();
            ASSERT_EQ(recordsIn(two).size(), 1);
            QFile record(two.records.filePath(recordsIn(two)[0]));
            ASSERT_TRUE(record.open(QIODevice::ReadOnly));
            EXPECT_TRUE(record.readAll().contains(" unlocked\n")); // written where no lock could be held
            const ChildEnd end = RunChildTest(QStringLiteral("FbTwoPhaseCrashChild.Resolve"), env);
            ASSERT_TRUE(end.ended && end.exitCode == 0) << end.output.toStdString();
            EXPECT_TRUE(end.output.contains(QStringLiteral("記録のとおり"))) << end.output.toStdString();
        }
        FbDatabase first, second;
        open(first, two.firstPath);
        open(second, two.secondPath);
        EXPECT_EQ(name(first), QLatin1String(c.after));
        EXPECT_EQ(name(second), QLatin1String(c.after));
        EXPECT_TRUE(recordsIn(two).isEmpty()) << recordsIn(two).join(u' ').toStdString();
    }
}

// "<machine id>.<boot id>.<pid>.<start ticks>" of a process, read by hand from /etc and /proc.
QString identityOf(qint64 pid, quint64 startDelta = 0)
{
    QFile machine(QStringLiteral("/etc/machine-id"));
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    struct stat pidSpace {};
    if (!machine.open(QIODevice::ReadOnly) || !boot.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)
        || ::stat("/proc/self/ns/pid", &pidSpace) != 0)
        return {};
    const QByteArray line = stat.readAll();
    const quint64 started = line.mid(line.lastIndexOf(')') + 2).split(' ').value(19).toULongLong();
    return QStringLiteral("%1.%2.%3.%4.%5.%6")
        .arg(QString::fromLatin1(machine.readAll().trimmed()),
             QSysInfo::machineHostName().replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_")),
             QString::fromLatin1(boot.readAll().trimmed()).remove(u'-'))
        .arg(pidSpace.st_ino)
        .arg(pid)
        .arg(started + startDelta);
}

// A record written where no lock could be held keeps its run alive for as long as the process
// it names: not while that process lives, and never for a later process given the same pid or
// one of another boot. Another computer's run cannot be proven gone from here.
TEST(FbTwoPhaseCrash, AnUnlockedRecordsRunLivesAsLongAsTheProcessItNames)
{
    TempDatabase t;
    t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    QTemporaryDir records;
    t.db.SetTwoPhaseRecordFolder(records.path());
    QProcess alive;
    alive.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(alive.waitForStarted());
    const QString identity = identityOf(alive.processId());
    if (identity.isEmpty())
        GTEST_SKIP() << "no /etc/machine-id here";
    const QStringList fields = identity.split(u'.');
    ASSERT_NE(::kill(999999, 0), 0) << "pid 999999 lives: the gone run is to be dead";
    const QString host = QSysInfo::machineHostName().replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]")),
                                                             QStringLiteral("_"));
    struct ProcessCase { const char* name; QString run; bool alive; };
    const ProcessCase cases[] = {
        {"its process lives", identity + QStringLiteral("-1-1"), true},
        {"its pid given to a later process", identityOf(alive.processId(), 1) + QStringLiteral("-1-1"), false},
        {"its process of another boot",
         QStringLiteral("%1.%2.0123456789abcdef0123456789abcdef.%3.%4.%5-1-1").arg(fields[0], fields[1], fields[3], fields[4], fields[5]), false},
        {"its process gone", QStringLiteral("%1.%2.%3.%4.999999.1-1-1").arg(fields[0], fields[1], fields[2], fields[3]), false},
        {"a process of another computer", QStringLiteral("othercomputer.other.%1.%2.999999.1-1-1").arg(fields[2], fields[3]), true},
        // Names without the process's namespace cannot prove it gone.
        {"an earlier build's run of this computer, its process gone", QStringLiteral("%1-999999-1-1").arg(host), true},
        {"a run named by the previous build, its process gone", QStringLiteral("%1.%2.999999.1-1-1").arg(fields[0], fields[2]), true},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = records.filePath(c.run + QStringLiteral(".2pc"));
        writeFile(path, "P " + c.run.toLatin1() + "\nprocess " + c.run.section(u'-', 0, 0).toLatin1() + " unlocked\n5 "
                            + QFile::encodeName(t.db.DatabaseName()) + "\n");
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
        FbTwoPhaseCommit::ResolveLimbo(t.db);
        EXPECT_EQ(nameExists(path), c.alive); // a run that is over holds nothing here: its record goes
        QFile::remove(path);
    }
    alive.kill();
    alive.waitForFinished();
}

// The crash child run where this computer has another name and, given machineIdFile, another
// machine id (namespaces of its own): what this computer left before it was renamed, or what
// another computer sharing the record folder left. False when it was not killed, or when this
// account cannot have such namespaces here (then output says so).
bool runCrashChildAs(const QString& hostName, const QString& machineIdFile, const char* point,
                     const QProcessEnvironment& extra, QString* output)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(extra);
    env.insert(QStringLiteral("QX_CRASH_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("QX_FAULT_KILL"), QString::fromLatin1(point));
    env.insert(QStringLiteral("QX_HOSTNAME"), hostName);
    env.insert(QStringLiteral("QX_MACHINE_ID"), machineIdFile);
    // The server's lock folder is no file of an account mapped there: a private one, the
    // databases being closed by everyone else while the child runs.
    QTemporaryDir lock;
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock.path());
    const QString script = QStringLiteral(
        "if [ -n \"$QX_MACHINE_ID\" ]; then mount --bind \"$QX_MACHINE_ID\" /etc/machine-id || exit 90;"
        " [ ! -f /var/lib/dbus/machine-id ] || mount --bind \"$QX_MACHINE_ID\" /var/lib/dbus/machine-id || exit 90; fi;"
        " hostname \"$QX_HOSTNAME\" || exit 90; exec \"$@\"");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-r"), QStringLiteral("--uts"), QStringLiteral("--mount"), QStringLiteral("sh"),
                 QStringLiteral("-c"), script, QStringLiteral("sh"),
                 QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                 QStringLiteral("--gtest_filter=FbTwoPhaseCrashChild.Run")});
    const bool ended = child.waitForFinished(120000);
    *output = QString::fromLocal8Bit(child.readAll());
    if (!ended || child.exitStatus() != QProcess::CrashExit) {
        if (ended && (child.exitCode() == 90 || child.error() == QProcess::FailedToStart))
            *output = QStringLiteral("NO NAMESPACES ") + *output;
        return false;
    }
    return child.exitCode() == SIGKILL;
}

// A run without locks killed with both sides prepared, on this computer under the name it had
// before a rename, or on another computer: this computer's run is ended as its record says,
// whatever name the computer had; another computer's cannot be proven gone from here, so it is
// left in limbo and the operator is told where it came from and what to do.
TEST(FbTwoPhaseCrash, ALimboOfARenamedComputerIsEndedAndAnotherComputersIsTold)
{
    QTemporaryDir ids;
    const QString otherMachine = ids.filePath(QStringLiteral("machine-id"));
    writeFile(otherMachine, "0123456789abcdef0123456789abcdef\n");
    struct ComputerCase { const char* name; QString machineId; bool ended; };
    const ComputerCase cases[] = {
        {"this computer, renamed since", QString(), true},
        {"another computer", otherMachine, false},
    };
    for (const ComputerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TwoDatabases two;
        const QProcessEnvironment env = withoutLocks(two);
        QString output;
        if (!runCrashChildAs(QStringLiteral("namebefore"), c.machineId, "two-phase-prepared", env, &output)) {
            if (output.startsWith(QLatin1String("NO NAMESPACES")))
                GTEST_SKIP() << "no private namespaces for this account here: " << output.toStdString();
            FAIL() << output.toStdString();
        }
        ASSERT_EQ(recordsIn(two).size(), 1);
        const ChildEnd end = RunChildTest(QStringLiteral("FbTwoPhaseCrashChild.Resolve"), env);
        ASSERT_TRUE(end.ended && end.exitCode == 0) << end.output.toStdString();
        FbDatabase first, second;
        open(first, two.firstPath);
        open(second, two.secondPath);
        if (c.ended) {
            EXPECT_EQ(name(first), QStringLiteral("old")) << end.output.toStdString();
            EXPECT_EQ(name(second), QStringLiteral("old"));
            EXPECT_TRUE(recordsIn(two).isEmpty());
            continue;
        }
        EXPECT_THROW(name(second), FbError); // still in limbo
        EXPECT_EQ(recordsIn(two).size(), 1u);
        second.SetTwoPhaseRecordFolder(two.records.path());
        QStringList undecided;
        FbTwoPhaseCommit::ResolveLimbo(second, &undecided);
        ASSERT_EQ(undecided.size(), 1) << end.output.toStdString();
        EXPECT_TRUE(undecided[0].contains(QStringLiteral("別のコンピュータ"))) << undecided[0].toStdString();
        EXPECT_TRUE(undecided[0].contains(two.records.filePath(recordsIn(two)[0]))) << undecided[0].toStdString();
    }
}

// A data root copied with hard links (cp -al) gives a killed run's record a second name: the
// record is still this account's own, which only it may write, so the run is ended as it says;
// the copy's name is left where it is.
TEST(FbTwoPhaseCrash, ARecordWithASecondNameEndsItsRun)
{
    const TwoDatabases two;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), "two-phase-first-committed", two.env));
    ASSERT_EQ(recordsIn(two).size(), 1);
    const QString record = two.records.filePath(recordsIn(two)[0]);
    QTemporaryDir copy;
    const QString secondName = copy.filePath(recordsIn(two)[0]);
    ASSERT_EQ(::link(QFile::encodeName(record).constData(), QFile::encodeName(secondName).constData()), 0);

    FbDatabase second, first;
    open(second, two.secondPath);
    second.SetTwoPhaseRecordFolder(two.records.path());
    QStringList undecided;
    const QStringList log = FbTwoPhaseCommit::ResolveLimbo(second, &undecided);
    open(first, two.firstPath);
    EXPECT_EQ(name(second), QStringLiteral("new")) << log.join(u'\n').toStdString();
    EXPECT_EQ(name(first), QStringLiteral("new"));
    EXPECT_TRUE(undecided.isEmpty()) << undecided.join(u'\n').toStdString();
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("ハードリンク"))) << log.join(u'\n').toStdString();
    EXPECT_FALSE(nameExists(record));
    EXPECT_TRUE(nameExists(secondName));
}

// Puts the plant under name, saying text; a link names a file in elsewhere.
void plant(Plant p, const QString& name, const QByteArray& text, const QString& elsewhere)
{
    const QByteArray path = QFile::encodeName(name);
    switch (p) {
    case Plant::OtherAccountsRecord:
        writeFile(name, text);
        ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(path.constData(), 0600), 0);
        break;
    case Plant::RecordOthersMayWrite:
        writeFile(name, text);
        ASSERT_EQ(::chmod(path.constData(), 0666), 0);
        break;
    case Plant::LinkToARecord:
        writeFile(elsewhere, text);
        ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(elsewhere, name));
        break;
    case Plant::RecordOfAnotherRun: {
        QByteArray other = text;
        other.replace(other.indexOf('\n') - 1, 1, "9"); // the last character of the run's name
        writeFile(name, other);
        ASSERT_EQ(::chmod(path.constData(), 0600), 0);
        break;
    }
    }
}

// A file under a record's name that is not proven this account's own record of that run is
// neither read nor removed, and is named in the log; the run it names stays in limbo, so a
// planted record can neither commit nor roll back another run's transactions. Once its own
// record is back, the run ends as that record says.
TEST(FbTwoPhaseCrash, APlantedRecordDecidesNothingAndIsLeftInPlace)
{
    const TwoDatabases two;
    QTemporaryDir aside;
    // Both sides prepared, nothing decided: the run's own record says roll back.
    ASSERT_TRUE(RunCrashChild(QStringLiteral("FbTwoPhaseCrashChild.Run"), "two-phase-prepared", two.env));
    const QStringList left = QDir(two.records.path()).entryList({QStringLiteral("*.2pc")}, QDir::Files);
    ASSERT_EQ(left.size(), 1) << left.join(u' ').toStdString();
    const QString record = two.records.filePath(left[0]);
    const QByteArray genuine = readFile(record);
    ASSERT_TRUE(genuine.startsWith('P')) << genuine.toStdString();
    const QString kept = aside.filePath(QStringLiteral("genuine"));
    ASSERT_TRUE(QFile::rename(record, kept));
    QByteArray commit = genuine;
    commit[0] = 'C';

    FbDatabase db;
    open(db, two.secondPath);
    db.SetTwoPhaseRecordFolder(two.records.path());
    for (const PlantCase& c : kPlants) {
        SCOPED_TRACE(c.name);
        const QString elsewhere = aside.filePath(QStringLiteral("planted"));
        plant(c.plant, record, commit, elsewhere);
        const QByteArray before = QCryptographicHash::hash(readFile(record), QCryptographicHash::Sha256);
        const QStringList log = FbTwoPhaseCommit::ResolveLimbo(db);
        EXPECT_THROW(name(db), FbError); // still in limbo: neither committed nor rolled back
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[0].startsWith(record)) << log[0].toStdString();
        EXPECT_TRUE(nameExists(record));
        EXPECT_EQ(QFileInfo(record).isSymLink(), c.plant == Plant::LinkToARecord);
        EXPECT_EQ(QCryptographicHash::hash(readFile(record), QCryptographicHash::Sha256), before);
        ASSERT_TRUE(QFile::remove(record));
        QFile::remove(elsewhere);
    }
    ASSERT_TRUE(QFile::rename(kept, record));
    FbTwoPhaseCommit::ResolveLimbo(db);
    FbDatabase firstAgain;
    open(firstAgain, two.firstPath);
    EXPECT_EQ(name(db), QStringLiteral("old"));
    EXPECT_EQ(name(firstAgain), QStringLiteral("old"));
    EXPECT_FALSE(nameExists(record));
}

// Files under records' names that no run in limbo here stands behind are not this account's
// to remove either: another account's record and a link stay, named in the log.
TEST(FbTwoPhaseCrash, OtherAccountsRecordsAndLinksAreLeftAndNamed)
{
    TempDatabase t;
    t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    QTemporaryDir records, aside;
    t.db.SetTwoPhaseRecordFolder(records.path());
    for (const PlantCase& c : kPlants) {
        SCOPED_TRACE(c.name);
        const QString record = records.filePath(QStringLiteral("elsewhere-1-1-1.2pc"));
        const QString elsewhere = aside.filePath(QStringLiteral("planted"));
        plant(c.plant, record, "C elsewhere-1-1-1\n5 " + QFile::encodeName(t.db.DatabaseName()) + "\n", elsewhere);
        const QByteArray before = readFile(record);
        const QStringList log = FbTwoPhaseCommit::ResolveLimbo(t.db);
        ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
        EXPECT_TRUE(log[0].startsWith(record)) << log[0].toStdString();
        EXPECT_TRUE(nameExists(record));
        EXPECT_EQ(readFile(record), before);
        ASSERT_TRUE(QFile::remove(record));
        QFile::remove(elsewhere);
    }
}

} // namespace
