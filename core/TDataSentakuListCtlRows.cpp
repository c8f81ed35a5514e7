// Single-row operations of the local catalogue and its distributed children.
#include "core/TDataSentakuListCtl.h"

#include <vector>

#include "core/AppGlobals.h"
#include "core/DateText.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/SjisText.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "core/DataListFields.h"

namespace {

// Finds, reads, writes, deletes and locks catalogue rows by number or by path. A path is first
// turned into the stored PASNAME or the REC, and the row is then read or written by that key. The
// connection mode decides the way: stand-alone takes the number from the folder name, while
// client-server and server-based modes search the table by path. Database work goes through run,
// so an operation called inside another joins the transaction already open, and a parent row's
// children and shared copy change together with it. Writers that finish end in commitWrite;
// lockRow and unlockRow leave the commit to their caller.
const char kRowColumns[] =
    "REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,"
    "TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// ROWNO is a real column here, while the parent list supplies a constant 0 under the same name, so
// ReadDataListFields can read either result with one set of field names.
const char kChildRowColumns[] =
    "REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,"
    "TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";

// The SET lines of a catalogue row update (local and child tables).
const char* const kUpdateSetLines[] = {
    "SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,",
    "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,",
    "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,",
    "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_TEXT,",
    "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_STATUS,"
    "YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3",
};

const QString kInsertFailed = QStringLiteral("データリストの追加に失敗しました。");
const QString kUpdateFailed = QStringLiteral("データリストの更新に失敗しました。");
const QString kDeleteFailed = QStringLiteral("データリストの削除に失敗しました。");
const QString kMaxRecFailed = QStringLiteral("最大のレコー番号の取得に失敗しました。");
const QString kTorokuFailed = QStringLiteral("データリストの登録チェックに失敗しました。");
const QString kChildListFailed = QStringLiteral("(子)データリストの取得に失敗しました。");
const QString kChildUpdateFailed = QStringLiteral("(子)データリストの更新に失敗しました。");
const QString kChildDeleteFailed = QStringLiteral("(子)データリストの削除に失敗しました。");

// Tests the text after fnAllTrim. Lookups and writers use it to turn away a record without a path
// before any statement runs.
bool isBlank(const QString& text)
{
    return fnAllTrim(text).isEmpty();
}

// Adds only the SET part. The caller must add its WHERE line next and bind afterwards; without the
// WHERE the update would hit every row of the table.
void addUpdateSetLines(FbQuery& q)
{
    for (const char* line : kUpdateSetLines)
        q.AddLine(QLatin1String(line));
}

// The parts of a path in host form, without empty ones.
QStringList pathParts(const QString& path)
{
    // Skipping empty parts matters for a path with a trailing separator: its last part would
    // otherwise be an empty string, which converts to row number 0.
    return ToHostPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Text that gives no valid date becomes kZeroDate, the same value InitDataListRecord uses for an
// unset period.
QDate infoDate(const QString& text)
{
    const QDate d = fnStrToDateDef(text);
    return d.isValid() ? d : kZeroDate;
}

} // namespace

// Besides preparing a new record, this is how lookups answer "nothing found": called with an empty
// path it leaves REC at 0, which callers test. It resets only the row's own fields; a
// TDataSentakuRec keeps its CHILDREN and CHILDCOUNT.
void TDataSentakuListCtl::InitDataListRecord(TDataListRec& rec, const QString& path)
{
    rec.REC = 0;
    rec.ROWNO = 0;
    rec.GROUPID = SystemDef().GROUPID;
    rec.DATACODE.clear();
    rec.ENTTEXT.clear();
    rec.SHOUGOU.clear();
    rec.KIKANTEXT.clear();
    rec.VER_TEXT.clear();
    rec.YOBI1.clear();
    rec.YOBI2.clear();
    rec.YOBI3.clear();
    rec.DISPNAME.clear();
    rec.NENDO = 1;
    rec.KISHU = kZeroDate;
    rec.KIMATU = kZeroDate;
    rec.NETDRIVE = 0;
    rec.DATATYPE = 0;
    rec.CODETYPE = 0;
    rec.DATALOCK = 0;
    rec.KYOYULOCK = 0;
    rec.TANTOU = 0;
    rec.VER_MAJOR = 0;
    rec.VER_MINOR1 = 0;
    rec.VER_MINOR2 = 0;
    rec.UPDATE_LOCK = 0;
    rec.GASSAN = 0;
    rec.DATA_STATUS = 0;
    rec.PASNAME = path;
    // Comes last because it works from the record, which must already hold the new PASNAME and the
    // cleared numbers.
    MakeDataPath(rec);
}

// GROUPID is taken from the running system's settings, not from the data set, so a data set made
// elsewhere is listed under this installation's group.
void TDataSentakuListCtl::CopyDataSetFields(const TDataInfomationRec& info, TDataListRec& rec)
{
    rec.GROUPID = SystemDef().GROUPID;
    rec.DATACODE = info.CODE;
    rec.SHOUGOU = info.SHOUGOU;
    rec.NENDO = info.NENDO;
    rec.DATATYPE = info.DATAKBN;
    rec.CODETYPE = info.CODEKBN;
    rec.TANTOU = info.TANTO;
    rec.VER_MAJOR = info.MAJOR;
    rec.VER_MINOR1 = info.MINOR1;
    rec.VER_MINOR2 = info.MINOR2;
    rec.VER_TEXT = info.VERSION2;
    rec.KISHU = infoDate(info.KISHU);
    rec.KIMATU = infoDate(info.KIMATU);
}

// The caller must have set ROWNO, NETDRIVE and PASNAME beforehand, since they are read here and
// not filled from info. CopyDataSetFields has to run first: the period text needs KISHU and
// KIMATU, and the lock's log-in code is looked up with GROUPID.
void TDataSentakuListCtl::SetDataListRecFromInfo(const TDataInfomationRec& info, TDataListRec& rec)
{
    const TSystemDef& sd = SystemDef();
    CopyDataSetFields(info, rec);
    rec.ENTTEXT = info.DATALISTNAME;
    rec.UPDATE_LOCK = info.UPDATE_LOCK;
    rec.KIKANTEXT = fnDateToWareki(rec.KISHU, rec.KIMATU);
    // Cleared before the test below so that a lock left in the record from an earlier read does
    // not survive when the data set names no operator.
    rec.DATALOCK = 0;
    if (rec.ROWNO > 0)
        rec.GASSAN = kGassanChild;
    // The data set stores an operator number while DATALOCK holds a log-in code, so the number is
    // converted before it goes into the row.
    if (info.STATUS == 3 && info.OPCODE != 0)
        rec.DATALOCK = LoginCodeOfOpNo(info.OPCODE, rec.GROUPID);
    // Only sets the flag, and only when the shared state belongs to the current operator. In other
    // cases KYOYULOCK keeps the value the caller brought.
    if (info.SHARE_STATUS == 2 && info.SHARE_OPCODE == sd.OPNO)
        rec.KYOYULOCK = 1;
    // A shared row may still carry the name of a free area, which says nothing about its contents,
    // so it falls back to SHOUGOU just as an empty name does.
    if (rec.ENTTEXT.isEmpty() || (rec.NETDRIVE != 0 && IsFreeAreaName(rec.ENTTEXT)))
        rec.ENTTEXT = rec.SHOUGOU;
    rec.DISPNAME = rec.ENTTEXT;
    MakeDataPath(rec);
}

// The number is padded to two digits: index 0 gives "01 " and index 11 gives "12 ". The text is
// rebuilt from ENTTEXT each time, so calling it again after a child was removed renumbers the list
// without stacking prefixes.
void TDataSentakuListCtl::NumberChildren(TDataSentakuRec& rec)
{
    for (size_t i = 0; i < rec.CHILDREN.size(); ++i)
        rec.CHILDREN[i].DISPNAME = QStringLiteral("%1 ").arg(i + 1, 2, 10, QLatin1Char('0')) + rec.CHILDREN[i].ENTTEXT;
}

void TDataSentakuListCtl::RemoveChild(TDataSentakuRec& rec, int index)
{
    if (index >= 0 && index < static_cast<int>(rec.CHILDREN.size()))
        rec.CHILDREN.erase(rec.CHILDREN.begin() + index);
    rec.CHILDCOUNT = rec.CHILDCOUNT > 0 ? rec.CHILDCOUNT - 1 : 0;
    // Keeps the vector no longer than the count. With three children and a count of 3, removing
    // index 1 leaves two entries and a count of 2, so nothing is cut; the resize acts only where
    // the vector held more entries than the count said.
    if (static_cast<int>(rec.CHILDREN.size()) > rec.CHILDCOUNT)
        rec.CHILDREN.resize(static_cast<size_t>(rec.CHILDCOUNT));
}

// Mode 0 looks the row up by its number, mode 1 by its path. When no row matches, the fields are
// not reset, so a caller that must tell the difference prepares the record first, as
// GetDataListRecNo does with REC 0.
void TDataSentakuListCtl::GetDataListRecord(int mode, TDataListRec& rec, bool show)
{
    if (FServerList == 1)
        return;
    QString wanted;
    if (mode == 1) {
        // Kept aside because GetLocalPathToData may replace PASNAME with the stored shared name,
        // while the loop below still has to recognise the path that was asked for.
        wanted = rec.PASNAME;
        if (!GetLocalPathToData(rec.PASNAME, rec)) {
            InitDataListRecord(rec, QString());
            return;
        }
    } else if (mode != 0) {
        InitDataListRecord(rec, QString());
        return;
    }
    // Decided before the query because reading a row overwrites the fields of rec, GASSAN among
    // them.
    const bool child = rec.GASSAN == kGassanChild;
    run("GetDataListRecord", kListFailed, byShow(show), OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT ") + QLatin1String(child ? kChildRowColumns : kRowColumns));
        q.AddLine(QStringLiteral("FROM ") + (child ? QStringLiteral("CHILD_DATALIST") : m_tableName));
        if (mode == 0)
            q.AddLine(child ? QStringLiteral("WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)")
                            : QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        else
            q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        // CHILD_DATALIST is queried without a data place condition; only the parent table can be
        // the one divided by data place.
        if (!child)
            q.AddLine(placeCondition());
        // Binds a key only where the statement names it, so one call serves both the parent and
        // the child form of the query.
        bindKeys(q);
        if (mode == 0) {
            q.Bind({{"REC", rec.REC}});
            if (child)
                q.Bind({{"ROWNO", rec.ROWNO}});
        } else {
            q.Bind({{"PASNAME", rec.PASNAME.toUpper()}});
        }
        for (q.Open(); !q.Eof(); q.Next()) {
            ReadDataListFields(q, rec, DataListRead::Stored);
            // The comparison in upper case can match more than one row. Reading stops at the row
            // whose DATAPATH is exactly the wanted path; if none is, the last row read stays in
            // rec.
            if (mode == 1 && rec.DATAPATH == wanted)
                break;
        }
        q.Close();
        tr.Commit();
    });
}

// Puts into rec.PASNAME the name under which the catalogue stores the path. True means the path
// was usable, not that a row was found: with no match PASNAME stays the given path.
// GetDataListRecord passes rec.PASNAME itself as path, so path can change as soon as PASNAME is
// assigned.
bool TDataSentakuListCtl::GetLocalPathToData(const QString& path, TDataListRec& rec)
{
    if (FServerList == 1)
        return true;
    rec.PASNAME = path;
    if (isBlank(path))
        return false;
    // In these modes the catalogue is searched by the path as given, so no conversion is needed.
    if (FConnectMode == cmClientServer || FConnectMode == cmServerBased)
        return true;
    const bool child = rec.GASSAN == kGassanChild;
    return run("GetLocalPathToData", QString(), Report::DbErrorsOnly, OnError::Rollback, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, child ? QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST")
                            : QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        bindKeys(q);
        q.Bind({{"PASNAME", path.toUpper()}});
        const int count = ReadCount(q);
        // A path of this computer is its own universal name: the folder number in it
        // finds the row that owns the working folder.
        if (count == 0) {
            // Split before the loops below assign rec.PASNAME, because path may refer to that very
            // string.
            const QStringList parts = pathParts(path);
            if (!child) {
                q.SetSQL(QStringLiteral("SELECT PASNAME FROM DATALIST"));
                q.AddLine(QStringLiteral("WHERE (REC=:REC)"));
                // A path ending in folder 12 looks up REC 12. A last part that is not a number
                // converts to 0.
                q.Bind({{"REC", parts.isEmpty() ? 0 : parts.last().toInt()}});
                for (q.Open(); !q.Eof(); q.Next()) {
                    rec.PASNAME = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                    MakeDataPath(rec);
                }
                q.Close();
            } else if (parts.size() >= 2) {
                q.SetSQL(QStringLiteral("SELECT PASNAME FROM CHILD_DATALIST"));
                q.AddLine(QStringLiteral("WHERE (REC=:REC)"));
                // A child's folder lies inside its parent's, so the second part from the end is
                // the parent's REC. For a path ending in 12 and then 03, the children of row 12
                // are read and the one whose stored path also ends in 03 gives the name.
                q.Bind({{"REC", parts[parts.size() - 2].toInt()}});
                for (q.Open(); !q.Eof(); q.Next()) {
                    const QString stored = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                    const QStringList storedParts = pathParts(stored);
                    if (!storedParts.isEmpty() && storedParts.last() == parts.last()) {
                        rec.PASNAME = stored;
                        MakeDataPath(rec);
                    }
                }
                q.Close();
            }
        }
        tr.Commit();
    });
}

