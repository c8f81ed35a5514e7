#pragma once
// What the asset-register benchmarks share: data sets of n assets built once and kept in
// the fixture cache, isql-fb as the yardstick, and timed runs of fresh processes (this
// program started again in a child mode, or isql-fb) measured from outside as
// /usr/bin/time does: wall time from start to exit and the peak resident memory, in
// interleaved rounds so that a machine whose load changes treats both sides alike.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "linkage/THj19Asset.h"
#include "linkage/THojinZeiGenka19DataMake.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureCache.h"

extern char** environ;

namespace AssetBench {

// The accounting database of a data set with n assets spread over the six methods,
// built once per fixture build and kept in the fixture cache.
inline QString Database(int assets)
{
    const QString key = QStringLiteral("bench-assets-%1-").arg(assets) + FixtureCache::Key(Fixture::BuildStamp());
    const QString entry = FixtureCache::Entry(key, [assets](const QString& path) {
        std::fprintf(stderr, "building a data set of %d assets (once)...\n", assets);
        FixtureDataSet set;
        set.assets = Fixture::MakeAssets(assets, set.company);
        Fixture::CreateDataSet(path, set);
    });
    return FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(entry, FixtureDataSet().rec));
}

// The export's query of one method: the same columns, rows and order as the builder's.
inline QByteArray ExportStatements()
{
    QSet<QString> all;
    for (int i = 0; i < kHj19ColumnCount; ++i)
        all.insert(THj19Asset::ColumnName(static_cast<THj19Column>(i)));
    const QByteArray select = THojinZeiGenka19DataMake::SelectLine(all).toLatin1();
    QByteArray statements;
    for (const char* where : {"KS.GSHOUHOU=1", "KS.GSHOUHOU=2", "KS.GSHOUHOU=3",
                              "(KS.GSHOUHOU=5) AND (KS.SYUTODATE>='2019-04-01' AND KS.SYUTODATE<='2020-03-31')",
                              "KS.GSHOUHOU=4", "KS.GSHOUHOU=6"}) {
        statements += select + " INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE) WHERE ";
        statements += where;
        statements += " ORDER BY KS.KANRI,KS.REC;\n";
    }
    return statements;
}

struct Run
{
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Starts the program with the arguments and the environment and waits for it. The peak
// memory comes from /usr/bin/time, which starts the program from a small process of its
// own: a child started straight from this (large) process would count this process's
// memory as its own peak. With stdoutFile, the program's standard output goes there.
inline Run TimeProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                       const QString& stdoutFile = {})
{
    QTemporaryDir dir;
    const QString peakFile = dir.filePath(QStringLiteral("peak"));
    std::vector<std::string> strings = {"/usr/bin/time", "-f", "%M", "-o", peakFile.toStdString(),
                                        program.toStdString()};
    for (const QString& a : args)
        strings.push_back(a.toStdString());
    std::vector<std::string> envStrings;
    for (const QString& e : env.toStringList())
        envStrings.push_back(e.toStdString());
    std::vector<char*> argv, envp;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    Run run;
    timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string outPath = stdoutFile.toStdString();
    if (!stdoutFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    run.seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    QFile peak(peakFile);
    if (peak.open(QIODevice::ReadOnly)) // the last line: a failed command adds a line before it
        run.peakMb = peak.readAll().trimmed().split('\n').last().toDouble() / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// isql-fb running statements against the database, its rows going to output.
struct Isql
{
    QString script;
    QString output;
    QString database;
    QProcessEnvironment env;

    Isql(const QString& folder, const QString& db, const QByteArray& statements)
        : script(folder + QStringLiteral("/select.sql")), output(folder + QStringLiteral("/isql-rows.txt")),
          database(db), env(QProcessEnvironment::systemEnvironment())
    {
        QFile f(script);
        if (f.open(QIODevice::WriteOnly))
            f.write("SET HEADING OFF;\n" + statements);
        env.insert(QStringLiteral("ISC_USER"), Fixture::User());
    }
    Run operator()() const
    {
        QFile::remove(output);
        return TimeProcess(QStringLiteral("isql-fb"),
                           {QStringLiteral("-ch"), QStringLiteral("SJIS_0208"), QStringLiteral("-q"),
                            QStringLiteral("-i"), script, QStringLiteral("-o"), output, database},
                           env);
    }
};

// Writes to disk what the file system of `folder` still holds in memory (the side before
// left its output there), so the next side, which may flush its own file, does not wait for
// the other's pages as well. Untimed: called before a side's clock starts.
inline void FlushDisk(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

// Median and spread of a side's runs.
struct Series
{
    std::vector<Run> runs;
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    std::vector<double> seconds() const
    {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(r.seconds);
        return v;
    }
    double Median() const { return median(seconds()); }
    double Min() const { const auto v = seconds(); return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double Max() const { const auto v = seconds(); return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
    double PeakMb() const
    {
        double peak = 0;
        for (const Run& r : runs)
            peak = std::max(peak, r.peakMb);
        return peak;
    }
    bool Ok() const { return std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.ok; }); }
    // "1.234 s (1.200-1.300)"
    std::string Text() const
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f s (%.3f-%.3f)", Median(), Min(), Max());
        return buf;
    }
};

// One warm-up run of each side, then `rounds` rounds in which both run once, the side
// that goes first alternating from round to round.
inline std::pair<Series, Series> Interleave(int rounds, const std::function<Run()>& a, const std::function<Run()>& b)
{
    a();
    b();
    Series sa, sb;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            sa.runs.push_back(a());
            sb.runs.push_back(b());
        } else {
            sb.runs.push_back(b());
            sa.runs.push_back(a());
        }
    }
    return {sa, sb};
}

// A side that runs in this process: the wall time of the work, which answers whether it
// succeeded.
inline std::function<Run()> Timed(std::function<bool()> work)
{
    return [work = std::move(work)] {
        timespec start {}, end {};
        clock_gettime(CLOCK_MONOTONIC, &start);
        Run run;
        run.ok = work();
        clock_gettime(CLOCK_MONOTONIC, &end);
        run.seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
        return run;
    };
}

// The value of "--name=value" among the arguments, or the fallback.
inline QString Option(const QStringList& args, const QString& name, const QString& fallback)
{
    const QString prefix = QStringLiteral("--") + name + QLatin1Char('=');
    for (const QString& a : args)
        if (a.startsWith(prefix))
            return a.mid(prefix.size());
    return fallback;
}

inline double LoadAverage()
{
    double load[1] {};
    return getloadavg(load, 1) == 1 ? load[0] : 0;
}

} // namespace AssetBench
