#pragma once
// The accounting database's job control after 8.0.2: the menu places a job level may use
// (JOBCONTROL, page and menu number) become the modules they start (JOBCONTROL2, module
// id and option line).
// Carries: TJobPlace, FindJobPlace, ConvertAccountingJobControl.

#include <QString>

struct TJobPlace
{
    QString ProcId; // empty: the place is dropped
    QString Option; // the option line passed to the module, mostly empty
};

// The module of a place for the data kind (DATATYPE) and edition (1 or 2: the federation
// edition, whose page 2 has three places more).
TJobPlace FindJobPlace(int dataType, int edition, int page, int menu);

// Reads the places of level 200 (1200 for medical-corporation data) in page and menu order
// and writes a row of level 200 for each place that has a module, in the accounting
// transaction; errors pass on.
void ConvertAccountingJobControl(int dataType, int edition);