// Gives the stored shared path of a local working folder together with the row's NETDRIVE and
// KYOYULOCK. The outputs get their defaults before the query, so after a reported database error,
// or when no row is found, they normally hold the path itself, 0 and 0.
bool TDataSentakuListCtl::ConvLocalPathToSharePath(const QString& path, QString& sharePath, int32_t& netDrive,
                                                   int32_t& kyoyuLock)
{
    if (FServerList == 1)
        return true;
    sharePath = path;
    netDrive = 0;
    kyoyuLock = 0;
    if (isBlank(path))
        return false;
    if (FConnectMode == cmClientServer || FConnectMode == cmServerBased)
        return true;
    return run("ConvLocalPathToSharePath", QString(), Report::DbErrorsOnly, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1)"));
        // UNION merges equal rows, so two counts of 1 come back as a single 1. That does no harm
        // because the sum is only tested for zero: it is 0 exactly when neither table holds the
        // path.
        q.AddLine(QStringLiteral("UNION"));
        q.AddLine(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"));
        // The two halves use separately named parameters, which bindKeys does not cover, so each
        // is bound here by name.
        for (const char* n : {"GROUPID1", "GROUPID2"})
            q.ParamByName(QLatin1String(n)).SetInteger(SystemDef().GROUPID);
        for (const char* n : {"PASNAME1", "PASNAME2"})
            q.ParamByName(QLatin1String(n)).SetString(path.toUpper());
        int sum = 0;
        for (q.Open(); !q.Eof(); q.Next())
            sum += q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // A path already stored in either table needs no conversion. Otherwise its folder number
        // leads to the owning row: a path that splits into 12 and 03 becomes the PASNAME of row 12
        // with 03 joined to it.
        if (sum == 0) {
            QString folderNo, subFolder;
            fnSplitDataPath(path, folderNo, subFolder);
            q.SetSQL(QStringLiteral("SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST"));
            q.AddLine(QStringLiteral("WHERE REC=:REC"));
            q.Bind({{"REC", folderNo.toInt()}});
            for (q.Open(); !q.Eof(); q.Next()) {
                sharePath = q.FieldByName(QStringLiteral("PASNAME")).AsString();
                if (!subFolder.isEmpty())
                    sharePath = JoinPath(sharePath, subFolder);
                netDrive = q.FieldByName(QStringLiteral("NETDRIVE")).AsInteger();
                kyoyuLock = q.FieldByName(QStringLiteral("KYOYULOCK")).AsInteger();
            }
            q.Close();
        }
        tr.Commit();
    });
}

