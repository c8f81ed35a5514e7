#include "print/QtPrinterBackend.h"

#include <QPageSize>
#include <QPrinterInfo>

QtPrinterBackend::QtPrinterBackend() : m_printer(QPrinter::HighResolution)
{
}

int QtPrinterBackend::PrinterIndex() const
{
    return static_cast<int>(QPrinterInfo::availablePrinterNames().indexOf(m_printer.printerName()));
}

int QtPrinterBackend::Copies() const
{
    return m_printer.copyCount();
}

int QtPrinterBackend::PaperCode() const
{
    return m_printer.pageLayout().pageSize().windowsId();
}

QSize QtPrinterBackend::PrintableSizeMm() const
{
    return m_printer.pageLayout().paintRect(QPageLayout::Millimeter).size().toSize();
}
