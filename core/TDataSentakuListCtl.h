#pragma once
// The one class through which the system reads and writes the data-set catalogue
// (DATALIST, DATALIST_EX, CHILD_DATALIST) and the shared-server lists (SERVERDATALIST,
// CHILD_SERVERDATALIST) of the system database.
// Documented routines: Execute, ServerExecute, the folder listings, the row reads and
// writes of the catalogue, its children and the shared-server rows, GetNewServerAreaName.
//
// Every operation runs on the data module's system transaction: it starts the
// transaction when none is active and ends only one it started (writers commit-retain a
// caller's). A database error is reported once through FbErrorLog and the operation
// answers its failure value, or, where the operation takes a show flag that is off, the
// error passes to the caller. Every outside value is a bound parameter.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/TDataListRec.h"
#include "core/TSystemDef.h"

class FbQuery;
class FbTransaction;
class FbTransactionGuard;
struct TDataInfomationRec;

// What a run holds a row for: an operation that frees it at its end (paste, restore), a
// bring-back (the row stays carried out unless the restore succeeds), a paste or restore that
// makes the row's data set in a folder without one, a new data set made by the wizard (F3), a
// new distributed set of the row's consolidated set (its F3), or the shared data's take-out or
// store-back into or from the row's working copy.
enum class RunLockKind { Operation, BringBack, NewData, NewSet, NewDistributed, ShareTakeOut, ShareStoreBack };

struct EndedRunLock
{
    int32_t rec = 0;
    RunLockKind kind = RunLockKind::Operation;
};

struct CarryOutMark
{
    int32_t loginCode = 0;
    QString carryId;
};

class TDataSentakuListCtl
{
public:
    TDataSentakuListCtl(); // modes 0, lists empty, data place 0

    // The connection mode (ConnectMode); every holder sets it right after creation.
    TConnectMode FConnectMode = cmStandAlone;
    // 1: this object serves the shared-server list; 0: the local catalogue.
    uint8_t FServerList = 0;
    // The last list: its rows with their children, and every child row in its own order.
    int32_t FListCount = 0;
    TDataSentakuRecArray FDataList;
    int32_t FChildCount = 0;
    TDataListArray FChildList;

    int32_t DataPlaceRec() const { return m_dataPlaceRec; }
    const QString& TableName() const { return m_tableName; }

    // --- lists ---
    // A data place counts only in connection modes 1 and 2; above 0 the table is DATALIST_EX.
    void SetDataPlaceRec(int32_t dataPlace);
    void ClearList();
    // Hands the last list over to its reader without copying it and leaves the control with an
    // empty list whose counts say so.
    void TakeLists(TDataSentakuRecArray& rows, TDataListArray& children);
    // The local catalogue. Sort keys 0-8 (0 uses orderText); keys 2, 3, 4, 6, 7 list the
    // named rows first and the free rows after them.
    void Execute(int32_t excludeShared, uint8_t sortKey, bool descending, const QString& orderText);
    // The catalogue of a shared server; with rescan its sub-folders become the rows.
    void ServerExecute(bool rescan, const QString& sharedRoot, uint8_t sortKey, bool descending);
    // Names of the folder's sub-folders; full paths of the sub-folders of the row's paths.
    void GetFolderNames(const QString& folder, QStringList& list);
    void GetPasNameFolders(const TDataListRec& rec, QStringList& list);
    void GetDataPathFolders(const TDataListRec& rec, QStringList& list);
    // The ORDER BY text of a sort key (empty for none); the free rows' order of a named key.
    static QString OrderClause(bool server, uint8_t sortKey, bool descending, const QString& orderText);
    static bool IsNamedSortKey(bool server, uint8_t sortKey);