// Outside the client-server and server-based modes the number comes straight from the folder name
// without a query, so it does not prove that the row exists. A folder name that is not a number
// gives 0.
void TDataSentakuListCtl::GetDataListRecNo(const QString& path, int32_t& number)
{
    number = 0;
    if (isBlank(path))
        return;
    if (FConnectMode == cmClientServer || FConnectMode == cmServerBased) {
        TDataListRec rec;
        // Sets REC to 0, which remains the answer when the lookup finds no row.
        InitDataListRecord(rec, path);
        GetDataListRecord(1, rec, true);
        number = rec.REC;
        return;
    }
    QString folderNo, subFolder;
    fnSplitDataPath(path, folderNo, subFolder);
    number = folderNo.toInt();
}

// Compares PASNAME as it is stored, without the upper-case conversion the other path lookups use.
// A failure is swallowed, so 0 stands for both "no such row" and "could not be read".
int32_t TDataSentakuListCtl::GetRecByPasName(const QString& path)
{
    int32_t rec = 0;
    run("GetRecByPasName", QString(), Report::Nothing, OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT REC FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (PASNAME=:PASNAME)"));
        q.AddLine(placeCondition());
        bindKeys(q);
        q.Bind({{"PASNAME", path}});
        q.Open();
        if (!q.Eof())
            rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
        q.Close();
        tr.Commit();
    });
    return rec;
}

