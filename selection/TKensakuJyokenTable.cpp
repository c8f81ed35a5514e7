/*
 * Loads and saves the search conditions kept for an operator number and list type, translating the
 * sort column between grid order and stored order on the way. The binding helpers share the
 * parameter names among the statements, and runInTransaction wraps each database routine. A caller
 * may start the transaction from Transaction() beforehand; the routines then join it and leave
 * commit and rollback to that caller.
 */
#include "selection/TKensakuJyokenTable.h"

#include <exception>
#include <functional>

#include "core/FbErrorLog.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

// Stored SORTCOL of grid columns 0 No, 1 code, 2 name, 3 fiscal year, 4 period, 5 folder, 6 version.
constexpr int storedOfGrid[7] = {0, 6, 1, 2, 3, 4, 5};

const QString msgSelectFailed = QStringLiteral("検索条件レコードの参照に失敗しました。");
const QString msgUpdateFailed = QStringLiteral("検索条件レコードの更新に失敗しました。");

void bindKey(FbQuery& q, const TDataKensakuRec& rec)
{
    q.Bind({{"OPCODE", rec.OPCODE}, {"LISTTYPE", rec.LISTTYPE}});
}

// Records carry the grid's column number, so it is translated here, on the way into the database;
// SelectRecord does the reverse when reading.
void bindSort(FbQuery& q, const TDataKensakuRec& rec)
{
    q.Bind({{"SORTCOL", TKensakuJyokenTable::StoredSortColumn(rec.SORTCOL)}, {"SORTTYPE", rec.SORTTYPE}});
}

// Binds all twelve parameters of the INSERT, which are the same twelve that the full UPDATE names.
void bindConditions(FbQuery& q, const TDataKensakuRec& rec)
{
    bindKey(q, rec);
    bindSort(q, rec);
    q.Bind({{"JYOKENUSE", rec.JYOKENUSE}, {"DATATYPE", rec.DATATYPE}, {"CODETYPE", rec.CODETYPE},
            {"DATACODE", rec.DATACODE}, {"DATANAME", rec.DATANAME}, {"TANTO", rec.TANTO}, {"DATAVER", rec.DATAVER},
            {"SEIHINNAME", rec.SEIHINNAME}});
}

// Runs work in the table's transaction. When this call started it: commit on success;
// on failure report once, roll back and answer 0. Inside a caller's transaction a failure
// is left silent and nothing is rolled back.
int runInTransaction(FbTransaction& tr, const QString& context, const QString& message,
                     const std::function<void(FbTransaction&)>& work)
{
    // Remembered before any work, because afterwards InTransaction() could no longer tell a
    // transaction started here from the caller's.
    const bool started = !tr.InTransaction();
    try {
        if (started)
            tr.StartTransaction();
        work(tr);
        if (started)
            tr.Commit();
        return 1;
    } catch (const FbError& e) {
        if (!started)
            return 0;
        FbErrorLog(e, context, message);
    } catch (const std::exception& e) {
        if (!started)
            return 0;
        fnShowError(message, ExceptionText(e));
    }
    // Tested again because StartTransaction itself may have thrown, leaving nothing to roll back.
    if (tr.InTransaction())
        tr.Rollback();
    return 0;
}

} // namespace

TKensakuJyokenTable::TKensakuJyokenTable()
    : m_transaction(std::make_unique<FbTransaction>(dm().IBDatabaseDEF, FbTransaction::ReadCommitted))
{
}

// Defaulted here and not in the header, where FbTransaction is only declared: unique_ptr needs the
// complete type to delete it.
TKensakuJyokenTable::~TKensakuJyokenTable() = default;

// Grid column 1 gives 6 and column 2 gives 1; a number outside 0 to 6 gives 0, the first column.
int TKensakuJyokenTable::StoredSortColumn(int gridColumn)
{
    return gridColumn >= 0 && gridColumn <= 6 ? storedOfGrid[gridColumn] : 0;
}

// Searches the same table backwards, so the two directions cannot drift apart: stored 6 is found
// at grid 1. An unknown stored number falls back to 0.
int TKensakuJyokenTable::GridSortColumn(int storedColumn)
{
    for (int grid = 0; grid <= 6; ++grid)
        if (storedOfGrid[grid] == storedColumn)
            return grid;
    return 0;
}

