#pragma once
// What the asset-register benchmarks share: one data set of 100,000 assets built
// once per program, isql-fb selecting rows into a file as the yardstick, and a
// reporter that keeps each benchmark's time so that main can print the ratio.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include "tools/fixture/Fixture.h"

constexpr int kAssets = 100000;

struct AssetDataSet
{
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX")};
    QString database;
};

inline const AssetDataSet& dataSet()
{
    static AssetDataSet* ds = [] {
        auto* d = new AssetDataSet;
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

// Times isql-fb running the statements (each ending in ";\n") against the data set,
// its rows going to a file.
inline void timeIsqlSelect(benchmark::State& state, const QByteArray& statements)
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
        f.write(statements);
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
