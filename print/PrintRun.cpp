/*
 * Drives the printer through a whole run: it works out scale and margins, opens a printer job,
 * draws page after page and closes the job. Each page is first recorded on a canvas, the form
 * before the data so that the data lies on top, and reaches the printer only when newPage or
 * endJob flushes it. Settings come from the shared job record and the printing state, which must
 * be filled before Execute. Cancelling is noticed between data pages through the shared Cancelled
 * flag, while errors leave as exceptions after an open job has been aborted.
 */
#include "print/PrintRun.h"

#include <QCoreApplication>
#include <QFile>

#include <stdexcept>

#include "core/MessageHook.h"
#include "print/PageInterpreter.h"
#include "print/PrinterBackend.h"
#include "print/PrintingState.h"
#include "print/RecordingPageCanvas.h"
#include "print/RoundHalfEven.h"
#include "print/TNowPrintingdlg.h"
#include "print/TPPgvDEF.h"
#include "print/TVDBPrint.h"

PrintRun::PrintRun(TNowPrintingdlg& dialog)
    : m_dialog(dialog),
      m_printer(CurrentPrinter()),
      m_engine(PageInterpreter::Engine()),
      m_def(PgvDef()),
      m_state(Printing())
{
}

// Defined here because the header only declares RecordingPageCanvas, and unique_ptr needs the full
// type to delete it.
PrintRun::~PrintRun() = default;

void PrintRun::Execute()
{
    try {
        print();
    } catch (...) {
        if (m_jobOpen)
            m_printer.AbortJob();
        throw;
    }
}

// Pages count from 1 and the list from 0, so page 2 reads entry 1. Callers take -1 as "keep the
// present orientation".
int PrintRun::orientationOf(int page) const
{
    return page >= 1 && page <= m_orientations.size() ? m_orientations.at(page - 1).toInt() : -1;
}

// Fills m_data and m_orientations, which the rest of the run depends on; false means a message was
// shown and no job was opened.
bool PrintRun::checkFiles()
{
    auto fail = [this](const QString& text) {
        ShowMessageBox(text, TMsgDlgType::mtError);
        m_state.Cancelled = true; // nothing was printed
        return false;
    };
    if (!m_def.FormFile.isEmpty()) {
        m_engine.LoadFormFieldTable(m_def.FormFile, 0, 0);
        if (!QFile::exists(m_def.FormFile))
            return fail(QStringLiteral("<%1> が見つかりません。").arg(m_def.FormFile));
    }
    if (m_def.DataFile.isEmpty())
        return fail(QStringLiteral("印刷ファイルの指定がありません。"));
    if (!m_data.Open(m_def.DataFile, m_engine.JobIndex()))
        return fail(QStringLiteral("<%1> が見つかりません。").arg(m_def.DataFile));
    m_orientations = m_engine.GetPageOrientations(m_def.DataFile, m_def.Orientation);
    return true;
}

