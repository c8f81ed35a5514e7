/*
 * Fills FDataList with catalogue rows and FChildList with their distributed children, either from
 * the local tables (Execute) or from those of a shared server (ServerExecute); FServerList decides
 * which of the two does any work. Both clear the lists, then count, size and read inside one
 * snapshot, with parents before children, because readChildren hangs each child on a parent
 * already loaded. Reading local rows can also write: a folder whose swap was cut off is repaired
 * and its row brought into line. Errors go through runOn, which ends the transaction and then
 * logs, shows or passes them on.
 */
#include "core/TDataSentakuListCtl.h"

#include <optional>
#include <utility>

#include "core/DataFolderReplace.h"
#include "core/FbErrorLog.h"
#include "core/FolderUtils.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "core/TSharedRoots.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "core/DataListFields.h"

namespace {

const char kLocalColumns[] =
    "REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// The same columns as kLocalColumns, with SHOUGOU ahead of ENTTEXT.
const char kLocalFreeColumns[] =
    "REC,SHOUGOU,ENTTEXT,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
const char kLocalChildColumns[] =
    "REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
// The server lists have no NETDRIVE and no KYOYULOCK, unlike the local ones.
const char kServerColumns[] =
    "REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";
const char kServerChildColumns[] =
    "REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,TANTOU,"
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3";

// ORDER BY texts of the sort keys 1-7, ascending and descending.
struct SortOrder { const char* ascending; const char* descending; };
// The position is the sort key less one, so entries must not be moved. Each order ends in REC,
// which keeps rows with equal keys in a fixed order. Under name and data code the latest fiscal
// year comes first in both directions.
const SortOrder kLocalOrders[] = {
    {"ORDER BY REC", "ORDER BY REC DESC"},
    {"ORDER BY ENTTEXT,NENDO DESC,REC", "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC"},
    {"ORDER BY NENDO,REC", "ORDER BY NENDO DESC,REC DESC"},
    {"ORDER BY KISHU,REC", "ORDER BY KISHU DESC,REC DESC"},
    {"ORDER BY UPPER(PASNAME),REC", "ORDER BY UPPER(PASNAME) DESC,REC DESC"},
    {"ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
     "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"},
    {"ORDER BY DATACODE,NENDO DESC,REC", "ORDER BY DATACODE DESC,NENDO DESC,REC DESC"},
};
// Keys 1 to 5 fall back on PASNAME instead of REC. Key 1 gives the same order in both directions,
// while key 5 follows the direction.
const SortOrder kServerOrders[] = {
    {"ORDER BY PASNAME", "ORDER BY PASNAME"},
    {"ORDER BY ENTTEXT,PASNAME", "ORDER BY ENTTEXT DESC,PASNAME DESC"},
    {"ORDER BY NENDO,PASNAME", "ORDER BY NENDO DESC,PASNAME DESC"},
    {"ORDER BY KISHU,PASNAME", "ORDER BY KISHU DESC,PASNAME DESC"},
    {"ORDER BY PASNAME", "ORDER BY PASNAME DESC"},
    {"ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
     "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"},
    {"ORDER BY DATACODE,REC", "ORDER BY DATACODE DESC,REC DESC"},
};

const QString kServerListFailed = QStringLiteral("共有データリストの取得に失敗しました。");

// A free area found on a rescan: named free, no year, no period, on the server.
void initFreeArea(TDataSentakuListCtl& ctl, TDataListRec& rec, const QString& path)
{
    // Must come first: the assignments below replace the values it sets.
    ctl.InitDataListRecord(rec, QString()); // DATAPATH stays empty
    rec.ENTTEXT = kFreeAreaText;
    rec.DISPNAME = rec.ENTTEXT;
    rec.NENDO = 0;
    rec.KIKANTEXT = QStringLiteral("～");
    rec.NETDRIVE = 1;
    rec.PASNAME = path;
}

} // namespace

