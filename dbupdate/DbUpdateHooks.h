#pragma once
// What the version-up sets into core's hooks at start-up: at every opening of a data set,
// the records of its finished runs are cleared (TDbUpdateRecovery::ClearFinished).
// Carries: RegisterDbUpdateHooks.

void RegisterDbUpdateHooks();
