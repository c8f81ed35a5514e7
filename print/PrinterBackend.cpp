/*
 * Holds the replaceable current printer and the setters shared by its backends.
 */
#include "print/PrinterBackend.h"

#include "print/QtPrinterBackend.h"

namespace {

PrinterBackend* g_current = nullptr;

} // namespace

PrinterBackend& CurrentPrinter()
{
    if (g_current)
        return *g_current;
    // Constructed by the first call that finds no replacement.
    static QtPrinterBackend system;
    return system;
}

void SetCurrentPrinter(PrinterBackend* printer)
{
    g_current = printer;
}

void PrinterBackend::SetOrientation(int orientation)
{
    // SetDevMode takes a whole record, so the other settings are read first.
    PrinterDevMode dm = DevMode();
    dm.Orientation = orientation;
    SetDevMode(dm);
}

void PrinterBackend::SetCopies(int copies)
{
    PrinterDevMode dm = DevMode();
    dm.Copies = copies;
    SetDevMode(dm);
}
