#pragma once
// Limits a test puts on its own process to show that input from outside is bounded:
// a file-size limit that makes writing fail half-way, as a full disk does, and an
// address-space limit under which an unbounded buffer fails instead of growing.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>

// Runs f with the process's file-size limit set to bytes (SIGXFSZ ignored, so a write
// beyond it fails with EFBIG), for root too.
inline void WithFileSizeLimit(rlim_t bytes, const std::function<void()>& f)
{
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    f();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
}

// Caps this process's address space at what it maps now plus `extra` bytes, for good:
// meant for a child process of a death test, which ends with the verdict.
inline void LimitAddressSpaceGrowth(rlim_t extra)
{
    std::ifstream status("/proc/self/status");
    rlim_t mapped = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            mapped = rlim_t(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024; // kB
    rlimit limit {};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = mapped + extra;
    setrlimit(RLIMIT_AS, &limit);
}
