// The accounting steps 8.0.0 to 10.0.0: the shipped script files of their version folders
// and, after the script of six of them has run, their work on the live database.
#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <exception>
#include <functional>

#include <QString>

#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingJobControl.h"
#include "dbupdate/steps/AccountingLiveWork.h"
#include "dbupdate/steps/AccountingPostWork.h"
#include "dbupdate/steps/ShippedStep.h"

namespace {

using Work = std::function<int(const TDbUpdateScript&)>;

// The work of 8.0.2 to 9.0.3 after a script that ran, with the step's stamp. It is done
// whole or not at all: a failure rolls it back, so the database stays as the script left
// it at the old version, and ends the step with 19, on which the run restores its backup.
Work thenConvert(const char* context, const std::function<void()>& work)
{
    return [context, work](const TDbUpdateScript& s) {
        try {
            WithLiveAccountingDatabase([&] {
                work();
                s.WriteStamp(dm().IBTransactionDAT);
                return true;
            });
        } catch (const std::exception& e) {
            LogFailure(e, QString::fromLatin1(context));
            return int(dbuConversionFailed);
        }
        return int(dbuDone);
    };
}

// The work of 9.0.4 and 9.0.5 after a script that ran, with the step's stamp; a failure is
// rolled back and passes on to the run.
Work thenSet(const std::function<void()>& work)
{
    return [work](const TDbUpdateScript& s) {
        WithLiveAccountingDatabase([&] {
            work();
            s.WriteStamp(dm().IBTransactionDAT);
            return true;
        });
        return int(dbuDone);
    };
}

} // namespace

int UserDbUpdate800() { return shippedStep(8, 0, 0); }

int UserDbUpdate802()
{
    return shippedStep(8, 0, 2, {}, {}, {}, thenConvert("TDbUpdateBox.8.0.2", [] {
        RunPostStatements(BudgetStatements802(AccInf().DATATYPE, EditionValue));
        ConvertAccountingJobControl(AccInf().DATATYPE, EditionValue);
    }));
}

int UserDbUpdate803()
{
    return shippedStep(8, 0, 3, {}, {}, {}, thenConvert("TDbUpdateBox.8.0.3", [] {
        RunPostStatements(BudgetStatements803(AccInf().DATATYPE, AccInf().CODETYPE, EditionValue));
    }));
}

int UserDbUpdate900() { return shippedStep(9, 0, 0); }
int UserDbUpdate901() { return shippedStep(9, 0, 1); }

int UserDbUpdate902()
{
    return shippedStep(9, 0, 2, {}, {}, {}, thenConvert("TDbUpdateBox.9.0.2", [] {
        RunPostStatements(BudgetStatements902(AccInf().DATATYPE));
    }));
}

int UserDbUpdate903()
{
    return shippedStep(9, 0, 3, {}, {}, {}, thenConvert("TDbUpdateBox.9.0.3", [] {
        RunPostStatements({QString::fromLatin1(kRoundBudgets)});
    }));
}

int UserDbUpdate904()
{
    return shippedStep(9, 0, 4, {}, {}, {}, thenSet([] {
        if (AccInf().DATATYPE != 3)
            WriteKessanSettings(KessanSettingsOf(AccInf().DATATYPE, SystemDef()));
    }));
}

int UserDbUpdate905()
{
    if (!IsFederationEdition())
        return shippedStep(9, 0, 5);
    return shippedStep(9, 0, 5, {}, {}, {}, thenSet([] { RunPostStatements({QString::fromLatin1(kClearDayNumbers)}); }));
}

int UserDbUpdate1000() { return shippedStep(10, 0, 0); }
