#pragma once
// The address space of this process: what it has mapped and what its limit
// (RLIMIT_AS, as `ulimit -v` sets it) still allows, so that a large picture is sized
// to the room there is before it is allocated.

#include <QtGlobal>

// Bytes mapped by the process now.
qint64 AddressSpaceInUse();
// Bytes the process may still map: its limit less what it has; the largest value
// when it has no limit.
qint64 FreeAddressSpace();
// True when the process has a limit on its address space.
bool AddressSpaceLimited();
// True when that limit leaves little more than a print needs (1 GB): only then is
// keeping the heap small worth the speed it costs.
bool AddressSpaceTight();
