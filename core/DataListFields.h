#pragma once
// Moving catalogue rows between TDataListRec and the statements of the catalogue
// tables: reading a result row into a record and binding a record's values to
// the parameters a statement names after the columns.

#include "core/TDataListRec.h"

class FbQuery;

// How a read treats the stored path and the shared-drive flag.
enum class DataListRead {
    Stored,    // as stored (single-row reads)
    LocalList, // path in host form; a row whose path is its own folder is not a shared row
    ServerList // path in host form; always a shared row; KYOYULOCK not read
};

// Fills every field from the current row (columns the statement lacks read as 0),
// GROUPID from the environment, KIKANTEXT, DISPNAME and DATAPATH from the rest.
void ReadDataListFields(FbQuery& q, TDataListRec& rec, DataListRead how);

// Binds every parameter named after a column from the record; GROUPID is the
// environment's, DRIVELETTER the first character of PASNAME. Other names are left.
void BindDataListParams(FbQuery& q, const TDataListRec& rec);

// Runs a "SELECT COUNT(...) AS RECCNT" statement and answers the count.
int ReadCount(FbQuery& q);
