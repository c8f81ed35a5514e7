// A two-database run over the open data set killed after one side committed: the data set's
// rows are refused to every reader until the next connect ends the run as its record says,
// and the error log tells what was done.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/tests/ProcessNames.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DmTest.h"

namespace {

const QString kName = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1");
// What the run does to the journal and a sub-account, and what reads them back.
const QString kJournalChange = QStringLiteral(
    "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, NUK, R_KCODE, "
    "R_HCODE, R_NUK, KINGAKU) SELECT N, N, N, 0, KISHU, 1, (SELECT MIN(SCODE) FROM SISETUMST), '1113', ' ', ' ', "
    "1000, '1101', ' ', 1000, 1000 FROM ACCDEF1, (SELECT COALESCE(MAX(REC), 0) + 1 AS N FROM SIWAKE) WHERE REC=1");
const QString kJournal = QStringLiteral(
    "SELECT CAST(COUNT(*) AS VARCHAR(20)) || '/' || CAST(COALESCE(SUM(KINGAKU), 0) AS VARCHAR(30)) FROM SIWAKE");
const QString kSubAccountChange = QStringLiteral("UPDATE HOJOMST SET HNAME='取込済' WHERE KCODE='1113'");
const QString kSubAccount = QStringLiteral("SELECT HNAME FROM HOJOMST WHERE KCODE='1113'");

void plantFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString firstValue(FbDatabase& db, const QString& sql)
{
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    q.Open();
    const QString value = q.Eof() ? QString() : q.Field(0).AsString().trimmed();
    q.Close();
    tr.Commit();
    return value;
}

class TDMLimbo : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        SystemDef().DATAROOT = folder.Root();
        QDir().mkpath(SystemDef().LOGDIR);
        received = folder.Root() + QStringLiteral("/received.fdb");
    }
    // The data set through the next connect, which ends a run it finds in limbo, and the
    // received copy both hold the run's trade name.
    void expectTheRunCommittedOnBothSides()
    {
        ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
        EXPECT_EQ(firstValue(d->IBDatabaseDAT, kName), QStringLiteral("取込済"));
        d->AccDatDisconnect(folder.DataSetFolder(1), false, false);
        FbDatabase copy;
        Fixture::OpenDatabase(copy, received);
        EXPECT_EQ(firstValue(copy, kName), QStringLiteral("取込済"));
    }
    // The import into the data set and a received copy, cut once the copy's side committed:
    // the data set is left in limbo, the run's record saying commit.
    void cutTheImportOnceOneSideCommitted()
    {
        ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), received));
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMLimbo.CrashChildImport"), "two-phase-first-committed",
                                  childEnv(folder.Root()), &output))
            << output.toStdString();
    }
    // What the crash child is given: the data set, the received copy and the data root.
    QProcessEnvironment childEnv(const QString& root) const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_DATA"), folder.DataSetFolder(1));
        env.insert(QStringLiteral("QX_TEST_RECEIVED"), received);
        env.insert(QStringLiteral("QX_TEST_ROOT"), root);
        return env;
    }
    QString received;
};

// In the child: the open data set and a received copy written in one run, killed at
// QX_FAULT_KILL or at a page write the parent counts (ArmWriteKill).
TEST_F(TDMLimbo, CrashChildImport)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    SystemDef().DATAROOT = qEnvironmentVariable("QX_TEST_ROOT"); // where the run's record goes
    ASSERT_TRUE(d->fnAccDatConnected(QString(), qEnvironmentVariable("QX_TEST_DATA"), false));
    FbDatabase copy;
    Fixture::OpenDatabase(copy, qEnvironmentVariable("QX_TEST_RECEIVED"));
    FbTransaction tr(copy);
    tr.AddDatabase(d->IBDatabaseDAT);
    tr.StartTransaction();
    for (FbDatabase* db : {&copy, &d->IBDatabaseDAT})
        for (const QString& sql : {QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='取込済' WHERE REC=1"), kJournalChange,
                                   kSubAccountChange})
            FbQuery(tr.On(*db), sql).ExecQuery();
    ArmWriteKill();
    tr.Commit();
    ADD_FAILURE() << "the commit was to be killed";
}

