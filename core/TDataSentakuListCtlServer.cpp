// The shared-server tables kept in step with the catalogue rows of shared data sets.
#include "core/TDataSentakuListCtl.h"

#include <QDir>

#include "core/FolderUtils.h"
#include "core/SjisText.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "core/DataListFields.h"

namespace {

// Three values find a server row: group, drive letter and path. REC is left out because callers
// learn it from this lookup.
const char kServerKey[] = "WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (PASNAME=:PASNAME)";
// The one list yields both the columns and, with a colon before each name, the parameters, so the
// two halves cannot drift apart. %1 becomes "ROWNO," for a child table and nothing otherwise.
const char kServerInsertColumns[] =
    "GROUPID,DRIVELETTER,REC,%1ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,"
    "NENDO,KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,"
    "DATA_STATUS,YOBI1,YOBI2,YOBI3";
// The key columns GROUPID, DRIVELETTER and REC are not set here, nor are ENTTEXT and SHOUGOU,
// which setServerUpdate adds on request. The last line ends without a comma, so a WHERE or a
// further assignment can follow.
const char* const kServerSetLines[] = {
    "SET PASNAME=:PASNAME,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,",
    "NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,DATALOCK=:DATALOCK,TANTOU=:TANTOU,",
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,",
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,"
    "YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3",
};

const QString kServerUpdateFailed = QStringLiteral("共有データリストの更新に失敗しました。");
const QString kServerChildUpdateFailed = QStringLiteral("共有(子)データリストの更新に失敗しました。");
const QString kServerChildDeleteFailed = QStringLiteral("共有(子)データリストの削除に失敗しました。");

// "INSERT INTO <table>(<columns>) VALUES(<:columns>)"; a child row has ROWNO after REC.
void setServerInsert(FbQuery& q, const char* table, bool child)
{
    const QString columns = QString::fromLatin1(kServerInsertColumns).arg(child ? QStringLiteral("ROWNO,") : QString());
    QStringList values = columns.split(QLatin1Char(','));
    // For example, "REC" becomes ":REC". The names must hold no blanks, since the list is split at
    // commas alone.
    for (QString& v : values)
        v.prepend(QLatin1Char(':'));
    q.SetSQL(QStringLiteral("INSERT INTO ") + QLatin1String(table) + QLatin1Char('(') + columns + QLatin1Char(')'));
    q.AddLine(QStringLiteral("VALUES(") + values.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// The statement has no WHERE yet. The caller must add one before running it, or every row of the
// table is overwritten.
void setServerUpdate(FbQuery& q, const char* table, bool withNames)
{
    q.SetSQL(QStringLiteral("UPDATE ") + QLatin1String(table));
    for (const char* line : kServerSetLines)
        q.AddLine(QLatin1String(line));
    if (withNames)
        q.AddLine(QStringLiteral(",ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU"));
}

// The REC of the last row with the key (group, drive, path); 0 when there is none.
int32_t findRec(FbQuery& q, const char* table, const TDataListRec& rec)
{
    q.SetSQL(QStringLiteral("SELECT REC FROM ") + QLatin1String(table));
    q.AddLine(QLatin1String(kServerKey));
    BindDataListParams(q, rec);
    int32_t found = 0;
    for (q.Open(); !q.Eof(); q.Next())
        found = q.FieldByName(QStringLiteral("REC")).AsInteger();
    q.Close();
    return found;
}

} // namespace

bool TDataSentakuListCtl::UpdateServerDataListRecord(TDataListRec& rec, int names, bool show)
{
    // A row with NETDRIVE 0 has nothing to mirror on the server, which counts as success.
    if (rec.NETDRIVE == 0)
        return true;
    if (rec.GASSAN == kGassanChild)
        return UpdateServerDataListChildRecord(rec, names, show);
    return run("UpdateServerDataListRecord", kServerUpdateFailed, byShow(show), OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr);
        // The caller's REC is replaced by the number the server table uses, and every statement
        // below that binds REC relies on it.
        rec.REC = findRec(q, "SERVERDATALIST", rec);
        bool withNames = names == 1;
        // A row is inserted or updated only while its folder can be reached. The delete and the
        // lock update further down run either way.
        if (QDir(rec.PASNAME).exists()) {
            if (rec.REC == 0) {
                withNames = true;
                q.SetSQL(QStringLiteral("SELECT MAX(REC) AS RECMAX FROM SERVERDATALIST"));
                q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                BindDataListParams(q, rec);
                q.Open();
                // Numbers run separately for each group and drive: with a highest REC of 7, the
                // new row gets 8.
                rec.REC = 1 + q.FieldByName(QStringLiteral("RECMAX")).AsInteger();
                q.Close();
                setServerInsert(q, "SERVERDATALIST", false);
            } else {
                setServerUpdate(q, "SERVERDATALIST", withNames);
                // The row is addressed by the REC just found, as PASNAME is itself among the
                // columns being set.
                q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
            }
            BindDataListParams(q, rec);
            q.ExecQuery();
        }
        // A named row without fiscal dates holds no data set.
        if (!IsFreeAreaName(rec.ENTTEXT) && IsZeroDate(rec.KISHU) && IsZeroDate(rec.KIMATU)) {
            // This comes after the write, so a row inserted or updated above can be removed again
            // within the same transaction.
            q.SetSQL(QStringLiteral("DELETE FROM SERVERDATALIST"));
            q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC)"));
            BindDataListParams(q, rec);
            q.ExecQuery();
        }
        // The local rows of this shared data set take its lock holder.
        q.SetSQL(QStringLiteral("UPDATE DATALIST"));
        q.AddLine(QStringLiteral("SET DATALOCK=:DATALOCK"));
        // Only the path is compared, so local rows of other groups that point at the same folder
        // take the lock value too.
        q.AddLine(QStringLiteral("WHERE PASNAME=:PASNAME"));
        BindDataListParams(q, rec);
        q.ExecQuery();
        commitWrite(tr);
    });
}

