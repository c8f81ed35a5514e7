#pragma once
// Seams through which the crash, race and full-disk tests meet the program where a real fault
// would: QX_FAULT_KILL=<point> ends the process outright (SIGKILL) when it reaches the named
// point of an operation, QX_FAULT_PAUSE=<point> holds it there until the test lets it go (so
// that another program acts between two steps), QX_FAULT_FAIL=<point> makes the step there fail
// as the system's refusal would, QX_FAULT_ENOSPC=<text> makes every checked file write whose
// path contains the text fail as a full disk does; with QX_FAULT_ENOSPC_FROM=<point> too, only
// once the process has reached that point (so that the one write after it fails, not the
// copies before it). Unset, each costs one look-up of the environment.

// Ends the process with SIGKILL when QX_FAULT_KILL names this point.
void FaultPoint(const char* point);

// When QX_FAULT_PAUSE names this point: says "paused <point>" on the standard output and goes
// on when a line (or the end) comes on the standard input.
void FaultPause(const char* point);

// Whether QX_FAULT_FAIL names this point: the step there is to fail.
bool FaultFails(const char* point);

// ENOSPC when QX_FAULT_ENOSPC is set and contained in path (and the point QX_FAULT_ENOSPC_FROM
// names, where set, was reached), else 0.
int FaultWriteError(const char* path);