TDataSentakuListCtl::TDataSentakuListCtl()
{
    // Place 0 leads to DATALIST in every connection mode, so the table name is set before the
    // first query.
    SetDataPlaceRec(0);
}

bool TDataSentakuListCtl::run(const char* operation, const QString& message, Report report, OnError onError,
                              const Body& body)
{
    // Uses the module's shared transaction, which may already be active; the guard then joins it
    // rather than starting one.
    return runOn(dm().IBTransactionDEF, operation, message, report, onError, body);
}

bool TDataSentakuListCtl::runSnapshot(const char* operation, const QString& message, const Body& body)
{
    // A transaction of its own with snapshot isolation: a row another user adds between the COUNT
    // and the SELECT stays unseen, so the arrays sized from the count fit the rows read.
    FbTransaction snapshot(dm().IBDatabaseDEF, FbTransaction::Concurrency);
    return runOn(snapshot, operation, message, Report::ShowAll, OnError::Rollback, body);
}

bool TDataSentakuListCtl::runOn(FbTransaction& transaction, const char* operation, const QString& message,
                                Report report, OnError onError, const Body& body)
{
    // Declared outside the try so that the handlers can still end the transaction before they
    // report.
    std::optional<FbTransactionGuard> tr;
    // Ends the transaction this operation started; the first error is the one reported.
    auto endStarted = [&] {
        // With OnError::Commit, what the body wrote before the error is kept. The test of tr
        // covers a transaction that could not even be started.
        if (tr && onError == OnError::Commit) {
            try {
                tr->Commit();
            } catch (const FbError&) {
                // the guard below rolls back what could not be committed
            }
        }
        tr.reset();
    };
    const QString context = QStringLiteral("TDataSentakuListCtl.") + QLatin1String(operation);
    try {
        // Inside the try, so a failure to start is reported in the same way as one in the body.
        tr.emplace(transaction);
        // Nothing is committed here on success: a body that wants its writes kept has to commit
        // them itself.
        body(*tr);
        return true;
    } catch (const FbError& e) {
        // Comes before any report, so no transaction started here is left open behind a message.
        endStarted();
        if (report == Report::PassOn)
            throw;
        // LogOnly writes the log and Nothing stays silent; the remaining kinds, DbErrorsOnly among
        // them, show the message.
        if (report == Report::LogOnly)
            LogFailure(e, context);
        else if (report != Report::Nothing)
            FbErrorLog(e, context, message);
        return false;
    } catch (const std::exception& e) {
        endStarted();
        // DbErrorsOnly differs from ShowAll here: an error that is not the database's goes on to
        // the caller. Nothing swallows it and answers false.
        if (report == Report::PassOn || report == Report::DbErrorsOnly)
            throw;
        if (report == Report::LogOnly)
            LogFailure(e, context);
        else if (report == Report::ShowAll)
            fnShowError(message, ExceptionText(e));
        return false;
    }
}

void TDataSentakuListCtl::commitWrite(FbTransactionGuard& tr)
{
    // A transaction started by this guard is ended by the commit. A joined one belongs to an outer
    // caller and must stay active, so it is committed with its context retained; that also commits
    // what the caller had written in it so far.
    if (tr.Started())
        tr.Commit();
    else
        tr.Transaction().CommitRetaining();
}

void TDataSentakuListCtl::SetDataPlaceRec(int32_t dataPlace)
{
    // Only the two server modes know data places. Place 3 gives DATALIST_EX under cmClientServer,
    // but place 0 and DATALIST under cmStandAlone. Both members are worked out once, so this has
    // to be called again after FConnectMode changes.
    m_dataPlaceRec = (FConnectMode == cmClientServer || FConnectMode == cmServerBased) ? dataPlace : 0;
    m_tableName = m_dataPlaceRec > 0 ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
}

void TDataSentakuListCtl::ClearList()
{
    FListCount = 0;
    FDataList.clear();
    FChildCount = 0;
    FChildList.clear();
}

