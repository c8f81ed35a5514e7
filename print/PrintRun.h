#pragma once
// One printing run, as the progress dialog starts it: every page of the job on the
// current printer, each over its form page, in as many runs as the engine collates
// copies itself, with a new printer job where the orientation changes or a page
// carries a message. Each printer page is collected and then handed to the printer.

#include <QStringList>

#include <memory>

#include "print/PgvTextFile.h"

class PageInterpreter;
class PrinterBackend;
class RecordingPageCanvas;
class TNowPrintingdlg;
struct PrintingState;
struct TPPgvDEF;

class PrintRun
{
public:
    explicit PrintRun(TNowPrintingdlg& dialog);
    ~PrintRun();
    PrintRun(const PrintRun&) = delete;
    PrintRun& operator=(const PrintRun&) = delete;

    // Errors are thrown; the printer job then open is aborted.
    void Execute();

private:
    void print();
    bool checkFiles();
    void beginJob();
    void endJob();
    void newPage();
    void flushPage();
    // Draws the form's next page on the printer page; true when the form file ended.
    bool drawFormPage();
    int orientationOf(int page) const; // -1 when the list has no entry

    TNowPrintingdlg& m_dialog;
    PrinterBackend& m_printer;
    PageInterpreter& m_engine;
    TPPgvDEF& m_def;
    PrintingState& m_state;
    PgvTextFile m_data;
    PgvTextFile m_form;
    QStringList m_orientations;
    std::unique_ptr<RecordingPageCanvas> m_page;
    double m_xs = 1;
    double m_ys = 1;
    int m_fontResolution = 96;
    int m_printerPage = 0; // page number within the printer job
    bool m_jobOpen = false;
};
