#include "print/AddressSpace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <limits>

qint64 AddressSpaceInUse()
{
    // The first field of statm is the size of all mappings, in pages.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    long long pages = 0;
    const bool read = std::fscanf(statm, "%lld", &pages) == 1;
    std::fclose(statm);
    return read ? pages * sysconf(_SC_PAGESIZE) : 0;
}

namespace {

// The limit on the address space; 0 when there is none.
rlim_t addressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY
        || limit.rlim_cur > rlim_t(std::numeric_limits<qint64>::max()))
        return 0;
    return limit.rlim_cur;
}

} // namespace

bool AddressSpaceLimited()
{
    return addressSpaceLimit() != 0;
}

bool AddressSpaceTight()
{
    // A page's pictures and the writer take a few hundred MB at most.
    constexpr qint64 kNearBytes = qint64(1) << 30;
    return AddressSpaceLimited() && FreeAddressSpace() <= kNearBytes;
}

qint64 FreeAddressSpace()
{
    const rlim_t limit = addressSpaceLimit();
    if (limit == 0)
        return std::numeric_limits<qint64>::max();
    const qint64 free = qint64(limit) - AddressSpaceInUse();
    return free > 0 ? free : 0;
}
