// Loads a catalogue of 2,000 data sets through the catalogue class and filters it with the
// export wizard's conditions (data types 1 and 3, major version 10), as the data-selection
// list does when it opens. Reported in ms; the list should open without a visible pause.

#include <benchmark/benchmark.h>

#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "selection/DataListFilter.h"
#include "selection/TDataKensakuRec.h"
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

void BM_LoadAndFilterCatalogue(benchmark::State& state)
{
    catalogue();
    TDataKensakuRec wizard;
    wizard.JYOKENUSE = 1;
    wizard.DATATYPE = -13;
    wizard.DATAVER = QStringLiteral("10");
    wizard.VERMODE = 1;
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

} // namespace

BENCHMARK_MAIN();
