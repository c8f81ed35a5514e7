// Runs that do not end as planned, with the dialog's real backup and the real isql: a
// program killed inside a step or between a step's script and its own work, a disk that
// fills up, a data set set read-only. Each is judged by what the data set holds afterwards
// and by what the next run makes of it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>

#include <sys/statvfs.h>
#include <unistd.h>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "ui/controls/TxCheckBox.h"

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
    text.insert(at + 9, QByteArray("CREATE TABLE ") + kCutMark
                            + " (N INTEGER);\r\nCOMMIT;\r\nSET TERM ^ ;\r\n"
                              "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 4000000000) DO I = I + 1; END^\r\n"
                              "SET TERM ; ^\r\n");
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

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
    if (inside) {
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

// A run cut off (program and isql killed together) leaves the data set part-way through a
// step and a record of the run beside its backup; the next run puts that backup back
// before anything else and reaches the newest version with the user's rows as they were.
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

// The record of a run whose process still works is not touched by another run.
TEST_F(InterruptedRunTest, TheRecordOfARunUnderWayIsLeftAlone)
{
    useDataSetAt(FixtureCompany::Corporation(), "9.0.5");
    ASSERT_FALSE(HasFatalFailure());
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(other.waitForStarted());
    const QString runFolder = SystemDef().TEMPDIR + QStringLiteral("/dataup-other");
    ASSERT_TRUE(QDir().mkpath(runFolder));
    QFile stat(QStringLiteral("/proc/%1/stat").arg(other.processId()));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    ASSERT_TRUE(boot.open(QIODevice::ReadOnly));
    QFile record(runFolder + QStringLiteral("/dataup.run"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(QStringLiteral("KIND=1\nSERVER=0\nHOST=\nDATABASE=%1\nBACKUP=%2/dataup.fbk\nUSEMYNUMBER=0\n"
                                "START=9.0.5\nTARGET=10.0.0\nPID=%3\nPIDSTART=%4\nBOOT=%5")
                     .arg(folder.AccountingDatabase(1), runFolder)
                     .arg(other.processId())
                     .arg(QString::fromLatin1(fields[19]), QString::fromLatin1(boot.readAll().trimmed()))
                     .toUtf8());
    record.close();

    TDbUpdateBox box;
    runDialog(box);
    other.kill();
    other.waitForFinished();
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(messages.contains(QStringLiteral("前回中断")));
    EXPECT_TRUE(QFile::exists(runFolder + QStringLiteral("/dataup.run")));
}

// A small disk of this process's own: a tmpfs mounted in the private mount namespace the
// test below starts it in, so no other process sees it; unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                QStringLiteral("size=%1k").arg(bytes / 1024),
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
    const SmallDisk disk(set, 8 * size + 4 * 1024 * 1024);
    ASSERT_TRUE(disk.Mounted());
    ASSERT_TRUE(QFile::copy(saved, folder.AccountingDatabase(1)));
    const QStringList rows = userRows();

    {
        SCOPED_TRACE("too little room before the run: refused with the figures");
        disk.Fill(QStringLiteral("filler"), size / 2);
        TDbUpdateBox box;
        runDialog(box);
        ASSERT_EQ(messages.shown.size(), 1u) << messages.texts().join(QLatin1Char('|')).toStdString();
        const qint64 mb = 1024 * 1024;
        EXPECT_TRUE(messages.contains(QStringLiteral("ディスクの空き容量が不足しているため、データベースの更新を行うことが出来ません。")));
        EXPECT_TRUE(messages.contains(QStringLiteral("%1 : 必要な空き容量 %2MB").arg(set).arg((2 * size + mb - 1) / mb)));
        EXPECT_EQ(box.result(), mrRetry);
        EXPECT_EQ(dataVersion(), QStringLiteral("0.2.1"));
        EXPECT_TRUE(runFolders().isEmpty());
        QFile::remove(set + QStringLiteral("/filler"));
    }
    QString backup;
    {
        SCOPED_TRACE("the disk fills during 0.2.2: the restore fails and says where things stand");
        messages.shown.clear();
        disk.Fill(QStringLiteral("filler"), 2 * size + 512 * 1024);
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

// A disk too small for the run's backup and work copy refuses the run with the figures; a
// disk that fills up during a step leaves the data set where the message says, with the
// backup kept and found by the next run. The disk is a small one in a mount namespace of
// the child's own, so nothing of the machine changes.
TEST(FullDisk, AFullDiskRefusesTheRunOrKeepsItsBackup)
{
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine gives no private mount namespace";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QX_SMALL_DISK"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=InterruptedRunTest.DISABLED_RunsOnASmallDisk")});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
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

} // namespace