// Stand-alone mode takes the number from the folder name and falls back to a search by PASNAME
// when that gives 0; the other modes search straight away. On false the record has been emptied.
// True means a number was found, and errors of the two reads at the end pass to the caller.
bool TDataSentakuListCtl::GetDataListRecordByPath(const QString& path, TDataSentakuRec& rec)
{
    InitDataListRecord(rec, QString());
    rec.DATAPATH = path;
    ConvLocalPathToSharePath(path, rec.PASNAME, rec.NETDRIVE, rec.KYOYULOCK);
    if (FConnectMode == cmStandAlone) {
        QString folderNo, subFolder;
        fnSplitDataPath(path, folderNo, subFolder);
        rec.REC = folderNo.toInt();
    }
    if (FConnectMode != cmStandAlone || rec.REC == 0)
        rec.REC = GetRecByPasName(path);
    if (rec.REC < 1) {
        InitDataListRecord(rec, QString());
        return false;
    }
    GetDataListRecord(0, rec, false);
    // Must follow the row read: it decides from GASSAN, which that read has just filled, whether
    // there are children to load.
    GetDataListChildRecord(rec, false);
    return true;
}

// The number drawn for the new row is written into the caller's record, and it stays there even if
// the insert then fails.
bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec& rec, bool show)
{
    if (FServerList == 1)
        return true;
    if (isBlank(rec.PASNAME))
        return false;
    if (FConnectMode == cmStandAlone)
        return true; // the stand-alone catalogue's rows are made in advance
    return run("InsertDataListRecord", kInsertFailed, byShow(show), OnError::Rollback, [&](FbTransactionGuard& tr) {
        // Runs inside the open transaction, so the highest number is read in the same unit of work
        // as the insert that uses it.
        rec.REC = GetDataFolderName(1);
        // The DATAPLACEREC column and its parameter must appear or disappear together, and
        // bindKeys fills the parameter when it is there.
        const bool place = m_dataPlaceRec > 0;
        FbQuery q(tr, QStringLiteral("INSERT INTO ") + m_tableName + QLatin1Char('(') +
                          (place ? QStringLiteral("DATAPLACEREC,") : QString()) +
                          QStringLiteral("REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,NENDO,"
                                         "KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,"
                                         "VER_TEXT,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3)"));
        q.AddLine(QStringLiteral("VALUES(") + (place ? QStringLiteral(":DATAPLACEREC,") : QString()) +
                  QStringLiteral(":REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:CODETYPE,:NENDO,"
                                 ":KISHU,:KIMATU,:DATALOCK,:KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,"
                                 ":VER_TEXT,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)"));
        BindDataListParams(q, rec);
        bindKeys(q);
        q.ExecQuery();
        commitWrite(tr);
    });
}

