#pragma once
// Seams through which the crash and full-disk tests meet the program where a real fault
// would: QX_FAULT_KILL=<point> ends the process outright (SIGKILL) when it reaches the named
// point of an operation, QX_FAULT_ENOSPC=<text> makes every checked file write whose path
// contains the text fail as a full disk does. Unset, both cost one look-up of the environment.

// Ends the process with SIGKILL when QX_FAULT_KILL names this point.
void FaultPoint(const char* point);

// ENOSPC when QX_FAULT_ENOSPC is set and contained in path, else 0.
int FaultWriteError(const char* path);
