// Start-up as the operator meets it, measured from outside on an X display of the
// benchmark's own (Xvfb on a free display number, 1280x800x24): the time from starting a
// fresh process of the program to its painted log-on window, and on to the painted
// data-selection list. The yardstick is the least a Qt program does to show Japanese text
// (JapaneseLabelChild: one label, painted), started under the same server in alternating
// rounds with the program, so both meet the same machine: the log-on window is to be
// painted within 1.5 times its time, the data-selection list (typing taken out) within 3.
// The data: the demo's system database (operator 10, password "pass", stand-alone mode,
// embedded engine) with a catalogue of 2,000 data sets, all of them of the wizard's kind
// and version, so the list shows every row. The child runs the program's own start-up
// (the same QApplication and RunProgram as its main); a driver polling every millisecond
// fills in the code and password once the log-on window is painted, presses OK after the
// time an operator takes to type them (--typing-ms, 1000 by default; the program may use
// it, as it does with the engine's start), then 次へ on the introduction page and
// "データ選択を開く" on the data page at once. The data selection's figure is the time the
// operator waits: from the start to the painted list, the typing time taken out. Between
// the milestones the child reports, the figures show where the time goes. The first run
// only warms the caches.
// The whole road follows: from the start to the written intermediate file of a data set of
// --road-assets assets (log-on, data selection, the wizard's pages, the export, with no
// typing time), a fresh process each time, against isql-fb selecting the same rows and
// columns into a file from a fresh process, in alternating rounds with the disk flushed
// before each side; the road is to take at most 1.1 times isql's time.
//   StartupBenchmark [--runs=9] [--typing-ms=1000] [--road-assets=100000] [--road-runs=5]
//   StartupBenchmark --child <typing ms>     (one start-up, as the program)
//   StartupBenchmark --road <file>           (one road to the exported file, as the program)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ProgramStart.h"
#include "bench/AssetBench.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TLogonBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"

namespace {

constexpr double kLogonTargetTimes = 1.5;
constexpr double kSelectionTargetTimes = 3.0;
constexpr double kRoadTargetTimes = 1.1;
constexpr int kDataSets = 2000;
constexpr int kChildTimeoutMs = 30000;

// The milestones of one start-up, in the order the child reports them.
const char* const kMilestones[] = {"logon", "ok", "page1", "selection"};
constexpr int kMilestoneCount = 4;

void report(const char* milestone)
{
    std::printf("%s\n", milestone);
    std::fflush(stdout);
}

// Reports the end of the first paint of the log-on window and of the data-selection list
// on stdout; the process ends after the second.
class FirstPaints : public QObject
{
public:
    bool LogonPainted() const { return m_logon; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Queued behind the paint, so each runs once the window's paint has been done.
        if (!m_logon && qobject_cast<TLogonBox*>(watched)) {
            m_logon = true;
            QTimer::singleShot(0, [] { report("logon"); });
        } else if (!m_selection && qobject_cast<TDataSentakuBox*>(watched)) {
            m_selection = true;
            QTimer::singleShot(0, [] {
                report("selection");
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool m_logon = false;
    bool m_selection = false;
};

int child(int argc, char** argv, int typingMs)
{
    QApplication app(argc, argv);
    QElapsedTimer sincePaint;
    FirstPaints paints;
    app.installEventFilter(&paints);
    UiDriver driver(nullptr, 1);
    driver.Step(QStringLiteral("log-on window painted"),
                [&] {
                    if (!paints.LogonPainted() || !qobject_cast<TLogonBox*>(QApplication::activeModalWidget()))
                        return false;
                    if (!sincePaint.isValid())
                        sincePaint.start();
                    return sincePaint.elapsed() >= typingMs;
                },
                [] {
                    QWidget* box = QApplication::activeModalWidget();
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), QStringLiteral("10"));
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("pass"));
                    report("ok");
                    UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
                });
    driver.Step(QStringLiteral("introduction page"), [] { return OnWizardPage("page1"); }, [] {
        report("page1");
        UiDriver::Click(FormChild("Button2"));
    });
    driver.Step(QStringLiteral("data page"), [] { return OnWizardPage("page2"); },
                [] { UiDriver::Click(FormChild("btnDataSentaku")); });
    driver.Start();
    return RunProgram(app, {});
}

// The operator's whole road to the intermediate file, with no typing time: log-on, the
// first data set of the list, the file named, Finish and the closing message.
int road(int argc, char** argv, const QString& file)
{
    QApplication app(argc, argv);
    UiDriver driver(nullptr, 1);
    ExportScriptOptions options;
    options.exportFile = file;
    AddExportSteps(driver, options);
    constexpr int kExportTimeoutMs = 600000; // a large data set on a loaded machine
    driver.Step(QStringLiteral("closing message"),
                [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                [] { qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->accept(); }, kExportTimeoutMs);
    // A step that never comes ends this run alone, as a failed one.
    QTimer::singleShot(2 * kExportTimeoutMs, [] { ::_exit(2); });
    driver.Start();
    RunProgram(app, {});
    return QFileInfo::exists(file) ? 0 : 1;
}

// Runs one statement on the data root's system database, as the suite's account.
void runOnSystemDatabase(const QString& root, const QString& sql)
{
    FbDatabase db;
    Fixture::OpenDatabase(db, FixtureLayout::SysDir(root) + QStringLiteral("/qxaccdef.fdb"));
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, sql);
    q.ExecQuery();
    tr.Commit();
}

// The demo system with 2,000 catalogue rows: rows 1 and 2 are the demo's data sets, the
// others copy row 1's kind, period and version under names and codes of their own.
void buildCatalogue(const QString& root)
{
    FixtureSystem sys = DemoEnvironment::DemoSystem();
    sys.dataListMax = kDataSets;
    Fixture::Build(root, sys);
    DemoEnvironment::Write(root, FixtureLayout::SysDir(root));
    QString copied;
    for (const char* column : {"GROUPID", "SHOUGOU", "DATATYPE", "CODETYPE", "NENDO", "KISHU", "KIMATU", "TANTOU",
                               "VER_MAJOR", "VER_MINOR1", "VER_MINOR2", "VER_TEXT"})
        copied += QStringLiteral(", %1=(SELECT %1 FROM DATALIST WHERE REC=1)").arg(QLatin1String(column));
    runOnSystemDatabase(root, QStringLiteral("UPDATE DATALIST D SET ENTTEXT='データ' || D.REC, DATACODE='C' || D.REC")
                                  + copied + QStringLiteral(" WHERE D.REC > 2"));
}

// Xvfb on a display number it chooses itself (-displayfd), stopped by its own pid. It does not
// reset when a run's program leaves (-noreset), as a desktop's X server, with its other
// clients, does not: after a reset the next start-up would wait for the keymap to be
// compiled again.
class PrivateDisplay
{
public:
    PrivateDisplay()
    {
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (m_server.waitForReadyRead(10000))
            m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
    }
    ~PrivateDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString Name() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

struct StartupRun
{
    double ms[kMilestoneCount] {};
    bool ok = false;
};

StartupRun startOnce(const QProcessEnvironment& env, int typingMs)
{
    StartupRun run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice()); // the platform's notes
    QElapsedTimer timer;
    timer.start();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::number(typingMs)});
    int next = 0;
    while (next < kMilestoneCount && timer.elapsed() < kChildTimeoutMs) {
        if (!p.canReadLine() && !p.waitForReadyRead(int(kChildTimeoutMs - timer.elapsed())))
            break;
        while (next < kMilestoneCount && p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            const double at = double(timer.nsecsElapsed()) / 1e6;
            if (line != kMilestones[next])
                break;
            run.ms[next++] = at;
        }
    }
    run.ok = next == kMilestoneCount;
    if (!p.waitForFinished(5000))
        p.kill(); // a driver step that never came: this run's child alone
    p.waitForFinished(5000);
    return run;
}

