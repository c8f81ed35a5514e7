// Reads the whole asset register of a data set with 100,000 assets through the
// database layer, and the same rows with isql-fb into a file, and prints both
// times and their ratio. The layer should be at least as fast as isql.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"

namespace {

constexpr int kAssets = 100000;

// Every column the export reads, with the account name of the join.
const char kSelect[] =
    "SELECT KS.REC, KS.KANRI, KS.MEISYOU, KS.GSHOUHOU, KS.SYUTODATE, KS.SYOUKIKANSTR, KS.SYOUKIKANEND, "
    "KS.TAIYOUYY, KS.SYUTOKIN, KS.MATUMISYOUKIN, KS.SYOUKINKEI, KS.KISOKIN, KS.FUTUSYOUKIN, "
    "KS.WARISYOUKIN, KS.ZANKAHOSYOUGAKU, KS.SYUTOKUKAGAKUCHOSEI, KS.KAITEISYUTOKUKAGAKU, "
    "KS.KAITEISYUTOKUKAGAKU_INPUT, KS.SYOURITU, KS.ISINPKAITEISYUTOKUKAGAKU, KS.TEIRITU250, "
    "KS.TEIRITU200, K.KNAME FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) "
    "ORDER BY KS.KANRI, KS.REC";

struct DataSet
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    QString database;
};

const DataSet& dataSet()
{
    static DataSet* ds = [] {
        auto* d = new DataSet;
        FixtureDataSet set;
        set.assets = Fixture::MakeAssets(kAssets, set.company);
        FixtureSystem sys;
        sys.dataSets = {set};
        Fixture::Build(d->dir.path(), sys);
        d->database = FixtureLayout::AccountingDatabase(
            FixtureLayout::DataSetFolder(FixtureLayout::SysDir(d->dir.path()), set.rec));
        return d;
    }();
    return *ds;
}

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
    const QString path = dataSet().database;
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("select.sql"));
    const QString output = dir.filePath(QStringLiteral("rows.txt"));
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the isql script");
            return;
        }
        f.write("SET HEADING OFF;\n");
        f.write(kSelect);
        f.write(";\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), Fixture::User());
    for (auto _ : state) {
        QFile::remove(output);
        QProcess isql;
        isql.setProcessEnvironment(env);
        isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-q"),
                                              QStringLiteral("-i"), script, QStringLiteral("-o"), output, path});
        if (!isql.waitForFinished(-1) || isql.exitCode() != 0) {
            state.SkipWithError("isql-fb failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kAssets);
}

BENCHMARK(BM_LayerReadAssets)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsqlReadAssets)->Unit(benchmark::kMillisecond)->Iterations(3);

// Keeps each benchmark's time per run so that main can print the ratio.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred)
                times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> times; // milliseconds
};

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
