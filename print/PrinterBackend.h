#pragma once
// The printer the engine works with, as the platform's printer object: its index
// among the installed printers, its copies, its paper and printable area. One current
// printer per process; tests put a fake in its place.

#include <QSize>

class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;
    virtual int PrinterIndex() const = 0; // -1 when no printer is installed
    virtual int Copies() const = 0;
    virtual int PaperCode() const = 0;    // Windows paper code
    virtual QSize PrintableSizeMm() const = 0;
};

PrinterBackend& CurrentPrinter();
// Replaces the current printer (not owned); nullptr goes back to the system's.
void SetCurrentPrinter(PrinterBackend* printer);