    // --- catalogue rows ---
    void InitDataListRecord(TDataListRec& rec, const QString& path);
    void SetDataListRecFromInfo(const TDataInfomationRec& info, TDataListRec& rec);
    // Brings the fields the data set itself knows (company, year, kind, version, period)
    // into the row; its name, path, status and locks stay as they are.
    static void CopyDataSetFields(const TDataInfomationRec& info, TDataListRec& rec);
    static void NumberChildren(TDataSentakuRec& rec);
    static void RemoveChild(TDataSentakuRec& rec, int index);
    // Mode 0 by REC (and ROWNO for a child), mode 1 by path.
    void GetDataListRecord(int mode, TDataListRec& rec, bool show);
    bool GetLocalPathToData(const QString& path, TDataListRec& rec);
    bool ConvLocalPathToSharePath(const QString& path, QString& sharePath, int32_t& netDrive, int32_t& kyoyuLock);
    void GetDataListRecNo(const QString& path, int32_t& number);
    int32_t GetRecByPasName(const QString& path);
    bool GetDataListRecordByPath(const QString& path, TDataSentakuRec& rec);
    bool InsertDataListRecord(TDataListRec& rec, bool show);
    int32_t GetDataFolderName(int32_t increment);
    bool UpdateDataListRecord(const TDataListRec& rec, int names, bool show);
    bool DeleteDataListRecord(const TDataListRec& rec, bool show);
    // Closes the gaps above DataListMax; exceptions pass to the caller.
    void RenumberDataList();
    bool IsDataPathToroku(const QString& path);
    void GetDataListChildRecord(TDataSentakuRec& rec, bool show);
    // The data folders of the row's distributed sets as the catalogue holds them, in every
    // connection mode; empty when it has none or they cannot be read (written to the error log).
    QStringList ChildDataPaths(int32_t rec);
    bool UpdateDataListChildRecord(const TDataListRec& rec, int names, bool show);
    bool DeleteDataListChildRecord(const TDataListRec& rec, bool show);
    // Sets DATA_STATUS to 1 in the catalogue row of a data folder found damaged (a parent
    // row, or a distributed child's). Shows nothing: any failure goes to the error log and
    // the answer is false.
    bool MarkDataDamaged(const QString& dataFolder);
    // The data lock of a row for an operator's log-in code: one conditional update that
    // succeeds only while nobody holds the lock (true when this call took it); the release
    // clears the lock only while it is still that operator's. Failures are reported.
    bool TakeDataLock(int32_t rec, int32_t loginCode);
    bool ReleaseDataLock(int32_t rec, int32_t loginCode);
    // The data lock of a row held by this run for the length of one operation: taken as
    // TakeDataLock takes it, with the run's stamp kept beside it in the operator's settings
    // (SYSREG), so that a lock a cut run left is told from a live one's. The release clears
    // both.
    // The kind says what the run does with the row, so that what a gone run left is put right
    // by what it was doing (RunLockKind).
    bool TakeRunDataLock(int32_t rec, int32_t loginCode, RunLockKind kind = RunLockKind::Operation);
    bool ReleaseRunDataLock(int32_t rec, int32_t loginCode);
    // Frees the rows whose run lock belongs to a run proven gone, or to this run outside any of
    // its operations (a release that failed): each row with what its run was doing. A cut
    // bring-back's row is not freed: it keeps its carry-out mark.
    std::vector<EndedRunLock> ClearEndedRunDataLocks();
    // A take-out or store-back whose run is gone and whose row lock was freed (ShareTakeOut,
    // ShareStoreBack): the next list read of the row tells what became of it once, the lock's
    // release with it.
    void NoteCutShareSwap(int32_t rec, RunLockKind kind);
    bool CutShareSwapsNoted() const { return !m_cutShareSwaps.empty(); }
    // The engine's exclusive hold a run takes on the row's databases (DataSetGate), recorded
    // in the operator's settings with the run's stamp before it is taken and cleared after it
    // is given back, so that the next list read undoes the hold of a run that is gone.
    bool RecordRunHold(int32_t rec, int32_t loginCode);
    bool ClearRunHold(int32_t rec);
    // This run no longer holds the row's databases, but the record stays (a database could
    // not be brought back online): the next list read undoes it.
    void LeaveRunHold(int32_t rec);
    // The rows whose hold record names a run proven gone, or this run outside the act that
    // recorded it (as ClearEndedRunDataLocks judges its locks); the records stay until cleared.
    std::vector<int32_t> EndedRunHolds();
    // The same hold on a shared area's databases (the area folder and its sub-folders), which
    // has no catalogue row: one record per area whoever takes it, so a second run is refused
    // while the first lives (Held); a gone run's record is taken over.
    enum class AreaHoldRecord { Recorded, Held, Failed };
    AreaHoldRecord RecordAreaHold(const QString& area);
    bool ClearAreaHold(const QString& area);
    // As LeaveRunHold, for an area.
    void LeaveAreaHold(const QString& area);
    // The areas whose hold record names a run that is gone; the records stay until cleared.
    QStringList EndedAreaHolds();
    // Whether the row's lock is a run's (TakeRunDataLock), not one an operator holds as such.
    bool RunDataLocked(int32_t rec);
    // Whether an operation of this run holds the row's run lock now.
    bool HoldsRunDataLock(int32_t rec) const;
    // The row's name among this catalogue's run locks: "<data place>-<row>".
    QString RunLockName(int32_t rec) const;

