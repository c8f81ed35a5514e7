// Start-up as the operator meets it, measured from outside on an X display of the
// benchmark's own (Xvfb on a free display number, 1280x800x24): the time from starting a
// fresh process of the program to its painted log-on window, and on to the painted
// data-selection list. Each round starts, in an order that turns from round to round so
// that every side meets the same load: the yardstick (JapaneseLabelChild, the least a Qt
// program does to show Japanese text: one label, painted), the program with no typing
// time, the program with an operator's typing time, and isql-fb attaching to the same
// system database and reading the same catalogue rows as the data selection does.
// The data: the demo's system database (operator 10, password "pass", stand-alone mode,
// embedded engine) with a catalogue of 2,000 data sets, all of them of the wizard's kind
// and version, so the list shows every row. The child runs the program's own start-up
// (the same QApplication and RunProgram as its main); a driver polling every millisecond
// fills in the code and password once the log-on window is painted and presses OK when
// the typing time has passed since that paint (--typing-ms, 1000 by default, or 0), then
// 次へ on the introduction page and "データ選択を開く" on the data page at once. From the
// log-on window's paint to OK a timer posted every 10 ms measures the longest time the
// window did not answer. Goals, each printed with its figure and verdict:
//   the painted log-on window within 1.5 times the label;
//   the log-on window never unanswering for more than 100 ms (the worst round);
//   with no typing time, start to the painted list within 1.5 times the label plus 1.5
//   times isql's catalogue read;
// with typing, the list's time is printed raw and with exactly the typing time the driver
// waited taken out. The first round only warms the caches.
// The whole road follows: from the start to the written intermediate file of a data set of
// --road-assets assets (log-on, data selection, the wizard's pages, the export, with no
// typing time), a fresh process each time, against isql-fb selecting the same rows and
// columns into a file from a fresh process, in alternating rounds with the disk flushed
// before each side; the road is to take at most 1.1 times isql's time, the export alone
// (Finish pressed to the closing message, inside the attached program) at most the time of
// the same work in isql-fb: its run less a bare run that only starts, attaches and ends,
// taken round by round; where the middle half of the rounds lies on both sides of a goal,
// or isql's work does not come out above its bare run, no verdict is given.
//   StartupBenchmark [--runs=9] [--typing-ms=1000] [--road-assets=100000] [--road-runs=5]
//   StartupBenchmark --child <typing ms>     (one start-up, as the program)
//   StartupBenchmark --road <file>           (one road to the exported file, as the program)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
constexpr double kSelectionLabelTimes = 1.5;
constexpr double kSelectionIsqlTimes = 1.5;
constexpr double kLongestGapTargetMs = 100;
constexpr int kTickMs = 10;
constexpr double kRoadTargetTimes = 1.1;
constexpr double kExportTargetTimes = 1.0;
constexpr int kDataSets = 2000;
constexpr int kChildTimeoutMs = 30000;

// The milestones of one start-up, in the order the child reports them; "logon" carries the
// processor time in ms the process has used until then, "ok" the longest time in ms the
// log-on window did not answer between its paint and OK.
const char* const kMilestones[] = {"logon", "ok", "page1", "selection"};
constexpr int kMilestoneCount = 4;

