#pragma once
// The system's printer through QPrinter: the default printer when one is installed.

#include <QPrinter>

#include "print/PrinterBackend.h"

class QtPrinterBackend : public PrinterBackend
{
public:
    QtPrinterBackend();

    int PrinterIndex() const override;
    int Copies() const override;
    int PaperCode() const override;
    QSize PrintableSizeMm() const override;

private:
    QPrinter m_printer;
};
