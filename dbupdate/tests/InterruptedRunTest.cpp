// Runs that do not end as planned, with the dialog's real backup and the real isql: a
// program killed inside a step, between a step's script and its own work, or after its last
// stamp; records and backups planted by others; two programs' runs of one data set at once; a
// disk that fills up; a data set set read-only. Each is judged by what the data sets hold
// afterwards and by what the next run makes of it.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/Hooks.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/DbUpdateHooks.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/StepDatabase.h"
#include "dbupdate/TDbUpdateRunRecord.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/controls/TxCheckBox.h"
#include "platform/text/ProcessIdentity.h"
#include "platform/text/tests/FileModeOf.h"
#include "platform/text/tests/ProcessNames.h"
#include "tools/testsupport/PreloadList.h"

namespace {

// The user rows no step changes by design, one text per row.
const char* const kUserRows[] = {
    "SELECT 'SIWAKE ' || REC || ':' || SWKNO || ':' || TAISHAKU || ':' || HIZUKE || ':' || KCODE || ':' || KINGAKU "
    "FROM SIWAKE ORDER BY REC",
    "SELECT 'HOJOMST ' || KCODE || ':' || HCODE || ':' || HNAME FROM HOJOMST ORDER BY KCODE, HCODE",
    "SELECT 'BUMONMST ' || BCODE || ':' || BNAME FROM BUMONMST ORDER BY BCODE",
    "SELECT 'TEKDIC ' || TEKCODE || ':' || TEXT FROM TEKDIC ORDER BY TEKCODE",
    "SELECT 'SWKDIC ' || REC || ':' || SCODE || ':' || TEXT || ':' || KINGAKU FROM SWKDIC ORDER BY REC",
};

// A table the cut step's script makes at its cut, so that what the cut left is seen.
const char kCutMark[] = "QX_CUT_MARK";

// Where a run is cut: inside a step's script after its first COMMIT (with a long statement
// there to be killed in), or between the script of a step with work of its own and that work.
enum class Cut { InsideScript, AfterScript };

struct CutCase
{
    const char* name;
    const char* startVersion; // the data set's version before the cut run ("used" the used base at 0.1.0)
    const char* cutStep;
    Cut cut;
};

const CutCase kCuts[] = {
    {"inside 0.1.1, after its first commit", "used", "0.1.1", Cut::InsideScript},
    {"between 8.0.2's script and its post work", "8.0.0", "8.0.2", Cut::AfterScript},
};

// A statement that runs for minutes, to be killed in.
const char kLongStatement[] = "SET TERM ^ ;\r\n"
                              "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 4000000000) DO I = I + 1; END^\r\n"
                              "SET TERM ; ^\r\n";

// The script with the mark table and a statement that runs for minutes after its first
// COMMIT line.
void insertCutAfterFirstCommit(const QString& scriptPath)
{
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray text = f.readAll();
    f.close();
    const int at = text.indexOf("COMMIT;\r\n");
    if (at < 0)
        return;
    text.insert(at + 9, QByteArray("CREATE TABLE ") + kCutMark + " (N INTEGER);\r\nCOMMIT;\r\n" + kLongStatement);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

// How a run is cut: the program and its isql killed together, the program stopped first
// and then killed with its isql, or its isql alone killed (the program lives on and sees its
// step fail); with the backup removed before (by the operator, or lost).
enum CutStyle { KillAll, StopThenKill, KillIsqlAlone };

class InterruptedRunTest : public AccountingDataSetTest
{
protected:
    void useStart(const char* version)
    {
        if (QLatin1String(version) != QLatin1String("used")) {
            useDataSetAt(FixtureCompany::Corporation(), version);
            return;
        }
        useCachedDataSet(cachedFile(QStringLiteral("used-corporation-0.1.0.fdb")), [&] {
            d->IBDatabaseDAT.Close();
            QFile::remove(folder.AccountingDatabase(1));
            FixtureDataSet ds;
            ds.company = FixtureCompany::Corporation();
            Fixture::CreateUsedBaseDataSet(folder.AccountingDatabase(1), ds, QStringLiteral("Tax2024a"));
            SystemDef().DataDir = folder.DataSetFolder(1);
        });
    }

    QStringList userRows()
    {
        QStringList rows;
        for (const char* sql : kUserRows)
            rows += accColumn(QString::fromUtf8(sql));
        return rows;
    }

    bool hasTable(const char* name)
    {
        return accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :N"),
                        {{"N", QLatin1String(name)}})
               == QLatin1String("1");
    }

    // A child program's run of the data set cut as the case says (killed with its isql);
    // the data set is left as the cut leaves it.
    void cutInside(const CutCase& c);
    QStringList cutAfterTheLastStamp();
    // A child program's run of the data set cut once `step` has stamped its version (the
    // stamp committed, a long statement of the same isql after it), as `style` says; the
    // run's folder, or empty on failure.
    QString cutAfterStamp(const char* step, enum CutStyle style);
    void describeAt904();
    QString description();
    // The data set at 9.0.4 (its user rows into `rows`), its run cut after 9.0.5's stamp.
    QString cutAfter905(enum CutStyle style, QStringList& rows)
    {
        useDataSetAt(FixtureCompany::Corporation(), "9.0.4");
        if (HasFatalFailure())
            return {};
        d->IBDatabaseDAT.Close();
        rows = userRows();
        return cutAfterStamp("9.0.5", style);
    }

    // Where a child program's run works: this test's data set and temp folder.
    QMap<QString, QString> runEnv() const
    {
        return {{QStringLiteral("QX_RUN_DATADIR"), SystemDef().DataDir},
                {QStringLiteral("QX_RUN_TEMPDIR"), SystemDef().TEMPDIR}};
    }

    // A child program's run of the data set with env, which holds it inside its first step
    // (QX_RUN_HOLD), started and waited for until it is held there: its record is then written
    // as the step began it, and nothing of the run changes until it is let go.
    void startHeldRun(QProcess& run, const QMap<QString, QString>& env)
    {
        StartChildTest(run, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
        ASSERT_TRUE(run.waitForStarted(-1));
        const QString reached = env.value(QStringLiteral("QX_RUN_HOLD")) + QStringLiteral(".reached");
        for (int i = 0; i < 6000 && !QFile::exists(reached); ++i) {
            ASSERT_EQ(run.state(), QProcess::Running) << run.readAll().constData();
            ::usleep(50000);
        }
    }

    // Every file in the run folders with the hash of its bytes, to see that nothing changed.
    QStringList runFileHashes() const
    {
        QStringList out;
        const QDir temp(SystemDef().TEMPDIR);
        for (const QString& f : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& file : FolderHashes(temp.filePath(f)))
                out << f + QLatin1Char('/') + file;
        return out;
    }

    // The run folders left in the temp folder, each as the names of its files.
    QStringList runFolders() const
    {
        QStringList out;
        const QDir temp(SystemDef().TEMPDIR);
        for (const QString& f : temp.entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            out << f + QLatin1Char(':') + QDir(temp.filePath(f)).entryList(QDir::Files).join(QLatin1Char(','));
        return out;
    }
};

// The program up to its cut, started as a child by the test below and killed there: the
// dialog's run on the data set the parent names, keeping its run folder in the parent's
// temp folder.
TEST_F(InterruptedRunTest, DISABLED_RunsUntilCut)
{
    const QString dataDir = qEnvironmentVariable("QX_CUT_DATADIR");
    if (dataDir.isEmpty())
        GTEST_SKIP() << "run by ACutRunIsPutBackByTheNextRun";
    const QString step = qEnvironmentVariable("QX_CUT_STEP");
    const bool inside = qEnvironmentVariable("QX_CUT_INSIDE") == QLatin1String("1");
    SystemDef().DataDir = dataDir;
    SystemDef().TEMPDIR = qEnvironmentVariable("QX_CUT_TEMPDIR");
    const QStringList v = step.split(QLatin1Char('.'));
    const QByteArray stamp = QStringLiteral("VALUES(1,%1,%2,%3,").arg(v[0], v[1], v[2]).toLatin1();
    if (qEnvironmentVariable("QX_CUT_AT_END") == QLatin1String("1")) {
        // After the whole script, its stamp committed: the long statement before its EXIT.
        StepScriptWrittenHook = [stamp](const QString& path) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return;
            QByteArray text = f.readAll();
            f.close();
            const int exit = text.lastIndexOf("EXIT;");
            if (!text.contains(stamp) || exit < 0)
                return;
            text.insert(exit, kLongStatement);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(text);
        };
    } else if (inside) {
        StepScriptWrittenHook = [stamp](const QString& path) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(stamp))
                insertCutAfterFirstCommit(path);
        };
    } else {
        StepScriptDoneHook = [step](const QString& version) {
            if (version == step)
                ::raise(SIGKILL);
        };
    }
    TDbUpdateBox box;
    runDialog(box);
    ADD_FAILURE() << "the run went past its cut";
}