    // --- the carry-out mark ---
    // A row carried out to a computer holds its DATALOCK for the operator who carried it out,
    // as a hand lock does; the mark's own settings row (SYSREG) tells it from a hand lock and
    // names the carry. MarkCarriedOut takes the free row for loginCode with the carry's
    // identity; CarryOutMarkOf reads the mark (false: the row holds none).
    bool MarkCarriedOut(int32_t rec, int32_t loginCode, const QString& carryId);
    bool CarryOutMarkOf(int32_t rec, CarryOutMark& mark);
    // The rows of this catalogue (its data place) marked carried out, each with the log-in code
    // of its mark: the mark holds while the row's lock is that code.
    std::map<int32_t, int32_t> CarriedOutRows();
    // Frees the row of its carry-out mark (the work comes home or the operator gives it up).
    bool ReleaseCarryOutMark(int32_t rec);
    // A bring-back holds the carried-out row for this run without taking its mark off: the
    // mark stays until the restore has succeeded (restored: the mark goes with the hold), and
    // a bring-back cut anywhere leaves the row carried out. False: the row is not carried out
    // or another run holds it.
    bool HoldCarriedOutRow(int32_t rec);
    bool EndBringBack(int32_t rec, bool restored);

    // --- shared-server rows ---
    bool UpdateServerDataListRecord(TDataListRec& rec, int names, bool show);
    bool UpdateServerDataListChildRecord(TDataListRec& rec, int names, bool show);
    bool DeleteServerDataListChildRecord(const TDataListRec& rec, bool show);
    void GetNewServerAreaName(const QString& sharedRoot, int32_t increment, QString& name);

