#pragma once
// What tells a process of this computer from a later one given the same process id: its start
// time, read from /proc. A record that names a process by id and start proves that process gone
// when the id no longer runs, or runs a process started at another time.
// Carries: ProcessStartTicks.

#include <QtGlobal>

// The start time of a process of this computer, in clock ticks since the boot; 0 when no
// process of that id runs (or /proc cannot be read).
quint64 ProcessStartTicks(qint64 pid);
