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
    instance() = std::make_unique<TSystemDef>();
}

TConnectMode ConnectMode = cmStandAlone;
uint8_t RunMode = 0;
uint8_t EditionKind = 0;
uint8_t& EditionValue = EditionKind;