void InterruptedRunTest::cutInside(const CutCase& c)
{
    QProcess program;
    StartChildTest(program, "InterruptedRunTest.DISABLED_RunsUntilCut",
                   {{QStringLiteral("QX_CUT_DATADIR"), SystemDef().DataDir},
                    {QStringLiteral("QX_CUT_TEMPDIR"), SystemDef().TEMPDIR},
                    {QStringLiteral("QX_CUT_STEP"), QLatin1String(c.cutStep)},
                    {QStringLiteral("QX_CUT_INSIDE"), c.cut == Cut::InsideScript ? QStringLiteral("1") : QString()}});
    ASSERT_TRUE(program.waitForStarted(-1));
    if (c.cut == Cut::InsideScript) {
        // Killed once the step's first part is committed and its long statement runs. The
        // data set is looked at only once the run has its record: before, the run's own
        // check for other users would see these looks.
        for (int i = 0; i < 6000 && runFolders().filter(QStringLiteral("dataup.run")).isEmpty(); ++i) {
            ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().constData();
            ::usleep(50000);
        }
        for (int i = 0; i < 6000 && !hasTable(kCutMark); ++i) {
            ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().constData();
            ::usleep(50000);
        }
        ASSERT_TRUE(hasTable(kCutMark)) << "the cut step never reached its cut";
        program.kill();
    }
    ASSERT_TRUE(program.waitForFinished(-1));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << program.readAll().constData();
}

// A run cut off (program and isql killed together) leaves the data set part-way through a
// step and a record of the run beside its backup; the next run puts that backup back
// before its first step and reaches the newest version with the user's rows as they were.
TEST_F(InterruptedRunTest, ACutRunIsPutBackByTheNextRun)
{
    const SchemaCatalog wanted = reference();
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        useStart(c.startVersion);
        ASSERT_FALSE(HasFatalFailure());
        const QString before = dataVersion();
        const QStringList rows = userRows();

        cutInside(c);
        ASSERT_FALSE(HasFatalFailure());

        // What the cut left: the old version with part of the step inside, and the record.
        EXPECT_EQ(dataVersion(), c.cut == Cut::InsideScript ? before : QStringLiteral("8.0.0"));
        if (c.cut == Cut::AfterScript) {
            EXPECT_TRUE(hasTable("JOBCONTROL2")); // the script that cannot run twice has run
        }
        const QStringList left = runFolders();
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].endsWith(QStringLiteral(":dataup.fbk,dataup.run"))) << left[0].toStdString();

        TDbUpdateBox box;
        const QStringList statuses = runDialog(box);
        EXPECT_TRUE(box.UpdateSucceeded) << statuses.join(QLatin1Char('|')).toStdString() << " "
                                         << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.contains(QStringLiteral("前回中断されたデータベースの更新を取り消し")));
        EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
        EXPECT_FALSE(hasTable(kCutMark));
        EXPECT_EQ(userRows(), rows);
        EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(QLatin1Char('|')).toStdString();
        const SchemaCatalog after = SchemaCatalog::Read(folder.AccountingDatabase(1));
        EXPECT_EQ(after.DifferencesFrom(wanted).join(QLatin1Char('\n')).toStdString(), "");
    }
}

// The program's run on the data set the parent names, in the parent's temp folder, as a
// child of the tests below: it says how the run ended on its output. With QX_RUN_HOLD it
// waits inside its first step, its claim, record and backup made, until that file exists.
TEST_F(InterruptedRunTest, DISABLED_RunsTheDialog)
{
    const QString dataDir = qEnvironmentVariable("QX_RUN_DATADIR");
    if (dataDir.isEmpty())
        GTEST_SKIP() << "run by the tests of two runs at once";
    SystemDef().DataDir = dataDir;
    SystemDef().TEMPDIR = qEnvironmentVariable("QX_RUN_TEMPDIR");
    const QString hold = qEnvironmentVariable("QX_RUN_HOLD");
    if (!hold.isEmpty()) {
        StepScriptWrittenHook = [hold](const QString&) {
            QFile(hold + QStringLiteral(".reached")).open(QIODevice::WriteOnly);
            while (!QFile::exists(hold))
                ::usleep(50000);
        };
    }
    TDbUpdateBox box;
    runDialog(box);
    std::printf("RESULT %d %d %s\n", box.UpdateSucceeded ? 1 : 0, box.result(),
                messages.texts().join(QLatin1Char('|')).toUtf8().constData());
    std::fflush(stdout);
}

namespace {

struct RunOutcome
{
    bool succeeded = false;
    int result = 0; // the dialog's modal result
    QString messages;
};

RunOutcome outcomeOf(QProcess& program)
{
    EXPECT_TRUE(program.waitForFinished(-1));
    const QByteArray output = program.readAll();
    const int at = output.indexOf("RESULT ");
    EXPECT_GE(at, 0) << output.constData();
    if (at < 0)
        return {};
    const QList<QByteArray> fields = output.mid(at + 7, output.indexOf('\n', at) - at - 7).split(' ');
    if (fields.size() < 3)
        return {};
    return {fields[0] == "1", fields[1].toInt(), QString::fromUtf8(fields.mid(2).join(' '))};
}

QString hashOf(const QString& file)
{
    QFile f(file);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (f.open(QIODevice::ReadOnly))
        hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

// While one run of a data set holds it (inside its step, its record and backup made), a
// second program's run of it is refused with one message before it changes anything, and
// the first run's record is left alone; the first then ends at the newest version.
TEST_F(InterruptedRunTest, ASecondRunOfOneDataSetIsRefusedWhileTheFirstHoldsIt)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    const QStringList rows = userRows();
    const QString hold = folder.Root() + QStringLiteral("/hold");
    const QMap<QString, QString> env = runEnv();
    QMap<QString, QString> holdEnv = env;
    holdEnv.insert(QStringLiteral("QX_RUN_HOLD"), hold);

    QProcess first;
    startHeldRun(first, holdEnv);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList held = runFolders();
    ASSERT_EQ(held.size(), 1);

    QProcess second;
    StartChildTest(second, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
    const RunOutcome refused = outcomeOf(second);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.messages, QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                               "更新が終わってから、もう一度実行して下さい。"));
    EXPECT_EQ(runFolders(), held);
    // Opening a database writes its header, so the data set is judged by what it holds.
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));
    EXPECT_EQ(userRows(), rows);

    QFile(hold).open(QIODevice::WriteOnly);
    const RunOutcome done = outcomeOf(first);
    EXPECT_TRUE(done.succeeded) << done.messages.toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_TRUE(runFolders().isEmpty());
}