void TDataSentakuListCtl::TakeLists(TDataSentakuRecArray& rows, TDataListArray& children)
{
    // Moves the rows instead of copying them; what the caller's arrays held before is replaced.
    rows = std::move(FDataList);
    children = std::move(FChildList);
    ClearList(); // a moved-from vector is only valid: cleared, and the counts with it
}

QString TDataSentakuListCtl::placeCondition() const
{
    // The parameter appears in the text only when a place is in use, and bindKeys finds it there
    // by name.
    return m_dataPlaceRec > 0 ? QStringLiteral("AND (DATAPLACEREC=:DATAPLACEREC)") : QString();
}

void TDataSentakuListCtl::bindKeys(FbQuery& q) const
{
    // Goes through the parameters the statement really has, so one text may lack DATAPLACEREC and
    // another carry it. It must follow each new SQL text once that is complete; parameters with
    // other names are left to the caller.
    for (int i = 0; i < q.ParamCount(); ++i) {
        FbParam& p = q.Param(i);
        if (p.Name().compare(QLatin1String("GROUPID"), Qt::CaseInsensitive) == 0)
            p.SetInteger(SystemDef().GROUPID);
        else if (p.Name().compare(QLatin1String("DATAPLACEREC"), Qt::CaseInsensitive) == 0)
            p.SetInteger(m_dataPlaceRec);
    }
}

bool TDataSentakuListCtl::IsNamedSortKey(bool server, uint8_t sortKey)
{
    // For these keys the rows with a data name are read first and the free ones after them, so
    // free rows do not mix into the sorted part. Key 5, the path, is split this way only in the
    // local list.
    switch (sortKey) {
    case 2: case 3: case 4: case 6: case 7:
        return true;
    case 5:
        return !server;
    default:
        return false;
    }
}

QString TDataSentakuListCtl::OrderClause(bool server, uint8_t sortKey, bool descending, const QString& orderText)
{
    // Key 0 takes the caller's own order text for the local list and ignores the direction.
    if (sortKey == 0)
        return server ? QStringLiteral("ORDER BY PASNAME") : orderText;
    // Keeps the index below within the seven entries. Locally such a key means no ORDER BY at all.
    if (sortKey > 7)
        return server ? QStringLiteral("ORDER BY PASNAME") : QString();
    // Key 4 reads entry 3, the order by KISHU.
    const SortOrder& o = (server ? kServerOrders : kLocalOrders)[sortKey - 1];
    return QLatin1String(descending ? o.descending : o.ascending);
}

void TDataSentakuListCtl::readRows(FbQuery& q, int& filled, bool server)
{
    QStringList folders;
    bool shared = false;
    // filled runs on across calls: after 80 named rows, the call for the free rows starts at 80.
    // first remembers that start for the share check below.
    const int first = filled;
    q.Open();
    DataListColumns columns(q);
    // The size test stops the loop at the rows counted beforehand, so a longer result cannot write
    // past the array.
    for (; !q.Eof() && filled < static_cast<int>(FDataList.size()); q.Next()) {
        TDataSentakuRec& rec = FDataList[static_cast<size_t>(filled++)];
        ReadDataListFields(columns, rec, server ? DataListRead::ServerList : DataListRead::LocalList);
        if (rec.UNREADABLE.isEmpty()) // a path read loosely names no folder of ours
            folders << rec.PASNAME;
        // One row on a shared server is enough to have the shared roots scanned before the repair.
        shared = shared || rec.NETDRIVE == 1;
        rec.CHILDCOUNT = 0;
        rec.CHILDREN.clear();
    }
    // Closed before the repairs, which work on folders and may write to the catalogue.
    q.Close();
    // The shared roots are the folders in which a cut swap's leftovers there may be removed.
    if (shared)
        ScanSharedRoots();
    // A folder whose swap was cut off is put back before anyone misses it.
    const QStringList unwritten = DataFolderReplace::RepairCutSwapsOf(folders);
    // Server rows have their folders repaired as well, but the catalogue steps below are for the
    // local list only.
    if (server)
        return;
    for (const QString& folder : unwritten)
        bringRowToFolder(folder);
    // Starts at first, as the rows of an earlier call have already been through this.
    if (FConnectMode == cmStandAlone)
        for (int i = first; i < filled; ++i)
            settleShareHold(FDataList[static_cast<size_t>(i)]);
    tellCutShareSwaps();
}