// Answers the highest REC of the group plus the increment: with 312 as the highest, 1 gives 312 +
// 1 = 313 and 0 gives 312 itself. After a reported database error the answer is 0, which is no
// valid row number.
int32_t TDataSentakuListCtl::GetDataFolderName(int32_t increment)
{
    if (FServerList == 1)
        return 0;
    int32_t result = 0;
    run("GetDataFolderName", kMaxRecFailed, Report::DbErrorsOnly, OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT MAX(REC) AS RECMAX FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        q.AddLine(placeCondition());
        bindKeys(q);
        q.Open();
        // No end-of-rows test is needed because MAX without GROUP BY returns one row even for an
        // empty table.
        result = q.FieldByName(QStringLiteral("RECMAX")).AsInteger() + increment;
        q.Close();
        tr.Commit();
    });
    return result;
}

// A record without a number or a path is refused with false, and a child record is handed to the
// child writer. The names flag has no effect on the local row; it is only passed on to the shared
// row's update.
bool TDataSentakuListCtl::UpdateDataListRecord(const TDataListRec& rec, int names, bool show)
{
    if (FServerList == 1)
        return true;
    if (rec.REC == 0 || isBlank(rec.PASNAME))
        return false;
    if (rec.GASSAN == kGassanChild)
        return UpdateDataListChildRecord(rec, names, show);
    return run("UpdateDataListRecord", kUpdateFailed, byShow(show), OnError::Rollback, [&](FbTransactionGuard& tr) {
        FbQuery q(tr);
        if (FConnectMode == cmClientServer || FConnectMode == cmServerBased) {
            // Rows above the fixed size are renumbered: the number may now belong to
            // another data set, whose row must not be overwritten with this one.
            q.SetSQL(QStringLiteral("SELECT PASNAME FROM ") + m_tableName);
            q.AddLine(QStringLiteral("WHERE (REC=:REC)"));
            q.AddLine(placeCondition());
            bindKeys(q);
            q.Bind({{"REC", rec.REC}});
            q.Open();
            const QString stored = q.Eof() ? QString() : q.FieldByName(QStringLiteral("PASNAME")).AsString();
            q.Close();
            // A different stored path means the row was renumbered since the caller read it. The
            // update is then skipped, yet the answer is still true, so true does not prove that
            // the row was written. A missing row or an empty stored path does not stop the update.
            if (!stored.isEmpty() && stored.toUpper() != rec.PASNAME.toUpper()) {
                tr.Commit();
                return;
            }
        }
        q.SetSQL(QStringLiteral("UPDATE ") + m_tableName);
        addUpdateSetLines(q);
        q.AddLine(QStringLiteral("WHERE (REC=:REC)"));
        q.AddLine(placeCondition());
        BindDataListParams(q, rec);
        bindKeys(q);
        q.ExecQuery();
        // No SHOUGOU and no period mark a row that has been emptied. Its children go with it, or
        // the next data set put under this number would appear with the old ones.
        if (rec.SHOUGOU.isEmpty() && IsZeroDate(rec.KISHU) && IsZeroDate(rec.KIMATU)) {
            q.SetSQL(QStringLiteral("DELETE FROM CHILD_DATALIST"));
            q.AddLine(QStringLiteral("WHERE REC=:REC AND GROUPID=:GROUPID"));
            BindDataListParams(q, rec);
            q.ExecQuery();
        }
        if (rec.NETDRIVE == 1) {
            TDataListRec shared = rec; // the shared row's number stays out of the local row
            // The show flag is off so that a failure in the shared list passes out to this
            // operation, which then reports or passes it on by its own rule and does not commit
            // the local row alone.
            UpdateServerDataListRecord(shared, names, false);
        }
        commitWrite(tr);
    });
}

bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec& rec, bool show)
{
    if (FServerList == 1)
        return true;
    if (isBlank(rec.PASNAME))
        return false;
    if (FConnectMode == cmStandAlone && rec.GASSAN == kGassanChild)
        return DeleteDataListChildRecord(rec, show);
    return run("DeleteDataListRecord", kDeleteFailed, byShow(show), OnError::Rollback, [&](FbTransactionGuard& tr) {
        // Only rows above the fixed catalogue size go; a fixed row is emptied by its caller.
        FbQuery q(tr, QStringLiteral("DELETE FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (PASNAME=:PASNAME) AND (REC>:REC)"));
        q.AddLine(placeCondition());
        bindKeys(q);
        q.Bind({{"PASNAME", rec.PASNAME}, {"REC", DataListMax}});
        q.ExecQuery();
        // In stand-alone mode this removes the children even when the parent is a fixed row that
        // the statement above leaves in place. In the other modes it does nothing and answers
        // true.
        DeleteDataListChildRecord(rec, false);
        commitWrite(tr);
    });
}

// Does not go through run, so no failure is reported here. Numbers held by callers from before the
// call may afterwards belong to other rows; UpdateDataListRecord checks the stored path for that
// reason.
void TDataSentakuListCtl::RenumberDataList()
{
    if (FServerList == 1 || (FConnectMode != cmClientServer && FConnectMode != cmServerBased))
        return;
    FbTransactionGuard tr(dm().IBTransactionDEF);
    std::vector<int32_t> numbers;
    FbQuery select(tr, QStringLiteral("SELECT REC FROM ") + m_tableName);
    select.AddLine(QStringLiteral("WHERE (REC>:REC)"));
    select.AddLine(placeCondition());
    select.AddLine(QStringLiteral("ORDER BY REC"));
    bindKeys(select);
    select.Bind({{"REC", DataListMax}});
    // All numbers are collected and the query is closed before any row moves, so the updates
    // cannot disturb the rows still being read.
    for (select.Open(); !select.Eof(); select.Next())
        numbers.push_back(select.FieldByName(QStringLiteral("REC")).AsInteger());
    select.Close();
    FbQuery move(tr, QStringLiteral("UPDATE ") + m_tableName + QStringLiteral(" SET REC=:NEWREC"));
    move.AddLine(QStringLiteral("WHERE (REC=:OLDREC)"));
    move.AddLine(placeCondition());
    // Working upwards keeps each target number free. If DataListMax were 100, rows 101, 103 and
    // 106 would become 101, 102 and 103: 103 moves down to 102 first, which frees 103 for 106.
    int32_t next = DataListMax + 1;
    for (const int32_t number : numbers) {
        if (number != next) {
            bindKeys(move);
            move.Bind({{"NEWREC", next}, {"OLDREC", number}});
            move.ExecQuery();
        }
        ++next;
    }
    commitWrite(tr);
}

// Compares without regard to case. False is also the answer after a reported database error, so it
// does not prove that the path is unregistered.
bool TDataSentakuListCtl::IsDataPathToroku(const QString& path)
{
    if (FServerList == 1)
        return true;
    bool registered = false;
    run("IsDataPathToroku", kTorokuFailed, Report::DbErrorsOnly, OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"));
        q.AddLine(placeCondition());
        bindKeys(q);
        q.Bind({{"PASNAME", path.toUpper()}});
        registered = ReadCount(q) > 0;
        tr.Commit();
    });
    return registered;
}