    // --- taking shared data out and storing it back ---
    // The state box of the two operations ("選択データの状態", one OK button, the message
    // in red, the detail lines under it). The data-selection window sets it to its suite
    // box; without it the message and the lines go out as one plain error box.
    using StateBoxFn = std::function<void(const QString& caption, const QString& message, const QStringList& lines)>;
    StateBoxFn FStateBox;
    // Takes the shared data set of the row out into its working copy (DATAPATH): 1 taken,
    // -1 damaged or in use (among others while another run or program holds the working copy or
    // the shared area, which the operator is told, nothing changed), 0 not taken (among others
    // while another program has the working copy open, which the operator is told, quiet or not).
    // Quiet 1 leaves out only the unreachable box. Both sets are held for the whole take-out and
    // store-back (DataSetGate, SharedAreaGate).
    int KyoyuDataGetCheck(TDataSentakuRec& rec, int32_t quiet);
    // Stores the working copy back into the shared area: 1 stored, 0 not stored (among others
    // while another program has the working copy open, which the operator is told).
    int KyoyuDataHokanCheck(TDataSentakuRec& rec, int32_t quiet);
    // Whether no other program has the working copy of a shared row (or of one of its
    // distributed sets) open; else the operator is told refusal.
    static bool WorkingCopyUnused(const TDataSentakuRec& rec, int connectMode, const QString& refusal);

private:
    static inline const QString kListFailed = QStringLiteral("データリストの取得に失敗しました。");
    // How an operation ends the transaction it started when a database error stops it.
    enum class OnError { Rollback, Commit };
    // What becomes of a failure: reported with the operation's message (ShowAll); passed
    // to the caller (PassOn, the show flag off); database errors reported and others
    // passed on (DbErrorsOnly); written to the error log without a box (LogOnly);
    // swallowed (Nothing).
    enum class Report { ShowAll, PassOn, DbErrorsOnly, LogOnly, Nothing };
    static Report byShow(bool show) { return show ? Report::ShowAll : Report::PassOn; }
    using Body = std::function<void(FbTransactionGuard& tr)>;
    // Runs body on the system transaction by the class's rule; false after a reported
    // or swallowed failure. The context is "TDataSentakuListCtl.<operation>".
    bool run(const char* operation, const QString& message, Report report, OnError onError, const Body& body);
    // run on a snapshot transaction of its own: a list read in several statements (its count,
    // its named rows, its free rows, its children) sees one state of the catalogue, whatever
    // another program names or frees in between.
    bool runSnapshot(const char* operation, const QString& message, const Body& body);
    bool runOn(FbTransaction& transaction, const char* operation, const QString& message, Report report,
               OnError onError, const Body& body);
    // Ends a write: commits the transaction it started, commit-retains a caller's.
    static void commitWrite(FbTransactionGuard& tr);

    // Reads the statement's rows into FDataList from position filled on, up to its size.
    void readRows(FbQuery& q, int& filled, bool server);
    // Reads the counted children into FChildList and attaches each to its parent.
    void readChildren(FbQuery& q, bool server);
    // A paste cut between its folder swap and its catalogue row (the run is gone, its mark
    // left): the row of the folder is brought to the data set the folder holds now, the old
    // one or the pasted one, and the mark goes. A folder without a data set leaves its row.
    void bringRowToFolder(const QString& folder);
    // A shared row whose take-out or store-back was cut off: the copies are put right and
    // the row (its distributed sets' rows with it) shows what they say, the operator told.
    void settleShareHold(TDataSentakuRec& rec);
    // The settle refused in the row's working-copy folder, told once for that folder.
    void tellSettleRefused(const TDataSentakuRec& rec);
    // The cut share swaps noted whose settle told nothing: told as the freed lock each was.
    void tellCutShareSwaps();
    // "AND (DATAPLACEREC=:DATAPLACEREC)" while a data place is in use, else empty.
    QString placeCondition() const;
    // Binds GROUPID (the environment's) and DATAPLACEREC where the statement names them.
    void bindKeys(FbQuery& q) const;
    // The row's DATALOCK set to loginCode where it is free; false when another holds it.
    bool lockRow(FbTransactionGuard& tr, int32_t rec, int32_t loginCode);
    // The row's DATALOCK freed where loginCode holds it.
    void unlockRow(FbTransactionGuard& tr, int32_t rec, int32_t loginCode);
    // The row's carry-out mark as the transaction sees it; dropping it frees the row too.
    bool readCarryOutMark(FbTransactionGuard& tr, int32_t rec, CarryOutMark& mark);
    void dropCarryOutMark(FbTransactionGuard& tr, int32_t rec);

    int32_t m_dataPlaceRec = 0;
    QStringList m_settleRefusalsTold; // working-copy folders whose refused settle was told
    std::map<int32_t, RunLockKind> m_cutShareSwaps; // NoteCutShareSwap's rows, not yet told
    QString m_tableName = QStringLiteral("DATALIST");
};
