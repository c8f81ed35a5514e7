#pragma once
// Prints the throughput of one benchmark against its yardstick from the times a
// RatioReporter kept: MB/s of both and the ratio of their times.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

// Prints each run as the console does and keeps its real time by benchmark name.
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

inline void PrintThroughput(const std::map<std::string, double>& times, const char* ours, const char* theirs,
                            const char* what, const char* yardstick, long long bytes)
{
    const auto a = times.find(ours), b = times.find(theirs);
    if (a == times.end() || b == times.end())
        return;
    const double mb = double(bytes) / 1e6;
    std::printf("%s: %.1f MB/s, %s %.1f MB/s, time ours/%s %.2f\n", what, mb / (a->second / 1e3), yardstick,
                mb / (b->second / 1e3), yardstick, a->second / b->second);
}