void TDataSentakuListCtl::bringRowToFolder(const QString& folder)
{
    // The data set is read through the module's connection: never while it serves the
    // operator's open data set (the mark waits for a read without one, as at the start).
    if (dm().IBDatabaseDAT.Connected())
        return;
    // The path must match a loaded row exactly; with no such row nothing is written and the mark
    // stays.
    for (TDataSentakuRec& rec : FDataList) {
        if (rec.PASNAME != folder)
            continue;
        TDataInfomation info;
        TDataInfomationRec data;
        info.ReadDataInfo(folder, data); // clears the status the ended run left
        if (info.ReadDataBaseInfo(folder, data)) {
            // Works on a copy, so the row in the list changes only once the database has taken the
            // new values.
            TDataSentakuRec brought = rec;
            SetDataListRecFromInfo(data, brought);
            brought.DATA_STATUS = 0;
            try {
                UpdateDataListRecord(brought, 0, false);
            } catch (const std::exception& e) {
                LogFailure(e, QStringLiteral("TDataSentakuListCtl.BringRowToFolder"));
                return; // the mark stays for the next read
            }
            rec = brought;
        }
        WriteErrorLog(QStringLiteral("TDataSentakuListCtl.BringRowToFolder"),
                      QStringLiteral("中断された貼り付けのデータリストを、フォルダのデータに合わせました: %1").arg(folder));
        // Comes last: if the run ends before this, the folder keeps its mark and is handled again
        // at a later read.
        DataFolderReplace::CatalogueWritten(folder);
        return;
    }
}

void TDataSentakuListCtl::readChildren(FbQuery& q, bool server)
{
    // Each child is stored twice, in FChildList and as a copy in its parent's CHILDREN, so a later
    // change to one does not show in the other. A child whose parent was not loaded, for example
    // one left out by KYOYULOCK, stays in FChildList alone.
    size_t filled = 0;
    q.Open();
    DataListColumns columns(q);
    for (; !q.Eof() && filled < FChildList.size(); q.Next()) {
        TDataListRec& child = FChildList[filled++];
        ReadDataListFields(columns, child, server ? DataListRead::ServerList : DataListRead::LocalList);
        for (TDataSentakuRec& parent : FDataList) {
            if (parent.REC == child.REC) {
                parent.CHILDREN.push_back(child);
                ++parent.CHILDCOUNT;
                break;
            }
        }
    }
    q.Close();
}

