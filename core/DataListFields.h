#pragma once
// Moving catalogue rows between TDataListRec and the statements of the catalogue
// tables: reading a result row into a record and binding a record's values to
// the parameters a statement names after the columns.

#include <array>

#include <QByteArray>

#include "core/TDataListRec.h"

class FbField;
class FbQuery;

// How a read treats the stored path and the shared-drive flag.
enum class DataListRead {
    Stored,    // as stored (single-row reads)
    LocalList, // path in host form; a row whose path is its own folder is not a shared row
    ServerList // path in host form; always a shared row; KYOYULOCK not read
};

// The catalogue columns of an open statement, found once by name: a list read takes each
// row's fields from them instead of looking every column up again for every row. Valid
// while the statement stays open.
// A list also repeats its version text, company and period from row to row, so the texts
// last made from a column's bytes and from the period's dates are kept here: a repeated
// value shares the text made before instead of being decoded again.
class DataListColumns
{
public:
    explicit DataListColumns(FbQuery& q);
    const FbField* Field(int column) const { return m_fields[static_cast<size_t>(column)]; }

    struct LastText { QByteArray bytes; QString text; };
    LastText& Last(int column) { return m_last[static_cast<size_t>(column)]; }
    struct LastPeriod { QDate from, to; QString text; };
    LastPeriod& Period() { return m_period; }

    static constexpr int kCount = 25;

private:
    std::array<const FbField*, kCount> m_fields{};
    std::array<LastText, kCount> m_last;
    LastPeriod m_period;
};

// Fills every field from the current row (columns the statement lacks read as 0),
// GROUPID from the environment, KIKANTEXT, DISPNAME and DATAPATH from the rest.
void ReadDataListFields(DataListColumns& columns, TDataListRec& rec, DataListRead how);
// The same for a single row: the columns are looked up for it.
void ReadDataListFields(FbQuery& q, TDataListRec& rec, DataListRead how);

// Binds every parameter named after a column from the record; GROUPID is the
// environment's, DRIVELETTER the first character of PASNAME. Other names are left.
void BindDataListParams(FbQuery& q, const TDataListRec& rec);

// Runs a "SELECT COUNT(...) AS RECCNT" statement and answers the count.
int ReadCount(FbQuery& q);
