// The script procedures of the accounting steps 0.1.5 to 0.4.1: dictionary references and
// the blue-return tables, the prior-years balance repair, the fourth grouping level of the
// accounts with its view and procedures, and the management-analysis settings.
#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <QString>

#include "core/TACCINF.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveData.h"
#include "dbupdate/steps/KansaItems041.h"
#include "dbupdate/steps/MirovaneAccountSets.h"

namespace {

using Script = TDbUpdateScript;

// A step of this range that writes no SET NAMES line and puts its stamp after the body.
Script makeScript(int minor1, int minor2)
{
    return Script(Script::Accounting, 0, minor1, minor2, false);
}

} // namespace

int UserDbUpdate015()
{
    Script s = makeScript(1, 5);
    s.AddResource(QStringLiteral(":/dbupdate/acc015.sql"));
    const Probe chuki = probeAccountingColumns(QStringLiteral("KESSAN"), {QStringLiteral("CHUKI_TITLEPRINT")}).front();
    if (chuki == Probe::Failed)
        return dbuIsqlFailed;
    if (chuki == Probe::Missing)
        s.AddResource(QStringLiteral(":/dbupdate/acc015_chuki.sql"));
    s.AddResource(QStringLiteral(":/dbupdate/acc015_ao.sql"));
    return s.Run();
}

// The stamp-only steps.
int UserDbUpdate020() { return makeScript(2, 0).Run(); }

int UserDbUpdate021()
{
    Script s = makeScript(2, 1);
    s.AddResource(QStringLiteral(":/dbupdate/acc021.sql"));
    return s.Run();
}

// A data set whose accounts already have GROUPM0 has had this body (a second run, or data
// converted from a later layout): the script is the stamp alone. When the database cannot
// be asked, the step stops rather than write the whole body onto such data.
int UserDbUpdate022()
{
    Script s = makeScript(2, 2);
    const Probe groupm0 = probeAccountingColumnStrict(QStringLiteral("KAMOKUMST"), QStringLiteral("GROUPM0"));
    if (groupm0 == Probe::Failed)
        return dbuIsqlFailed;
    if (groupm0 == Probe::Missing) {
        for (const char* r : {":/dbupdate/acc022_a.sql", ":/dbupdate/ks_setswk_init.sql", ":/dbupdate/acc022_b.sql",
                              ":/dbupdate/acc022_procs.sql", ":/dbupdate/acc022_utiwake.sql", ":/dbupdate/cashflow_reset.sql",
                              ":/dbupdate/cashflow.sql"})
            s.AddResource(QLatin1String(r));
    }
    return s.Run();
}

int UserDbUpdate030() { return makeScript(3, 0).Run(); }

int UserDbUpdate031()
{
    Script s = makeScript(3, 1);
    s.AddResource(QStringLiteral(":/dbupdate/acc031.sql"));
    return s.Run();
}

int UserDbUpdate032() { return makeScript(3, 2).Run(); }

// The account updates follow the company record of the open data set.
int UserDbUpdate033()
{
    Script s = makeScript(3, 3);
    s.AddResource(QStringLiteral(":/dbupdate/acc033.sql"));
    for (const QString& update : MirovaneAccountUpdates(AccInf().DATATYPE, AccInf().CODETYPE))
        s.Add(update);
    s.Add(QStringLiteral("COMMIT;"));
    return s.Run();
}

int UserDbUpdate034()
{
    Script s = makeScript(3, 4);
    s.AddResource(QStringLiteral(":/dbupdate/acc034.sql"));
    return s.Run();
}

int UserDbUpdate040() { return makeScript(4, 0).Run(); }

// The audit items follow the company record of the open data set.
int UserDbUpdate041()
{
    Script s = makeScript(4, 1);
    s.Add(QStringLiteral("DELETE FROM KANSA_ITEM;"));
    for (const QString& insert : KansaItemInserts(AccInf().DATATYPE))
        s.Add(insert);
    s.Add(QStringLiteral("COMMIT;"));
    return s.Run();
}
