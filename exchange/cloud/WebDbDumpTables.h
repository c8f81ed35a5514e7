#pragma once
// The tables of the management-analysis cloud dump, in output order, as data:
// what each reads, how each column is written and which variant a data set gets.
// Carries: TDumpColumn, TDumpSubst, TDumpTable, the dt* flags, WebDbDumpTables.

#include <vector>

struct TDumpColumn
{
    const char* name; // the target column; the source column unless a rule says otherwise
    const char* kind; // "", "q", "qd", "t", "ts", "INT", "FLOAT", "DOUBLE", "CURR", "c", "#", "lit:X", "@rule"
};

// A source column read through an expression of its own ("0", "''", another column).
struct TDumpSubst
{
    const char* column;
    const char* expr;
};

enum TDumpTableFlag : unsigned {
    dtSplit = 1,              // at most FRowsPerInsert rows a statement
    dtFrom802 = 2,            // below 8.0.2: the DELETE line and an empty line
    dtFrom802NoEmptyLine = 4, // below 8.0.2: the DELETE line only
    dtMedicalOnly = 8,        // other data kinds: the DELETE line and an empty line
    dtSettingsRows = 16,      // the operator's settings rows follow (ACCREG)
    dtVersionRow = 32,        // one fixed row, no query (ACCVERSION)
    dtChartDefault = 64,      // the default row when the query gives none (CHARTINF)
    dtDefaultRules = 128,     // the default rules go in first when the table is empty
};

struct TDumpTable
{
    const char* name;
    const char* source;  // nullptr: the table of the same name
    std::vector<TDumpColumn> columns;
    const char* orderBy; // nullptr: no query
    const char* where;
    const char* header;  // nullptr: "INSERT INTO " + name + " VALUES"; lines split by CR LF
    unsigned flags;
    std::vector<TDumpSubst> always;
    std::vector<TDumpSubst> nonMedical; // data kinds other than 3
    std::vector<TDumpSubst> below802;
    // The columns that name a row as the operator finds it (a refusal names the row by
    // them); nullptr: the order's columns, which are the table's key.
    const char* key = nullptr;
};

const std::vector<TDumpTable>& WebDbDumpTables();
