#pragma once
// For the selection tests through the server: the fixtures lie in the folder the server file
// routines may act in, taken as the process's temporary folder before any fixture is made.

#include "tools/fixture/FileOpsTestRoot.h"

inline const bool kFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);
