/*
 * Plugs the recovery's clean-up into core's hook; calling it again changes nothing.
 */
#include "dbupdate/DbUpdateHooks.h"

#include "core/Hooks.h"
#include "dbupdate/TDbUpdateRecovery.h"

void RegisterDbUpdateHooks()
{
    AccDatOpenedHook = &TDbUpdateRecovery::ClearFinished;
}