// Two programs that start the run of one data set at the same moment: at most one runs
// the steps; the other is refused with its message (by the claim, or by the other user it
// sees; both may be refused so) or finds the data set already brought up. No run is told
// the data set was left half-way, and the data set ends where the runs say.
TEST_F(InterruptedRunTest, TwoRunsStartedAtOnceNeverBothRunTheSteps)
{
    for (int pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
        ASSERT_FALSE(HasFatalFailure());
        d->IBDatabaseDAT.Close();
        const QStringList rows = userRows();
        const QMap<QString, QString> env = runEnv();
        QProcess a, b;
        StartChildTest(a, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
        StartChildTest(b, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
        const RunOutcome first = outcomeOf(a);
        const RunOutcome second = outcomeOf(b);
        for (const RunOutcome& o : {first, second}) {
            EXPECT_FALSE(o.messages.contains(QStringLiteral("失敗"))) << o.messages.toStdString();
            EXPECT_FALSE(o.messages.contains(QStringLiteral("途中"))) << o.messages.toStdString();
            // Refused, or the data set found current once the other run had ended.
            if (!o.succeeded) {
                EXPECT_TRUE(o.messages.contains(QStringLiteral("他のプログラムで更新中"))
                            || o.messages.contains(QStringLiteral("他のオペレータが会計データを利用中"))
                            || (o.result == mrOk && o.messages.isEmpty()))
                    << o.result << " " << o.messages.toStdString();
            }
        }
        EXPECT_FALSE(first.succeeded && second.succeeded);
        EXPECT_EQ(dataVersion(), first.succeeded || second.succeeded ? QStringLiteral("10.0.0") : QStringLiteral("9.0.5"));
        EXPECT_EQ(userRows(), rows);
        EXPECT_TRUE(runFolders().isEmpty());
    }
}

namespace {

const QString kUpdatingElsewhere = QStringLiteral("このデータベースは、他のプログラムで更新中です。\r"
                                     "更新が終わってから、もう一度実行して下さい。");

// What no refused or racing run may say: that it undid, left half-way or failed a run.
void expectNothingUntrue(const RunOutcome& o)
{
    for (const char* word : {"取り消し", "途中", "失敗", "戻しました"})
        EXPECT_FALSE(o.messages.contains(QString::fromUtf8(word))) << o.messages.toStdString();
}

} // namespace

// Two sessions of one account: a desktop session's run (with a runtime folder) held inside its
// first step, and runs of a session without one (ssh, su -, a scheduled job) started again and
// again, while it is held and then while it goes on unheld. Each is refused as another
// program's update while the first lives; the first's record and backup are never touched and
// no message says a run was undone; the first ends at its target.
TEST_F(InterruptedRunTest, ARunOfAnotherSessionIsRefusedWhileTheFirstLives)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    const QStringList rows = userRows();
    const QString hold = folder.Root() + QStringLiteral("/hold");
    const QString runtime = folder.Root() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QMap<QString, QString> env = runEnv();
    QMap<QString, QString> desktop = env;
    desktop.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    desktop.insert(QStringLiteral("QX_RUN_HOLD"), hold);
    QMap<QString, QString> noRuntime = env;
    noRuntime.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());

    QProcess first;
    startHeldRun(first, desktop);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList held = runFileHashes();
    ASSERT_EQ(runFolders().size(), 1);

    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(start);
        QProcess second;
        StartChildTest(second, "InterruptedRunTest.DISABLED_RunsTheDialog", noRuntime);
        const RunOutcome refused = outcomeOf(second);
        EXPECT_FALSE(refused.succeeded);
        EXPECT_EQ(refused.messages, kUpdatingElsewhere);
        EXPECT_EQ(runFileHashes(), held);
    }
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));

    QFile(hold).open(QIODevice::WriteOnly);
    // Let go: a second started again and again while the first's run folder stands. One that
    // ended while it still stood ran wholly inside the first's life. No second run ever goes.
    for (int start = 0; start < 20 && !runFolders().isEmpty(); ++start) {
        SCOPED_TRACE(start);
        QProcess second;
        StartChildTest(second, "InterruptedRunTest.DISABLED_RunsTheDialog", noRuntime);
        const RunOutcome o = outcomeOf(second);
        expectNothingUntrue(o);
        EXPECT_FALSE(o.succeeded) << o.messages.toStdString();
        // Refused, or the data set found current (the first's last step stamped) so that no
        // run began; once the first has ended, also refused by its attachment as it opens the
        // data set again at its end.
        const bool refused = o.messages == kUpdatingElsewhere;
        const bool foundCurrent = o.messages.isEmpty();
        if (!runFolders().isEmpty())
            EXPECT_TRUE(refused || foundCurrent) << o.result << " " << o.messages.toStdString();
        else
            EXPECT_TRUE(refused || foundCurrent || o.messages.contains(QStringLiteral("他のオペレータが会計データを利用中")))
                << o.result << " " << o.messages.toStdString();
    }
    const RunOutcome done = outcomeOf(first);
    EXPECT_TRUE(done.succeeded) << done.messages.toStdString();
    expectNothingUntrue(done);
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_TRUE(runFolders().isEmpty());
}

// The data root's temp folder, and the claims' folder with it, on a file system that gives no
// locks (an NFS share without its lock service): a run holds its folder by a file naming its
// process, a second run is refused while it lives and touches nothing of it, the run reaches
// its target; and of two such runs started at once never both run the steps.
TEST_F(InterruptedRunTest, RunsWithoutLocksReachTheTargetAndNeverBothGo)
{
    ASSERT_TRUE(QDir().mkpath(SystemDef().TEMPDIR));
    const auto lockless = [&](QMap<QString, QString> env) {
        env.insert(runEnv());
        env.insert(QStringLiteral("LD_PRELOAD"), PreloadList(QStringLiteral(QX_NO_LOCK_LIB)));
        env.insert(QStringLiteral("QX_NO_LOCK_UNDER"), QFileInfo(SystemDef().TEMPDIR).canonicalFilePath());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), SystemDef().TEMPDIR + QStringLiteral("/cache"));
        return env;
    };
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    const QStringList rows = userRows();
    const QString hold = folder.Root() + QStringLiteral("/hold");
    const QMap<QString, QString> env = lockless({});
    const QMap<QString, QString> holdEnv = lockless({{QStringLiteral("QX_RUN_HOLD"), hold}});

    QProcess first;
    startHeldRun(first, holdEnv);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList folders = runFolders();
    ASSERT_EQ(folders.size(), 1);
    // No lock could be held there: the folder names its run's process.
    QFile named(QDir(SystemDef().TEMPDIR).filePath(folders[0].section(u':', 0, 0) + QStringLiteral("/dataup.pid")));
    ASSERT_TRUE(named.open(QIODevice::ReadOnly));
    ProcessIdentity namedRun;
    ASSERT_TRUE(ProcessIdentity::FromText(QString::fromLatin1(named.readAll().trimmed()), namedRun));
    EXPECT_EQ(namedRun.Pid, first.processId());
    const QStringList held = runFileHashes();
    QProcess second;
    StartChildTest(second, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
    const RunOutcome refused = outcomeOf(second);
    EXPECT_FALSE(refused.succeeded);
    // Without locks the claim also names the file of the run holding it.
    EXPECT_TRUE(refused.messages.startsWith(kUpdatingElsewhere)) << refused.messages.toStdString();
    EXPECT_EQ(runFileHashes(), held);
    QFile(hold).open(QIODevice::WriteOnly);
    const RunOutcome done = outcomeOf(first);
    EXPECT_TRUE(done.succeeded) << done.messages.toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_TRUE(runFolders().isEmpty());

    for (int pair = 0; pair < 2; ++pair) {
        SCOPED_TRACE(pair);
        useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
        ASSERT_FALSE(HasFatalFailure());
        d->IBDatabaseDAT.Close();
        QProcess a, b;
        StartChildTest(a, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
        StartChildTest(b, "InterruptedRunTest.DISABLED_RunsTheDialog", env);
        const RunOutcome one = outcomeOf(a);
        const RunOutcome other = outcomeOf(b);
        for (const RunOutcome& o : {one, other}) {
            expectNothingUntrue(o);
            if (!o.succeeded) {
                EXPECT_TRUE(o.messages.startsWith(kUpdatingElsewhere) || o.messages.contains(QStringLiteral("他のオペレータが会計データを利用中"))
                            || (o.result == mrOk && o.messages.isEmpty()))
                    << o.result << " " << o.messages.toStdString();
            }
        }
        EXPECT_FALSE(one.succeeded && other.succeeded);
        EXPECT_EQ(dataVersion(), one.succeeded || other.succeeded ? QStringLiteral("10.0.0") : QStringLiteral("9.0.5"));
        EXPECT_EQ(userRows(), rows);
        EXPECT_TRUE(runFolders().isEmpty());
    }
}

namespace {

// A real program's run of the database tools, the password in its environment.
void runTool(const QString& program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), SystemDef().PASSWORD);
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, args);
    ASSERT_TRUE(tool.waitForFinished(-1));
    ASSERT_EQ(tool.exitCode(), 0) << program.toStdString() << ": " << tool.readAll().constData();
}

void gbak(const QString& mode, const QString& from, const QString& to)
{
    runTool(QStringLiteral("gbak"), {mode, QStringLiteral("-user"), SystemDef().USER, from, to});
}

// A table of the given name made in the database file, to tell databases apart.
void markDatabase(const QString& file, const char* table)
{
    const QString script = file + QStringLiteral(".mark.sql");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("CREATE TABLE ") + table + " (N INTEGER);\nCOMMIT;\n");
    f.close();
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-user"), SystemDef().USER, QStringLiteral("-q"),
                                        QStringLiteral("-b"), file, QStringLiteral("-i"), script});
    f.remove();
}

// The database's own description set by isql.
void describeDatabase(const QString& file, const QString& description)
{
    const QString script = file + QStringLiteral(".comment.sql");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("COMMENT ON DATABASE IS '" + description.toLatin1() + "';\nCOMMIT;\n");
    f.close();
    runTool(QStringLiteral("isql-fb"), {QStringLiteral("-user"), SystemDef().USER, QStringLiteral("-q"),
                                        QStringLiteral("-b"), file, QStringLiteral("-i"), script});
    f.remove();
}

// What a row plants: the two data sets and what the planted files are made from.
struct PlantContext
{
    QString set1, set2;             // the run's data set's database and another data set's
    TDbIdentity identity1, identity2;
    QString backupOfSet2;           // a real backup of data set 2 (its table QX_OTHER_SET)
    QString backupOfSet1;           // a real backup of data set 1 with the table QX_BACKUP_MARK
    QString runFolder;              // the planted run folder, made 0700
    QString outside;                // a folder outside the temp folder

    // A record as a run of data set 1 from 9.0.5 to 10.0.0 writes it, in the planted folder.
    TDbUpdateRunRecord record() const
    {
        TDbUpdateRunRecord r;
        r.Kind = 1;
        r.DatabaseFile = set1;
        r.Identity = identity1;
        r.StartVersion = {9, 0, 5};
        r.TargetVersion = {10, 0, 0};
        r.Folder = runFolder;
        return r;
    }
};

