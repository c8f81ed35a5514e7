#include "dbupdate/StepDatabase.h"

#include <QDateTime>
#include <QFile>

#include <functional>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TMojiBunkatu.h"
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

const char kIdentitySql[] = "SELECT M.MON$CREATION_DATE, M.MON$PAGES, M.MON$PAGE_SIZE, R.RDB$DESCRIPTION "
                            "FROM MON$DATABASE M CROSS JOIN RDB$DATABASE R";
const char kAccVersionSql[] = "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1";

// The database of the kind on a connection of its own, opened. Throws FbError.
void openOwn(int kind, FbDatabase& db)
{
    const TSystemDef& sd = SystemDef();
    db.SetDatabaseName(kind == 0 ? TDM::DatabaseName(sd.HOSTNAME, sd.SYSDIR, SysDbFileName)
                                 : TDM::DatabaseName(sd.HOSTNAME, sd.DataDir, DataDbFileName));
    db.SetParams({QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
                  QStringLiteral("lc_ctype=SJIS_0208")});
    db.Open();
}

// Runs the query on the open database and hands its first row to `read`. False when it
// gives no row; throws FbError when the database cannot be read.
bool readFirstRowOf(FbDatabase& db, const QString& sql, const std::function<void(FbQuery&)>& read)
{
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    FbTransactionGuard guard(tr);
    FbQuery q(tr, sql);
    q.Open();
    if (q.Eof())
        return false;
    read(q);
    return true;
}

// The same on a connection of its own to the database of the kind.
bool readFirstRow(int kind, const QString& sql, const std::function<void(FbQuery&)>& read)
{
    FbDatabase db;
    openOwn(kind, db);
    return readFirstRowOf(db, sql, read);
}

void readIdentityRow(FbQuery& q, TDbIdentity& identity)
{
    identity.Created = q.Field(0).AsDateTime().toString(Qt::ISODateWithMs);
    identity.Pages = q.Field(1).AsInt64();
    identity.PageSize = q.Field(2).AsInteger();
    identity.Token = QString::fromLatin1(q.Field(3).AsBytes());
}

// The file's device and inode into the identity; false when it cannot be looked at.
bool readFileIdentity(const QString& file, TDbIdentity& identity)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    identity.Device = st.st_dev;
    identity.Inode = st.st_ino;
    return true;
}

} // namespace

QString TDbVersion::Text() const
{
    return QStringLiteral("%1.%2.%3").arg(Major).arg(Minor1).arg(Minor2);
}

bool TDbVersion::FromText(const QString& text, TDbVersion& version)
{
    version = {};
    TMojiBunkatu splitter;
    splitter.Separator = QLatin1Char('.');
    splitter.Split(text);
    if (splitter.Count != 3)
        return false;
    bool a = false, b = false, c = false;
    version = {splitter.GetItem(0).toInt(&a), splitter.GetItem(1).toInt(&b), splitter.GetItem(2).toInt(&c)};
    return a && b && c;
}

bool ReadStoredVersion(int kind, TDbVersion& version)
{
    try {
        return readFirstRow(kind,
                            kind == 0 ? QStringLiteral("SELECT FIRST 1 MAJOR,MINOR1,MINOR2 FROM VERSION "
                                                       "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC")
                                      : QLatin1String(kAccVersionSql),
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
        if (!readFirstRow(kind, QLatin1String(kIdentitySql), [&](FbQuery& q) { readIdentityRow(q, identity); }))
            return false;
    } catch (const FbError&) {
        return false;
    }
    return !DatabaseIsLocal() || readFileIdentity(databaseFileOf(kind), identity);
}

bool ReadOpenDatabase(FbDatabase& db, const QString& file, bool local, TDbIdentity& identity, TDbVersion& version)
{
    identity = {};
    version = {};
    try {
        if (!readFirstRowOf(db, QLatin1String(kIdentitySql), [&](FbQuery& q) { readIdentityRow(q, identity); })
            || !readFirstRowOf(db, QLatin1String(kAccVersionSql), [&](FbQuery& q) {
                   version = {q.Field(0).AsInteger(), q.Field(1).AsInteger(), q.Field(2).AsInteger()};
               }))
            return false;
    } catch (const FbError&) {
        return false;
    }
    return !local || readFileIdentity(file, identity);
}

bool WriteRunToken(int kind, const QString& token)
{
    try {
        FbDatabase db;
        openOwn(kind, db);
        FbTransaction tr(db, FbTransaction::ReadCommitted);
        FbTransactionGuard guard(tr);
        // A comment takes no parameter; the token is the run's own letters and digits.
        FbQuery q(tr, QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(token));
        q.ExecQuery();
        guard.Commit();
        return true;
    } catch (const FbError& e) {
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"), e.Message());
        return false;
    }
}

bool DatabaseIsLocal()
{
    return ConnectMode == cmStandAlone || SystemDef().HOSTNAME == QLatin1String(TDM::kLocalServer);
}