bool TDataSentakuListCtl::UpdateServerDataListChildRecord(TDataListRec& rec, int names, bool show)
{
    if (rec.NETDRIVE == 0)
        return true;
    return run("UpdateServerDataListChildRecord", kServerChildUpdateFailed, byShow(show), OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr);
        rec.REC = findRec(q, "CHILD_SERVERDATALIST", rec);
        bool withNames = names == 1;
        bool exists = rec.REC > 0;
        if (!exists) {
            withNames = true;
            // The parent is looked up through a copy, because rec must keep the child's own path
            // for the insert and the lock update below.
            TDataListRec area = rec;
            // The path is cut at its last component: "/srv/sv0003/b1" gives "/srv/sv0003". It is
            // brought to host form first because the cut counts on forward slashes.
            area.PASNAME = fnExcludeBackslash(ToHostPath(rec.PASNAME)).section(QLatin1Char('/'), 0, -2);
            // A new child takes its parent's REC, so siblings share that number and differ by
            // ROWNO.
            rec.REC = findRec(q, "SERVERDATALIST", area);
        }
        if (rec.REC > 0) { // a child whose area is not listed is not written
            if (!exists) {
                setServerInsert(q, "CHILD_SERVERDATALIST", true);
            } else {
                setServerUpdate(q, "CHILD_SERVERDATALIST", withNames);
                // REC alone would match all children of the area. ROWNO comes from the caller,
                // while REC was found by path.
                q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) AND (REC=:REC) "
                                         "AND (ROWNO=:ROWNO)"));
            }
            BindDataListParams(q, rec);
            q.ExecQuery();
        }
        // The local child rows take the lock value even when no server row was written.
        q.SetSQL(QStringLiteral("UPDATE CHILD_DATALIST"));
        q.AddLine(QStringLiteral("SET DATALOCK=:DATALOCK"));
        q.AddLine(QStringLiteral("WHERE PASNAME=:PASNAME"));
        BindDataListParams(q, rec);
        q.ExecQuery();
        commitWrite(tr);
    });
}

bool TDataSentakuListCtl::DeleteServerDataListChildRecord(const TDataListRec& rec, bool show)
{
    if (rec.NETDRIVE == 0)
        return true;
    // A blank path is refused before a transaction is started.
    if (fnAllTrim(rec.PASNAME).isEmpty())
        return false;
    return run("DeleteServerDataListChildRecord", kServerChildDeleteFailed, byShow(show), OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("DELETE FROM CHILD_SERVERDATALIST"));
        // A child removes its own row only; a row of another kind removes all children under its
        // REC. REC is used as passed in, without a lookup by path, so it must already be the
        // server's number.
        q.AddLine(rec.GASSAN == kGassanChild
                      ? QStringLiteral("WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC AND ROWNO=:ROWNO")
                      : QStringLiteral("WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER AND REC=:REC"));
        BindDataListParams(q, rec);
        q.ExecQuery();
        commitWrite(tr);
    });
}

// Nothing is reserved here: the name is only computed, and a second call before a row is stored
// yields the same one.
void TDataSentakuListCtl::GetNewServerAreaName(const QString& sharedRoot, int32_t increment, QString& name)
{
    name.clear();
    int32_t number = 0;
    const bool done = run("GetNewServerAreaName", QString(), Report::Nothing, OnError::Commit,
                          [&](FbTransactionGuard& tr) {
        // MAX compares text, which follows the numbers because they are padded to four digits:
        // "sv0009" sorts before "sv0010".
        FbQuery q(tr, QStringLiteral("SELECT MAX(PASNAME) AS MAXPATH FROM SERVERDATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER) "
                                 "AND (PASNAME STARTING WITH :AREAPREFIX)"));
        bindKeys(q);
        q.Bind({{"DRIVELETTER", SharedRootLetter(sharedRoot)}, {"AREAPREFIX", JoinPath(sharedRoot, QStringLiteral("sv"))}});
        q.Open();
        // With ".../sv0012" as the highest path and an increment of 1, the number is 13 and the
        // name "sv0013". Text that is no number counts as 0, leaving just the increment.
        number = q.FieldByName(QStringLiteral("MAXPATH")).AsString().right(4).toInt() + increment;
        q.Close();
        tr.Commit();
    });
    // When the query fails, the caller still gets a name, the first of the series.
    name = done ? QStringLiteral("sv%1").arg(number, 4, 10, QLatin1Char('0')) : QStringLiteral("sv0001");
}