void chownToOther(const QString& path)
{
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0); // nobody
}

struct PlantedCase
{
    const char* name;
    std::function<void(const PlantContext&)> plant;
    const char* message;   // a part of the one message the run shows; none when null
    bool succeeded;        // the run brings data set 1 to 10.0.0
    bool putBack;          // data set 1 carries the put-back backup's mark afterwards
    const char* leftInFolder; // the planted folder's files afterwards, "-" when it is gone
};

// A row is named by its words in the test's listing.
void PrintTo(const PlantedCase& row, std::ostream* out)
{
    *out << row.name;
}

// The refusal of a record that may be this data set's run but fails a check.
const char kRefused[] = "その記録と更新前のバックアップを使用しませんでした。";

// A record of an earlier run: the database does not carry its token.
TDbUpdateRunRecord ofEarlierRun(TDbUpdateRunRecord r)
{
    r.Identity.Token = QStringLiteral("QXDATAUPearlier");
    return r;
}

// The page size of a database file: the header's 16-bit field at byte 16.
int pageSizeOf(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = f.read(18);
    return head.size() < 18 ? 0 : static_cast<quint8>(head[16]) | (static_cast<quint8>(head[17]) << 8);
}

const PlantedCase kPlanted[] = {
    {"another account's record naming this data set's file, without its run's token, another data set's backup",
     [](const PlantContext& c) {
         const TDbUpdateRunRecord r = ofEarlierRun(c.record());
         r.Write();
         QFile::copy(c.backupOfSet2, r.BackupFile());
         chownToOther(r.File());
     },
     nullptr, true, false, "dataup.fbk,dataup.run"},
    {"this run's record, the backup a symbolic link to another data set's database",
     [](const PlantContext& c) {
         c.record().Write();
         ASSERT_EQ(::symlink(QFile::encodeName(c.set2).constData(),
                             QFile::encodeName(c.record().BackupFile()).constData()),
                   0);
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"this run's record, the backup hard-linked to another data set's database",
     [](const PlantContext& c) {
         c.record().Write();
         ASSERT_EQ(::link(QFile::encodeName(c.set2).constData(), QFile::encodeName(c.record().BackupFile()).constData()), 0);
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"this run's record in a folder others may write",
     [](const PlantContext& c) {
         c.record().Write();
         QFile::copy(c.backupOfSet1, c.record().BackupFile());
         ASSERT_EQ(::chmod(QFile::encodeName(c.runFolder).constData(), 0777), 0);
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"this run's record a symbolic link to a record outside",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.Folder = c.outside;
         r.Write();
         ASSERT_EQ(::symlink(QFile::encodeName(r.File()).constData(), QFile::encodeName(c.record().File()).constData()), 0);
         QFile::copy(c.backupOfSet1, c.record().BackupFile());
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"this run's record, the database since copied with cp part-way (another file carries its token)",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.Identity.Inode += 1;
         r.Identity.Objects = QStringLiteral("the objects before its first step");
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"this run's record, another file with its token at the run's start and with the start's objects",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.Identity.Inode += 1;
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     "その記録と更新前のバックアップは使用せずに更新を続けます。", true, false, "dataup.fbk,dataup.run"},
    {"an earlier build's record of this data set (no token, no begun step) with its backup",
     [](const PlantContext& c) {
         c.record().Write();
         QFile::copy(c.backupOfSet1, c.record().BackupFile());
         ASSERT_TRUE(AsEarlierBuildWroteIt(c.record().File()));
     },
     kRefused, false, false, "dataup.fbk,dataup.run"},
    {"an earlier run's record of this file: a save put in its place since",
     [](const PlantContext& c) {
         const TDbUpdateRunRecord r = ofEarlierRun(c.record());
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     nullptr, true, false, "dataup-*.run,dataup.fbk"},
    {"a record of another data set, cut short of its target",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.DatabaseFile = c.set2;
         r.Identity = c.identity2;
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     nullptr, true, false, "dataup.fbk,dataup.run"},
    {"a stale record of this data set, its target reached, naming another data set's database as its backup",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.StartVersion = {9, 0, 0};
         r.TargetVersion = {9, 0, 5};
         r.Write();
         QFile f(r.File());
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("BACKUP=" + QFile::encodeName(c.set2) + "\n");
     },
     nullptr, true, false, "-"},
    {"this data set's record, its backup gone, no step begun",
     [](const PlantContext& c) { c.record().Write(); },
     "記録を次の名前で残して更新を続けます。", true, false, "dataup-*.run"},
    {"this data set's record, its backup gone, cut inside its first step (the data set still at the start)",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.Begun = {10, 0, 0};
         r.Write();
     },
     "更新前のバックアップがありません。データはVer 9.0.5の状態で、Ver 10.0.0の更新が途中まで", false, false,
     "dataup.run"},
    {"this data set's record, its backup gone, the data set part-way",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.StartVersion = {9, 0, 0};
         r.Begun = {10, 0, 0};
         r.Write();
     },
     "更新前のバックアップがありません。データはVer 9.0.5の状態で、Ver 10.0.0の更新が途中まで", false, false,
     "dataup.run"},
    {"this data set's own record of a cut run with its own backup",
     [](const PlantContext& c) {
         c.record().Write();
         QFile::copy(c.backupOfSet1, c.record().BackupFile());
     },
     "前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 9.0.5）に戻しました。", true, true, "-"},
    {"a cut run's record, the data root moved since (the same file at another path)",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.DatabaseFile = QStringLiteral("/moved-away/DATA/0001/qxacc.fdb");
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     "前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 9.0.5）に戻しました。", true, true, "-"},
    {"a cut run's record of the other connection mode (through the local server)",
     [](const PlantContext& c) {
         TDbUpdateRunRecord r = c.record();
         r.Server = true;
         r.Host = QStringLiteral("127.0.0.1");
         r.Write();
         QFile::copy(c.backupOfSet1, r.BackupFile());
     },
     "前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 9.0.5）に戻しました。", true, true, "-"},
};

} // namespace

// Records and backups planted in the temp folder, each row run through the dialog's real
// road with the real backup, isql and engine: the run acts only on a record proven its own
// and of this very database, names the others in one message and leaves them, removes
// nothing outside a record's own folder, and never touches another data set.
class PlantedRecordTest : public InterruptedRunTest, public ::testing::WithParamInterface<PlantedCase>
{
};