// Outside stand-alone mode the record's children are left exactly as they were. A row that does
// not consolidate gets an empty list without a query. GASSAN must therefore hold the stored value
// before the call.
void TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec& rec, bool show)
{
    if (FServerList == 1 || FConnectMode != cmStandAlone)
        return;
    if (!IsConsolidatingKind(rec.GASSAN)) {
        rec.CHILDCOUNT = 0;
        rec.CHILDREN.clear();
        return;
    }
    run("GetDataListChildRecord", kChildListFailed, byShow(show), OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        BindDataListParams(q, rec);
        rec.CHILDCOUNT = ReadCount(q);
        // The list is sized from the count, and the loop below stops at that size, so a row beyond
        // the count cannot be written past the end.
        rec.CHILDREN.assign(static_cast<size_t>(rec.CHILDCOUNT), TDataListRec{});
        q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kChildRowColumns));
        q.AddLine(QStringLiteral("FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        // A child's position in CHILDREN follows its path, so it need not agree with its ROWNO.
        q.AddLine(QStringLiteral("ORDER BY PASNAME"));
        BindDataListParams(q, rec);
        size_t filled = 0;
        for (q.Open(); !q.Eof() && filled < rec.CHILDREN.size(); q.Next())
            ReadDataListFields(q, rec.CHILDREN[filled++], DataListRead::Stored);
        q.Close();
        tr.Commit();
    });
}

QStringList TDataSentakuListCtl::ChildDataPaths(int32_t rec)
{
    QStringList paths;
    run("ChildDataPaths", kChildListFailed, Report::LogOnly, OnError::Commit, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT ") + QLatin1String(kChildRowColumns));
        q.AddLine(QStringLiteral("FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE (REC=:REC) AND (GROUPID=:GROUPID)"));
        // Only the number is known here, not a whole record, so the group comes from bindKeys and
        // REC is bound by hand.
        bindKeys(q);
        q.Bind({{"REC", rec}});
        for (q.Open(); !q.Eof(); q.Next()) {
            TDataListRec child;
            ReadDataListFields(q, child, DataListRead::Stored);
            // A child for which no data path can be formed is left out, so the list may be shorter
            // than the number of children.
            if (const QString path = DataPathOf(child); !path.isEmpty())
                paths << path;
        }
        q.Close();
        tr.Commit();
    });
    return paths;
}

// The shared child is always written with its names, whatever the caller asks.
bool TDataSentakuListCtl::UpdateDataListChildRecord(const TDataListRec& rec, int /*names*/, bool show)
{
    // Child rows are written only in stand-alone mode; elsewhere the call counts as done, so
    // callers need not test the mode.
    if (FServerList == 1 || FConnectMode != cmStandAlone)
        return true;
    if (isBlank(rec.PASNAME))
        return false;
    return run("UpdateDataListChildRecord", kChildUpdateFailed, byShow(show), OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"));
        BindDataListParams(q, rec);
        // REC, ROWNO and GROUPID together identify a child. The count chooses between adding and
        // updating, so the caller must have set ROWNO: a number already in use overwrites that
        // child.
        const bool exists = ReadCount(q) > 0;
        if (!exists) {
            q.SetSQL(QStringLiteral("INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,"
                                    "DATATYPE,CODETYPE,NENDO,"));
            q.AddLine(QStringLiteral("KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,"
                                     "UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3)"));
            q.AddLine(QStringLiteral("VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,"
                                     ":CODETYPE,:NENDO,"));
            q.AddLine(QStringLiteral(":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,"
                                     ":KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3)"));
        } else {
            q.SetSQL(QStringLiteral("UPDATE CHILD_DATALIST"));
            addUpdateSetLines(q);
            q.AddLine(QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"));
        }
        BindDataListParams(q, rec);
        q.ExecQuery();
        if (rec.NETDRIVE == 1) {
            // A copy, because the shared update takes a record it may change while the caller's is
            // const.
            TDataListRec shared = rec;
            UpdateServerDataListChildRecord(shared, 1, false);
        }
        commitWrite(tr);
    });
}

