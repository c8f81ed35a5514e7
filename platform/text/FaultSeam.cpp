/*
 * Compares environment variables with the point or path the caller passes, reading them afresh at
 * each call. FaultPoint leaves one piece of state behind, the point reached, which FaultWriteError
 * needs before a staged disk-full failure begins.
 */
#include "platform/text/FaultSeam.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Holds the caller's pointer and no copy, so the text passed to FaultPoint must outlive later
// calls, as a string literal does.
const char* g_reached = nullptr; // the last point reached that QX_FAULT_ENOSPC_FROM named

} // namespace

void FaultPoint(const char* point)
{
    if (const char* from = std::getenv("QX_FAULT_ENOSPC_FROM"); from && std::strcmp(from, point) == 0)
        g_reached = point;
    const char* wanted = std::getenv("QX_FAULT_KILL");
    if (wanted && std::strcmp(wanted, point) == 0)
        std::raise(SIGKILL);
}

void FaultPause(const char* point)
{
    const char* wanted = std::getenv("QX_FAULT_PAUSE");
    if (!wanted || std::strcmp(wanted, point) != 0)
        return;
    std::printf("\npaused %s\n", point);
    std::fflush(stdout);
    char line[64];
    (void)std::fgets(line, sizeof line, stdin);
}

bool FaultFails(const char* point)
{
    const char* wanted = std::getenv("QX_FAULT_FAIL");
    return wanted && std::strcmp(wanted, point) == 0;
}

int FaultWriteError(const char* path)
{
    const char* part = std::getenv("QX_FAULT_ENOSPC");
    // An empty value counts as unset, because strstr finds an empty text in every path.
    if (!part || !*part || !std::strstr(path, part))
        return 0;
    const char* from = std::getenv("QX_FAULT_ENOSPC_FROM");
    return !from || (g_reached && std::strcmp(from, g_reached) == 0) ? ENOSPC : 0;
}
