/*
 * Overwrites core's shared globals and empties its procedure hooks in one call.
 */
#include "core/ProcessState.h"

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/Hooks.h"
#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"

void ResetProcessState()
{
    ResetSystemDef();
    // Must come before the copy below, which would otherwise spread the old record's values.
    fnSetDefaultAppInfo(AppInfo());
    CopyAppInfoToGlobals(AppInfo()); // EditionKind too
    ConnectMode = cmStandAlone;
    RunMode = 0;
    ConnectionLost = false;
    VerifyHook = nullptr;
    StartModuleHook = nullptr;
    OpenSyoriCountHook = nullptr;
    AccInfoShowProc = nullptr;
    AccInfoRefreshProc = nullptr;
}