void PrintRun::print()
{
    TVDBPrint vdb;
    // Copies the engine collates itself: as many runs, each of one copy.
    int runs = 1;
    // Three collated copies of a two-page job become three runs with Copies 1, giving pages 1 2 1
    // 2 1 2. The printer is told of the single copy, or it would multiply each run again.
    if (m_def.Collate == 1 || (m_def.Copies > 1 && m_state.Collate)) {
        m_state.Collate = true;
        runs = m_def.Copies;
        m_def.Collate = 0;
        m_def.Copies = 1;
        vdb.SetDevMode(m_def);
    } else if (m_printer.SupportsCollate() && m_def.ColorMode == 1) {
        vdb.SetDevMode(m_def);
    }
    const QPoint dpi = m_printer.Resolution();
    // Dots per tenth of a millimetre, an inch being 254 of them: 600 dpi gives about 2.36.
    m_xs = dpi.x() / 254.0;
    m_ys = dpi.y() / 254.0;
    m_fontResolution = dpi.x();
    if (!checkFiles())
        return;

    // The engine's margins count from the printable area's corner.
    const PaperSizeMm paper = m_engine.GetPaperSizeMM(m_printer.PaperCode());
    vdb.ResetUserPaperSize();
    const QSize printable = m_printer.PrintableSizeMm();
    QSize paperMm(paper.Width, paper.Height);
    // Paper missing from the table is taken as 20 mm larger than the printable area each way,
    // which makes a 10 mm border on every side. A table size is swapped to match a printer in
    // orientation 1.
    if (!paper.InTable)
        paperMm = printable + QSize(20, 20);
    else if (m_printer.Orientation() == 1)
        paperMm.transpose();
    // The border is in millimetres and the margin in tenths. With paper 210 wide, 200 printable
    // and a margin of 100, the border is 5 mm and the engine gets 100 - 50 = 50.
    m_engine.LeftMargin = m_def.LeftMargin - RoundHalfEven((paperMm.width() - printable.width()) / 2.0) * 10;
    m_engine.TopMargin = m_def.TopMargin - RoundHalfEven((paperMm.height() - printable.height()) / 2.0) * 10;
    m_engine.EvenLeftMargin = m_def.EvenLeftMargin;
    vdb.SetTTOption(1);

    const int start = m_state.StartPage;
    // Done before the job opens, because a later change of orientation costs a new job.
    if (orientationOf(start) >= 0 && orientationOf(start) != m_printer.Orientation())
        m_printer.SetOrientation(orientationOf(start));
    beginJob();
    const TStartPrintDlg& range = m_state.Holder;
    const bool withForm = m_def.FormPrint && !m_def.FormFile.isEmpty();
    while (runs > 0) {
        m_data.Reset();
        m_engine.CurrentPage = start;
        // Pages 3 to 5 give 5 - 3 + 1 = 3 pages.
        m_state.PagesLeft = m_state.PageRange ? range.ToPage - range.FromPage + 1 : range.MaxPage;
        // The first page is named as the following ones are: a one-page run would otherwise
        // never say which page it prints.
        m_dialog.SetPageText(QStringLiteral("(Page=%1)").arg(m_printerPage));
        // wait: the run holds its WaitModality from start to end (PrintDataFile)
        QCoreApplication::processEvents(); // shown while the page is drawn
        bool formEnded = true;
        if (withForm) {
            m_form.Open(m_def.FormFile);
            // A one-page form is not skipped: it serves every page, whichever page the range
            // starts at.
            if (m_state.PageRange && m_form.PageCount() > 1)
                m_engine.SkipToPage(m_form, range.FromPage, true);
            formEnded = drawFormPage();
        }
        if (m_state.PageRange)
            m_engine.SkipToPage(m_data, range.FromPage, false);
        while (!m_data.AtEnd() && m_state.PagesLeft > 0 && !m_state.Cancelled) {
            // Counted down before drawing, so that the test below already knows whether another
            // page follows.
            --m_state.PagesLeft;
            const bool fileEnded = m_engine.ImageOutPage(PageKind::DAT, m_data, *m_page, m_fontResolution, m_xs, m_ys,
                                                         m_def.Zoom, m_printerPage % 2 == 0,
                                                         m_engine.CellSection(m_engine.CurrentPage), 0, 0);
            // After the last page nothing is fed here; that page stays on the canvas until endJob
            // flushes it.
            if (!fileEnded && m_state.PagesLeft > 0) {
                const QString message = m_engine.Message;
                // CurrentPage still names the page just drawn, hence the + 1.
                const int next = orientationOf(m_engine.CurrentPage + 1);
                if (next >= 0 && next != m_printer.Orientation()) {
                    endJob();
                    m_printer.SetOrientation(next);
                    if (!message.isEmpty())
                        ShowMessageBox(message, TMsgDlgType::mtInformation);
                    beginJob();
                } else if (!message.isEmpty()) {
                    // The job is ended before the message appears, so the pages drawn so far go to
                    // the printer without waiting for the answer.
                    endJob();
                    ShowMessageBox(message, TMsgDlgType::mtInformation);
                    beginJob();
                } else {
                    newPage();
                }
                m_dialog.SetPageText(QStringLiteral("(Page=%1)").arg(m_printerPage));
                if (withForm) {
                    // A form shorter than the data starts over: two form pages under five data
                    // pages run 1 2 1 2 1.
                    if (formEnded)
                        m_form.Reset();
                    formEnded = drawFormPage();
                }
            }
            ++m_engine.CurrentPage;
            // The cancel button is answered between pages.
            // wait: the run holds its WaitModality from start to end (PrintDataFile)
            QCoreApplication::processEvents();
        }
        // A form longer than the data prints its remaining pages alone.
        if (withForm && !m_state.Cancelled && !m_state.PageRange) {
            // With three form pages and one data page, two more pages are printed. A page range
            // leaves them out.
            while (!formEnded) {
                newPage();
                m_dialog.SetPageText(QStringLiteral("(Page=%1)").arg(m_printerPage));
                formEnded = drawFormPage();
            }
        }
        runs = m_state.Cancelled ? 0 : runs - 1;
        if (runs > 0) {
            // Each copy is a printer job of its own, so page numbers and the even-page test start
            // again at 1.
            endJob();
            // The next copy starts as the first one did.
            m_printer.SetOrientation(orientationOf(start) >= 0 ? orientationOf(start) : m_def.Orientation);
            beginJob();
        }
    }
    if (m_state.Cancelled) {
        // The page still on the canvas is dropped with the job. Clearing the flag keeps Execute
        // from aborting a second time if something below throws.
        m_printer.AbortJob();
        m_jobOpen = false;
    } else {
        endJob();
    }
    m_data.Close();
    m_form.Close();
}

// The flag is set only once the printer has accepted the job, so a failed start is not followed by
// an abort.
void PrintRun::beginJob()
{
    if (!m_printer.BeginJob(m_def.JobName))
        throw std::runtime_error("the printer job could not begin");
    m_jobOpen = true;
    m_printerPage = 1;
    m_page = std::make_unique<RecordingPageCanvas>(m_fontResolution, true);
}

// Clearing lets the same canvas collect the next page; without it the old drawing would be printed
// again.
void PrintRun::flushPage()
{
    m_printer.PaintPage(*m_page);
    m_page->Clear();
}

// The flush has to come first, or the finished drawing would land on the new sheet.
void PrintRun::newPage()
{
    flushPage();
    m_printer.NewPage();
    ++m_printerPage;
}

// The last page is flushed while the job still counts as open, so a failure there aborts it. The
// flag then drops before EndJob, so a failed end throws without an abort.
void PrintRun::endJob()
{
    flushPage();
    m_jobOpen = false;
    // From here the job is on its way: a Cancel could no longer keep it from the printer.
    const TNowPrintingdlg::Handing handing(m_dialog);
    if (!m_printer.EndJob())
        throw std::runtime_error("the printer job could not end");
}

// Uses the scale and canvas of the data pages, so form and data line up; call it before the page's
// data is drawn.
bool PrintRun::drawFormPage()
{
    return m_engine.ImageOutPage(PageKind::FOM, m_form, *m_page, m_fontResolution, m_xs, m_ys, m_def.Zoom,
                                 m_printerPage % 2 == 0, 0, 0, 0);
}
