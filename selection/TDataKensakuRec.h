#pragma once
// The search and sort conditions of a data-set list: one KENSAKUJYOKEN row per operator
// and list (0 the data-selection list, 1 the shared-server list).
// Carries: TDataKensakuRec.

#include <QString>

struct TDataKensakuRec
{
    int OPCODE = 0;     // operator number
    int LISTTYPE = 0;
    int JYOKENUSE = 0;  // 1: the conditions are in use every time
    int DATATYPE = 0;   // 0 any; -13 data types 1 and 3
    int CODETYPE = 0;   // 0 any
    QString DATACODE;   // code prefix
    QString DATANAME;   // part of the data-set name
    int TANTO = 0;      // person in charge, 0 any
    QString DATAVER;    // version text
    QString DATAVER2;   // second version text; not stored, always empty
    int VERMODE = 0;    // not stored: 0 equal "%d.%d", 1 equal major "%d", 2 at least
    QString SEIHINNAME; // caption of the chosen product version
    int SORTCOL = 0;    // grid column, -1 none
    int SORTTYPE = 0;   // 0 ascending, 1 descending
};
