#pragma once
// The state of the printing run, one per process: what the entries prepare and the
// progress dialog's run reads.

#include "print/TStartPrintDlg.h"

struct PrintingState
{
    bool Cancelled = false;
    bool Running = false;   // a run's progress dialog is up
    int StartPage = 1;      // the first page printed
    bool PageRange = false; // a page range was chosen
    int PagesLeft = 0;
    bool Collate = false;   // the print dialog's collate choice
    TStartPrintDlg Holder;
};

PrintingState& Printing();