TEST_P(PlantedRecordTest, IsActedOnOnlyWhenProvenOwn)
{
    const PlantedCase& row = GetParam();
    SCOPED_TRACE(row.name);
    PlantContext c;
    c.outside = folder.Root() + QStringLiteral("/outside");
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    c.set1 = folder.AccountingDatabase(1);
    c.set2 = folder.AccountingDatabase(2);
    QDir().mkpath(QFileInfo(c.set2).path());
    QFile::remove(c.set2);
    ASSERT_TRUE(QFile::copy(c.set1, c.set2));
    QFile(c.set2).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    markDatabase(c.set2, "QX_OTHER_SET");
    // Each data set carries a run token of its own, as a run leaves it.
    SystemDef().DataDir = folder.DataSetFolder(2);
    ASSERT_TRUE(WriteRunToken(1, QStringLiteral("QXDATAUPset2")));
    SystemDef().DataDir = folder.DataSetFolder(1);
    ASSERT_TRUE(WriteRunToken(1, QStringLiteral("QXDATAUPset1")));
    QDir(c.outside).removeRecursively();
    QDir().mkpath(c.outside);
    c.backupOfSet2 = c.outside + QStringLiteral("/set2.fbk");
    gbak(QStringLiteral("-b"), c.set2, c.backupOfSet2);
    const QString marked = c.outside + QStringLiteral("/set1.fdb");
    ASSERT_TRUE(QFile::copy(c.set1, marked));
    markDatabase(marked, "QX_BACKUP_MARK");
    c.backupOfSet1 = c.outside + QStringLiteral("/set1.fbk");
    gbak(QStringLiteral("-b"), marked, c.backupOfSet1);
    QFile::remove(marked);
    ASSERT_FALSE(HasFatalFailure());
    SystemDef().DataDir = folder.DataSetFolder(2);
    ASSERT_TRUE(ReadDatabaseIdentity(1, c.identity2));
    SystemDef().DataDir = folder.DataSetFolder(1);
    ASSERT_TRUE(ReadDatabaseIdentity(1, c.identity1));
    QDir(SystemDef().TEMPDIR).removeRecursively();
    c.runFolder = SystemDef().TEMPDIR + QStringLiteral("/dataup-planted");
    ASSERT_TRUE(QDir().mkpath(c.runFolder));
    QFile::setPermissions(c.runFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    row.plant(c);
    ASSERT_FALSE(HasFatalFailure());
    const QString set2Before = hashOf(c.set2);
    const int pageSize = pageSizeOf(c.set1);
    const QStringList outsideBefore = QDir(c.outside).entryList(QDir::Files);
    const QStringList rows = userRows();

    TDbUpdateBox box;
    runDialog(box);

    if (row.message) {
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.shown.front().first.contains(QString::fromUtf8(row.message)))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        if (row.message == kRefused) {
            EXPECT_TRUE(messages.shown.front().first.endsWith(QStringLiteral("更新の記録: ") + c.runFolder
                                                              + QStringLiteral("/dataup.run")));
            EXPECT_TRUE(messages.shown.front().first.contains(QStringLiteral("更新前のバックアップ: ")));
        }
        EXPECT_FALSE(!row.succeeded && messages.shown.front().first.contains(QStringLiteral("更新を続けます")));
    } else {
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(box.UpdateSucceeded, row.succeeded);
    EXPECT_EQ(dataVersion(), row.succeeded ? QStringLiteral("10.0.0") : QStringLiteral("9.0.5"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_FALSE(hasTable("QX_OTHER_SET")); // never data set 2's database in data set 1's place
    EXPECT_EQ(hasTable("QX_BACKUP_MARK"), row.putBack);
    EXPECT_EQ(pageSizeOf(c.set1), pageSize); // a put-back keeps the database's page size
    EXPECT_EQ(hashOf(c.set2), set2Before);
    EXPECT_EQ(QDir(c.outside).entryList(QDir::Files), outsideBefore);
    const QStringList left = QDir(c.runFolder).entryList(QDir::Files | QDir::System);
    if (QLatin1String(row.leftInFolder) == QLatin1String("-")) {
        EXPECT_FALSE(QFileInfo::exists(c.runFolder)) << left.join(QLatin1Char(',')).toStdString();
    } else {
        EXPECT_TRUE(QDir::match(QString::fromLatin1(row.leftInFolder), left.join(QLatin1Char(','))))
            << left.join(QLatin1Char(',')).toStdString();
    }
}

// Each row its own test, so a slow machine bounds one version-up run, not the whole table.
INSTANTIATE_TEST_SUITE_P(Rows, PlantedRecordTest, ::testing::ValuesIn(kPlanted),
                         [](const ::testing::TestParamInfo<PlantedCase>& row) {
                             return "Row" + std::to_string(row.index);
                         });

// The data set at 9.0.5 run by a child program cut right after the last step's stamp: its
// record and backup stay. The folder's listing as runFolders gives it.
QStringList InterruptedRunTest::cutAfterTheLastStamp()
{
    cutAfterStamp("10.0.0", KillAll);
    const QStringList left = runFolders();
    EXPECT_EQ(left.size(), 1);
    EXPECT_TRUE(left.value(0).endsWith(QStringLiteral(":dataup.fbk,dataup.run"))) << left.value(0).toStdString();
    return left;
}

namespace {

// The data module's opening of the chosen data set, with the version-up's hook set as the
// program sets it at start-up.
void openDataSet(TDM& d)
{
    RegisterDbUpdateHooks();
    EXPECT_TRUE(d.fnAccDatConnected(QString(), SystemDef().DataDir, false));
    d.IBDatabaseDAT.Close();
    AccDatOpenedHook = nullptr;
}

struct PutBackSaveCase
{
    const char* name;
    bool withCp; // the file copied back over the database (its inode kept), else restored by gbak
};

} // namespace

// A run cut right after its last stamp leaves a finished run's record and backup: the next
// opening of the data set clears them.
TEST_F(InterruptedRunTest, AFinishedRunsRecordIsClearedWhenTheDataSetIsOpened)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    cutAfterTheLastStamp();
    ASSERT_FALSE(HasFailure());
    openDataSet(*d);
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
}

// A run cut right after its last stamp keeps its record and backup. When an older save made
// before the run is then put back in the data set's place, copied over it with cp (the same
// file, its creation time kept) or restored by gbak, and brought up, the record is not of
// this database's run: the stale backup is not put back, the save's rows stay, and the stale
// record is set aside, then cleared once the data set stands at its target.
TEST_F(InterruptedRunTest, ASaveCopiedBackAfterACutPastTheLastStampIsKept)
{
    const PutBackSaveCase cases[] = {{"copied back with cp", true}, {"restored with gbak", false}};
    for (const PutBackSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
        ASSERT_FALSE(HasFatalFailure());
        d->IBDatabaseDAT.Close();
        QDir(SystemDef().TEMPDIR).removeRecursively();
        // The save: the data set at 9.0.5 with a row the run's backup will not have.
        const QString saveCopy = folder.Root() + QStringLiteral("/save.fdb");
        const QString save = folder.Root() + QStringLiteral("/save.fbk");
        QFile::remove(saveCopy);
        QFile::remove(save);
        ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), saveCopy));
        markDatabase(saveCopy, "QX_SAVE_ROW");
        gbak(QStringLiteral("-b"), saveCopy, save);
        ASSERT_FALSE(HasFatalFailure());

        const QStringList left = cutAfterTheLastStamp();
        ASSERT_FALSE(HasFailure());
        const QString runFolder = SystemDef().TEMPDIR + QLatin1Char('/') + left[0].section(QLatin1Char(':'), 0, 0);
        const QString backupHash = hashOf(runFolder + QStringLiteral("/dataup.fbk"));

        const QString database = folder.AccountingDatabase(1);
        const auto inodeOf = [](const QString& file) {
            struct stat st {};
            return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
        };
        const ino_t before = inodeOf(database);
        if (c.withCp) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {saveCopy, database}), 0);
            ASSERT_EQ(inodeOf(database), before); // the same file, as cp leaves it
        } else {
            gbak(QStringLiteral("-rep"), save, database);
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_EQ(dataVersion(), QStringLiteral("9.0.5"));
        ASSERT_TRUE(hasTable("QX_SAVE_ROW"));
        const QStringList rows = userRows();

        TDbUpdateBox box;
        runDialog(box);
        EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
        EXPECT_TRUE(hasTable("QX_SAVE_ROW"));
        EXPECT_EQ(userRows(), rows);
        if (c.withCp) {
            // Named once and set aside, its backup untouched; gone once the data set is at
            // the record's target and opened.
            const QStringList aside = runFolders();
            ASSERT_EQ(aside.size(), 1);
            EXPECT_TRUE(QDir::match(QStringLiteral("*:dataup-*.run,dataup.fbk"), aside[0])) << aside[0].toStdString();
            EXPECT_EQ(hashOf(runFolder + QStringLiteral("/dataup.fbk")), backupHash);
            openDataSet(*d);
            EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(hasTable("QX_SAVE_ROW"));
        }
    }
}

// A run cut inside its first step (0.1.1 stamps its version only at its end, so the data set
// still reads 0.1.0), its backup then removed: the next run refuses with what is known and
// goes over nothing.
TEST_F(InterruptedRunTest, AMissingBackupAfterACutInsideTheFirstStepRefusesTheRun)
{
    const CutCase& c = kCuts[0];
    useStart(c.startVersion);
    ASSERT_FALSE(HasFatalFailure());
    cutInside(c);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(dataVersion(), QStringLiteral("0.1.0"));
    ASSERT_TRUE(hasTable(kCutMark)); // 0.1.1 is half applied
    const QStringList left = runFolders();
    ASSERT_EQ(left.size(), 1);
    const QString runFolder = SystemDef().TEMPDIR + QLatin1Char('/') + left[0].section(QLatin1Char(':'), 0, 0);
    ASSERT_TRUE(QFile::remove(runFolder + QStringLiteral("/dataup.fbk")));
    const QString recordHash = hashOf(runFolder + QStringLiteral("/dataup.run"));

    TDbUpdateBox box;
    const QStringList statuses = runDialog(box);
    EXPECT_FALSE(box.UpdateSucceeded);
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.shown.front().first,
              QStringLiteral("前回中断されたデータベースの更新を元に戻すことが出来ませんでした。\r"
                             "更新前のバックアップがありません。データはVer 0.1.0の状態で、Ver 0.1.1の更新が途中まで"
                             "行われている可能性があります。\r更新の記録は次の場所にあります。\r")
                  + runFolder + QStringLiteral("/dataup.run\r")
                  + QStringLiteral("データが正しいことを確かめてから（または保存データから復元してから）、"
                                   "次のフォルダを削除して、もう一度実行して下さい。\r")
                  + runFolder);
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](const QString& row) { return row.endsWith(QLatin1Char(' ')); }))
        << statuses.join(QLatin1Char('|')).toStdString(); // no step ran
    EXPECT_EQ(dataVersion(), QStringLiteral("0.1.0"));
    EXPECT_TRUE(hasTable(kCutMark));
    EXPECT_EQ(hashOf(runFolder + QStringLiteral("/dataup.run")), recordHash);
}