// The record's kind sets the reach: a child record removes that one row, and any other record
// removes all children under its REC.
bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec& rec, bool show)
{
    if (FServerList == 1 || FConnectMode != cmStandAlone)
        return true;
    if (isBlank(rec.PASNAME))
        return false;
    const bool child = rec.GASSAN == kGassanChild;
    return run("DeleteDataListChildRecord", kChildDeleteFailed, byShow(show), OnError::Rollback,
               [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("DELETE FROM CHILD_DATALIST"));
        q.AddLine(child ? QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID")
                        : QStringLiteral("WHERE REC=:REC AND GROUPID=:GROUPID"));
        BindDataListParams(q, rec);
        q.ExecQuery();
        if (rec.NETDRIVE == 1) {
            q.SetSQL(QStringLiteral("DELETE FROM CHILD_SERVERDATALIST"));
            q.AddLine(QStringLiteral("WHERE GROUPID=:GROUPID AND DRIVELETTER=:DRIVELETTER"));
            if (child) {
                q.AddLine(QStringLiteral("AND PASNAME=:PASNAME"));
                BindDataListParams(q, rec);
            } else {
                // Every shared child below the parent's path.
                q.AddLine(QStringLiteral("AND PASNAME STARTING WITH :PARENTPATH"));
                BindDataListParams(q, rec);
                // The closing backslash keeps the prefix to the parent's own folder: a parent path
                // ending in \1 would otherwise also match children under \10. It is bound
                // separately because it is not a field of the record.
                q.Bind({{"PARENTPATH", fnIncludeBackslash(rec.PASNAME)}});
            }
            q.ExecQuery();
        }
        commitWrite(tr);
    });
}

bool TDataSentakuListCtl::MarkDataDamaged(const QString& dataFolder)
{
    return run("MarkDataDamaged", QString(), Report::LogOnly, OnError::Rollback, [&](FbTransactionGuard& tr) {
        int rec = 0;
        int rowNo = 0;
        // A rowNo of 0 means a parent row and 1 or more a distributed child. If rec stays below 1,
        // no row is changed and the answer is still true.
        dm().fnGetDataListRec(dataFolder, rec, rowNo);
        if (rec >= 1 && rowNo == 0) {
            FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1\nWHERE REC=:REC"));
            q.Bind({{"REC", rec}});
            q.ExecQuery();
        } else if (rec >= 1 && rowNo >= 1) {
            FbQuery q(tr, QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1\nWHERE REC=:REC AND ROWNO=:ROWNO"));
            q.Bind({{"REC", rec}, {"ROWNO", rowNo}});
            q.ExecQuery();
        }
        tr.Commit();
    });
}

// False does not tell the cases apart: another operator holds the row, the same operator already
// holds it, the row does not exist, or a database error was reported.
bool TDataSentakuListCtl::TakeDataLock(int32_t rec, int32_t loginCode)
{
    bool taken = false;
    run("TakeDataLock", QStringLiteral("データのロックに失敗しました。"), Report::ShowAll, OnError::Rollback,
        [&](FbTransactionGuard& tr) {
            taken = lockRow(tr, rec, loginCode);
            commitWrite(tr);
        });
    return taken;
}

bool TDataSentakuListCtl::ReleaseDataLock(int32_t rec, int32_t loginCode)
{
    // True means the statement ran, not that a lock was released: a row held under another log-in
    // code is left alone without a message.
    return run("ReleaseDataLock", QStringLiteral("データのロック解除に失敗しました。"), Report::ShowAll, OnError::Rollback,
               [&](FbTransactionGuard& tr) {
                   unlockRow(tr, rec, loginCode);
                   commitWrite(tr);
               });
}

// Testing and taking the lock in one UPDATE keeps two programs from both finding the row free. If
// the row already holds 5, a request with 5 or 7 changes no row and answers false. loginCode must
// not be 0, since 0 is the value of a free row.
bool TDataSentakuListCtl::lockRow(FbTransactionGuard& tr, int32_t rec, int32_t loginCode)
{
    FbQuery q(tr, QStringLiteral("UPDATE ") + m_tableName
                      + QStringLiteral(" SET DATALOCK=:DATALOCK\nWHERE REC=:REC AND (DATALOCK=0 OR DATALOCK IS NULL) ")
                      + placeCondition());
    q.Bind({{"DATALOCK", loginCode}, {"REC", rec}});
    bindKeys(q);
    q.ExecQuery();
    return q.RowsAffected() == 1;
}

// The stored code must match: with 7 in the row, a release for 5 changes nothing. Dropping a
// carry-out mark frees its row through here as well, with the log-in code the mark holds.
void TDataSentakuListCtl::unlockRow(FbTransactionGuard& tr, int32_t rec, int32_t loginCode)
{
    FbQuery q(tr, QStringLiteral("UPDATE ") + m_tableName
                      + QStringLiteral(" SET DATALOCK=0\nWHERE REC=:REC AND DATALOCK=:DATALOCK ") + placeCondition());
    q.Bind({{"DATALOCK", loginCode}, {"REC", rec}});
    bindKeys(q);
    q.ExecQuery();
}