double processorMs()
{
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

void report(const QByteArray& line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// From the log-on window's first paint on: the longest gap between ticks of a timer
// posted every 10 ms, the gap still open at the moment it is read included. A window whose
// thread is busy answers neither the timer nor the operator's keys.
class AnswerWatch
{
public:
    void Start()
    {
        m_sinceTick.start();
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }
    double LongestGapMs()
    {
        tick();
        m_timer.stop();
        return m_longestMs;
    }

private:
    void tick()
    {
        m_longestMs = std::max(m_longestMs, double(m_sinceTick.nsecsElapsed()) / 1e6);
        m_sinceTick.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0;
};

// Reports the end of the first paint of the log-on window and of the data-selection list
// on stdout; the process ends after the second. The typing clock and the answer watch
// start at the log-on window's paint.
class FirstPaints : public QObject
{
public:
    const QElapsedTimer& SinceLogonPaint() const { return m_sincePaint; }
    AnswerWatch& Watch() { return m_watch; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // Queued behind the paint, so each runs once the window's paint has been done.
        if (!m_logon && qobject_cast<TLogonBox*>(watched)) {
            m_logon = true;
            QTimer::singleShot(0, [this] {
                m_sincePaint.start();
                m_watch.Start();
                report("logon " + QByteArray::number(processorMs(), 'f', 1));
            });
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
    QElapsedTimer m_sincePaint;
    AnswerWatch m_watch;
};

int child(int argc, char** argv, int typingMs)
{
    QApplication app(argc, argv);
    FirstPaints paints;
    app.installEventFilter(&paints);
    UiDriver driver(nullptr, 1);
    driver.Step(QStringLiteral("log-on window painted"),
                [&] {
                    return paints.SinceLogonPaint().isValid() && paints.SinceLogonPaint().elapsed() >= typingMs
                           && qobject_cast<TLogonBox*>(QApplication::activeModalWidget());
                },
                [&] {
                    QWidget* box = QApplication::activeModalWidget();
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), QStringLiteral("10"));
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("pass"));
                    report("ok " + QByteArray::number(paints.Watch().LongestGapMs(), 'f', 1));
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
// first data set of the list, the file named, Finish and the closing message. Prints
// "export <ms>": Finish pressed to the closing message shown.
int road(int argc, char** argv, const QString& file)
{
    QApplication app(argc, argv);
    UiDriver driver(nullptr, 1);
    QElapsedTimer sinceFinish;
    ExportScriptOptions options;
    options.exportFile = file;
    options.stopAt = QStringLiteral("page5");
    options.atStop = [&sinceFinish] {
        sinceFinish.start();
        UiDriver::Click(FormChild("Button2"));
    };
    AddExportSteps(driver, options);
    constexpr int kExportTimeoutMs = 600000; // a large data set on a loaded machine
    driver.Step(QStringLiteral("closing message"),
                [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                [&sinceFinish] {
                    report("export " + QByteArray::number(double(sinceFinish.nsecsElapsed()) / 1e6, 'f', 1));
                    qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->accept();
                },
                kExportTimeoutMs);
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
    double longestGapMs = 0; // the log-on window unanswering, its paint to OK
    double logonCpuMs = 0;   // processor time to the painted log-on window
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
            const QList<QByteArray> words = p.readLine().trimmed().split(' ');
            const double at = double(timer.nsecsElapsed()) / 1e6;
            if (words.first() != kMilestones[next])
                break;
            if (next == 0 && words.size() > 1)
                run.logonCpuMs = words.at(1).toDouble();
            if (next == 1 && words.size() > 1)
                run.longestGapMs = words.at(1).toDouble();
            run.ms[next++] = at;
        }
    }
    run.ok = next == kMilestoneCount;
    if (!p.waitForFinished(5000))
        p.kill(); // a driver step that never came: this run's child alone
    p.waitForFinished(5000);
    return run;
}

// One start of the yardstick: the time to its painted label and the processor time it used
// until then; a negative time when it did not paint.
struct LabelRun
{
    double ms = -1;
    double cpuMs = 0;
};

LabelRun startYardstick(const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/JapaneseLabelChild"), {});
    LabelRun run;
    while (timer.elapsed() < kChildTimeoutMs && (p.canReadLine() || p.waitForReadyRead(int(kChildTimeoutMs - timer.elapsed())))) {
        const QList<QByteArray> words = p.readLine().trimmed().split(' ');
        if (words.first() == "painted") {
            run.ms = double(timer.nsecsElapsed()) / 1e6;
            run.cpuMs = words.size() > 1 ? words.at(1).toDouble() : 0;
            break;
        }
    }
    if (!p.waitForFinished(5000))
        p.kill();
    p.waitForFinished(5000);
    return run;
}

double median(std::vector<double> v)
{
    return AssetBench::Series::median(std::move(v));
}

// The data selection's reads of the catalogue, as isql-fb runs them: the count and the
// rows of the operator's group, with the list's columns and order.
QByteArray catalogueStatements()
{
    const QByteArray group = "(GROUPID=(SELECT GROUPID FROM DATALIST WHERE REC=1))";
    return "SELECT COUNT(REC) AS RECCNT FROM DATALIST WHERE " + group + ";\n"
           "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,"
           "TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3 "
           "FROM DATALIST WHERE " + group + " ORDER BY REC;\n"
           "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST WHERE " + group + ";\n";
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

// The value of a child's output line "<name> <ms>"; negative when there is none.
double reportedMs(const QString& file, const QByteArray& name)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() == 2 && words.first() == name)
            return words.at(1).toDouble();
    }
    return -1;
}

// "median ms (lowest-highest)" of a non-empty list of times.
std::string spread(const std::vector<double>& v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.0f ms (%.0f-%.0f)", median(v), *std::min_element(v.begin(), v.end()),
                  *std::max_element(v.begin(), v.end()));
    return std::string(buf);
}

std::string verdict(double figure, double limit)
{
    return figure <= limit ? "met" : "MISSED";
}

// The value below which the share q of the figures lies (linear between neighbours).
double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    const double at = q * double(v.size() - 1);
    const std::size_t low = std::size_t(at);
    const std::size_t high = std::min(low + 1, v.size() - 1);
    return v[low] + (v[high] - v[low]) * (at - double(low));
}

