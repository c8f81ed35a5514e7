#include "dbupdate/StepDatabase.h"

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

void openStepDatabase(FbDatabase& db, int kind)
{
    const TSystemDef& sd = SystemDef();
    db.SetDatabaseName(kind == 0 ? TDM::DatabaseName(sd.HOSTNAME, sd.SYSDIR, SysDbFileName)
                                 : TDM::DatabaseName(sd.HOSTNAME, sd.DataDir, DataDbFileName));
    db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                  QStringLiteral("lc_ctype=SJIS_0208")});
    db.Open();
}

} // namespace

QString TDbVersion::Text() const
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor1).arg(Minor2);
}

bool ReadStoredVersion(int kind, TDbVersion& version)
{
    try {
        FbDatabase db;
        openStepDatabase(db, kind);
        FbTransaction tr(db, FbTransaction::ReadCommitted);
        FbTransactionGuard guard(tr);
        FbQuery q(tr, kind == 0 ? QStringLiteral("SELECT FIRST 1 MAJOR,MINOR1,MINOR2 FROM VERSION "
                                                 "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")
                                : QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"));
        q.Open();
        if (q.Eof())
            return false;
        version = {q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsInteger()};
        return true;
    } catch (const FbError&) {
        return false;
    }
}

bool IsReadOnlyDatabase(int kind)
{
    FbDatabase db;
    openStepDatabase(db, kind);
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    FbTransactionGuard guard(tr);
    FbQuery q(tr, QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"));
    q.Open();
    return !q.Eof() && q.Field(0).AsInteger() == 1;
}