TEST_F(TDMLimbo, NextConnectEndsTheRunAndBothSidesAgree)
{
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), received));
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMLimbo.CrashChildImport"), "two-phase-first-committed", childEnv(folder.Root()), &output))
        << output.toStdString();

    FbDatabase office;
    Fixture::OpenDatabase(office, folder.AccountingDatabase(1));
    EXPECT_THROW(firstValue(office, kName), FbError); // stuck in limbo
    office.Close();

    expectTheRunCommittedOnBothSides();
    const QStringList log = logLines(logFile("log"));
    EXPECT_TRUE(log.join(u'\n').contains(QStringLiteral("確定（コミット）"))) << log.join(u'\n').toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

// A data root copied with hard links (cp -al) while a killed run's record lay in it: the
// record and the data set's files have a second name, and the next connect still ends the
// run as its record says, with nothing to refuse; the log names the second name.
TEST_F(TDMLimbo, ADataRootCopiedWithHardLinksStillEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(cutTheImportOnceOneSideCommitted());
    const QString copied = folder.Root() + QStringLiteral("/copied");
    ASSERT_TRUE(QDir().mkpath(copied));
    for (const QString& from : {folder.Root() + QStringLiteral("/twophase"), folder.DataSetFolder(1)})
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), from, copied}), 0);

    expectTheRunCommittedOnBothSides();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'\n').toStdString();
    const QString log = logLines(logFile("log")).join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("ハードリンク"))) << log.toStdString();
    EXPECT_TRUE(QDir(folder.Root() + QStringLiteral("/twophase")).entryList({QStringLiteral("*.2pc")}, QDir::Files).isEmpty());
}

// A killed run whose record cannot be trusted (here others may write it) is left in limbo, and
// the operator is told so: what is wrong, which file, and how to put it right. Once the file is
// put right, the next connect ends the run.
TEST_F(TDMLimbo, ARunLeftInLimboIsToldToTheOperator)
{
    ASSERT_NO_FATAL_FAILURE(cutTheImportOnceOneSideCommitted());
    const QString twoPhase = folder.Root() + QStringLiteral("/twophase");
    const QStringList records = QDir(twoPhase).entryList({QStringLiteral("*.2pc")}, QDir::Files);
    ASSERT_EQ(records.size(), 1);
    const QByteArray record = QFile::encodeName(twoPhase + u'/' + records[0]);
    ASSERT_EQ(::chmod(record.constData(), 0666), 0);

    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    d->AccDatDisconnect(folder.DataSetFolder(1), false, false);
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString told = messages.texts().join(u'\n');
    for (const QString& part : {QStringLiteral("未確定のまま残っています"), QString::fromLocal8Bit(record),
                                QStringLiteral("他の利用者も書き込める"), QStringLiteral("データを開き直して下さい")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();

    ASSERT_EQ(::chmod(record.constData(), 0600), 0);
    messages.shown.clear();
    expectTheRunCommittedOnBothSides();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'\n').toStdString();
}

// A run in a fresh process that names nothing before it commits: the data module's own
// connection to the data set tells the commit where its record goes, the data root or, in
// a run that names none, beside the data set's folder. The run is killed once its record
// says commit; the record is found there, and the next connect ends the run by it.
TEST_F(TDMLimbo, AFreshDataModulesRunRecordsWhereTheNextConnectLooks)
{
    struct Case { const char* name; QString root; QString records; QString elsewhere; };
    const Case cases[] = {
        {"the data root named", folder.Root(), folder.Root() + QStringLiteral("/twophase"),
         folder.SysDir() + QStringLiteral("/twophase")},
        {"no data root", QString(), folder.SysDir() + QStringLiteral("/twophase"),
         folder.Root() + QStringLiteral("/twophase")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            FbDatabase office;
            Fixture::OpenDatabase(office, folder.AccountingDatabase(1));
            FbTransaction tr(office);
            tr.StartTransaction();
            FbQuery(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='取込前' WHERE REC=1")).ExecQuery();
            tr.Commit();
        }
        QFile::remove(received);
        ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), received));
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMLimbo.CrashChildImport"), "two-phase-decided", childEnv(c.root),
                                  &output))
            << output.toStdString();
        const QStringList filter{QStringLiteral("*.2pc")};
        EXPECT_EQ(QDir(c.records).entryList(filter, QDir::Files).size(), 1);
        EXPECT_TRUE(QDir(c.elsewhere).entryList(filter, QDir::Files).isEmpty());

        SystemDef().DATAROOT = c.root;
        expectTheRunCommittedOnBothSides();
        EXPECT_TRUE(QDir(c.records).entryList(filter, QDir::Files).isEmpty());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A run killed between writing its record and renaming it leaves "<run>.2pc.new": the next
