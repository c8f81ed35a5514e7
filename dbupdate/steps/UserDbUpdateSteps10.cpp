// The accounting steps 1.0.0 to 1.0.5: fixed statements, no SET NAMES line, the stamp
// after the body. Step 1.0.2 checks last year's closing balances in the program first;
// 1.0.3 and 1.0.5 choose statements by the company record of the live database.
#include <optional>

#include <QString>

#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveData.h"
#include "dbupdate/steps/ClosingBalanceCheck.h"
#include "dbupdate/steps/UserDbUpdateProcs.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

using Script = TDbUpdateScript;

struct CompanyRecord
{
    int dataType = 0;
    int codeType = 0;
    int siten = 0; // 1: head and branches are managed
};

// The company record of the chosen data set, read from its live database. None when it
// cannot be read (the data module has said why).
std::optional<CompanyRecord> readCompanyRecord()
{
    CompanyRecord r;
    const bool read = readLiveAccounting(QStringLiteral("TDM.fnGetAccInfo"), [&](FbTransaction& tr) {
        FbQuery q(tr, QStringLiteral("SELECT DATATYPE, CODETYPE, SITEN FROM ACCDEF1 WHERE REC = 1"));
        q.Open();
        if (!q.Eof())
            r = CompanyRecord{q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsInteger()};
        q.Close();
    });
    if (!read)
        return std::nullopt;
    return r;
}

// The total items of the trial balance a data set of this kind starts with; none for
// medical corporations and the other individual code types.
const char* totalNameRows(const CompanyRecord& c)
{
    if (c.dataType == 1)
        return ":/dbupdate/acc105_corporation.sql";
    if (c.dataType == 2 && c.codeType == 1)
        return ":/dbupdate/acc105_general.sql";
    if (c.dataType == 2 && c.codeType == 2)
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
    const std::optional<CompanyRecord> company = readCompanyRecord();
    if (!company)
        return dbuIsqlFailed;
    Script s(Script::Accounting, 1, 0, 3, false);
    if (company->siten == 1) {
        s.Add(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=0,ZEIGAKU=0"));
        s.Add(QStringLiteral("WHERE SCODE=' ';"));
        s.Add(QStringLiteral("UPDATE KAMOKU_SZ SET KAKOZAN=0"));
        s.Add(QStringLiteral("WHERE SCODE=' ';"));
        s.Add(QStringLiteral("UPDATE KAMOKU_MS SET BYOSAN=0"));
        s.Add(QStringLiteral("WHERE SCODE=' ';"));
        s.Add(QStringLiteral("COMMIT;"));
    }
    s.AddResource(QStringLiteral(":/dbupdate/acc103.sql"));
    return s.Run();
}

int UserDbUpdate105()
{
    const std::optional<CompanyRecord> company = readCompanyRecord();
    if (!company)
        return dbuIsqlFailed;
    Script s(Script::Accounting, 1, 0, 5, false);
    s.AddResource(QStringLiteral(":/dbupdate/acc105.sql"));
    if (const char* rows = totalNameRows(*company))
        s.AddResource(QLatin1String(rows));
    s.Add(QStringLiteral("Commit;"));
    return s.Run();
}