// A small disk of this process's own: a tmpfs mounted in the private mount namespace the
// test below starts it in, so no other process sees it; unmounted when it goes. Its root is
// closed to other accounts, as a data set's folder must be (a tmpfs root is open to all).
class SmallDisk
{
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                QStringLiteral("size=%1k,mode=0700").arg(bytes / 1024),
                                                                QStringLiteral("tmpfs"), folder})
                    == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return m_mounted; }

    // Fills the disk with the file until only `keep` bytes are free.
    void Fill(const QString& name, qint64 keep) const
    {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(m_folder).constData(), &fs) != 0)
            return;
        qint64 left = static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize) - keep;
        QFile f(m_folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        const QByteArray block(64 * 1024, '\0');
        while (left > 0 && f.write(block.constData(), std::min<qint64>(left, block.size())) > 0)
            left -= block.size();
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

// The full-disk roads on a data set at 0.2.1 on a small disk, started by the test below in
// a mount namespace of its own.
TEST_F(InterruptedRunTest, DISABLED_RunsOnASmallDisk)
{
    if (qEnvironmentVariable("QX_SMALL_DISK").isEmpty())
        GTEST_SKIP() << "run by AFullDiskRefusesTheRunOrKeepsItsBackup";
    useDataSetAt(FixtureCompany::Corporation(), "0.2.1");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    const qint64 size = QFileInfo(folder.AccountingDatabase(1)).size();
    // The small disk is mounted over the data set's folder, and the data set put back onto it.
    const QString set = folder.DataSetFolder(1);
    const QString saved = folder.Root() + QStringLiteral("/saved.fdb");
    ASSERT_TRUE(QFile::rename(folder.AccountingDatabase(1), saved));
    const SmallDisk disk(set, 10 * size + 4 * 1024 * 1024);
    ASSERT_TRUE(disk.Mounted());
    ASSERT_TRUE(QFile::copy(saved, folder.AccountingDatabase(1)));
    const QStringList rows = userRows();
    // Beside the database the run keeps room for what the steps add (the database's size
    // again) and for the put-back, which keeps the database's page size: its pages x that
    // size. The page size is the header's 16-bit field at byte 16.
    QFile header(folder.AccountingDatabase(1));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QByteArray head = header.read(18);
    header.close();
    const qint64 pageSize = static_cast<quint8>(head[16]) | (static_cast<quint8>(head[17]) << 8);
    ASSERT_GT(pageSize, 0);
    const qint64 needed = size + size / pageSize * pageSize;

    {
        SCOPED_TRACE("too little room before the run: refused with the figures");
        disk.Fill(QStringLiteral("filler"), size / 2);
        TDbUpdateBox box;
        runDialog(box);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        const qint64 mb = 1024 * 1024;
        EXPECT_TRUE(messages.contains(QStringLiteral("ディスクの空き容量が不足しているため、データベースの更新を行うことが出来ません。")));
        EXPECT_TRUE(messages.contains(QStringLiteral("%1 : 必要な空き容量 %2MB").arg(set).arg((needed + mb - 1) / mb)))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(box.result(), mrRetry);
        EXPECT_EQ(dataVersion(), QStringLiteral("0.2.1"));
        EXPECT_TRUE(runFolders().isEmpty());
        QFile::remove(set + QStringLiteral("/filler"));
    }
    QString backup;
    {
        SCOPED_TRACE("the disk fills during 0.2.2: the restore fails and says where things stand");
        messages.shown.clear();
        disk.Fill(QStringLiteral("filler"), needed + 512 * 1024);
        StepScriptWrittenHook = [&disk](const QString& path) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains("VALUES(1,0,2,2,"))
                disk.Fill(QStringLiteral("filler2"), 0);
        };
        TDbUpdateBox box;
        const QStringList statuses = runDialog(box);
        StepScriptWrittenHook = nullptr;
        EXPECT_TRUE(statuses.contains(QStringLiteral("0.2.2 失敗"))) << statuses.join(QLatin1Char('|')).toStdString();
        backup = box.BackupFilePath;
        ASSERT_FALSE(backup.isEmpty());
        EXPECT_TRUE(QFile::exists(backup));
        EXPECT_TRUE(messages.contains(QStringLiteral("更新前データの復元に失敗しました。\r"
                                                     "データはVer 0.2.1の状態で、Ver 0.2.2の更新が途中まで行われたままになっています。\r"
                                                     "更新前のバックアップは次の場所に残っています。\r")
                                      + backup))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dataVersion(), QStringLiteral("0.2.1"));
        EXPECT_EQ(runFolders(), QStringList({QFileInfo(QFileInfo(backup).path()).fileName()
                                             + QStringLiteral(":dataup.fbk,dataup.run")}));
        QFile::remove(set + QStringLiteral("/filler"));
        QFile::remove(set + QStringLiteral("/filler2"));
    }
    {
        SCOPED_TRACE("with room again, the next run puts the backup back and goes through");
        messages.shown.clear();
        TDbUpdateBox box;
        runDialog(box);
        EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(messages.contains(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 0.2.1）に戻しました。")));
        EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
        EXPECT_EQ(userRows(), rows);
        EXPECT_FALSE(QFile::exists(backup));
        EXPECT_TRUE(runFolders().isEmpty());
    }
}

namespace {

// Runs a disabled test of this program in a child under unshare with the given options, the
// environment variable `marker` set so that it runs there, and checks that it passed.
void runUnsharedChild(const QStringList& options, const char* marker, const char* test)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(marker), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"), options + QStringList{QCoreApplication::applicationFilePath(),
                                                                 QStringLiteral("--gtest_also_run_disabled_tests"),
                                                                 QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace

// A disk too small for the run's backup and work copy refuses the run with the figures; a
// disk that fills up during a step leaves the data set where the message says, with the
// backup kept and found by the next run. The disk is a small one in a mount namespace of
// the child's own, so nothing of the machine changes.
TEST(FullDisk, AFullDiskRefusesTheRunOrKeepsItsBackup)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine gives no private mount namespace";
    runUnsharedChild({QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")}, "QX_SMALL_DISK",
                     "InterruptedRunTest.DISABLED_RunsOnASmallDisk");
}

// In a process-id namespace without a /proc of its own (the child of the test below), where
// this process's id names another process in /proc: a whole version-up goes through, every
// file of the test's tree other than the data set's database as it was, and no run folder left.
TEST_F(InterruptedRunTest, DISABLED_RunsInAPidNamespaceWithoutItsOwnProc)
{
    if (qEnvironmentVariable("QX_PID_NAMESPACE").isEmpty())
        GTEST_SKIP() << "run by AVersionUpWithoutItsOwnProcWritesOnlyInItsFolder";
    ASSERT_NE(QFile::symLinkTarget(QStringLiteral("/proc/self")), QStringLiteral("/proc/%1").arg(::getpid()))
        << "this /proc is the namespace's own";
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    const QStringList rows = userRows();
    d->IBDatabaseDAT.Close();
    const QString database = QFileInfo(folder.AccountingDatabase(1)).fileName();
    const auto otherFiles = [&] {
        QStringList files = FolderHashes(folder.Root());
        files.erase(std::remove_if(files.begin(), files.end(), [&](const QString& f) { return f.contains(database); }),
                    files.end());
        return files;
    };
    const QStringList before = otherFiles();
    TDbUpdateBox box;
    const QStringList statuses = runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << statuses.join(QLatin1Char('|')).toStdString() << " "
                                     << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(u' ').toStdString();
    d->IBDatabaseDAT.Close();
    EXPECT_EQ(otherFiles(), before);
}

// A version-up in a process-id namespace that has no /proc of its own reaches its held folder
// through the /proc it has, never through another process's descriptors there.
TEST(PidNamespace, AVersionUpWithoutItsOwnProcWritesOnlyInItsFolder)
{
    const QStringList spaces = ::geteuid() == 0 ? QStringList{QStringLiteral("--pid"), QStringLiteral("--fork")}
                                                : QStringList{QStringLiteral("-r"), QStringLiteral("--pid"), QStringLiteral("--fork")};
    if (QProcess::execute(QStringLiteral("unshare"), spaces + QStringList{QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine gives no private process-id namespace to this account";
    runUnsharedChild(spaces, "QX_PID_NAMESPACE", "InterruptedRunTest.DISABLED_RunsInAPidNamespaceWithoutItsOwnProc");
}

// A data set set read-only is refused up front with one plain message, and nothing is
// done to it: no backup, no step, no record.
TEST_F(InterruptedRunTest, AReadOnlyDataSetIsRefusedWithOneMessage)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_PASSWORD"), SystemDef().PASSWORD);
    QProcess gfix;
    gfix.setProcessEnvironment(env);
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                                        SystemDef().USER, folder.AccountingDatabase(1)});
    ASSERT_TRUE(gfix.waitForFinished(-1));
    ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAllStandardError().constData();

    // As the data selection opens it: the company record cannot be read from a read-only
    // data set, which the data module reports on its own.
    ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
    TDbUpdateBox box;
    box.MakeUpdateList(1, QString());
    box.show();
    box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
    box.btnOkClick();
    d->IBDatabaseDAT.Close();
    EXPECT_EQ(box.result(), mrRetry);
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QString()); // no step ran
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("会計データが読み取り専用に設定されているため")));
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));
    EXPECT_TRUE(runFolders().isEmpty());
    EXPECT_FALSE(QFile::exists(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log")));
}

namespace {

// The processes started by `pid` and by those, read from /proc.
QList<pid_t> descendantsOf(pid_t pid)
{
    QMap<pid_t, pid_t> parents;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t p = name.toInt(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parents.insert(p, fields[1].toInt());
    }
    QList<pid_t> out;
    QList<pid_t> todo = {pid};
    while (!todo.isEmpty()) {
        const pid_t parent = todo.takeFirst();
        for (auto it = parents.cbegin(); it != parents.cend(); ++it)
            if (it.value() == parent && !out.contains(it.key())) {
                out << it.key();
                todo << it.key();
            }
    }
    return out;
}

QString fileOf(const QString& runFolder, const char* name)
{
    return runFolder + QLatin1Char('/') + QLatin1String(name);
}

// The backup restored by hand into a new file put in the database's place, as an operator
// does with gbak and mv: the database is then another file (a new inode).
void restoreByHand(const QString& backup, const QString& database)
{
    const QString fresh = database + QStringLiteral(".new");
    QFile::remove(fresh);
    gbak(QStringLiteral("-c"), backup, fresh);
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(database).constData()), 0);
}

} // namespace

