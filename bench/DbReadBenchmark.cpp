// Reads the whole asset register of a data set with 100,000 assets through the
// database layer, and the same rows with isql-fb into a file, and prints both
// times and their ratio. The layer should be at least as fast as isql.

#include <cstdio>
#include <vector>

#include <QDate>

#include "bench/AssetBench.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// Every column the export reads, with the account name of the join.
const char kSelect[] =
    "SELECT KS.REC, KS.KANRI, KS.MEISYOU, KS.GSHOUHOU, KS.SYUTODATE, KS.SYOUKIKANSTR, KS.SYOUKIKANEND, "
    "KS.TAIYOUYY, KS.SYUTOKIN, KS.MATUMISYOUKIN, KS.SYOUKINKEI, KS.KISOKIN, KS.FUTUSYOUKIN, "
    "KS.WARISYOUKIN, KS.ZANKAHOSYOUGAKU, KS.SYUTOKUKAGAKUCHOSEI, KS.KAITEISYUTOKUKAGAKU, "
    "KS.KAITEISYUTOKUKAGAKU_INPUT, KS.SYOURITU, KS.ISINPKAITEISYUTOKUKAGAKU, KS.TEIRITU250, "
    "KS.TEIRITU200, K.KNAME FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) "
    "ORDER BY KS.KANRI, KS.REC";

void BM_LayerReadAssets(benchmark::State& state)
{
    const QString path = dataSet().database;
    for (auto _ : state) {
        FbDatabase db;
        db.SetDatabaseName(path);
        db.SetParams(Fixture::Params());
        db.Open();
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, QLatin1String(kSelect));
        q.Open();
        FbField& meisyou = q.FieldByName(QStringLiteral("MEISYOU"));
        FbField& kname = q.FieldByName(QStringLiteral("KNAME"));
        FbField& kanri = q.FieldByName(QStringLiteral("KANRI"));
        FbField& syutodate = q.FieldByName(QStringLiteral("SYUTODATE"));
        FbField& syouritu = q.FieldByName(QStringLiteral("SYOURITU"));
        const char* const intNames[] = {"REC", "GSHOUHOU", "SYOUKIKANSTR", "SYOUKIKANEND", "TAIYOUYY",
                                        "ISINPKAITEISYUTOKUKAGAKU", "TEIRITU250", "TEIRITU200"};
        const char* const moneyNames[] = {"SYUTOKIN", "MATUMISYOUKIN", "SYOUKINKEI", "KISOKIN", "FUTUSYOUKIN",
                                          "WARISYOUKIN", "ZANKAHOSYOUGAKU", "SYUTOKUKAGAKUCHOSEI",
                                          "KAITEISYUTOKUKAGAKU", "KAITEISYUTOKUKAGAKU_INPUT"};
        std::vector<FbField*> ints, money;
        for (const char* n : intNames)
            ints.push_back(&q.FieldByName(QLatin1String(n)));
        for (const char* n : moneyNames)
            money.push_back(&q.FieldByName(QLatin1String(n)));
        qint64 rows = 0, sum = 0;
        for (; !q.Eof(); q.Next()) {
            QString name = meisyou.AsString();
            QString account = kname.AsString();
            QString number = kanri.AsString();
            QDate date = syutodate.AsDate();
            double rate = syouritu.AsDouble();
            for (FbField* f : ints)
                sum += f->AsInteger();
            for (FbField* f : money)
                sum += f->AsMoney();
            benchmark::DoNotOptimize(name);
            benchmark::DoNotOptimize(account);
            benchmark::DoNotOptimize(number);
            benchmark::DoNotOptimize(date);
            benchmark::DoNotOptimize(rate);
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        if (rows != kAssets)
            state.SkipWithError("the layer read a wrong number of rows");
        q.Close();
        tr.Commit();
        db.Close();
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

void BM_IsqlReadAssets(benchmark::State& state)
{
    timeIsqlSelect(state, QByteArray(kSelect) + ";\n");
}

BENCHMARK(BM_LayerReadAssets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsqlReadAssets)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    dataSet(); // built once, outside the timed runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto layer = reporter.times.find("BM_LayerReadAssets");
    const auto isql = reporter.times.find("BM_IsqlReadAssets");
    if (layer != reporter.times.end() && isql != reporter.times.end()) {
        std::printf("\n%d assets: layer %.1f ms, isql-fb %.1f ms, layer/isql %.2f (%s)\n", kAssets, layer->second,
                    isql->second, layer->second / isql->second,
                    layer->second <= isql->second ? "layer at least as fast" : "layer SLOWER than isql");
    }
    benchmark::Shutdown();
    return 0;
}
