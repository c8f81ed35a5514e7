// Loads a catalogue of 2,000 data sets through the catalogue class and filters it with the
// export wizard's conditions (data types 1 and 3, major version 10), as the data-selection
// list does when it opens; and the same through the data-selection form, filling its grid
// with the rows the filter keeps (the version check of each row included). Reported in
// ms; the list should open without a visible pause.

#include <benchmark/benchmark.h>

#include <memory>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/DataListFilter.h"
#include "selection/TDataKensakuRec.h"
#include "selection/TDataSentakuBox.h"
#include "core/TDataSentakuListCtl.h"
#include "tools/fixture/Fixture.h"

namespace {

constexpr int kDataSets = 2000;

struct Catalogue
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    std::unique_ptr<TDM> dm;
};

// A system database whose 2,000 rows all name a data set: types 1, 2 and 3 and versions
// 9 and 10 in turn, so the filter keeps about a third of them.
Catalogue& catalogue()
{
    static Catalogue* c = [] {
        auto* cat = new Catalogue;
        FixtureSystem sys;
        sys.dataSets.clear();
        sys.dataListMax = kDataSets;
        const QString sysDir = FixtureLayout::SysDir(cat->dir.path());
        QDir().mkpath(sysDir);
        Fixture::CreateSystemDatabase(sysDir, sys);
        DataListMax = kDataSets;
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = sysDir;
        sd.USER = Fixture::User();
        sd.GROUPID = 10000;
        sd.OPNO = 10000 * 10000 + 10;
        cat->dm = std::make_unique<TDM>();
        cat->dm->fnAccDefConnected(QString());
        FbTransactionGuard tr(cat->dm->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET ENTTEXT='データ' || REC, DATACODE='C' || REC, "
                                     "DATATYPE=MOD(REC, 3) + 1, CODETYPE=1, NENDO=2019, "
                                     "VER_MAJOR=9 + MOD(REC, 2), VER_TEXT='10版'"));
        q.ExecQuery();
        tr.Commit();
        return cat;
    }();
    return *c;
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
    catalogue();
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
    state.counters["rows"] = double(catalogue().dm ? kDataSets : 0);
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_LoadAndFilterCatalogue)->Unit(benchmark::kMillisecond);

void BM_LoadFilterAndFillGrid(benchmark::State& state)
{
    catalogue();
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"), QStringLiteral("DataType=-13"),
                   QStringLiteral("CodeType=0"), QStringLiteral("DataVerMajor=10")});
    box.FJyoken = wizardConditions();
    int rows = 0;
    for (auto _ : state) {
        box.ListLoad();
        box.GridFill(-1);
        rows = box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->Rows();
    }
    state.counters["grid_rows"] = double(rows);
}
BENCHMARK(BM_LoadFilterAndFillGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
