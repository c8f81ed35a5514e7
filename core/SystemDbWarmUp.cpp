#include "core/SystemDbWarmUp.h"

#include <QString>
#include <QStringList>

#include "core/AppGlobals.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"

void WarmUpSystemDb()
{
    if (ConnectMode != cmStandAlone)
        return;
    const TSystemDef& sd = SystemDef();
    FbDatabase db;
    db.SetDatabaseName(TDM::DatabaseName(QString(), sd.SYSDIR, SysDbFileName));
    db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                  QStringLiteral("lc_ctype=SJIS_0208")});
    try {
        db.Open();
    } catch (const FbError&) {
        // The log-on attaches again and reports what is wrong.
    }
    db.Close();
}
