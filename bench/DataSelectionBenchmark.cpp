// Loads a catalogue of 200, 2,000 and 20,000 data sets through the catalogue class and
// filters it with the export wizard's conditions (data types 1 and 3, major version 10), as
// the data-selection list does when it opens; the same through the data-selection form,
// filling its grid with the rows the filter keeps (the version check of each row included);
// and the form opened on a catalogue whose rows the wizard all shows, up to its painted
// window: in this process, and as the operator meets it, in a process of its own started
// for it (the program's start, the engine's first attach, the catalogue read, the form, its
// grid and its paint). Reported in ms; the list should open without a visible pause, and in
// a process of its own a catalogue ten times longer (20,000 data sets against 2,000) should
// cost the painted list at most half as much again (timed in interleaved rounds): the grid
// keeps a text per cell and the view asks only for the rows on screen.
//   DataSelectionBenchmark [benchmark options]
//   DataSelectionBenchmark --child <system folder> <data sets>   (one painted list, as a process)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/DataListFilter.h"
#include "selection/TDataKensakuRec.h"
#include "selection/TDataSentakuBox.h"
#include "core/TDataSentakuListCtl.h"
#include "tools/fixture/Fixture.h"

namespace {

// One system database per catalogue length, all in one temporary folder; the data module
// is connected to the one a benchmark asks for.
struct Catalogues
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    std::unique_ptr<TDM> dm;
    std::map<int, QString> sysDirs;
    int connected = 0;
};

// A system database whose rows all name a data set. Mixed: types 1, 2 and 3 and versions
// 9 and 10 in turn, so the filter keeps about a third of them; else every row of the
// wizard's kind and version.
QString buildCatalogue(const QString& root, int dataSets, bool mixed)
{
    FixtureSystem sys;
    sys.dataSets.clear();
    sys.dataListMax = dataSets;
    const QString sysDir = FixtureLayout::SysDir(root);
    QDir().mkpath(sysDir);
    Fixture::CreateSystemDatabase(sysDir, sys);
    FbDatabase db;
    Fixture::OpenDatabase(db, sysDir + QStringLiteral("/qxaccdef.fdb"));
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, mixed ? QStringLiteral("UPDATE DATALIST SET ENTTEXT='データ' || REC, DATACODE='C' || REC, "
                                         "DATATYPE=MOD(REC, 3) + 1, CODETYPE=1, NENDO=2019, "
                                         "VER_MAJOR=9 + MOD(REC, 2), VER_TEXT='10版'")
                        : QStringLiteral("UPDATE DATALIST SET ENTTEXT='データ' || REC, DATACODE='C' || REC, "
                                         "DATATYPE=1, CODETYPE=1, NENDO=2019, VER_MAJOR=10, VER_TEXT='10版'"));
    q.ExecQuery();
    tr.Commit();
    // One full read clears away the rows' old versions, as the engine does on the first
    // read after an update, so that no benchmark pays for that clean-up.
    tr.StartTransaction();
    FbQuery all(tr, QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE ENTTEXT<>''"));
    all.Open();
    all.Close();
    tr.Commit();
    db.Close();
    return sysDir;
}

void pointAtCatalogue(const QString& sysDir, int dataSets)
{
    DataListMax = dataSets;
    TSystemDef& sd = SystemDef();
    sd.SYSDIR = sysDir;
    sd.USER = Fixture::User();
    sd.GROUPID = 10000;
    sd.OPNO = 10000 * 10000 + 10;
}

// Connects the data module to the catalogue of that length (mixed or all shown), built the
// first time it is asked for; its system folder.
QString useCatalogue(int dataSets, bool mixed)
{
    static Catalogues* c = new Catalogues;
    const int key = mixed ? -dataSets : dataSets;
    if (c->connected == key)
        return c->sysDirs[key];
    auto found = c->sysDirs.find(key);
    if (found == c->sysDirs.end())
        found = c->sysDirs
                    .emplace(key, buildCatalogue(c->dir.filePath(QString::number(key)), dataSets, mixed))
                    .first;
    pointAtCatalogue(found->second, dataSets);
    if (!c->dm)
        c->dm = std::make_unique<TDM>();
    c->dm->IBDatabaseDEF.Close();
    c->dm->fnAccDefConnected(QString());
    c->connected = key;
    return found->second;
}

// The export wizard's conditions: data types 1 and 3, major version 10.
TDataKensakuRec wizardConditions()
{
    TDataKensakuRec wizard;
    wizard.JYOKENUSE = 1;
    wizard.DATATYPE = -13;
    wizard.DATAVER = QStringLiteral("10");
    wizard.VERMODE = 1;
    return wizard;
}