QString InterruptedRunTest::cutAfterStamp(const char* step, CutStyle style)
{
    QProcess program;
    StartChildTest(program, "InterruptedRunTest.DISABLED_RunsUntilCut",
                   {{QStringLiteral("QX_CUT_DATADIR"), SystemDef().DataDir},
                    {QStringLiteral("QX_CUT_TEMPDIR"), SystemDef().TEMPDIR},
                    {QStringLiteral("QX_CUT_STEP"), QLatin1String(step)},
                    {QStringLiteral("QX_CUT_AT_END"), QStringLiteral("1")}});
    EXPECT_TRUE(program.waitForStarted(-1));
    // The database is looked at only once the run has its record (before, the run's own
    // check for other users would see these looks).
    for (int i = 0; i < 6000 && runFolders().filter(QStringLiteral("dataup.run")).isEmpty(); ++i) {
        if (program.state() != QProcess::Running)
            break;
        ::usleep(50000);
    }
    for (int i = 0; i < 6000 && dataVersion() != QLatin1String(step); ++i) {
        if (program.state() != QProcess::Running)
            break;
        ::usleep(50000);
    }
    EXPECT_EQ(dataVersion(), QLatin1String(step)) << program.readAll().constData();
    const QStringList left = runFolders();
    EXPECT_EQ(left.size(), 1);
    const QString runFolder = SystemDef().TEMPDIR + QLatin1Char('/') + left.value(0).section(QLatin1Char(':'), 0, 0);
    const pid_t pid = static_cast<pid_t>(program.processId());
    // The step's isql is running its long statement: the program's child.
    QList<pid_t> children;
    for (int i = 0; i < 600 && children.isEmpty(); ++i) {
        children = descendantsOf(pid);
        if (children.isEmpty())
            ::usleep(50000);
    }
    EXPECT_FALSE(children.isEmpty()) << "no isql under the program";
    switch (style) {
    case KillAll:
        ::kill(pid, SIGKILL);
        for (pid_t child : children)
            ::kill(child, SIGKILL);
        break;
    case StopThenKill:
        ::kill(pid, SIGSTOP);
        for (pid_t child : children)
            ::kill(child, SIGSTOP);
        ::kill(pid, SIGKILL);
        for (pid_t child : children)
            ::kill(child, SIGKILL);
        break;
    case KillIsqlAlone:
        QFile::remove(fileOf(runFolder, "dataup.fbk")); // the put-back the program then tries finds no backup
        for (pid_t child : children)
            ::kill(child, SIGKILL);
        break;
    }
    EXPECT_TRUE(program.waitForFinished(-1));
    if (style == KillIsqlAlone) {
        // The program saw its step fail and ended on its own, its record kept.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().constData();
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit) << program.readAll().constData();
    }
    EXPECT_TRUE(QFile::exists(fileOf(runFolder, "dataup.run")));
    return runFolder;
}

// A run cut right after a step's stamp, its backup then gone: the data set reads the begun
// step's version, so that step was finished and no later one had begun. The next run sets
// the record aside, says where the data set stands, and goes on from there to the newest
// version, the user's rows as they were; the record set aside goes at the next opening.
#define QX_CUT_AFTER_STAMP_TEST(Name, Style)                                                                          \
    TEST_F(InterruptedRunTest, Name)                                                                                 \
    {                                                                                                                \
        QStringList rows;                                                                                            \
        const QString runFolder = cutAfter905(Style, rows);                                                          \
        ASSERT_FALSE(HasFailure());                                                                                  \
        QFile::remove(fileOf(runFolder, "dataup.fbk"));                                                              \
        messages.shown.clear();                                                                                      \
        TDbUpdateBox box;                                                                                            \
        runDialog(box);                                                                                              \
        EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();                   \
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();              \
        EXPECT_TRUE(messages.shown.front().first.startsWith(                                                         \
            QStringLiteral("前回中断されたデータベースの更新の記録がありますが、更新前のバックアップがありません。\r"     \
                           "データはVer 9.0.5の更新まで終わっていて、その先の更新は始まっていないため、"                \
                           "記録を次の名前で残して更新を続けます。\r")))                                              \
            << messages.texts().join(QLatin1Char('|')).toStdString();                                               \
        EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));                                                          \
        EXPECT_EQ(userRows(), rows);                                                                                 \
        const QStringList aside = runFolders();                                                                      \
        ASSERT_EQ(aside.size(), 1);                                                                                  \
        EXPECT_TRUE(QDir::match(QStringLiteral("*:dataup-*.run"), aside[0])) << aside[0].toStdString();              \
        openDataSet(*d);                                                                                             \
        EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(QLatin1Char('|')).toStdString();                    \
    }

QX_CUT_AFTER_STAMP_TEST(AfterAStampWithTheBackupGoneTheRunGoesOnWhenProgramAndIsqlAreKilled, KillAll)
QX_CUT_AFTER_STAMP_TEST(AfterAStampWithTheBackupGoneTheRunGoesOnWhenTheProgramIsStoppedThenKilled, StopThenKill)
QX_CUT_AFTER_STAMP_TEST(AfterAStampWithTheBackupGoneTheRunGoesOnWhenOnlyIsqlIsKilled, KillIsqlAlone)

// The run's own backup restored by hand with gbak after a cut: another file (a new inode)
// that carries the run's token, at the run's start with the start's objects. The next run
// says so and goes on over it; the record and backup are left for the operator, named.
TEST_F(InterruptedRunTest, TheRunsOwnBackupRestoredByHandIsTakenAsTheStart)
{
    QStringList rows;
    const QString runFolder = cutAfter905(KillAll, rows);
    ASSERT_FALSE(HasFailure());
    const QString backupHash = hashOf(fileOf(runFolder, "dataup.fbk"));
    restoreByHand(fileOf(runFolder, "dataup.fbk"), folder.AccountingDatabase(1));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(dataVersion(), QStringLiteral("9.0.4"));

    messages.shown.clear();
    TDbUpdateBox box;
    runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.shown.front().first.contains(QStringLiteral("データは更新前のVer 9.0.4の状態で")));
    EXPECT_TRUE(messages.shown.front().first.endsWith(QStringLiteral("次のフォルダを削除して下さい。\r") + runFolder));
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_EQ(hashOf(fileOf(runFolder, "dataup.fbk")), backupHash);
}