// connect removes it, and nothing else that merely looks like one (another account's, a link,
// a run of a process that lives or of another computer). Its transactions were never prepared.
TEST_F(TDMLimbo, AKilledRunsUnfinishedRecordIsRemovedAtTheNextConnect)
{
    const QString twoPhase = folder.Root() + QStringLiteral("/twophase");
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), received));
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("TDMLimbo.CrashChildImport"), "two-phase-record-written", childEnv(folder.Root()), &output))
        << output.toStdString();
    const QStringList left = QDir(twoPhase).entryList({QStringLiteral("*.2pc.new")}, QDir::Files);
    ASSERT_EQ(left.size(), 1) << QDir(twoPhase).entryList(QDir::Files).join(u' ').toStdString();
    // Planted runs named as an earlier build named them ("<computer>-<pid>-<msecs>-<n>", the
    // computer's name in letters, digits, "_" and "."), and one named as this build names runs
    // ("<process>-<msecs>-<n>") whose process is of an earlier boot.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    const QString host = QString::fromLocal8Bit(name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.]")),
                                                              QStringLiteral("_"));
    const QString deadOfThisBuild = ProcessNames(ProcessIdentity::This()).EarlierBoot.Text() + QStringLiteral("-1-1.2pc.new");

    QProcess alive; // a process of this computer that lives
    alive.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(alive.waitForStarted());
    struct Planted { const char* name; QString file; };
    for (pid_t pid : {999999, 999998, 999997})
        ASSERT_NE(::kill(pid, 0), 0) << pid << " lives: the planted runs are to be dead";
    const Planted planted[] = {
        {"a living process's", host + QStringLiteral("-%1-1-1.2pc.new").arg(alive.processId())},
        {"another computer's", QStringLiteral("elsewhere-1-1-1.2pc.new")},
        {"another account's", host + QStringLiteral("-999998-1-1.2pc.new")},
        {"a link to a file", host + QStringLiteral("-999997-1-1.2pc.new")},
        // A name without the process's namespace proves nothing: its process may run in one of its own.
        {"an earlier build's of this computer, its pid unused here", host + QStringLiteral("-999999-1-1.2pc.new")},
    };
    const QString kept = folder.Root() + QStringLiteral("/kept.txt");
    plantFile(kept, "someone's");
    for (const Planted& p : planted) {
        if (QLatin1String(p.name) == QLatin1String("a link to a file")) {
            ASSERT_TRUE(QFile::link(kept, twoPhase + u'/' + p.file));
        } else {
            plantFile(twoPhase + u'/' + p.file, "P\n");
        }
    }
    ASSERT_EQ(::chown(QFile::encodeName(twoPhase + u'/' + planted[2].file).constData(), 65534, 65534), 0);
    plantFile(twoPhase + u'/' + deadOfThisBuild, "P\n");

    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    EXPECT_EQ(firstValue(d->IBDatabaseDAT, kName), FixtureCompany().shougou); // never committed
    d->AccDatDisconnect(folder.DataSetFolder(1), false, false);
    alive.kill();
    alive.waitForFinished();

    const QStringList after = QDir(twoPhase).entryList(QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_FALSE(after.contains(left[0]));
    EXPECT_FALSE(after.contains(deadOfThisBuild));
    for (const Planted& p : planted) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(after.contains(p.file));
    }
    QFile keptFile(kept);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("someone's"));
    EXPECT_TRUE(messages.shown.empty());
}

