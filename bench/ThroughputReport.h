#pragma once
// Prints the throughput of one benchmark against its yardstick from the times a
// RatioReporter kept: MB/s of both and the ratio of their times.

#include <cstdio>
#include <map>
#include <string>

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
