#include "platform/text/FaultSeam.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void FaultPoint(const char* point)
{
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
    return part && *part && std::strstr(path, part) ? ENOSPC : 0;
}