// A verdict that holds for the middle half of the rounds: where that half lies on both sides
// of the limit, the rounds cannot tell, and no verdict is given.
std::string spreadVerdict(const std::vector<double>& perRound, double limit)
{
    if (quantile(perRound, 0.75) <= limit)
        return "met";
    if (quantile(perRound, 0.25) > limit)
        return "MISSED";
    return "no verdict, the rounds lie on both sides of it";
}

// The whole road against isql-fb; true when every run of every side succeeded. The export
// alone runs inside a program that has long started and attached, so it is compared with
// the same work of isql-fb: isql's run less a bare isql-fb run (started, attached to the same
// database, ended without a statement) timed the same way in the same rounds.
bool measureRoad(const QProcessEnvironment& env, const QString& database, int assets, int runs)
{
    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    QTemporaryDir bareOut(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const QString file = out.filePath(QStringLiteral("hj19.xml"));
    const QString lines = out.filePath(QStringLiteral("road-lines.txt"));
    const AssetBench::Isql isql(out.path(), database, AssetBench::ExportStatements());
    const AssetBench::Isql bareIsql(bareOut.path(), database, QByteArray());
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> exportMs;
    AssetBench::Series program, yardstick, bare;
    const std::function<AssetBench::Run()> sides[] = {
        [&] {
            QFile::remove(file);
            AssetBench::FlushDisk(out.path());
            AssetBench::Run run = AssetBench::TimeProcess(self, {QStringLiteral("--road"), file}, env, lines);
            const double ms = reportedMs(lines, "export");
            run.ok = run.ok && ms >= 0;
            exportMs.push_back(run.ok ? ms : -1); // one a round, so it pairs with isql's of that round
            return run;
        },
        [&] {
            AssetBench::FlushDisk(out.path());
            return isql();
        },
        [&] {
            AssetBench::FlushDisk(out.path());
            return bareIsql();
        },
    };
    AssetBench::Series* series[] = {&program, &yardstick, &bare};
    constexpr int kSides = 3;
    for (const auto& side : sides) // one warm-up run of each side
        side();
    exportMs.clear();
    for (int i = 0; i < runs; ++i) // the side that starts turns from round to round
        for (int k = 0; k < kSides; ++k)
            series[(i + k) % kSides]->runs.push_back(sides[(i + k) % kSides]());
    const double ratio = program.Median() / yardstick.Median();
    const bool ok = program.Ok() && yardstick.Ok() && bare.Ok();
    std::printf("whole road, start to the exported file of %d assets (no typing time), load average %.1f:\n"
                "  the program %s, isql-fb %s: %.2f times isql (goal %.1f: %s)%s\n",
                assets, AssetBench::LoadAverage(), program.Text().c_str(), yardstick.Text().c_str(), ratio,
                kRoadTargetTimes, verdict(ratio, kRoadTargetTimes).c_str(), ok ? "" : " (a run failed)");
    // isql's own work in a round is its run less the bare run of that same round, and the
    // export of that round is set against it: a slow moment of the machine then falls on both
    // sides of one ratio, where a difference of two medians can come out at nothing or below.
    std::vector<double> exportRatios, exportTimes, work;
    int notAboveBare = 0;
    for (std::size_t i = 0; i < exportMs.size(); ++i) {
        if (exportMs[i] < 0 || !yardstick.runs[i].ok || !bare.runs[i].ok)
            continue;
        const double workMs = (yardstick.runs[i].seconds - bare.runs[i].seconds) * 1000;
        exportTimes.push_back(exportMs[i]);
        work.push_back(workMs);
        if (workMs <= 0)
            ++notAboveBare;
        else
            exportRatios.push_back(exportMs[i] / workMs);
    }
    if (exportTimes.empty()) {
        std::printf("  the export alone: no road reached the closing message (goal %.1f: MISSED)\n", kExportTargetTimes);
        return false;
    }
    std::printf("  isql-fb started, attached and ended without a statement %s: isql's selection and file %s a round\n",
                bare.Text().c_str(), spread(work).c_str());
    std::printf("  the export alone (Finish to the closing message: the data set's attach, the selection, the file and "
                "the progress windows' two 50 ms waits) %s: ",
                spread(exportTimes).c_str());
    if (notAboveBare > 0) {
        std::printf("in %d of %zu rounds isql's run was not longer than its bare run, so its work is below what "
                    "these rounds can tell (goal %.1f: no verdict)\n",
                    notAboveBare, exportTimes.size(), kExportTargetTimes);
        return ok;
    }
    std::printf("%.2f times isql's same work, the middle half of the rounds %.2f-%.2f (goal %.1f: %s)\n",
                median(exportRatios), quantile(exportRatios, 0.25), quantile(exportRatios, 0.75), kExportTargetTimes,
                spreadVerdict(exportRatios, kExportTargetTimes).c_str());
    return ok;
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
    const int roadRuns = std::max(1, AssetBench::Option(app.arguments(), QStringLiteral("road-runs"), QStringLiteral("5")).toInt());
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/qxbench-run-XXXXXX"));
    buildCatalogue(root.path());
    PrivateDisplay display;
    if (display.Name().isEmpty()) {
        std::fprintf(stderr, "StartupBenchmark: Xvfb did not start\n");
        return 1;
    }
    const QProcessEnvironment env = programEnvironment(display.Name(), root.path(), runtime.path());
    QTemporaryDir isqlFolder(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const AssetBench::Isql catalogueRead(isqlFolder.path(), FixtureLayout::SysDir(root.path()) + QStringLiteral("/qxaccdef.fdb"),
                                         catalogueStatements());

    // The sides of a round; the one that starts turns from round to round.
    std::vector<double> label, labelCpu, isql;
    std::vector<StartupRun> bare, typed;
    bool allOk = true;
    const std::function<void(bool)> sides[] = {
        [&](bool keep) {
            const LabelRun run = startYardstick(env);
            allOk = allOk && run.ms > 0;
            if (keep && run.ms > 0) {
                label.push_back(run.ms);
                labelCpu.push_back(run.cpuMs);
            }
        },
        [&](bool keep) {
            // Each start logs on and ends at the painted list without logging off: its log-on
            // record goes before the next, as a closing program takes its own.
            runOnSystemDatabase(root.path(), QStringLiteral("DELETE FROM LOGONUSERLIST"));
            const StartupRun run = startOnce(env, 0);
            allOk = allOk && run.ok;
            if (keep && run.ok)
                bare.push_back(run);
        },
        [&](bool keep) {
            runOnSystemDatabase(root.path(), QStringLiteral("DELETE FROM LOGONUSERLIST"));
            const StartupRun run = startOnce(env, typingMs);
            allOk = allOk && run.ok;
            if (keep && run.ok)
                typed.push_back(run);
        },
        [&](bool keep) {
            const AssetBench::Run run = catalogueRead();
            allOk = allOk && run.ok;
            if (keep && run.ok)
                isql.push_back(run.seconds * 1000);
        },
    };
    constexpr int kSides = 4;
    for (int i = 0; i <= runs; ++i)
        for (int k = 0; k < kSides; ++k)
            sides[(i + k) % kSides](i > 0); // the first round only warms the caches
    if (bare.empty() || typed.empty() || label.empty() || isql.empty()) {
        std::fprintf(stderr, "StartupBenchmark: no round had every side reach its end\n");
        return 1;
    }
    const auto milestone = [](const std::vector<StartupRun>& v, int m) {
        std::vector<double> ms;
        for (const StartupRun& r : v)
            ms.push_back(r.ms[m]);
        return ms;
    };
    const auto gaps = [](const std::vector<StartupRun>& v) {
        std::vector<double> ms;
        for (const StartupRun& r : v)
            ms.push_back(r.longestGapMs);
        return ms;
    };
    std::vector<double> typingOut; // start to the painted list with typing, the driver's wait taken out
    for (const StartupRun& r : typed)
        typingOut.push_back(r.ms[3] - typingMs);
    const double labelMs = median(label);
    const double isqlMs = median(isql);
    const double logonMs = median(milestone(bare, 0));
    const double selectionMs = median(milestone(bare, 3));
    const double selectionGoalMs = kSelectionLabelTimes * labelMs + kSelectionIsqlTimes * isqlMs;
    std::vector<double> allGaps = gaps(bare);
    for (double g : gaps(typed))
        allGaps.push_back(g);
    const double worstGapMs = *std::max_element(allGaps.begin(), allGaps.end());

    std::printf("start-up under Xvfb (%s), %zu rounds, load average %.1f; demo system, %d data sets in the catalogue, "
                "all shown by the wizard's data selection\n",
                qPrintable(display.Name()), bare.size(), AssetBench::LoadAverage(), kDataSets);
    std::printf("  painted Japanese label:          %s\n", spread(label).c_str());
    std::printf("  isql-fb reading the catalogue:   %s (attach, count and %d rows)\n", spread(isql).c_str(), kDataSets);
    std::printf("no typing time:\n");
    std::printf("  painted log-on window:           %s, %.2f times the label (goal %.1f: %s)\n",
                spread(milestone(bare, 0)).c_str(), logonMs / labelMs, kLogonTargetTimes,
                verdict(logonMs, kLogonTargetTimes * labelMs).c_str());
    std::vector<double> logonCpu;
    for (const StartupRun& r : bare)
        logonCpu.push_back(r.logonCpuMs);
    std::printf("  processor time to the paint:     %s, the label's %s (%.2f times)\n", spread(logonCpu).c_str(),
                spread(labelCpu).c_str(), median(logonCpu) / median(labelCpu));
    std::printf("  OK pressed:                      %s\n", spread(milestone(bare, 1)).c_str());
    std::printf("  introduction page ready:         %s\n", spread(milestone(bare, 2)).c_str());
    std::printf("  painted data selection:          %s, %.2f times the label; goal %.1f x label + %.1f x isql = %.0f ms: %s\n",
                spread(milestone(bare, 3)).c_str(), selectionMs / labelMs, kSelectionLabelTimes, kSelectionIsqlTimes,
                selectionGoalMs, verdict(selectionMs, selectionGoalMs).c_str());
    std::printf("typing time %d ms, the driver's clock starting at the log-on window's paint:\n", typingMs);
    std::printf("  painted log-on window:           %s\n", spread(milestone(typed, 0)).c_str());
    std::printf("  OK pressed:                      %s\n", spread(milestone(typed, 1)).c_str());
    std::printf("  painted data selection, raw:     %s\n", spread(milestone(typed, 3)).c_str());
    std::printf("  the same, the %d ms taken out: %s, %.2f times the label\n", typingMs, spread(typingOut).c_str(),
                median(typingOut) / labelMs);
    std::printf("log-on window unanswering, its paint to OK (longest gap of a %d ms timer): %s with typing, "
                "worst of all starts %.0f ms (goal %.0f: %s)\n",
                kTickMs, spread(gaps(typed)).c_str(), worstGapMs, kLongestGapTargetMs,
                verdict(worstGapMs, kLongestGapTargetMs).c_str());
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
