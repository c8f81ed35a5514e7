#pragma once
// How a run (this process) is named where it leaves a mark that outlives it, and how a mark's
// run is told gone: a mark of a run that is gone is left over by a cut and may be put right.
// Carries: ThisRunStamp, RunStampEnded.

#include <QString>

// This process as ProcessIdentity names it (computer, boot, pid, start time).
QString ThisRunStamp();

// True only for a run whose process is proven gone (ProcessIdentity's rule): another
// computer's run cannot be judged from here, and counts as alive. A stamp of an earlier build
// ("<computer>:<pid>", or a name without the process's namespace) is never proven gone: the
// process it names may run in a namespace of its own, under another id.
bool RunStampEnded(const QString& stamp);
