#pragma once
// Helpers of the print tests: the one QApplication with HOME in a temporary folder
// (so the documents folder and the error log are the test's), a fake printer, and
// print files written from lines.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "print/PrinterBackend.h"

// The documents folder under the temporary HOME.
QString TestDocumentsFolder();
// The error log's lines (CP932 read back), empty when there is none; RemoveErrorLog starts afresh.
QStringList ErrorLogLines();
void RemoveErrorLog();

// Writes lines as a print file (CP932, CR LF after every line).
void WritePgvFile(const QString& path, const QStringList& lines);
// The 26 header lines of a job on A4 portrait.
QStringList TestHeader();

// A printer with settable answers; installed as the current printer while it lives.
class FakePrinter : public PrinterBackend
{
public:
    FakePrinter();
    ~FakePrinter() override;

    int Index = 0;
    int CopyCount = 1;
    int Paper = 9;
    QSize Printable{200, 287};

    int PrinterIndex() const override { return Index; }
    int Copies() const override { return CopyCount; }
    int PaperCode() const override { return Paper; }
    QSize PrintableSizeMm() const override { return Printable; }
};
