// The accounting steps 2.0.0 (the data format of release 10) and 2.0.4 (the cash-book
// exchange): fixed statements, and in 2.0.4 the initial depreciation journals of a
// real-estate sole proprietor, reloaded after a look at the live database.
#include "dbupdate/steps/UserDbUpdateProcs.h"

#include <stdexcept>

#include <QString>
#include <QStringList>

#include "core/FbErrorLog.h"
#include "core/TACCINF.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveData.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// What the depreciation settings check finds in the live database.
struct RealEstateSettings
{
    int initRows = 0;        // rows of KS_SETSWK_INIT for account 1401
    QStringList facilities;  // the facilities whose settings are made again
};

// Reads the count and the facility codes; false when the database could not be opened
// or read (already shown).
bool readRealEstateSettings(RealEstateSettings& found)
{
    return readLiveAccounting(QStringLiteral("UserDbUpdate204.readRealEstateSettings"), [&](FbTransaction& tr) {
        FbQuery count(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM KS_SETSWK_INIT WHERE KCODE='1401'"));
        count.Open();
        found.initRows = count.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        count.Close();
        if (AccInf().SITEN == 1) {
            FbQuery codes(tr, QStringLiteral("SELECT SCODE FROM SISETUMST ORDER BY SCODE"));
            for (codes.Open(); !codes.Eof(); codes.Next())
                found.facilities << codes.Field(0).AsString();
        } else {
            found.facilities << QStringLiteral(" ");
        }
    });
}

} // namespace

int UserDbUpdate200()
{
    TDbUpdateScript s(TDbUpdateScript::Accounting, 2, 0, 0, false);
    s.AddResource(QStringLiteral(":/dbupdate/acc200_readers.sql"));
    s.AddResource(QStringLiteral(":/dbupdate/acc200.sql"));
    if (AccInf().DATATYPE == 2)
        s.AddResource(QStringLiteral(":/dbupdate/acc200_kojin.sql"));
    s.AddResource(QStringLiteral(":/dbupdate/acc200b.sql"));
    return s.Run();
}

int UserDbUpdate204()
{
    TDbUpdateScript s(TDbUpdateScript::Accounting, 2, 0, 4, false);
    s.AddResource(QStringLiteral(":/dbupdate/acc204.sql"));
    if (AccInf().DATATYPE == 2 && AccInf().CODETYPE == 2) {
        RealEstateSettings found;
        if (!readRealEstateSettings(found))
            return dbuIsqlFailed;
        if (found.initRows == 0) {
            s.AddResource(QStringLiteral(":/dbupdate/acc204_fudousan.sql"));
            // The codes come from the database: quoted, never pasted, into a script that
            // runs with full rights.
            try {
                for (const QString& scode : found.facilities)
                    s.Add(QStringLiteral("EXECUTE PROCEDURE SP_KS_INSSETSWK_CALL_SISETU(%1);").arg(sqlQuote(scode)));
            } catch (const std::invalid_argument& e) {
                fnShowError(QStringLiteral("減価償却仕訳設定の確認に失敗しました。"), QString::fromUtf8(e.what()));
                return dbuIsqlFailed;
            }
            s.Add(QStringLiteral("COMMIT;"));
        }
    }
    s.AddResource(QStringLiteral(":/dbupdate/acc204b.sql"));
    return s.Run();
}
