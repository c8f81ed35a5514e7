#pragma once
// Helpers of the print tests: the one QApplication with HOME in a temporary folder
// (so the documents folder and the error log are the test's), a fake printer that
// records its jobs, and print files written from lines.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include "print/PrinterBackend.h"
#include "print/RecordingPageCanvas.h"
#include "print/TStartPrintDlg.h"

class QWidget;
class TNowPrintingdlg;

constexpr int kDpi = 254; // one device unit per 0.1 mm

// The environment variable set while this lives.
class SetEnvironment
{
public:
    SetEnvironment(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~SetEnvironment()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    SetEnvironment(const SetEnvironment&) = delete;
    SetEnvironment& operator=(const SetEnvironment&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

// The documents folder under the temporary HOME.
QString TestDocumentsFolder();
// The error log's lines (CP932 read back), empty when there is none; RemoveErrorLog starts afresh.
QStringList ErrorLogLines();
void RemoveErrorLog();

// The printing run's window while it is on the screen, else nullptr.
TNowPrintingdlg* ShownPrintingDialog();
// The operator presses the window system's close box of the window.
void PressCloseBox(QWidget* window);

// Writes lines as a print file (CP932, CR LF after every line).
void WritePgvFile(const QString& path, const QStringList& lines);
// The same as the file <name> in dir; returns its path.
QString WritePgvFile(const QTemporaryDir& dir, const QString& name, const QStringList& lines);
// The 26 header lines of a job on A4 portrait.
QStringList TestHeader();

// One printer job the fake printer received.
struct FakeJob
{
    QString Title;
    int Orientation = 0;
    int Copies = 1;
    QList<QList<CanvasCall>> Pages; // each page's drawing, as recorded
    bool Ended = false;
    bool Aborted = false;
};

// A printer with settable answers that records its jobs; installed as the current
// printer while it lives.
class FakePrinter : public PrinterBackend
{
public:
    FakePrinter();
    ~FakePrinter() override;

    QStringList Names{QStringLiteral("Fake")};
    int Index = 0;
    PrinterDevMode Mode;
    QSize Printable{200, 287}; // portrait; turned with the paper in landscape
    int Dpi = 254;
    QList<PrinterPaper> PaperList;
    bool Collates = true;
    // The print dialog: by default accepted as offered.
    std::function<bool(TStartPrintDlg&)> Dialog;
    // The printer set-up: may change the settings; by default cancelled.
    std::function<bool(PrinterDevMode&)> Setup;
    // Called after each page handed to the printer, with its number in the run.
    std::function<void(int)> OnPage;
    QList<FakeJob> Jobs;
    int DialogShown = 0;

    QStringList PrinterNames() const override { return Names; }
    int PrinterIndex() const override { return Index; }
    void SelectPrinter(int index) override { Index = index >= 0 && index < Names.size() ? index : 0; }
    PrinterDevMode DevMode() const override { return Mode; }
    void SetDevMode(const PrinterDevMode& devMode) override { Mode = devMode; }
    QList<PrinterPaper> Papers() const override { return PaperList; }
    QSize PrintableSizeMm() const override { return Mode.Orientation == 1 ? Printable.transposed() : Printable; }
    QPoint Resolution() const override { return QPoint(Dpi, Dpi); }
    bool SupportsCollate() const override { return Collates; }
    bool ExecPrintDialog(TStartPrintDlg& holder) override;
    bool ExecSetupDialog() override { return Setup ? Setup(Mode) : false; }
    void BeginRun() override {}
    bool BeginJob(const QString& title) override;
    void PaintPage(const RecordingPageCanvas& page) override;
    void NewPage() override {}
    bool EndJob() override;
    void AbortJob() override;

    // The texts drawn on each page of all jobs, page by page.
    QList<QStringList> PageTexts() const;

private:
    int m_pagesPainted = 0;
};
