// The accounting steps 1.0.0 to 1.0.5: fixed statements, no SET NAMES line, the stamp
// after the body. Step 1.0.2 checks last year's closing balances in the program first;
// 1.0.3 and 1.0.5 choose statements by the company record of the open data set.
#include <QString>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/ClosingBalanceCheck.h"
#include "dbupdate/steps/UserDbUpdateProcs.h"

namespace {

using Script = TDbUpdateScript;

// The total items of the trial balance a data set of this kind starts with; none for
// medical corporations and the other individual code types.
const char* totalNameRows(const TACCINF& c)
{
    if (c.DATATYPE == 1)
        return ":/dbupdate/acc105_corporation.sql";
    if (c.DATATYPE == 2 && c.CODETYPE == 1)
        return ":/dbupdate/acc105_general.sql";
    if (c.DATATYPE == 2 && c.CODETYPE == 2)
        return ":/dbupdate/acc105_estate.sql";
    return nullptr;
}

// A step whose script is its fixed statements alone.
int fixedStep(int revision, const char* resource)
{
    Script s(Script::Accounting, 1, 0, revision, false);
    s.AddResource(QLatin1String(resource));
    return s.Run();
}

} // namespace

int UserDbUpdate100() { return fixedStep(0, ":/dbupdate/acc100.sql"); }
int UserDbUpdate101() { return fixedStep(1, ":/dbupdate/acc101.sql"); }

// Last year's closing balances are checked and repaired in the live database first; the
// script is written only when that succeeded.
int UserDbUpdate102()
{
    const TSystemDef& sd = SystemDef();
    if (!dm().fnAccDatConnected(sd.HOSTNAME, sd.DataDir, false))
        return dbuIsqlFailed;
    const bool repaired = RepairClosingBalances(dm().IBTransactionDAT);
    dm().AccDatDisconnect(sd.DataDir, false, false);
    if (!repaired)
        return dbuIsqlFailed;
    Script s(Script::Accounting, 1, 0, 2, false);
    // The converted assets, the journal repair, the system accounts and the department
    // trial balance.
    for (const char* r : {":/dbupdate/acc102.sql", ":/dbupdate/acc102_repair.sql", ":/dbupdate/acc102_bumon.sql"})
        s.AddResource(QLatin1String(r));
    return s.Run();
}

// With head and branches managed, the whole-company rows (the blank facility) carry no
// budget or earlier balance of their own: they are cleared first.
int UserDbUpdate103()
{
    Script s(Script::Accounting, 1, 0, 3, false);
    if (AccInf().SITEN == 1)
        s.AddResource(QStringLiteral(":/dbupdate/acc103_siten.sql"));
    s.AddResource(QStringLiteral(":/dbupdate/acc103.sql"));
    return s.Run();
}

int UserDbUpdate105()
{
    Script s(Script::Accounting, 1, 0, 5, false);
    s.AddResource(QStringLiteral(":/dbupdate/acc105.sql"));
    if (const char* rows = totalNameRows(AccInf()))
        s.AddResource(QLatin1String(rows));
    s.Add(QStringLiteral("Commit;"));
    return s.Run();
}
