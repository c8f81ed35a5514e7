// The whole chain of accounting steps on a corporation data set in use made at 0.1.0, run
// by the version-up dialog with its real backup and isql: the seconds of the run, then per
// step the time of the step (its checks, script writing, isql and work after it) against a
// bare isql-fb run of the same script on a copy of the database as the step found it, and
// their ratio. isql is reached through a small shell stand-in that keeps each script.
//   ChainBenchmark

#include <chrono>
#include <cstdio>
#include <exception>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "core/AppGlobals.h"
#include "core/ProcessState.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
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

struct StepTiming
{
    QString version;
    double runner = 0;
    QString before; // the database as the step found it
    QString script; // the script isql was given; empty for a step that ran none
};

// An isql in a program folder of its own that keeps each script it is given, numbered,
// and hands the run on to isql-fb.
void writeKeepingIsql(const QString& dir)
{
    QFile stub(dir + QStringLiteral("/isql"));
    stub.open(QIODevice::WriteOnly);
    stub.write(QStringLiteral("#!/bin/sh\n"
                              "d='%1'\n"
                              "n=$(ls \"$d\"/script-*.sql 2>/dev/null | wc -l)\n"
                              "prev=\"\"\n"
                              "for a in \"$@\"; do [ \"$prev\" = -i ] && cp \"$a\" \"$d/script-$n.sql\"; prev=\"$a\"; done\n"
                              "exec isql-fb \"$@\"\n")
                   .arg(dir)
                   .toUtf8());
    stub.close();
    stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A bare isql-fb run of the script on `database`; the seconds it took, negative on failure.
double bareIsql(const QString& script, const QString& ranOn, const QString& database, const QString& work)
{
    QFile in(script);
    in.open(QIODevice::ReadOnly);
    QByteArray text = in.readAll();
    text.replace(QFile::encodeName(ranOn), QFile::encodeName(database));
    const QString copy = work + QStringLiteral("/bare.sql");
    QFile out(copy);
    out.open(QIODevice::WriteOnly);
    out.write(text);
    out.close();
    QProcess isql;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), Fixture::User());
    isql.setProcessEnvironment(env);
    const auto start = Clock::now();
    isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-q"),
                                           QStringLiteral("-i"), copy, QStringLiteral("-o"), work + QStringLiteral("/bare.log")});
    isql.waitForFinished(-1);
    const double took = seconds(start);
    return isql.exitCode() == 0 ? took : -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        FixtureTestFolder folder;
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
        ResetProcessState();
        MessageRecorder messages;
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
        writeKeepingIsql(work.path());
        sd.PROGDIR = work.path();

        const QString database = folder.AccountingDatabase(1);
        QFile::remove(database);
        FixtureDataSet ds;
        Fixture::CreateUsedBaseDataSet(database, ds, QStringLiteral("Tax2024a"));

        TDM dm;
        if (!dm.fnAccDatConnected(QString(), sd.DataDir, false) || !dm.fnGetAccInfo())
            throw std::runtime_error("the data set does not connect");
        TDbUpdateBox box;
        std::vector<StepTiming> steps;
        for (TDbUpdateListRec& step : box.AccountingList) {
            const auto proc = step.Proc;
            const QString version = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2);
            step.Proc = [&, proc, version] {
                StepTiming t;
                t.version = version;
                t.before = work.filePath(QStringLiteral("before-%1.fdb").arg(steps.size()));
                QFile::copy(database, t.before);
                const int scriptsBefore = QDir(work.path()).entryList({QStringLiteral("script-*.sql")}).size();
                const auto start = Clock::now();
                const int result = proc();
                t.runner = seconds(start);
                if (QDir(work.path()).entryList({QStringLiteral("script-*.sql")}).size() > scriptsBefore)
                    t.script = work.filePath(QStringLiteral("script-%1.sql").arg(scriptsBefore));
                steps.push_back(t);
                return result;
            };
        }
        box.MakeUpdateList(1, QString());
        box.show();
        box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        const auto start = Clock::now();
        box.btnOkClick();
        const double chain = seconds(start);
        if (!box.UpdateSucceeded)
            throw std::runtime_error("the chain failed: " + messages.texts().join(QLatin1Char('|')).toStdString());
        dm.AccDatDisconnect(sd.DataDir, false, false);

        std::printf("chain 0.1.0 -> %s on the corporation data set: %.1f s (%zu steps, with the backup)\n",
                    qPrintable(steps.back().version), chain, steps.size());
        std::printf("%-8s %10s %10s %8s\n", "step", "runner s", "isql s", "ratio");
        double runnerSum = 0, isqlSum = 0;
        for (const StepTiming& t : steps) {
            const double bare = t.script.isEmpty() ? -1 : bareIsql(t.script, database, t.before, work.path());
            runnerSum += t.runner;
            if (bare > 0) {
                isqlSum += bare;
                std::printf("%-8s %10.3f %10.3f %8.2f\n", qPrintable(t.version), t.runner, bare, t.runner / bare);
            } else {
                std::printf("%-8s %10.3f %10s %8s\n", qPrintable(t.version), t.runner, "-", "-");
            }
        }
        std::printf("%-8s %10.3f %10.3f %8.2f\n", "all", runnerSum, isqlSum, isqlSum > 0 ? runnerSum / isqlSum : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ChainBenchmark: %s\n", e.what());
        return 1;
    }
    return 0;
}
