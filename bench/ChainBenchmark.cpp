// The whole chain of accounting steps on a corporation data set in use made at 0.1.0 (the
// fixture's journal, balances and dictionaries, data password "Tax2024a"), run by the
// version-up dialog with its real backup and isql-fb started directly as the program
// folder's isql. Per step, the step's time (its checks, script writing, isql and work after
// it) against a bare isql-fb run, with the same options, of the same script on a copy of the
// database as the step found it, a copy flushed to disk before either side runs. Both sides
// run step by step in the same round, the side that goes first alternating from round to
// round (the first round runs the steps first, as only they write the scripts); each round
// starts again from a fresh copy of the 0.1.0 data set. Prints per step the medians of both sides and their ratio, the sums and the
// dialog's whole run.
//   ChainBenchmark [--rounds=3]

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "core/AppGlobals.h"
#include "core/ProcessState.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateScript.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TxCheckBox.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// The copy of the database for the bare side, on disk before either side is timed: the
// kernel would otherwise write it back while the side that goes first runs, and that
// side's isql, whose page writes are synchronous, would wait behind it.
void copyToDisk(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile copy(to);
    if (!QFile::copy(from, to) || !copy.open(QIODevice::ReadWrite) || ::fsync(copy.handle()) != 0)
        throw std::runtime_error("the database could not be copied for the bare side");
}

// A bare isql-fb run, with the options the dialog's runner gives it, of the script on
// `database` in place of the one it was written for; the seconds it took, negative on failure.
double bareIsql(const QString& script, const QString& writtenFor, const QString& database, const QString& work)
{
    QFile in(script);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    QByteArray text = in.readAll();
    text.replace(QFile::encodeName(writtenFor), QFile::encodeName(database));
    const QString copy = work + QStringLiteral("/bare.sql");
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return -1;
    out.close();
    QFile::remove(work + QStringLiteral("/bare.log"));
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), Fixture::User());
    isql.setProcessEnvironment(env);
    isql.setStandardInputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-bail"),
                                           QStringLiteral("-e"), QStringLiteral("-m"), QStringLiteral("-i"), copy,
                                           QStringLiteral("-o"), work + QStringLiteral("/bare.log")});
    isql.waitForFinished(-1);
    const double took = seconds(start);
    return isql.exitStatus() == QProcess::NormalExit && isql.exitCode() == 0 ? took : -1;
}

struct StepSeries
{
    QString version;
    std::vector<double> runner;
    std::vector<double> isql; // empty for a step that runs no script
};

struct Chain
{
    QString database;   // the data set's accounting database, the same path every round
    QString original;   // the 0.1.0 data set every round starts from
    QString work;
    std::vector<StepSeries> steps;
    std::map<size_t, QString> scripts; // the script each step wrote, by step
    std::vector<double> wholeRuns;     // the dialog's run, the benchmark's own work taken out

    // One run of the dialog over every step; in isqlFirst rounds the bare side of a step goes
    // before the step itself, else after it.
    void round(bool isqlFirst)
    {
        if (QFile::exists(database))
            QFile::remove(database);
        if (!QFile::copy(original, database))
            throw std::runtime_error("the 0.1.0 data set could not be copied");
        TSystemDef& sd = SystemDef();
        TDM dm;
        if (!dm.fnAccDatConnected(QString(), sd.DataDir, false) || !dm.fnGetAccInfo())
            throw std::runtime_error("the data set does not connect");
        MessageRecorder messages;
        TDbUpdateBox box;
        double benchmarkOwn = 0; // copies and bare runs inside the dialog's run
        size_t index = 0;
        for (TDbUpdateListRec& step : box.AccountingList) {
            const auto proc = step.Proc;
            const size_t i = index++;
            if (steps.size() <= i)
                steps.push_back({QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2), {}, {}});
            step.Proc = [this, proc, i, isqlFirst, &benchmarkOwn] {
                auto own = Clock::now();
                const QString before = work + QStringLiteral("/before.fdb");
                copyToDisk(database, before);
                const auto bare = [&] {
                    if (scripts.count(i) == 0)
                        return;
                    const double took = bareIsql(scripts[i], database, before, work);
                    if (took < 0)
                        throw std::runtime_error("isql-fb failed on the script of " + steps[i].version.toStdString());
                    steps[i].isql.push_back(took);
                };
                if (isqlFirst)
                    bare();
                benchmarkOwn += seconds(own);
                double kept = 0;
                StepScriptWrittenHook = [&](const QString& path) {
                    const auto keep = Clock::now();
                    const QString copy = work + QStringLiteral("/script-%1.sql").arg(i);
                    QFile::remove(copy);
                    QFile::copy(path, copy);
                    scripts[i] = copy;
                    kept += seconds(keep);
                };
                const auto start = Clock::now();
                const int result = proc();
                steps[i].runner.push_back(seconds(start) - kept);
                StepScriptWrittenHook = nullptr;
                own = Clock::now();
                if (!isqlFirst)
                    bare();
                benchmarkOwn += seconds(own) + kept;
                return result;
            };
        }
        box.MakeUpdateList(1, QString());
        box.show();
        box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        const auto start = Clock::now();
        box.btnOkClick();
        wholeRuns.push_back(seconds(start) - benchmarkOwn);
        if (!box.UpdateSucceeded)
            throw std::runtime_error("the chain failed: " + messages.texts().join(QLatin1Char('|')).toStdString());
        dm.AccDatDisconnect(sd.DataDir, false, false);
    }
};

