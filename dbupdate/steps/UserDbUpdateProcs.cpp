#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <initializer_list>
#include <vector>

#include <QString>

#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveData.h"

namespace {

using Script = TDbUpdateScript;

// Which part of the ACCDEF1 column check a step makes.
enum class ColumnCheck { None, Whole, KessanKikanOnly };

// The ACCDEF1 column check: the statements adding the settings columns the database
// lacks, the columns asked over one connection. False when the database could not be
// asked: the step then stops at once.
bool addMissingAccdef1Columns(Script& s, ColumnCheck check)
{
    struct Columns { const char* column; const char* resource; };
    std::vector<Columns> asked;
    if (check == ColumnCheck::Whole)
        asked.push_back({"SDAI_HASUU3", ":/dbupdate/acc_sdai_hasuu3.sql"});
    if (check != ColumnCheck::None)
        asked.push_back({"KESSAN_KIKAN", ":/dbupdate/acc_kessan_kikan.sql"});
    if (asked.empty())
        return true;
    QStringList columns;
    for (const Columns& c : asked)
        columns << QLatin1String(c.column);
    const std::vector<Probe> found = probeAccountingColumns(QStringLiteral("ACCDEF1"), columns);
    for (size_t i = 0; i < asked.size(); ++i) {
        if (found[i] == Probe::Failed)
            return false;
        if (found[i] == Probe::Missing)
            s.AddResource(QLatin1String(asked[i].resource));
    }
    return true;
}

// A step of version 0.1.x: its fixed statements (resources, in order), then its part of
// the column check; no SET NAMES line, the stamp after the body.
int step01(int revision, std::initializer_list<const char*> resources, ColumnCheck check)
{
    Script s(Script::Accounting, 0, 1, revision, false);
    for (const char* r : resources)
        s.AddResource(QLatin1String(r));
    if (!addMissingAccdef1Columns(s, check))
        return dbuIsqlFailed;
    return s.Run();
}

} // namespace

// The initial journal settings of depreciable assets are a data file of their own: a
// later step loads them again.
int UserDbUpdate011()
{
    return step01(1, {":/dbupdate/acc011.sql", ":/dbupdate/ks_setswk_init.sql", ":/dbupdate/acc011_b.sql"},
                  ColumnCheck::Whole);
}
int UserDbUpdate012() { return step01(2, {":/dbupdate/acc012.sql"}, ColumnCheck::None); }
int UserDbUpdate013() { return step01(3, {":/dbupdate/acc013.sql"}, ColumnCheck::Whole); }
// The cash-flow lines are a data file of their own: a later step loads them again.
int UserDbUpdate014()
{
    return step01(4, {":/dbupdate/acc014.sql", ":/dbupdate/cashflow_reset.sql", ":/dbupdate/cashflow.sql"},
                  ColumnCheck::KessanKikanOnly);
}
