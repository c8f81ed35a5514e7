#pragma once
// How a run (this process) is named where it leaves a mark that outlives it, and how a mark's
// run is told gone: a mark of a run that is gone is left over by a cut and may be put right.
// Carries: ThisRunStamp, RunStampEnded.

#include <QString>

// "<computer>:<process id>" of this process.
QString ThisRunStamp();

// True only for a run of this computer whose process is gone: another computer's run cannot
// be judged from here, and counts as alive.
bool RunStampEnded(const QString& stamp);
