/*
 * Holds the process-wide environment record, created on first use, and the mode bytes, from which
 * the session's own log-on operator code is worked out.
 */
#include "core/TSystemDef.h"

#include <memory>

namespace {
std::unique_ptr<TSystemDef>& instance()
{
    static std::unique_ptr<TSystemDef> def = std::make_unique<TSystemDef>();
    return def;
}
} // namespace

TSystemDef& SystemDef()
{
    return *instance();
}

void ResetSystemDef()
{
    // The old record is destroyed, so references taken earlier from SystemDef() become invalid.
    instance() = std::make_unique<TSystemDef>();
}

TConnectMode ConnectMode = cmStandAlone;
uint8_t RunMode = 0;
uint8_t EditionKind = 0;
uint8_t& EditionValue = EditionKind;

int32_t OwnLogonOpCode()
{
    const TSystemDef& sd = SystemDef();
    if (RunMode == 1 || RunMode == 2)
        return sd.GROUPID * 10000 + 1;
    if (RunMode == 3)
        return sd.GROUPID * 10000 + 2;
    return sd.OPNO;
}
