/*
 * Ties the form name "QmDataSenkaku" to the class TDataSentakuBox.
 */
#include "selection/SelectionModules.h"

#include "core/ModuleRegistry.h"
#include "selection/TDataSentakuBox.h"

void RegisterSelectionModules()
{
    RegisterFormClass<TDataSentakuBox>(QStringLiteral("QmDataSenkaku"));
}
