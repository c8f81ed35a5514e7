#pragma once
// The system's printer through QPrinter: the installed (CUPS) printer when there is
// one; else a PDF printer that writes each job to the first free name of
// "<job name>.pdf", "<job name>-2.pdf", ... in the documents folder, or of the output
// file that the print dialog names: only the first job after that dialog takes the
// file the operator chose as it is. No earlier print is replaced unasked.
// The installed printers are the scheduler's (CUPS) queues, read at every choice of a
// printer within a bound (see print/CupsQueue.h); a scheduler that does not answer, or a
// printer gone since it was chosen, fails the print with a message, never turning it
// into a file: only a program that found no scheduler at all prints to PDF files.
// Every job is written as a PDF under a temporary name by a printer object of its own;
// when it ends in full it takes its name, or goes to the CUPS queue, which must accept
// it. A job that fails or is aborted is dropped, never finished: its printer, its
// painter and its file are let go with all they hold, nothing reaches the printer, and
// the next job starts afresh within the same memory. A job is not called printed when
// the PDF writer reported a part it left out.
// A page's multiplied areas are merged and drawn as pictures of bounded resolution,
// sized to the address space the process may still take. Settings QPrinter has no
// place for (quality, paper source, TrueType option, the driver's collation) are kept
// only.

#include <QPrinter>
#include <QTransform>

#include <memory>

#include "print/CupsQueue.h"
#include "print/PrinterBackend.h"

class QPainter;
class QtWarningCapture;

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
    // The scheduler's queues now; refuses (message, log, throw) when it cannot tell them
    // and the printer in use is one of them.
    CupsQueues listQueues();
    // Tells the operator why the printer cannot be used, logs the scheduler's answer and throws.
    [[noreturn]] void refuse(const CupsOutcome& outcome, const QString& printer);
    bool isPdf() const;
    void usePdf();
    void restoreOutputName(const QString& name);
    // The first free name of the series base.pdf, base-2.pdf, ... after the run's last.
    QString nextFreeName(const QString& base);
    bool placeJobFile(const QString& part);
    bool beginJobFile(const QString& title);
    // Lets go of the current job without finishing it.
    void dropJob();
    // The finished job to its file or its queue; throws when it did not get there.
    void deliverJob();
    // Throws PageNotDrawn unless the writer has the room to take bytes and go on.
    void requireWriterRoom(qint64 bytes);
    void drawMultipliedArea(const RecordingPageCanvas& page, const QRect& area, qsizetype lastCall,
                            const QTransform& base);

    QPrinter m_printer;
    QStringList m_queues; // the scheduler's, as last read
    PrinterDevMode m_kept; // the settings QPrinter does not hold
    class JobPrinter;
    std::unique_ptr<JobPrinter> m_job; // the current job's printer
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<QtWarningCapture> m_writerWarnings; // the current job's
    bool m_ending = false; // the writer is finishing the current job's file
    QString m_outputFile; // chosen in the print dialog
    bool m_fileChosen = false; // the dialog's file waits for the next job
    bool m_jobFileChosen = false; // the current job writes the file the operator chose
    int m_nameNumber = 0;      // the run's last name in its series: 1 base.pdf, n base-n.pdf
    QString m_jobFile;
    QString m_jobBase; // the job's series without ".pdf"
    class PartFile;
    std::unique_ptr<PartFile> m_partFile;
};
