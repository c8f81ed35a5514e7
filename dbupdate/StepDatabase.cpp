#include "dbupdate/StepDatabase.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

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

// The token lives in the description of the version table, the program's own table that no
// step drops: the database's own description belongs to the operator. An earlier build kept it
// in the database's description, where a run of it that was cut may still have it.
const char kTokenTable[2][16] = {"VERSION", "ACCVERSION"};
const char kEarlierTokenPrefix[] = "QXDATAUP";

QString identitySql(int kind)
{
    return QStringLiteral("SELECT M.MON$CREATION_DATE, M.MON$PAGES, M.MON$PAGE_SIZE, R.RDB$DESCRIPTION, "
                          "(SELECT T.RDB$DESCRIPTION FROM RDB$RELATIONS T WHERE T.RDB$RELATION_NAME = '%1') "
                          "FROM MON$DATABASE M CROSS JOIN RDB$DATABASE R")
        .arg(QLatin1String(kTokenTable[kind == 0 ? 0 : 1]));
}

// The user objects that a step makes or changes, one row each (a name and the source, if
// any): the columns with their types, views, procedures, triggers and generators. Names and
// sources survive a backup and restore; the constraint triggers the engine makes do not keep
// their names, so they are left out.
const char kObjectsSql[] =
    "SELECT 'column ' || TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) || ' ' || F.RDB$FIELD_TYPE "
    "|| ' ' || COALESCE(F.RDB$FIELD_LENGTH, 0) || ' ' || COALESCE(F.RDB$FIELD_SCALE, 0) || ' ' "
    "|| COALESCE(RF.RDB$NULL_FLAG, 0), CAST(NULL AS BLOB SUB_TYPE TEXT) "
    "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
    "WHERE COALESCE(RF.RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'view ' || TRIM(RDB$RELATION_NAME), RDB$VIEW_SOURCE FROM RDB$RELATIONS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NOT NULL "
    "UNION ALL SELECT 'procedure ' || TRIM(RDB$PROCEDURE_NAME), RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'trigger ' || TRIM(T.RDB$TRIGGER_NAME) || ' ' || COALESCE(T.RDB$TRIGGER_INACTIVE, 0), "
    "T.RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS T WHERE COALESCE(T.RDB$SYSTEM_FLAG, 0) = 0 "
    "AND NOT EXISTS (SELECT 1 FROM RDB$CHECK_CONSTRAINTS C WHERE C.RDB$TRIGGER_NAME = T.RDB$TRIGGER_NAME) "
    "UNION ALL SELECT 'generator ' || TRIM(RDB$GENERATOR_NAME), CAST(NULL AS BLOB SUB_TYPE TEXT) FROM RDB$GENERATORS "
    "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0";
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
    const QString description = QString::fromLatin1(q.Field(3).AsBytes());
    identity.Token = QString::fromLatin1(q.Field(4).AsBytes());
    if (identity.Token.isEmpty() && description.startsWith(QLatin1String(kEarlierTokenPrefix)))
        identity.Token = description;
}

// A digest of the user objects of the open database (see kObjectsSql). Throws FbError.
QString readObjects(FbDatabase& db)
{
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    FbTransactionGuard guard(tr);
    FbQuery q(tr, QLatin1String(kObjectsSql));
    q.Open();
    QList<QByteArray> rows;
    for (; !q.Eof(); q.Next())
        rows << q.Field(0).AsBytes() + '\n' + q.Field(1).AsBytes();
    std::sort(rows.begin(), rows.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray& row : rows) {
        hash.addData(row);
        hash.addData(QByteArrayView("\0", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The identity row and the objects of the open database of the kind; false when it gives
// no row. Throws FbError.
bool readIdentityOf(FbDatabase& db, int kind, TDbIdentity& identity)
{
    if (!readFirstRowOf(db, identitySql(kind), [&](FbQuery& q) { readIdentityRow(q, identity); }))
        return false;
    identity.Objects = readObjects(db);
    return true;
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
        FbDatabase db;
        openOwn(kind, db);
        if (!readIdentityOf(db, kind, identity))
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
        if (!readIdentityOf(db, 1, identity)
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
        QString description;
        readFirstRowOf(db, QStringLiteral("SELECT RDB$DESCRIPTION FROM RDB$DATABASE"),
                       [&](FbQuery& q) { description = QString::fromLatin1(q.Field(0).AsBytes()); });
        FbTransaction tr(db, FbTransaction::ReadCommitted);
        FbTransactionGuard guard(tr);
        // A comment takes no parameter; the token is the run's own letters and digits.
        FbQuery q(tr, QStringLiteral("COMMENT ON TABLE %1 IS '%2'").arg(QLatin1String(kTokenTable[kind == 0 ? 0 : 1]), token));
        q.ExecQuery();
        // An earlier build's token is no description of the operator's: it goes.
        if (description.startsWith(QLatin1String(kEarlierTokenPrefix))) {
            FbQuery clear(tr, QStringLiteral("COMMENT ON DATABASE IS NULL"));
            clear.ExecQuery();
        }
        guard.Commit();
        return true;
    } catch (const FbError& e) {
        WriteErrorLog(QStringLiteral("TDbUpdateBox.RunDbUpdate"), e.Message());
        return false;
    }
}

bool DatabaseIsLocal()
{
    return TDM::FilesOnThisComputer(SystemDef().HOSTNAME);
}
