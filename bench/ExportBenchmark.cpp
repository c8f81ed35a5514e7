// Exports the depreciable-asset register as the program does (SYSTEM, BASIC, DATA,
// streamed to a temporary file and renamed), each time in a fresh process, and runs
// isql-fb selecting the same rows and columns into a file, in interleaved rounds (the disk
// flushed before each side, so neither waits for what the other left unwritten), for
// data sets of 10,000 to 400,000 assets spread over the six methods. Prints per size the
// median and spread of both, their ratio, the export's time per asset and the peak
// memory of both processes, then the targets: ratio at most 1.0 at 100,000 assets, peak
// memory of the export at most 60 MB at 100,000 and 400,000 assets, time linear in size.
//   ExportBenchmark [--rounds=5] [--sizes=10000,50000,100000,200000,400000]
//   ExportBenchmark --export <database> <file>     (the child: one export)

#include <cmath>
#include <cstdio>
#include <exception>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "core/TACCINF.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/xml/TXmlSaveDoc.h"

namespace {

constexpr double kPeakTargetMb = 60;

// One export as the wizard's Finish runs it.
int exportOnce(const QString& database, const QString& file)
{
    QTemporaryDir appData;
    qputenv("QX_COMMON_APPDATA", appData.path().toLocal8Bit());
    fnSetDefaultAppInfo(AppInfo());
    try {
        TDM dataModule;
        dataModule.IBDatabaseDAT.SetDatabaseName(database);
        dataModule.IBDatabaseDAT.SetParams(Fixture::Params());
        dataModule.IBDatabaseDAT.Open();
        if (!dataModule.fnGetAccInfo())
            return 1;
        THojinZeiGenkaDataExport e(0, file);
        e.TradeName = AccInf().SHOUGOU;
        e.Kishu = AccInf().KISHU;
        e.Kimatu = AccInf().KIMATU;
        TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
        doc.StreamTo(file);
        e.SetSystemNode(doc);
        e.SetBasicNode(doc);
        e.Export(doc);
        doc.SaveToFile(file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "export failed: %s\n", e.what());
        return 1;
    }
    return 0;
}

struct SizeResult
{
    int assets;
    AssetBench::Series exporter;
    AssetBench::Series isql;
    double fileMb;
};

SizeResult measure(int assets, int rounds)
{
    const QString database = AssetBench::Database(assets);
    QTemporaryDir out(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    const QString file = out.filePath(QStringLiteral("hj19.xml"));
    const QString self = QCoreApplication::applicationFilePath();
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const AssetBench::Isql isql(out.path(), database, AssetBench::ExportStatements());
    auto [exporter, yardstick] = AssetBench::Interleave(
        rounds,
        [&] {
            QFile::remove(file); // as isql's output: each side writes a new file
            AssetBench::FlushDisk(out.path());
            return AssetBench::TimeProcess(self, {QStringLiteral("--export"), database, file}, env);
        },
        [&] {
            AssetBench::FlushDisk(out.path());
            return isql();
        });
    return {assets, exporter, yardstick, double(QFileInfo(file).size()) / (1024.0 * 1024.0)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("--export"))
        return exportOnce(args[1], args[2]);

    const int rounds = AssetBench::Option(args, QStringLiteral("rounds"), QStringLiteral("5")).toInt();
    QList<int> sizes;
    for (const QString& s : AssetBench::Option(args, QStringLiteral("sizes"), QStringLiteral("10000,50000,100000,200000,400000"))
                                .split(u','))
        sizes << s.toInt();

    std::printf("export in a fresh process vs isql-fb, the same rows and columns to a file; %d interleaved rounds\n"
                "(load average at start %.1f)\n\n",
                rounds, AssetBench::LoadAverage());
    std::printf("%8s %28s %28s %6s %9s %8s %9s %9s\n", "assets", "export median (min-max)", "isql median (min-max)",
                "ratio", "us/asset", "file MB", "peak MB", "isql MB");
    std::vector<SizeResult> results;
    bool ok = true;
    for (int n : sizes) {
        const SizeResult r = measure(n, rounds);
        results.push_back(r);
        ok = ok && r.exporter.Ok() && r.isql.Ok();
        std::printf("%8d %28s %28s %6.2f %9.2f %8.1f %9.1f %9.1f%s\n", n, r.exporter.Text().c_str(),
                    r.isql.Text().c_str(), r.exporter.Median() / r.isql.Median(), r.exporter.Median() / n * 1e6,
                    r.fileMb, r.exporter.PeakMb(), r.isql.PeakMb(), r.exporter.Ok() && r.isql.Ok() ? "" : "  FAILED RUNS");
        std::fflush(stdout);
    }
    std::printf("(load average at end %.1f)\n\n", AssetBench::LoadAverage());

    for (const SizeResult& r : results) {
        if (r.assets == 100000)
            std::printf("ratio at 100,000 assets: %.2f (target at most 1.0: %s)\n", r.exporter.Median() / r.isql.Median(),
                        r.exporter.Median() <= r.isql.Median() ? "met" : "MISSED");
        if (r.assets == 100000 || r.assets == 400000)
            std::printf("peak memory of the export at %d assets: %.1f MB (target at most %.0f MB: %s)\n", r.assets,
                        r.exporter.PeakMb(), kPeakTargetMb, r.exporter.PeakMb() <= kPeakTargetMb ? "met" : "MISSED");
    }
    // Linear in size: the medians against a straight line (a fixed start-up cost plus a
    // cost per asset), and how far the worst size lies from it.
    if (results.size() > 2) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const SizeResult& r : results) {
            const double x = r.assets, y = r.exporter.Median();
            n += 1;
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        const double fixed = (sy - slope * sx) / n;
        double worst = 0;
        for (const SizeResult& r : results)
            worst = std::max(worst, std::abs(r.exporter.Median() - (fixed + slope * r.assets)) / r.exporter.Median());
        std::printf("time = %.3f s + %.2f us per asset (the line's worst distance from a size's median: %.0f %%)\n",
                    fixed, slope * 1e6, worst * 100);
    }
    return ok ? 0 : 1;
}
