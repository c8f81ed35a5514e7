// Exports the depreciable-asset register of a data set with 100,000 assets spread
// over the six methods as the program does (SYSTEM, BASIC, DATA, save), and selects
// the same rows with isql-fb into a file; prints both times, their ratio (target:
// export at most 2x isql) and the export's peak memory (target: under 400 MB).

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "bench/AssetBench.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"

namespace {

// Peak resident memory of the process (VmHWM), in MB; ResetPeakMemory starts it anew.
double peakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double g_exportPeakMb = 0;

void BM_Export(benchmark::State& state)
{
    const QString path = dataSet().database;
    QTemporaryDir out;
    qputenv("QX_COMMON_APPDATA", out.path().toLocal8Bit());
    fnSetDefaultAppInfo(AppInfo());
    const QString file = out.filePath(QStringLiteral("hj19.xml"));
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakMemory();
        state.ResumeTiming();
        TDM dataModule;
        dataModule.IBDatabaseDAT.SetDatabaseName(path);
        dataModule.IBDatabaseDAT.SetParams(Fixture::Params());
        dataModule.IBDatabaseDAT.Open();
        if (!dataModule.fnGetAccInfo()) {
            state.SkipWithError("the company record could not be read");
            return;
        }
        THojinZeiGenkaDataExport e(0, file);
        e.TradeName = AccInf().SHOUGOU;
        e.Kishu = AccInf().KISHU;
        e.Kimatu = AccInf().KIMATU;
        TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
        e.SetSystemNode(doc);
        e.SetBasicNode(doc);
        e.Export(doc);
        doc.SaveToFile(file);
        g_exportPeakMb = std::max(g_exportPeakMb, peakMemoryMb());
    }
    state.counters["file_MB"] = static_cast<double>(QFile(file).size()) / (1024.0 * 1024.0);
    state.SetItemsProcessed(state.iterations() * kAssets);
}

// The export's six queries, one after the other, as isql runs them.
void BM_IsqlSelect(benchmark::State& state)
{
    QByteArray statements;
    for (const char* where : {"KS.GSHOUHOU=1", "KS.GSHOUHOU=2", "KS.GSHOUHOU=3",
                              "(KS.GSHOUHOU=5) AND (KS.SYUTODATE>='2019-04-01' AND KS.SYUTODATE<='2020-03-31')",
                              "KS.GSHOUHOU=4", "KS.GSHOUHOU=6"}) {
        statements += "SELECT KS.*,K.KNAME FROM KS_SISAN KS INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) WHERE ";
        statements += where;
        statements += " ORDER BY KS.KANRI,KS.REC;\n";
    }
    timeIsqlSelect(state, statements);
}

BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IsqlSelect)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    dataSet(); // built once, outside the timed runs
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto exportTime = reporter.times.find("BM_Export");
    const auto isql = reporter.times.find("BM_IsqlSelect");
    if (exportTime != reporter.times.end() && isql != reporter.times.end()) {
        const double ratio = exportTime->second / isql->second;
        std::printf("\n%d assets: export %.1f ms, isql-fb %.1f ms, export/isql %.2f (target at most 2: %s)\n", kAssets,
                    exportTime->second, isql->second, ratio, ratio <= 2.0 ? "met" : "MISSED");
        std::printf("export peak memory %.1f MB (target under 400 MB: %s)\n", g_exportPeakMb,
                    g_exportPeakMb < 400.0 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