void TDataSentakuListCtl::Execute(int32_t excludeShared, uint8_t sortKey, bool descending, const QString& orderText)
{
    ClearList();
    // The lists are already cleared here, so a call in server-list mode leaves them empty instead
    // of keeping old rows.
    if (FServerList == 1)
        return;
    // Rows taken out of the shared server are hidden only in stand-alone mode; elsewhere
    // excludeShared has no effect.
    const bool exclude = FConnectMode == cmStandAlone && excludeShared == 1;
    const bool named = IsNamedSortKey(false, sortKey);
    // Shared by the count and both row queries. A condition added to only one of them would make
    // the array size and the rows read disagree.
    const QString conditions = (exclude ? QStringLiteral("AND (KYOYULOCK<>1)\n") : QString()) + placeCondition();
    runSnapshot("Execute", kListFailed, [&](FbTransactionGuard& tr) {
        FbQuery q(tr, QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        q.AddLine(conditions);
        bindKeys(q);
        FListCount = ReadCount(q);
        FDataList.resize(static_cast<size_t>(FListCount));

        // Common to both reads below: 120 counted rows may come as 80 named and then 40 free.
        int filled = 0;
        q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kLocalColumns));
        q.AddLine(QStringLiteral("FROM ") + m_tableName);
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        if (named)
            q.AddLine(QStringLiteral("AND (ENTTEXT<>'')"));
        q.AddLine(conditions);
        q.AddLine(OrderClause(false, sortKey, descending, orderText));
        // SetSQL has replaced the statement, so the values are bound anew.
        bindKeys(q);
        readRows(q, filled, false);

        // The second pass appends the free rows, ordered by path for key 5 and by row number for
        // the other split keys, in the chosen direction.
        if (named) {
            q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kLocalFreeColumns));
            q.AddLine(QStringLiteral("FROM ") + m_tableName);
            q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')"));
            q.AddLine(conditions);
            if (sortKey == 5)
                q.AddLine(QLatin1String(descending ? "ORDER BY PASNAME DESC,REC DESC" : "ORDER BY PASNAME,REC"));
            else
                q.AddLine(QLatin1String(descending ? "ORDER BY REC DESC" : "ORDER BY REC"));
            bindKeys(q);
            readRows(q, filled, false);
        }

        // Children come from CHILD_DATALIST also while a data place is in use.
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST"));
        // No place condition here; readChildren matches by REC alone.
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        bindKeys(q);
        FChildCount = ReadCount(q);
        FChildList.resize(static_cast<size_t>(FChildCount));
        q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kLocalChildColumns));
        q.AddLine(QStringLiteral("FROM CHILD_DATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID)"));
        q.AddLine(QStringLiteral("ORDER BY REC,PASNAME"));
        bindKeys(q);
        // Needs FDataList complete, since each child looks for its parent there.
        readChildren(q, false);
        tr.Commit();
    });
}

