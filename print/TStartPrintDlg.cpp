/*
 * Passes itself to the printer that is current when Execute runs.
 */
#include "print/TStartPrintDlg.h"

#include "print/PrinterBackend.h"

bool TStartPrintDlg::Execute()
{
    return CurrentPrinter().ExecPrintDialog(*this);
}