double median(const std::vector<double>& v)
{
    return AssetBench::Series::median(v);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    try {
        FixtureTestFolder folder;
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
        ResetProcessState();
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = folder.SysDir();
        sd.DataDir = folder.DataSetFolder(1);
        sd.LOGDIR = work.filePath(QStringLiteral("log"));
        sd.TEMPDIR = work.filePath(QStringLiteral("temp"));
        sd.SQLDIR = QCoreApplication::applicationDirPath() + QStringLiteral("/../sql"); // the build's shipped folders
        sd.USER = Fixture::User();
        sd.PCNAME = QStringLiteral("PC01");
        sd.GROUPID = 10000;
        sd.OPNO = 10000 * 10000 + 10;
        SysDbFileName = QStringLiteral("qxaccdef.fdb");
        DataDbFileName = QStringLiteral("qxacc.fdb");
        // The program folder's isql is isql-fb itself, as an installation links it.
        const QString isqlFb = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        if (isqlFb.isEmpty() || !QFile::link(isqlFb, work.filePath(QStringLiteral("isql"))))
            throw std::runtime_error("isql-fb not found");
        sd.PROGDIR = work.path();

        Chain chain;
        chain.database = folder.AccountingDatabase(1);
        chain.original = work.filePath(QStringLiteral("original.fdb"));
        chain.work = work.path();
        FixtureDataSet ds;
        Fixture::CreateUsedBaseDataSet(chain.original, ds, QStringLiteral("Tax2024a"));
        for (int r = 0; r < rounds; ++r)
            chain.round(r % 2 == 1);

        std::printf("chain 0.1.0 -> %s on the corporation data set in use, %zu steps, %d rounds alternating the side "
                    "that goes first (load average %.1f)\n",
                    qPrintable(chain.steps.back().version), chain.steps.size(), rounds, AssetBench::LoadAverage());
        std::printf("the dialog's whole run, backup included: median %.1f s\n", median(chain.wholeRuns));
        std::printf("%-8s %10s %10s %8s\n", "step", "step s", "isql s", "ratio");
        double stepSum = 0, isqlSum = 0, scriptedStepSum = 0;
        for (const StepSeries& s : chain.steps) {
            const double runner = median(s.runner);
            stepSum += runner;
            if (s.isql.empty()) {
                std::printf("%-8s %10.3f %10s %8s\n", qPrintable(s.version), runner, "-", "-");
                continue;
            }
            const double bare = median(s.isql);
            isqlSum += bare;
            scriptedStepSum += runner;
            std::printf("%-8s %10.3f %10.3f %8.2f\n", qPrintable(s.version), runner, bare, runner / bare);
        }
        std::printf("%-8s %10.3f %10.3f %8.2f   (steps with a script)\n", "scripted", scriptedStepSum, isqlSum,
                    isqlSum > 0 ? scriptedStepSum / isqlSum : 0.0);
        std::printf("%-8s %10.3f\n", "all", stepSum);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ChainBenchmark: %s\n", e.what());
        return 1;
    }
    return 0;
}
