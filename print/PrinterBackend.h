#pragma once
// The printer the engine works with, as the platform's printer object: the installed
// printers and the one selected, its device settings and papers, the print dialog,
// and the jobs it prints. One current printer per process; tests put a fake in its
// place.

#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <stdexcept>

class RecordingPageCanvas;
class TStartPrintDlg;

// The device settings of the selected printer. Sizes in 0.1 mm.
struct PrinterDevMode
{
    QString DeviceName;
    QString FormName; // the paper's name
    int PaperCode = 9;
    int PaperLength = 0; // a user paper size
    int PaperWidth = 0;
    int Orientation = 0; // 0 portrait, 1 landscape
    int Scale = 100;
    int Copies = 1;
    int PrintQuality = 0;
    int ColorMode = 2; // 1 monochrome, 2 colour
    int Duplex = 1;    // 1 none, 2 long edge, 3 short edge
    int Collate = 0;
    int DefaultSource = 7;
    int TrueTypeOption = 1;
    int YResolution = 0;
    int FieldMask = 0; // the settings marked as set
};

// Field marks of PrinterDevMode::FieldMask.
enum : int { kDmPaperSize = 0x2, kDmPaperLength = 0x4, kDmPaperWidth = 0x8, kDmCollate = 0x8000 };

// A paper the printer offers: its name, Windows code and size (0.1 mm).
struct PrinterPaper
{
    QString Name;
    int Code = 0;
    int Width = 0;
    int Length = 0;
};

// A page the printer could not draw in full (its memory ran short): the job fails
// rather than print the page with parts missing.
class PageNotDrawn : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The printer chosen cannot be used now (its scheduler is silent or gone, the printer
// is gone): the operator has been told, and nothing was printed.
class PrinterUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;

    virtual QStringList PrinterNames() const = 0;
    virtual int PrinterIndex() const = 0; // -1 when no printer is installed
    // The printer with that index; -1 or an unknown index selects the default. Throws
    // PrinterUnavailable when the printers cannot be read.
    virtual void SelectPrinter(int index) = 0;

    virtual PrinterDevMode DevMode() const = 0;
    virtual void SetDevMode(const PrinterDevMode& devMode) = 0;
    virtual QList<PrinterPaper> Papers() const = 0;
    virtual QSize PrintableSizeMm() const = 0;
    virtual QPoint Resolution() const = 0; // pixels per inch, horizontal and vertical
    virtual bool SupportsCollate() const = 0;

    // The print dialog over the holder's page range; false when cancelled.
    virtual bool ExecPrintDialog(TStartPrintDlg& holder) = 0;
    // The printer set-up: the printer and its paper; false when cancelled.
    virtual bool ExecSetupDialog() = 0;

    // A printing run: the jobs it begins are numbered from 1 again.
    virtual void BeginRun() = 0;
    virtual bool BeginJob(const QString& title) = 0;
    // The current page's content; throws PageNotDrawn when it cannot be drawn in full.
    virtual void PaintPage(const RecordingPageCanvas& page) = 0;
    virtual void NewPage() = 0;
    virtual bool EndJob() = 0;
    virtual void AbortJob() = 0;

    int Copies() const { return DevMode().Copies; }
    int PaperCode() const { return DevMode().PaperCode; }
    int Orientation() const { return DevMode().Orientation; }
    void SetOrientation(int orientation);
    void SetCopies(int copies);
};

PrinterBackend& CurrentPrinter();
// Replaces the current printer (not owned); nullptr goes back to the system's.
void SetCurrentPrinter(PrinterBackend* printer);
