/*
 * Judges administrator rights from the SystemDef() fields afresh at each call.
 */
#include "core/AdminOperator.h"

#include "core/TSystemDef.h"

bool fnIsAdminOperator()
{
    const TSystemDef& sd = SystemDef();
    return sd.AdminForAll == 1 || sd.JIMUSHO || sd.JOBLEVEL == 9;
}