void TDataSentakuListCtl::ServerExecute(bool rescan, const QString& sharedRoot, uint8_t sortKey, bool descending)
{
    ClearList();
    // The counterpart of the test in Execute: with FServerList 0 the lists are cleared and nothing
    // is read.
    if (FServerList == 0)
        return;
    // The stored server rows are kept per drive letter and group, so one shared root never shows
    // or deletes the rows of another letter.
    const QString driveLetter = SharedRootLetter(sharedRoot);
    const bool named = IsNamedSortKey(true, sortKey);
    runSnapshot("ServerExecute", kServerListFailed, [&](FbTransactionGuard& tr) {
        FbQuery q(tr);
        // Holds q by reference and so binds whatever statement is set at the time. The two area
        // names are bound only for texts that use them; those texts use both.
        auto bindServer = [&] {
            bindKeys(q);
            q.Bind({{"DRIVELETTER", driveLetter}});
            if (q.SQL().contains(QLatin1String(":FREEAREA"))) {
                q.Bind({{"FREEAREA", kFreeAreaText}, {"NEWAREA", kNewAreaText}});
            }
        };
        if (rescan) {
            for (const char* table : {"SERVERDATALIST", "CHILD_SERVERDATALIST"}) {
                q.SetSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table));
                q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
                bindServer();
                q.ExecQuery();
            }
            // Makes the deletion final before the folders are walked, so no transaction is held
            // open during slow network access. An error in the walk does not bring the old rows
            // back.
            tr.Commit();
            // The folders on the server are the truth: each becomes a free area, its
            // sub-folders its distributed children. Nothing is stored here.
            DataFolderReplace::RepairCutSwaps(sharedRoot);
            // A hidden folder is a swap's work folder or link, never an area or a distributed set.
            const auto visible = [](QStringList& names) {
                names.removeIf([](const QString& name) { return name.startsWith(u'.'); });
            };
            QStringList names;
            GetFolderNames(sharedRoot, names);
            visible(names);
            FListCount = static_cast<int32_t>(names.size());
            FDataList.resize(static_cast<size_t>(FListCount));
            for (int i = 0; i < names.size(); ++i)
                initFreeArea(*this, FDataList[static_cast<size_t>(i)], JoinPath(sharedRoot, names[i]));
            // Each sub-folder becomes a child numbered by its place in the list from 1, so the
            // third one gets ROWNO 3. As in readChildren, it goes both to FChildList and to its
            // parent.
            for (TDataSentakuRec& row : FDataList) {
                QStringList childNames;
                GetFolderNames(row.PASNAME, childNames);
                visible(childNames);
                for (int i = 0; i < childNames.size(); ++i) {
                    TDataListRec child;
                    initFreeArea(*this, child, JoinPath(row.PASNAME, childNames[i]));
                    child.ROWNO = i + 1;
                    child.GASSAN = kGassanChild;
                    FChildList.push_back(child);
                    row.CHILDREN.push_back(child);
                }
                row.CHILDCOUNT = static_cast<int32_t>(row.CHILDREN.size());
            }
            FChildCount = static_cast<int32_t>(FChildList.size());
            // Leaves the whole body: the tables were just emptied for this root, and reading them
            // would replace the lists built from the folders.
            return;
        }

        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST"));
        q.AddLine(QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)"));
        bindServer();
        FListCount = ReadCount(q);
        FDataList.resize(static_cast<size_t>(FListCount));
        if (FListCount > 0) {
            int filled = 0;
            q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kServerColumns));
            q.AddLine(QStringLiteral("FROM SERVERDATALIST"));
            q.AddLine(QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)"));
            if (named)
                q.AddLine(QStringLiteral("AND (ENTTEXT<>'' AND ENTTEXT<>:FREEAREA AND ENTTEXT<>:NEWAREA)"));
            q.AddLine(OrderClause(true, sortKey, descending, QString()));
            bindServer();
            readRows(q, filled, true);
            // Unnamed rows and both kinds of free area follow the named ones, in path order
            // whichever direction was chosen.
            if (named) {
                q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kServerColumns));
                q.AddLine(QStringLiteral("FROM SERVERDATALIST"));
                q.AddLine(QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID) "
                                         "AND (ENTTEXT='' OR ENTTEXT=:FREEAREA OR ENTTEXT=:NEWAREA)"));
                q.AddLine(QStringLiteral("ORDER BY PASNAME"));
                bindServer();
                readRows(q, filled, true);
            }
        }

        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM CHILD_SERVERDATALIST"));
        q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
        bindServer();
        FChildCount = ReadCount(q);
        FChildList.resize(static_cast<size_t>(FChildCount));
        // With no children counted, the second query is spared and the parents keep their empty
        // lists.
        if (FChildCount > 0) {
            q.SetSQL(QStringLiteral("SELECT ") + QLatin1String(kServerChildColumns));
            q.AddLine(QStringLiteral("FROM CHILD_SERVERDATALIST"));
            q.AddLine(QStringLiteral("WHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)"));
            q.AddLine(QStringLiteral("ORDER BY REC,PASNAME"));
            bindServer();
            readChildren(q, true);
        }
        tr.Commit();
    });
}

void TDataSentakuListCtl::GetFolderNames(const QString& folder, QStringList& list)
{
    // ServerExecute joins these to the parent folder itself, so they have to be bare names without
    // a path.
    list = fnGetSubFolderList(folder, true);
}

void TDataSentakuListCtl::GetPasNameFolders(const TDataListRec& rec, QStringList& list)
{
    // Looks in the stored path, which for a shared-server row is the place on the server.
    list = fnGetSubFolderList(rec.PASNAME, false);
}

void TDataSentakuListCtl::GetDataPathFolders(const TDataListRec& rec, QStringList& list)
{
    // Looks in the folder on this computer. For a row with NETDRIVE 1 this is the working copy, so
    // the answer can differ from GetPasNameFolders; DATAPATH must have been set before.
    list = fnGetSubFolderList(rec.DATAPATH, false);
}
