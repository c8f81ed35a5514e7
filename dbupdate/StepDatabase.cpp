#include "dbupdate/StepDatabase.h"

#include <QDateTime>
#include <QFile>

#include <functional>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

QString databaseFileOf(int kind)
{
    const TSystemDef& sd = SystemDef();
    return kind == 0 ? JoinPath(sd.SYSDIR, SysDbFileName) : JoinPath(sd.DataDir, DataDbFileName);
}

// Runs the query on a connection of its own and hands its first row to `read`. False when
// it gives no row; throws FbError when the database cannot be read.
bool readFirstRow(int kind, const QString& sql, const std::function<void(FbQuery&)>& read)
{
    const TSystemDef& sd = SystemDef();
    FbDatabase db;
    db.SetDatabaseName(kind == 0 ? TDM::DatabaseName(sd.HOSTNAME, sd.SYSDIR, SysDbFileName)
                                 : TDM::DatabaseName(sd.HOSTNAME, sd.DataDir, DataDbFileName));
    db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                  QStringLiteral("lc_ctype=SJIS_0208")});
    db.Open();
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    FbTransactionGuard guard(tr);
    FbQuery q(tr, sql);
    q.Open();
    if (q.Eof())
        return false;
    read(q);
    return true;
}

} // namespace

QString TDbVersion::Text() const
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor1).arg(Minor2);
}

bool ReadStoredVersion(int kind, TDbVersion& version)
{
    try {
        return readFirstRow(kind,
                            kind == 0 ? QStringLiteral("SELECT FIRST 1 MAJOR,MINOR1,MINOR2 FROM VERSION "
                                                       "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")
                                      : QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"),
                            [&](FbQuery& q) {
                                version = {q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsInteger()};
                            });
    } catch (const FbError&) {
        return false;
    }
}

bool IsReadOnlyDatabase(int kind)
{
    bool readOnly = false;
    readFirstRow(kind, QStringLiteral("SELECT MON$READ_ONLY FROM MON$DATABASE"),
                 [&](FbQuery& q) { readOnly = q.Field(0).AsInteger() == 1; });
    return readOnly;
}

bool ReadDatabaseIdentity(int kind, TDbIdentity& identity)
{
    identity = {};
    try {
        const QString sql = QStringLiteral("SELECT MON$CREATION_DATE, MON$PAGES, MON$PAGE_SIZE FROM MON$DATABASE");
        const bool read = readFirstRow(kind, sql, [&](FbQuery& q) {
            identity.Created = q.Field(0).AsDateTime().toString(Qt::ISODateWithMs);
            identity.Pages = q.Field(1).AsInt64();
            identity.PageSize = q.Field(2).AsInteger();
        });
        if (!read)
            return false;
    } catch (const FbError&) {
        return false;
    }
    if (!DatabaseIsLocal())
        return true;
    struct stat st {};
    if (::stat(QFile::encodeName(databaseFileOf(kind)).constData(), &st) != 0)
        return false;
    identity.Device = st.st_dev;
    identity.Inode = st.st_ino;
    return true;
}

bool DatabaseIsLocal()
{
    return ConnectMode == cmStandAlone || SystemDef().HOSTNAME == QLatin1String(TDM::kLocalServer);
}