// One start of the yardstick: the time to its painted label, or a negative time when it
// did not paint.
double startYardstick(const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/JapaneseLabelChild"), {});
    double at = -1;
    while (timer.elapsed() < kChildTimeoutMs && (p.canReadLine() || p.waitForReadyRead(int(kChildTimeoutMs - timer.elapsed())))) {
        if (p.readLine().trimmed() == "painted") {
            at = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(5000))
        p.kill();
    p.waitForFinished(5000);
    return at;
}

double median(std::vector<double> v)
{
    return AssetBench::Series::median(std::move(v));
}

// The program's environment under the display, with the data root of the demo system.
QProcessEnvironment programEnvironment(const QString& display, const QString& root, const QString& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QX_COMMON_APPDATA"), root);
    env.insert(QStringLiteral("QX_REGISTRY_FILE"), QDir(root).filePath(QStringLiteral("registry.ini")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime); // its own single-instance locks
    return env;
}

// The demo system whose first data set holds the benchmark's data set of `assets` assets
// (the same company, kind and version as the demo's).
QString buildRoad(const QString& root, int assets)
{
    Fixture::Build(root, DemoEnvironment::DemoSystem());
    DemoEnvironment::Write(root, FixtureLayout::SysDir(root));
    const QString database = FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(FixtureLayout::SysDir(root), 1));
    QFile::remove(database);
    if (!QFile::copy(AssetBench::Database(assets), database))
        return {};
    return database;
}

// The whole road against isql-fb; true when every run of both sides succeeded.
bool measureRoad(const QProcessEnvironment& env, const QString& database, int assets, int runs)
{
    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const QString file = out.filePath(QStringLiteral("hj19.xml"));
    const AssetBench::Isql isql(out.path(), database, AssetBench::ExportStatements());
    const QString self = QCoreApplication::applicationFilePath();
    auto [program, yardstick] = AssetBench::Interleave(
        runs,
        [&] {
            QFile::remove(file);
            AssetBench::FlushDisk(out.path());
            return AssetBench::TimeProcess(self, {QStringLiteral("--road"), file}, env);
        },
        [&] {
            AssetBench::FlushDisk(out.path());
            return isql();
        });
    const double ratio = program.Median() / yardstick.Median();
    std::printf("whole road, start to the exported file of %d assets (no typing time), load average %.1f:\n"
                "  the program %s, isql-fb %s: %.2f times isql (target %.1f: %s)%s\n",
                assets, AssetBench::LoadAverage(), program.Text().c_str(), yardstick.Text().c_str(), ratio,
                kRoadTargetTimes, ratio <= kRoadTargetTimes ? "met" : "MISSED",
                program.Ok() && yardstick.Ok() ? "" : " (a run failed)");
    return program.Ok() && yardstick.Ok();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--child"))
        return child(argc, argv, std::atoi(argv[2]));
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("--road"))
        return road(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int runs = AssetBench::Option(app.arguments(), QStringLiteral("runs"), QStringLiteral("9")).toInt();
    const int typingMs = AssetBench::Option(app.arguments(), QStringLiteral("typing-ms"), QStringLiteral("1000")).toInt();
    const int roadAssets = AssetBench::Option(app.arguments(), QStringLiteral("road-assets"), QStringLiteral("100000")).toInt();
    const int roadRuns = AssetBench::Option(app.arguments(), QStringLiteral("road-runs"), QStringLiteral("5")).toInt();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/qxbench-run-XXXXXX"));
    buildCatalogue(root.path());
    PrivateDisplay display;
    if (display.Name().isEmpty()) {
        std::fprintf(stderr, "StartupBenchmark: Xvfb did not start\n");
        return 1;
    }
    const QProcessEnvironment env = programEnvironment(display.Name(), root.path(), runtime.path());

    std::vector<double> at[kMilestoneCount];
    std::vector<double> waited; // start to the painted list, the operator's typing taken out
    std::vector<double> yardstick;
    bool allOk = true;
    for (int i = 0; i <= runs; ++i) {
        // Each run logs on and ends at the painted list without logging off: its log-on
        // record goes before the next run, as a closing program takes its own.
        runOnSystemDatabase(root.path(), QStringLiteral("DELETE FROM LOGONUSERLIST"));
        // Alternating rounds, the side that starts changing from round to round, so that
        // both meet the same load.
        double label = -1;
        StartupRun run;
        if (i % 2 == 0) {
            label = startYardstick(env);
            run = startOnce(env, typingMs);
        } else {
            run = startOnce(env, typingMs);
            label = startYardstick(env);
        }
        allOk = allOk && label > 0;
        allOk = allOk && run.ok;
        if (i == 0 || !run.ok || label <= 0) // the first round only warms the caches
            continue;
        yardstick.push_back(label);
        for (int m = 0; m < kMilestoneCount; ++m)
            at[m].push_back(run.ms[m]);
        waited.push_back(run.ms[3] - (run.ms[1] - run.ms[0])); // the typing taken out
    }
    if (at[0].empty()) {
        std::fprintf(stderr, "StartupBenchmark: no start-up reached the data selection\n");
        return 1;
    }
    const auto spread = [](const std::vector<double>& v) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.0f ms (%.0f-%.0f)", median(v), *std::min_element(v.begin(), v.end()),
                      *std::max_element(v.begin(), v.end()));
        return std::string(buf);
    };
    std::printf("start-up under Xvfb (%s), %zu runs, load average %.1f; demo system, %d data sets in the catalogue, "
                "all shown by the wizard's data selection\n",
                qPrintable(display.Name()), at[0].size(), AssetBench::LoadAverage(), kDataSets);
    const double label = median(yardstick);
    const auto against = [label](const std::vector<double>& v, double times) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%.2f times the label (target %.1f: %s)", median(v) / label, times,
                      median(v) <= times * label ? "met" : "MISSED");
        return std::string(buf);
    };
    std::printf("  painted Japanese label:     %s (the yardstick, alternating with the program)\n",
                spread(yardstick).c_str());
    std::printf("  painted log-on window:      %s, %s\n", spread(at[0]).c_str(), against(at[0], kLogonTargetTimes).c_str());
    std::printf("  OK pressed (typing %d ms):   %s\n", typingMs, spread(at[1]).c_str());
    std::printf("  introduction page ready:    %s\n", spread(at[2]).c_str());
    std::printf("  painted data selection:     %s\n", spread(at[3]).c_str());
    std::printf("  the same, typing taken out: %s, %s\n", spread(waited).c_str(),
                against(waited, kSelectionTargetTimes).c_str());
    std::fflush(stdout);
    if (roadAssets > 0) {
        QTemporaryDir roadRoot(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
        const QString database = buildRoad(roadRoot.path(), roadAssets);
        allOk = !database.isEmpty()
            && measureRoad(programEnvironment(display.Name(), roadRoot.path(), runtime.path()), database, roadAssets,
                           roadRuns)
            && allOk;
    }
    return allOk ? 0 : 1;
}
