#pragma once
// Reads and writes an operator's search conditions in KENSAKUJYOKEN, on a read-committed
// transaction of its own on the system database.
// Documented routines: SelectRecord, UpdateRecord, UpdateRecordSortField and the reset.

#include <memory>

#include "selection/TDataKensakuRec.h"

class FbTransaction;

class TKensakuJyokenTable
{
public:
    TKensakuJyokenTable();
    ~TKensakuJyokenTable();
    TKensakuJyokenTable(const TKensakuJyokenTable&) = delete;
    TKensakuJyokenTable& operator=(const TKensakuJyokenTable&) = delete;

    int ListType = 0;

    // OPCODE := the operator number, LISTTYPE := ListType, every other field 0 or empty.
    void ResetRecord(TDataKensakuRec& rec) const;
    // Resets the record, then reads the operator's row; a missing row is inserted from
    // the reset record. All three answer 1 when the work completed, else 0.
    int SelectRecord(TDataKensakuRec& rec);
    int UpdateRecord(const TDataKensakuRec& rec);
    int UpdateRecordSortField(const TDataKensakuRec& rec);

    FbTransaction& Transaction() { return *m_transaction; }

    // The stored SORTCOL numbers the list's columns in its own order.
    static int StoredSortColumn(int gridColumn);
    static int GridSortColumn(int storedColumn);

private:
    std::unique_ptr<FbTransaction> m_transaction;
};