void TKensakuJyokenTable::ResetRecord(TDataKensakuRec& rec) const
{
    rec = TDataKensakuRec{};
    rec.OPCODE = SystemDef().OPNO;
    rec.LISTTYPE = ListType;
}

int TKensakuJyokenTable::SelectRecord(TDataKensakuRec& rec)
{
    // Comes first because the query takes its key from the record, and because a missing row is
    // inserted with these defaults. Whatever the caller had in the record is lost, even when the
    // read then fails.
    ResetRecord(rec);
    return runInTransaction(*m_transaction, QStringLiteral("TDataListKensakuBox.SelectRecord"), msgSelectFailed,
                            [&rec](FbTransaction& tr) {
        FbQuery q(tr);
        q.AddLine(QStringLiteral("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,"
                                 "SORTCOL,SORTTYPE FROM KENSAKUJYOKEN"));
        q.AddLine(QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        bindKey(q, rec);
        bool found = false;
        // Should several rows match, the last one fetched stays in the record.
        for (q.Open(); !q.Eof(); q.Next()) {
            found = true;
            rec.JYOKENUSE = q.FieldByName(QStringLiteral("JYOKENUSE")).AsInteger();
            rec.DATATYPE = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            rec.CODETYPE = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            rec.DATACODE = q.FieldByName(QStringLiteral("DATACODE")).AsString();
            rec.DATANAME = q.FieldByName(QStringLiteral("DATANAME")).AsString();
            rec.TANTO = q.FieldByName(QStringLiteral("TANTO")).AsInteger();
            rec.DATAVER = q.FieldByName(QStringLiteral("DATAVER")).AsString();
            rec.SEIHINNAME = q.FieldByName(QStringLiteral("SEIHINNAME")).AsString();
            rec.SORTCOL = GridSortColumn(q.FieldByName(QStringLiteral("SORTCOL")).AsInteger());
            rec.SORTTYPE = q.FieldByName(QStringLiteral("SORTTYPE")).AsInteger();
        }
        q.Close();
        if (found)
            return;
        // Runs in the same transaction as the read, so when this call started it, the new row is
        // committed together with it.
        FbQuery ins(tr);
        ins.AddLine(QStringLiteral("INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,"
                                   "DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE)"));
        ins.AddLine(QStringLiteral("VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,"
                                   ":TANTO,:DATAVER,:SEIHINNAME,:SORTCOL,:SORTTYPE)"));
        bindConditions(ins, rec);
        ins.ExecQuery();
    });
}

// The key comes from the record, not from the current operator or ListType, so the record should
// have been filled by SelectRecord or ResetRecord. The number of changed rows is not looked at: a
// key without a row still answers 1.
int TKensakuJyokenTable::UpdateRecord(const TDataKensakuRec& rec)
{
    return runInTransaction(*m_transaction, QStringLiteral("TDataListKensakuBox.UpdateRecord"), msgUpdateFailed,
                            [&rec](FbTransaction& tr) {
        FbQuery q(tr);
        q.AddLine(QStringLiteral("UPDATE KENSAKUJYOKEN"));
        q.AddLine(QStringLiteral("SET JYOKENUSE=:JYOKENUSE,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,DATACODE=:DATACODE,"
                                 "DATANAME=:DATANAME,TANTO=:TANTO,"));
        q.AddLine(QStringLiteral("DATAVER=:DATAVER,SEIHINNAME=:SEIHINNAME,SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE"));
        q.AddLine(QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        bindConditions(q, rec);
        q.ExecQuery();
    });
}

// Writes the sort column and direction alone, so conditions edited in the record but not yet saved
// stay out of the database.
int TKensakuJyokenTable::UpdateRecordSortField(const TDataKensakuRec& rec)
{
    return runInTransaction(*m_transaction, QStringLiteral("TDataListKensakuBox.UpdateRecordSortField"),
                            msgUpdateFailed, [&rec](FbTransaction& tr) {
        FbQuery q(tr);
        q.AddLine(QStringLiteral("UPDATE KENSAKUJYOKEN"));
        q.AddLine(QStringLiteral("SET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE"));
        q.AddLine(QStringLiteral("WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        bindKey(q, rec);
        bindSort(q, rec);
        q.ExecQuery();
    });
}
