#pragma once
// The holder of the print dialog: the page range offered and chosen, and the collate
// choice. The dialog itself is the current printer's.

#include <QString>

class TStartPrintDlg
{
public:
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1;
    int ToPage = 1;
    bool PageNumbers = false; // the page range was chosen
    bool Collate = false;
    QString JobName; // the job the dialog is shown for: it names the file proposed

    // Shows the current printer's dialog; false when cancelled.
    bool Execute();
};
