/*
 * Enters two module forms in the registry under fixed names, which differ from their class names.
 */
#include "exchange/ExchangeModules.h"

#include "core/ModuleRegistry.h"
#include "exchange/datatusin/TfmDataTusin.h"
#include "exchange/webmenu/TfmWebMenuL.h"

void RegisterExchangeModules()
{
    RegisterFormClass<TfmDataTusin>(QStringLiteral("QmDataTusin"));
    RegisterFormClass<TfmWebMenuL>(QStringLiteral("WebMenuL"));
}
