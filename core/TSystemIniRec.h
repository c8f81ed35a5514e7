#pragma once
// One row of the system database's SYSTEMINI table: numbered values shared by
// every operator of the system database.

#include <QString>

struct TSystemIniRec
{
    int REC = 0;
    int RESERVE1 = 0;
    int RESERVE2 = 0;
    int RESERVE3 = 0;
    int RESERVE4 = 0;
    int RESERVE5 = 0;
    QString SSTR;
};
