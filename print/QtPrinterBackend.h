#pragma once
// The system's printer: the installed (CUPS) printer when there is
// one; else a PDF printer that writes each job to the first free name of
// "<job name>.pdf", "<job name>-2.pdf", ... in the documents folder, or of the output
// file that the print dialog names: only the first job after that dialog takes the
// file the operator chose as it is. No earlier print is replaced unasked.
// The installed printers are the scheduler's (CUPS) queues, read at every choice of a
// printer within a bound (see print/CupsQueue.h); a scheduler that does not answer, or a
// printer gone since it was chosen, fails the print with a message, never turning it
// into a file: only a program that found no scheduler at all prints to PDF files.
// No Qt printer object is used: Qt's would ask the scheduler for its default printer on
// a connection of its own, without bound. The printer's papers and margins come from the
// bounded calls, the dialogs are built from what they answered (print/PrinterDialog.h),
// and every job is written by a PDF writer, which asks the scheduler nothing.
// Every job is written as a PDF under a temporary name by a writer of its own;
// when it ends in full it takes its name, or goes to the CUPS queue, which must accept
// it. A job that fails or is aborted is dropped, never finished: its printer, its
// painter and its file are let go with all they hold, nothing reaches the printer, and
// the next job starts afresh within the same memory. A job is not called printed when
// the PDF writer reported a part it left out.
// A page's multiplied areas are merged and drawn as pictures of bounded resolution,
// sized to the address space the process may still take. Settings a PDF has no place
// for (quality, paper source, TrueType option) are kept only.

#include <QPageLayout>
#include <QTransform>

#include <memory>

#include "print/CupsQueue.h"
#include "print/PrinterBackend.h"
#include "print/PrinterDialog.h"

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
    // The queue's papers now; refuses (message, log, throw) when they cannot be read.
    CupsPapers readPapers(const QString& queue);
    // The papers of the printer named (empty: PDF files) and its default paper's code;
    // false when they cannot be read (the operator has been told).
    bool papersOf(const QString& queue, QList<PrinterPaper>& papers, int& defaultCode);
    bool isPdf() const { return m_printerName.isEmpty(); }
    void usePdf();
    // The queue and its papers in use; the paper kept where the queue has it.
    void usePrinter(const QString& queue, const CupsPapers& papers);
    // The paper in the layout, with the margins the printer cannot print in.
    void setPageSize(const QPageSize& size);
    // The operator's choice of printer in a dialog: the queue's papers read when it changed.
    void takePrinter(const QString& queue);
    PrinterChoice choice() const;
    QList<QPair<QByteArray, QByteArray>> cupsOptions() const;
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

    QString m_printerName;     // the queue in use; empty for PDF files
    QList<CupsPaper> m_papers; // the queue's, as last read
    QPageLayout m_layout;      // the paper, its orientation and the printer's margins
    QString m_docName;
    QStringList m_queues; // the scheduler's, as last read
    PrinterDevMode m_kept; // copies, colour, duplex and the settings kept only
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
