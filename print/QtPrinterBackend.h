#pragma once
// The system's printer through QPrinter: the installed (CUPS) printer when there is
// one; else a PDF printer that writes job k of a printing run to "<job name>.pdf",
// "<job name>-2.pdf", ... in the documents folder, or beside the output file that
// the print dialog names. The dialog proposes the first free "<job name>.pdf",
// "<job name>-2.pdf", ... of the documents folder. A PDF is written under a temporary name and renamed when
// its job ends; a job aborted leaves no file. Settings QPrinter has no place for
// (quality, paper source, TrueType option, the driver's collation) are kept only.

#include <QPrinter>
#include <QTransform>

#include <memory>

#include "print/PrinterBackend.h"

class QPainter;
class QTemporaryFile;

class QtPrinterBackend : public PrinterBackend
{
public:
    QtPrinterBackend();
    ~QtPrinterBackend() override;

    QStringList PrinterNames() const override;
    int PrinterIndex() const override;
    void SelectPrinter(int index) override;
    PrinterDevMode DevMode() const override;
    void SetDevMode(const PrinterDevMode& devMode) override;
    QList<PrinterPaper> Papers() const override;
    QSize PrintableSizeMm() const override;
    QPoint Resolution() const override;
    bool SupportsCollate() const override;
    bool ExecPrintDialog(TStartPrintDlg& holder) override;
    bool ExecSetupDialog() override;
    void BeginRun() override;
    bool BeginJob(const QString& title) override;
    void PaintPage(const RecordingPageCanvas& page) override;
    void NewPage() override;
    bool EndJob() override;
    void AbortJob() override;

    // The file the current or last PDF job writes to.
    const QString& JobFile() const { return m_jobFile; }

private:
    bool isPdf() const;
    void usePdf();
    void endPartFile();
    void restoreOutputName(const QString& name);
    void drawMultipliedArea(const RecordingPageCanvas& page, qsizetype call, const QTransform& base);

    QPrinter m_printer;
    PrinterDevMode m_kept; // the settings QPrinter does not hold
    std::unique_ptr<QPainter> m_painter;
    QString m_outputFile; // chosen in the print dialog
    int m_jobNumber = 0;
    QString m_jobFile;
    QString m_outputBeforeJob; // the printer's output name, given back when the job ends
    std::unique_ptr<QTemporaryFile> m_partFile;
};