// The run cut at every page write of its commit, inside the engine's commit of either side
// included (where the engine may keep a transaction in limbo with no prepare message): the
// next connect ends it as the record says, the journal and the sub-accounts of both
// databases read and agree, and no record is left while a limbo transaction of the run is.
// The writes are cut in ranges, each a test of its own, so none runs long on a busy machine.
class TDMLimboCut : public TDMLimbo, public ::testing::WithParamInterface<int>
{
};

// The writes each range cuts at: together the first 400, as many as a commit may take.
constexpr int kWritesPerRange = 10;
constexpr int kRanges = 40;

TEST_P(TDMLimboCut, CutAtEveryPageWriteOfTheCommitTheNextConnectEndsTheRun)
{
    const int firstWrite = 1 + GetParam() * kWritesPerRange;
    const QString office = folder.AccountingDatabase(1);
    const QString twoPhase = folder.Root() + QStringLiteral("/twophase");
    const QString pristine = folder.Root() + QStringLiteral("/pristine.fdb");
    ASSERT_TRUE(QFile::copy(office, pristine));
    QString before;
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, office);
        before = firstValue(db, kJournal);
    }
    int killed = 0;
    for (int write = firstWrite; write < firstWrite + kWritesPerRange; ++write) {
        SCOPED_TRACE(write);
        for (const QString& file : {office, received}) {
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(pristine, file));
        }
        QDir(twoPhase).removeRecursively();
        QString output;
        if (!RunWriteKillChild(QStringLiteral("TDMLimbo.CrashChildImport"), write, childEnv(folder.Root()), &output)) {
            EXPECT_TRUE(output.contains(QLatin1String("the commit was to be killed"))) << output.toStdString();
            break; // the commit ran to its end with fewer writes
        }
        ++killed;
        // The decision the run's record holds, if it got that far.
        const QStringList records = QDir(twoPhase).entryList({QStringLiteral("*.2pc")}, QDir::Files);
        QFile record(twoPhase + u'/' + records.value(0));
        const bool decided = !records.isEmpty() && record.open(QIODevice::ReadOnly) && record.read(1) == "C";
        record.close();

        ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
        d->AccDatDisconnect(folder.DataSetFolder(1), false, false);
        FbDatabase dataSet, copy;
        Fixture::OpenDatabase(dataSet, office);
        Fixture::OpenDatabase(copy, received);
        const QString journal = firstValue(dataSet, kJournal);
        const QString subAccount = firstValue(dataSet, kSubAccount);
        EXPECT_EQ(firstValue(copy, kJournal), journal);
        EXPECT_EQ(firstValue(copy, kSubAccount), subAccount);
        EXPECT_EQ(firstValue(copy, kName), firstValue(dataSet, kName));
        if (decided) {
            EXPECT_EQ(subAccount, QStringLiteral("取込済"));
            EXPECT_EQ(journal, QStringLiteral("1/1000.0000"));
        } else if (!records.isEmpty()) {
            EXPECT_EQ(subAccount, QString());
            EXPECT_EQ(journal, before);
        }
        EXPECT_TRUE(QDir(twoPhase).entryList({QStringLiteral("*.2pc")}, QDir::Files).isEmpty());
    }
    if (GetParam() == 0) {
        EXPECT_GT(killed, 4); // the first range is cut inside the commit
    }
    EXPECT_TRUE(messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(WriteRanges, TDMLimboCut, ::testing::Range(0, kRanges),
                         [](const ::testing::TestParamInfo<int>& range) {
                             return "Writes" + std::to_string(1 + range.param * kWritesPerRange) + "To"
                                    + std::to_string((range.param + 1) * kWritesPerRange);
                         });

} // namespace