// A save of the part-way data set (the suite's backup taken after a cut inside 0.1.1) restored
// in its place as another file: the run's token, the start's version, but objects the start
// did not have. The
// next run refuses, changes nothing, and says what to remove once the data set is known good.
TEST_F(InterruptedRunTest, ASaveOfThePartWaySetRestoredIsRefusedWithTheWayOn)
{
    const CutCase& c = kCuts[0];
    useStart(c.startVersion);
    ASSERT_FALSE(HasFatalFailure());
    cutInside(c);
    ASSERT_FALSE(HasFatalFailure());
    const QStringList left = runFolders();
    ASSERT_EQ(left.size(), 1);
    const QString runFolder = SystemDef().TEMPDIR + QLatin1Char('/') + left[0].section(QLatin1Char(':'), 0, 0);
    const QString save = folder.Root() + QStringLiteral("/part-way.fbk");
    QFile::remove(save);
    gbak(QStringLiteral("-b"), folder.AccountingDatabase(1), save);
    restoreByHand(save, folder.AccountingDatabase(1));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(dataVersion(), QStringLiteral("0.1.0"));
    const QStringList rows = userRows();
    const QString backupHash = hashOf(fileOf(runFolder, "dataup.fbk"));

    messages.shown.clear();
    TDbUpdateBox box;
    const QStringList statuses = runDialog(box);
    EXPECT_FALSE(box.UpdateSucceeded);
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QString shown = messages.shown.front().first;
    EXPECT_TRUE(shown.contains(QString::fromUtf8(kRefused))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("データはVer 0.1.0の状態で、Ver 0.1.1の更新が途中まで"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("次のフォルダを削除して、もう一度実行して下さい。\r") + runFolder))
        << shown.toStdString();
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(), [](const QString& row) { return row.endsWith(QLatin1Char(' ')); }));
    EXPECT_EQ(dataVersion(), QStringLiteral("0.1.0"));
    EXPECT_TRUE(hasTable(kCutMark));
    EXPECT_EQ(userRows(), rows);
    EXPECT_EQ(hashOf(fileOf(runFolder, "dataup.fbk")), backupHash);
}

// A record an earlier build wrote (no token, no begun step) naming this data set, its backup
// beside it, is never passed over: the run is refused naming the backup and the way on; once
// the operator has removed the folder as told, the next run goes through.
TEST_F(InterruptedRunTest, AnEarlierBuildsRecordOfThisDataSetRefusesTheRunNamingItsBackup)
{
    QStringList rows;
    const QString runFolder = cutAfter905(StopThenKill, rows);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(AsEarlierBuildWroteIt(fileOf(runFolder, "dataup.run")));

    messages.shown.clear();
    {
        TDbUpdateBox box;
        runDialog(box);
        EXPECT_FALSE(box.UpdateSucceeded);
    }
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QString shown = messages.shown.front().first;
    EXPECT_TRUE(shown.contains(QStringLiteral("前のバージョンのプログラムが書いた記録"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("更新前のバックアップ: ") + fileOf(runFolder, "dataup.fbk"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("次のフォルダを削除して、もう一度実行して下さい。\r") + runFolder));
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));

    ASSERT_TRUE(QDir(runFolder).removeRecursively());
    messages.shown.clear();
    TDbUpdateBox box;
    runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
}

// A cut run whose folder keeps a file naming its process as the previous build named it: this
// computer cannot prove that process gone. The box names the file, the process and the way out;
// an operator who is no administrator, and an administrator who keeps the default いいえ, change
// nothing. Once an administrator releases it, the backup goes back and every step runs: the list
// shown, the put-back first and then each step from the version it puts back, is what ran.
TEST_F(InterruptedRunTest, ARunNamedByThePreviousBuildIsReleasedByTheAdministratorAndPutBack)
{
    QStringList rows;
    const QString runFolder = cutAfter905(KillAll, rows);
    ASSERT_FALSE(HasFailure());
    const QString named = ProcessNames(ProcessIdentity::This()).EarlierBuild;
    {
        QFile pid(fileOf(runFolder, "dataup.pid"));
        ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
        pid.write(named.toLatin1());
    }
    const QStringList held = runFileHashes();
    // The dialog as the operator sees and agrees to it: the rows shown, then each row's state.
    const auto run = [&](TDbUpdateBox& box, QStringList& shown) {
        EXPECT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        box.MakeUpdateList(1, QString());
        box.show();
        auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        shown.clear();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            shown << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
        box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        box.btnOkClick();
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        d->IBDatabaseDAT.Close();
        QStringList after;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            after << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
        return after;
    };
    const QStringList planned = {QStringLiteral("9.0.4 "), QStringLiteral("9.0.5 "), QStringLiteral("10.0.0 ")};
    const QString file = QStringLiteral("【ファイル】\r　") + fileOf(runFolder, "dataup.pid");
    const struct
    {
        const char* name;
        int jobLevel;
        const char* said; // what the box says beside the file
    } refused[] = {
        {"an operator who is no administrator", 1, "管理者のオペレータがこの更新を実行して"},
        {"an administrator keeping the default", 9, "解除しますか？"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        SystemDef().JOBLEVEL = c.jobLevel;
        TDbUpdateBox box;
        QStringList shown;
        const QStringList after = run(box, shown);
        EXPECT_EQ(shown, planned);
        EXPECT_EQ(after, planned); // nothing ran
        EXPECT_FALSE(box.UpdateSucceeded);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        const QString text = messages.shown.front().first;
        EXPECT_TRUE(text.contains(file)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("プロセス番号 %1").arg(::getpid()))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("前のバージョンのプログラムが書いた"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.said))) << text.toStdString();
        EXPECT_EQ(runFileHashes(), held);
        EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));
    }

    messages.shown.clear();
    SystemDef().JOBLEVEL = 9;
    messages.answer(mrYes);
    TDbUpdateBox box;
    QStringList shown;
    const QStringList after = run(box, shown);
    EXPECT_EQ(shown, planned);
    EXPECT_EQ(after, (QStringList{QStringLiteral("9.0.4 完了"), QStringLiteral("9.0.5 完了"), QStringLiteral("10.0.0 完了")}));
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 9.0.4）に戻しました。")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_TRUE(runFolders().isEmpty()) << runFolders().join(QLatin1Char('|')).toStdString();
}

namespace {

const char kOwnDescription[] = "Books of the head office";

} // namespace

// The data set at 9.0.4 with a description of its own (COMMENT ON DATABASE, set by isql as the
// operator does) and its database file 0640.
void InterruptedRunTest::describeAt904()
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.4");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    describeDatabase(folder.AccountingDatabase(1), QLatin1String(kOwnDescription));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.AccountingDatabase(1)).constData(), 0640), 0);
}

QString InterruptedRunTest::description()
{
    return accValue(QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$DATABASE"));
}

// The data set's own description is the operator's: a finished run keeps it (the run's token
// lives elsewhere), and the file's mode.
TEST_F(InterruptedRunTest, ADataSetsOwnDescriptionOutlivesAFinishedRun)
{
    describeAt904();
    ASSERT_FALSE(HasFatalFailure());
    TDbUpdateBox box;
    runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(description(), QLatin1String(kOwnDescription));
    EXPECT_EQ(FileModeOf(folder.AccountingDatabase(1)), 0640);
}

// A run cut after a stamp, its backup put back by the next run before it goes on: the data
// set's own description and its file's mode are those it had before the cut run.
TEST_F(InterruptedRunTest, ADataSetsOwnDescriptionAndModeOutliveACutAndAPutBack)
{
    describeAt904();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList rows = userRows();
    cutAfterStamp("9.0.5", KillAll);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(description(), QLatin1String(kOwnDescription));
    TDbUpdateBox box;
    runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.contains(QStringLiteral("前回中断されたデータベースの更新を取り消し、更新前のデータ（Ver 9.0.4）に戻しました。")));
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    EXPECT_EQ(userRows(), rows);
    EXPECT_EQ(description(), QLatin1String(kOwnDescription));
    EXPECT_EQ(FileModeOf(folder.AccountingDatabase(1)), 0640);
}

// A data folder shared through a group (setgid, the group may write, the operator's own),
// where the restore would refuse to put a backup back: the run is refused at OK with the
// folder named and what to change, before the token and the backup; made the account's alone,
// the folder takes the run.
TEST_F(InterruptedRunTest, AGroupSharedDataFolderIsRefusedAtOkBeforeAnythingIsWritten)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    d->IBDatabaseDAT.Close();
    const QString set = folder.DataSetFolder(1);
    const QByteArray setName = QFile::encodeName(set);
    ASSERT_EQ(::chown(setName.constData(), ::geteuid(), 100), 0); // the group "users", shared by the office
    ASSERT_EQ(::chmod(setName.constData(), 02775), 0);
    const auto token = [&] {
        return accValue(QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ACCVERSION'"));
    };
    const QString tokenBefore = token();
    {
        TDbUpdateBox box;
        runDialog(box);
        EXPECT_FALSE(box.UpdateSucceeded);
        EXPECT_EQ(box.result(), mrRetry);
    }
    ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QString shown = messages.shown.front().first;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("データベースの更新を行うことが出来ません。\r"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1Char('"') + set + QLatin1Char('"'))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("他の利用者が書き込めないようにしてから"))) << shown.toStdString();
    EXPECT_TRUE(runFolders().isEmpty()); // no backup taken
    EXPECT_EQ(token(), tokenBefore);     // no token written
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.5"));

    ASSERT_EQ(::chmod(setName.constData(), 0700), 0);
    messages.shown.clear();
    TDbUpdateBox box;
    runDialog(box);
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
}

} // namespace