void BM_LoadAndFilterCatalogue(benchmark::State& state)
{
    const int dataSets = int(state.range(0));
    useCatalogue(dataSets, true);
    const TDataKensakuRec wizard = wizardConditions();
    size_t shown = 0;
    for (auto _ : state) {
        TDataSentakuListCtl ctl;
        ctl.Execute(0, 1, false, QString());
        shown = 0;
        for (const TDataSentakuRec& rec : ctl.FDataList)
            if (DataListRowPasses(wizard, rec))
                ++shown;
        benchmark::DoNotOptimize(shown);
    }
    state.counters["rows"] = double(dataSets);
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_LoadAndFilterCatalogue)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

QStringList wizardParams()
{
    return {QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=-13"),
            QStringLiteral("CodeType=0"), QStringLiteral("DataVerMajor=10")};
}

void BM_LoadFilterAndFillGrid(benchmark::State& state)
{
    useCatalogue(int(state.range(0)), true);
    TDataSentakuBox box;
    box.SetParams(wizardParams());
    box.FJyoken = wizardConditions();
    int rows = 0;
    for (auto _ : state) {
        box.ListLoad();
        box.GridFill(-1);
        rows = box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->Rows();
    }
    state.counters["grid_rows"] = double(rows);
}
BENCHMARK(BM_LoadFilterAndFillGrid)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The wizard's data selection on the connected catalogue: the list loaded and filled, and
// the window shown and painted.
void openAndPaint(TDataSentakuBox& box)
{
    box.SetParams(wizardParams());
    box.FJyoken = wizardConditions();
    box.ListLoad();
    box.GridFill(-1);
    box.show();
    box.repaint();
}

// The wizard's data selection opened on a catalogue it shows whole, the form made afresh.
void BM_PaintedSelection(benchmark::State& state)
{
    useCatalogue(int(state.range(0)), false);
    int rows = 0;
    for (auto _ : state) {
        TDataSentakuBox box;
        openAndPaint(box);
        rows = box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->Rows();
        box.hide();
    }
    state.counters["grid_rows"] = double(rows);
}
BENCHMARK(BM_PaintedSelection)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One painted list in a process of its own started for it, timed from its start to the
// painted list: seconds, or a negative value when the child painted nothing.
double paintedInChild(const QString& sysDir, int dataSets)
{
    QProcess child;
    child.setStandardErrorFile(QProcess::nullDevice()); // the platform's notes
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), sysDir, QString::number(dataSets)});
    bool painted = false;
    while (!painted && (child.canReadLine() || child.waitForReadyRead(60000)))
        painted = child.readLine().trimmed() == "painted";
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    child.waitForFinished(60000);
    return painted ? seconds : -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The same list as the operator meets it: a process of its own started for each.
void BM_PaintedSelectionNewProcess(benchmark::State& state)
{
    const int dataSets = int(state.range(0));
    const QString sysDir = useCatalogue(dataSets, false);
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = paintedInChild(sysDir, dataSets);
        if (seconds < 0) {
            state.SkipWithError("the child did not paint its list");
            break;
        }
        state.SetIterationTime(seconds);
        times.push_back(seconds);
    }
    state.counters["median_ms"] = median(times) * 1000;
}
BENCHMARK(BM_PaintedSelectionNewProcess)->Arg(200)->Arg(2000)->Arg(20000)->UseManualTime()->Iterations(7)
    ->Unit(benchmark::kMillisecond);

// 20,000 data sets against 2,000 in processes of their own, in interleaved rounds whose first
// side alternates, so that a load that changes during the run weighs on both: the medians and
// their ratio (at most 1.5 wanted).
void BM_PaintedSelectionTenfold(benchmark::State& state)
{
    const QString small = useCatalogue(2000, false);
    const QString large = useCatalogue(20000, false);
    std::vector<double> smallTimes, largeTimes;
    int round = 0;
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            const bool largeSide = (side + round) % 2 == 1;
            const double seconds = largeSide ? paintedInChild(large, 20000) : paintedInChild(small, 2000);
            if (seconds < 0) {
                state.SkipWithError("a child did not paint its list");
                return;
            }
            (largeSide ? largeTimes : smallTimes).push_back(seconds);
        }
        state.SetIterationTime(largeTimes.back());
        ++round;
    }
    state.counters["median_2000_ms"] = median(smallTimes) * 1000;
    state.counters["median_20000_ms"] = median(largeTimes) * 1000;
    state.counters["ratio"] = median(largeTimes) / median(smallTimes);
}
BENCHMARK(BM_PaintedSelectionTenfold)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

// In the child: the wizard's data selection on the catalogue, painted, then the end.
int paintedChild(int argc, char** argv)
{
    QApplication app(argc, argv);
    pointAtCatalogue(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    TDM dm;
    dm.fnAccDefConnected(QString());
    TDataSentakuBox box;
    openAndPaint(box);
    std::printf("painted\n");
    std::fflush(stdout);
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("--child"))
        return paintedChild(argc, argv);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
