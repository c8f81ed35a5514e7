#include "platform/text/FaultSeam.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

void FaultPoint(const char* point)
{
    const char* wanted = std::getenv("QX_FAULT_KILL");
    if (wanted && std::strcmp(wanted, point) == 0)
        std::raise(SIGKILL);
}

int FaultWriteError(const char* path)
{
    const char* part = std::getenv("QX_FAULT_ENOSPC");
    return part && *part && std::strstr(path, part) ? ENOSPC : 0;
}
