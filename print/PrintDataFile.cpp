/*
 * Starts a print run from a job record and tells the caller whether it went through. Both entries
 * refuse to start while another run is going, settle the job's settings in the shared record and
 * on the current printer, fill the shared printing state with the page range, and then show the
 * progress dialog, which blocks until the run is over. The run takes no arguments from here: it
 * reads the shared record and the printing state, so both must be complete before the dialog
 * opens.
 */
#include "print/PrintDataFile.h"

#include <QFile>

#include <exception>

#include "core/FbErrorLog.h"
#include "core/MessageHook.h"
#include "print/PageInterpreter.h"
#include "print/PgvErrorLog.h"
#include "print/PgvHeader.h"
#include "print/PrintRunner.h"
#include "print/PrinterBackend.h"
#include "print/PrintingState.h"
#include "print/TNowPrintingdlg.h"
#include "print/TPPgvDEF.h"
#include "print/TVDBPrint.h"
#include "ui/dialogs/WaitModality.h"

namespace {

// Returns false so that a failed check can show its message and leave in one statement.
bool refuse(const QString& text)
{
    ShowMessageBox(text, TMsgDlgType::mtError);
    return false;
}

// An empty form name is fine and means a job without a page form; a name that is given must exist.
bool filesReady(const TPPgvDEF& def)
{
    if (!QFile::exists(def.DataFile))
        return refuse(QStringLiteral("<%1> が見つかりません。").arg(def.DataFile));
    if (!HasPgvMarker(def.DataFile))
        return refuse(QStringLiteral("<PAGIVENT>印刷データではありません。"));
    if (!def.FormFile.isEmpty() && !QFile::exists(def.FormFile))
        return refuse(QStringLiteral("<%1> が見つかりません。").arg(def.FormFile));
    return true;
}

// The job's settings into the shared record and onto the current printer.
TPPgvDEF& prepare(TPPgvDEF& def)
{
    TVDBPrint vdb;
    CurrentPrinter().SelectPrinter(def.PrinterIndex);
    TPPgvDEF& shared = PgvDef();
    if (!IsSharedPgvDef(def))
        shared = def; // the run reads the shared record, files and job name included
    if (shared.PaperSize == 0)
        shared.PaperSize = vdb.GetPaperNumber(shared.PaperName, shared.PaperLength, 9, shared.PaperWidth);
    // Out-of-range values are replaced, not clamped: 0 or 100 copies become 1, and a zoom of 4 or
    // 16 becomes 10.
    if (shared.Copies < 1 || shared.Copies > 99)
        shared.Copies = 1;
    if (shared.Zoom < 5 || shared.Zoom > 15)
        shared.Zoom = 10;
    // The output paper wins when the job names one; 0 means print on the job's own paper size.
    vdb.SetPaper(shared.OutputPaper != 0 ? shared.OutputPaper : shared.PaperSize);
    vdb.SetDevMode(shared);
    CurrentPrinter().BeginRun();
    PageInterpreter::Engine().CountJobPages();
    return shared;
}

// Shows the progress dialog, which prints; true when the run was not cancelled. The run
// answers its window between pages: for as long as it lasts, no window open before it (the
// preview's print and printer buttons among them) takes a press.
bool runPrinting()
{
    PageInterpreter::Engine().SetPaperRatios();
    PrintingState& state = Printing();
    state.Running = true;
    TNowPrintingdlg dialog;
    const WaitModality wait(&dialog);
    dialog.exec();
    state.Running = false;
    return !state.Cancelled;
}

} // namespace

// The order matters: the files are checked before the printer is touched, and pages are counted
// only after prepare has filled the shared record.
int PrintDataFile(TPPgvDEF& def)
{
    PrintingState& state = Printing();
    if (state.Running) // one run at a time: the running one owns the printer and the state
        return 0;
    state.Cancelled = false;
    try {
        if (!def.Permit) {
            CurrentPrintRunner()->Preview(def);
            return 0;
        }
        if (!filesReady(def))
            return 0;
        state.StartPage = 1;
        TPPgvDEF& shared = prepare(def);
        PrinterBackend& printer = CurrentPrinter();
        printer.SetOrientation(shared.Orientation);
        printer.SetCopies(shared.Copies >= 2 ? shared.Copies : 1);

        TStartPrintDlg& holder = state.Holder;
        holder = TStartPrintDlg();
        // Until the dialog narrows it, the range is the whole job.
        holder.MaxPage = holder.ToPage = PageInterpreter::Engine().GetPageCount(shared.DataFile, false);
        holder.JobName = shared.JobName;
        state.Collate = false;
        if (shared.PrinterDialog) {
            if (!holder.Execute()) {
                // prepare and the lines above have already changed the printer, so a dismissed
                // dialog puts the job's orientation back.
                printer.SetOrientation(def.Orientation);
                return 0;
            }
            // For pages 3 to 5 the run starts at page 3; without a page range it starts at 1.
            state.StartPage = holder.PageNumbers ? holder.FromPage : 1;
            state.Collate = holder.Collate;
            // The dialog may have changed the device settings, so they are read back into def. The
            // run reads only the shared record, so a separate def has to pass on its copies,
            // collation and colour mode.
            TVDBPrint().GetDevMode(def);
            if (!IsSharedPgvDef(def)) {
                shared.Copies = def.Copies;
                shared.Collate = def.Collate;
                shared.ColorMode = def.ColorMode;
            }
        }
        state.PageRange = holder.PageNumbers;
        if (!runPrinting()) {
            // The run may have turned the printer for single pages, so a cancelled one restores
            // the job's orientation.
            printer.SetOrientation(def.Orientation);
            return 0;
        }
        return -1;
    } catch (const PrinterUnavailable&) { // told and logged where it was found
        return 0;
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("PRINT.開始"), ExceptionText(e));
        return 0;
    }
}

// Prints through the same run as a whole job, as a range whose first and last page are both the
// given page.
int PrintCurrentPage(TPPgvDEF& def, int page, int orientation)
{
    PrintingState& state = Printing();
    if (state.Running)
        return 0;
    state.Cancelled = false;
    try {
        state.StartPage = page;
        // Set before prepare, which copies def into the shared record; the caller's own record
        // keeps the 1.
        def.Copies = 1;
        prepare(def);
        PrinterBackend& printer = CurrentPrinter();
        printer.SetOrientation(orientation);
        printer.SetCopies(1);
        TStartPrintDlg& holder = state.Holder;
        holder = TStartPrintDlg();
        holder.MaxPage = PageInterpreter::Engine().GetPageCount(PgvDef().DataFile, false);
        holder.FromPage = holder.ToPage = page;
        holder.PageNumbers = true;
        state.PageRange = true;
        state.Collate = false;
        const bool printed = runPrinting();
        // The run turns the printer to the orientation listed for the page when that differs, so
        // the requested one is set again.
        printer.SetOrientation(orientation);
        return printed ? -1 : 0;
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("PRINT.現在のページ"), ExceptionText(e));
        return 0;
    }
}
