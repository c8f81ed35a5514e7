// The accounting steps 8.0.0 to 10.0.0: the shipped script files of their version folders
// and, after the script of six of them has run, their work on the live database.
#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <exception>
#include <functional>

#include <QString>

#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingJobControl.h"
#include "dbupdate/steps/AccountingLiveWork.h"
#include "dbupdate/steps/AccountingPostWork.h"
#include "dbupdate/steps/ShippedStep.h"

namespace {

// The work of 8.0.2 to 9.0.3 after a script that ran. It is done whole or not at all: a
// failure rolls it back, so the database stays as the script left it, and ends the step
// with 19, on which the run restores its backup.
int thenConvert(int scriptResult, const char* context, const std::function<void()>& work)
{
    if (scriptResult != dbuDone)
        return scriptResult;
    try {
        WithLiveAccountingDatabase([&] {
            work();
            return true;
        });
    } catch (const std::exception& e) {
        LogFailure(e, QString::fromLatin1(context));
        return dbuConversionFailed;
    }
    return dbuDone;
}

// The work of 9.0.4 and 9.0.5 after a script that ran; a failure is rolled back and passes
// on to the run.
int thenSet(int scriptResult, const std::function<void()>& work)
{
    if (scriptResult == dbuDone)
        WithLiveAccountingDatabase([&] {
            work();
            return true;
        });
    return scriptResult;
}

} // namespace

int UserDbUpdate800() { return shippedStep(8, 0, 0); }

int UserDbUpdate802()
{
    return thenConvert(shippedStep(8, 0, 2), "TDbUpdateBox.8.0.2", [] {
        RunPostStatements(BudgetStatements802(AccInf().DATATYPE, EditionValue));
        ConvertAccountingJobControl(AccInf().DATATYPE, EditionValue);
    });
}

int UserDbUpdate803()
{
    return thenConvert(shippedStep(8, 0, 3), "TDbUpdateBox.8.0.3", [] {
        RunPostStatements(BudgetStatements803(AccInf().DATATYPE, AccInf().CODETYPE, EditionValue));
    });
}

int UserDbUpdate900() { return shippedStep(9, 0, 0); }
int UserDbUpdate901() { return shippedStep(9, 0, 1); }

int UserDbUpdate902()
{
    return thenConvert(shippedStep(9, 0, 2), "TDbUpdateBox.9.0.2",
                       [] { RunPostStatements(BudgetStatements902(AccInf().DATATYPE)); });
}

int UserDbUpdate903()
{
    return thenConvert(shippedStep(9, 0, 3), "TDbUpdateBox.9.0.3",
                       [] { RunPostStatements({QString::fromLatin1(kRoundBudgets)}); });
}

int UserDbUpdate904()
{
    return thenSet(shippedStep(9, 0, 4), [] {
        if (AccInf().DATATYPE != 3)
            WriteKessanSettings(KessanSettingsOf(AccInf().DATATYPE, SystemDef()));
    });
}

int UserDbUpdate905()
{
    const int result = shippedStep(9, 0, 5);
    if (!IsFederationEdition())
        return result;
    return thenSet(result, [] { RunPostStatements({QString::fromLatin1(kClearDayNumbers)}); });
}

int UserDbUpdate1000() { return shippedStep(10, 0, 0); }
