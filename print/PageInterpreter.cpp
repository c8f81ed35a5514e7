/*
 * Draws the pages of a print job from text records, one record to a line. CountJobPages opens a
 * job: it indexes the data file, numbers its pages and drops what the last job left. ImageOutPage
 * then reads one page's records up to its "E" record, draws the underlying fills, and passes each
 * record to drawRecord, which picks the drawing method by keyword. Coordinates go through map,
 * which depends on the origin that computeOrigin derives from the current margins, so a change of
 * margin must be followed by computeOrigin.
 */
#include "print/PageInterpreter.h"

#include <QFileInfo>
#include <QtMath>

#include <algorithm>
#include <exception>

#include "core/FbErrorLog.h"
#include "print/PageCanvas.h"
#include "print/PageInterpreterPage.h"
#include "print/PgvErrorLog.h"
#include "print/PgvPages.h"
#include "print/PgvRecord.h"
#include "print/PgvTextFile.h"
#include "print/PrinterBackend.h"
#include "print/RoundHalfEven.h"
#include "print/TPPgvDEF.h"

PageInterpreter::PageInterpreter(TPPgvDEF& def) : m_def(def)
{
    m_pageNumbers.append(QStringLiteral("1"));
}

PageInterpreter& PageInterpreter::Engine()
{
    // One engine serves the whole process, so its margins, ratios and logged lines outlive a job
    // unless something resets them.
    static PageInterpreter engine(PgvDef());
    return engine;
}

// ---- bookkeeping ----

bool PageInterpreter::LoadFormFieldTable(const QString& formFile, int x, int y)
{
    // Cell colours are resolved with no page kind, so the pale grey of an unprinted form is not
    // applied here.
    m_cells.Load(formFile, x, y, [this](const QString& field) { return ColorNameToColor(field, PageKind::None); });
    return true;
}

int PageInterpreter::CellSection(int page) const
{
    // Sections count from 0 and repeat: with 2 sections, pages 1, 2 and 3 take 0, 1 and 0.
    return (page - 1) % m_cells.SectionCount();
}

PgvTextFile::IndexPtr PageInterpreter::indexOf(const QString& file) const
{
    // The job's index serves only while the file still has the size it was indexed at; otherwise
    // the file is opened and indexed anew. A file that cannot be opened gives null, which callers
    // must check.
    if (m_jobIndex && m_jobIndex->Path == file && QFileInfo(file).size() == m_jobIndex->Size)
        return m_jobIndex;
    PgvTextFile f;
    return f.Open(file) ? f.PageIndex() : PgvTextFile::IndexPtr();
}

int PageInterpreter::GetPageCount(const QString& file, bool numbering)
{
    const PgvTextFile::IndexPtr index = indexOf(file);
    if (!index)
        return 1;
    if (numbering && m_def.PageBango.Switch) {
        // A page is numbered when it holds two lines or more, or one line that is
        // neither an orientation nor a line record.
        m_pageNumbers.clear();
        // Pages left out get "0" and use up no number: pages of 3 lines, one ORIENTATION line and
        // 2 lines give "1", "0", "2", and a total of 2.
        int number = 0;
        for (const PgvTextFile::PageFacts& page : index->Pages) {
            const bool numbered = page.Lines >= 2
                                  || (page.Lines == 1 && !page.FirstLine.contains(QLatin1String("ORIENTATION"))
                                      && !page.FirstLine.contains(QLatin1String("LINE")));
            m_pageNumbers.append(numbered ? QString::number(++number) : QStringLiteral("0"));
        }
        m_numberedPages = number;
    }
    return static_cast<int>(index->Pages.size());
}

int PageInterpreter::CountJobPages()
{
    // A job starts here: its data file is read once for its index, which the page
    // counts, the orientation list and every later opening of the file take.
    PgvTextFile data;
    // Dropped first, so that a data file that cannot be opened does not leave the last job's index
    // in use.
    m_jobIndex.reset();
    if (data.Open(m_def.DataFile))
        m_jobIndex = data.PageIndex();
    const int formPages = GetPageCount(m_def.FormFile, false);
    // Only the data file is counted with numbering, since m_pageNumbers is looked up by the job's
    // page.
    const int dataPages = GetPageCount(m_def.DataFile, true);
    // Data pages are rounded up to whole sets of the form's pages: 5 data pages on a 2-page form
    // make 6. With fewer data pages than form pages, the form is printed once through.
    TotalPages = formPages < dataPages ? (dataPages + formPages - 1) / formPages * formPages : formPages;
    CurrentPage = 1;
    m_chartLogged = false;
    m_placementsLogged = false;
    m_logged.clear();
    m_metafiles.Clear();
    m_wrapped.clear();
    return TotalPages;
}

QStringList PageInterpreter::GetPageOrientations(const QString& file, int defaultOrientation) const
{
    const PgvTextFile::IndexPtr index = indexOf(file);
    return index ? PgvPageOrientations(*index, defaultOrientation) : QStringList{QString::number(defaultOrientation)};
}

bool PageInterpreter::SkipToPage(PgvTextFile& file, int page, bool wrap) const
{
    if (wrap)
        page = (page - 1) % std::max(1, file.PageCount()) + 1;
    return file.SeekPage(page);
}

PaperSizeMm PageInterpreter::GetPaperSizeMM(int paperCode) const
{
    return ::GetPaperSizeMM(paperCode, CurrentPrinter().PrintableSizeMm());
}

void PageInterpreter::SetPaperRatios()
{
    const int printerPaper = CurrentPrinter().PaperCode();
    // The definition's own ratios hold when the printer has the paper the job was laid out for.
    // For another paper the pair's ratios are used, and if PaperPairRatios finds none, both ratios
    // stay as they were.
    if (printerPaper == m_def.PaperSize) {
        VRatio = m_def.VRatio;
        HRatio = m_def.HRatio;
        return;
    }
    int vertical = 0;
    int horizontal = 0;
    if (PaperPairRatios(m_def.PaperSize, printerPaper, vertical, horizontal)) {
        VRatio = vertical;
        HRatio = horizontal;
    }
}

int PageInterpreter::ColorNameToColor(const QString& field, PageKind kind) const
{
    if ((kind == PageKind::FOM || kind == PageKind::SUBFORM) && !m_def.FormPrint)
        return 0xE6E6E6;
    const int color = PgvColor(field, m_def.Colors);
    // Black and white are already grey and need no weighing.
    if (!m_def.GrayScale || color == 0 || color == 0xFFFFFF)
        return color;
    const int red = color & 0xFF;
    const int green = (color >> 8) & 0xFF;
    const int blue = (color >> 16) & 0xFF;
    // The weights add up to 1, so the grey stays within a byte. Pure red, 0x0000FF, gives 76.245,
    // rounded to 76, and so 0x4C4C4C.
    const int grey = RoundHalfEven(0.299 * red + 0.587 * green + 0.114 * blue);
    return grey | (grey << 8) | (grey << 16);
}

// ---- mapping ----

void PageInterpreter::computeOrigin(Page& p) const
{
    // Margins are summed in the records' units and scaled once at the end, so that only one
    // rounding enters the origin. The printer's correction does not apply to other canvases.
    int x = LeftMargin + (p.Even ? EvenLeftMargin : 0);
    int y = TopMargin;
    if (p.Canvas.IsPrinter()) {
        x += m_def.LeftCorrect;
        y += m_def.TopCorrect;
    }
    if (p.Kind == PageKind::FOM) {
        x += m_def.FormLeftMargin;
        y += m_def.FormTopMargin;
    }
    p.XOrigin = RoundHalfEven(x * p.XS);
    p.YOrigin = RoundHalfEven(y * p.YS);
}

int PageInterpreter::hr(const Page& p, int v) const
{
    // Ratios are in thousandths, so 950 turns 2000 into 1900; 0 means no scaling. A placed form
    // keeps its size while forms are not printed.
    if (HRatio == 0 || (p.Kind == PageKind::SUBFORM && !m_def.FormPrint))
        return v;
    return RoundHalfEven(v * HRatio * 0.001);
}

int PageInterpreter::vr(const Page& p, int v) const
{
    if (VRatio == 0 || (p.Kind == PageKind::SUBFORM && !m_def.FormPrint))
        return v;
    return RoundHalfEven(v * VRatio * 0.001);
}

QPoint PageInterpreter::map(const Page& p, int x, int y) const
{
    // Offset and origin are in device units, so they are added after the scaling, and the paper
    // ratio then shrinks the margins along with the content. With XS 0.6, origin 10, offset 0 and
    // ratio 950, x = 101 becomes 61, then 71, then 67.
    return QPoint(hr(p, RoundHalfEven(x * p.XS) + p.XOffset + p.XOrigin),
                  vr(p, RoundHalfEven(y * p.YS) + p.YOffset + p.YOrigin));
}

QRect PageInterpreter::mapRect(const Page& p, const PgvRecord& r) const
{
    return QRect(map(p, r.Int(1), r.Int(2)), map(p, r.Int(3), r.Int(4)));
}

QRect PageInterpreter::pageArea(const Page& p) const
{
    const PaperSizeMm paper = GetPaperSizeMM(CurrentPrinter().PaperCode());
    // A square on the paper's longer side covers the page in either orientation; millimetres
    // become tenths here, so 297 gives 2970.
    const int side = std::max(paper.Width, paper.Height) * 10;
    return QRect(0, 0, RoundHalfEven(side * p.XS), RoundHalfEven(side * p.YS));
}

void PageInterpreter::logRecord(const PgvRecord& r, const QString& why)
{
    // The whole line is the key, so a record repeated on many pages is logged once until
    // CountJobPages empties the set.
    if (m_logged.contains(r.Line()))
        return;
    m_logged.insert(r.Line());
    // A long line is shown by its start: enough to find it in the file.
    constexpr qsizetype kShown = 200;
    const QString line = r.Line().size() > kShown ? r.Line().left(kShown) + QStringLiteral("...") : r.Line();
    PutErrorLog(QStringLiteral("ImageOut.(%1)").arg(r.Keyword()), why + QStringLiteral(" [") + line + QLatin1Char(']'));
}

// ---- one page ----

QString PageInterpreter::pageNumberLine() const
{
    const TPAGEBANGO& pb = m_def.PageBango;
    const int index = CurrentPage - 1;
    const int number = index >= 0 && index < m_pageNumbers.size() ? PgvInt(m_pageNumbers.at(index)) : 0;
    QString text;
    // A page without a number still yields a record, one whose keyword is not TEXT, so nothing is
    // drawn for it.
    if (number == 0 || !FormatPageNo(pb.Format, number, m_numberedPages, pb.Placeholders, text))
        return QStringLiteral("*");
    // The arguments go in with a single call, so a "%1" within the text or font name is not taken
    // for a placeholder. The closing *AUTO* is how ImageOutPage recognises this record.
    return QStringLiteral("TEXT;%1;%2;%3;%4;%5;;黒;OFF;%6;0;0;*AUTO*")
        .arg(QString::number(pb.Left), QString::number(pb.Top), text, pb.FontName, QString::number(pb.FontSize),
             QString::number(pb.Alignment));
}

bool PageInterpreter::ImageOutPage(PageKind kind, PgvTextFile& file, PageCanvas& canvas, int fontResolution,
                                   double xs, double ys, int zoom, bool evenPage, int section, int xOffset,
                                   int yOffset)
{
    Page p{kind, canvas, fontResolution, xs, ys, zoom, evenPage, section, xOffset, yOffset};
    Message.clear();
    computeOrigin(p);
    // Margin records change the engine's own margins while the page is drawn; the values kept here
    // are the base they count from, and are put back at the end for the next page.
    p.KeptLeft = LeftMargin;
    p.KeptTop = TopMargin;
    // In tenths of a millimetre, 10 mm above the paper's lower edge: a height of 297 gives 2870.
    p.BottomLimit = (GetPaperSizeMM(CurrentPrinter().PaperCode()).Height - 10) * 10;
    // A placed form leaves the counts of the page it is drawn on.
    if (kind != PageKind::SUBFORM) {
        m_cells.ResetUseCounts(section);
        m_formPlacements = 0;
        m_formBytes = 0;
        m_metafiles.StartPage(CurrentPage);
    }

    QList<PgvRecord> records;
    const int placeholders = m_def.PageBango.Placeholders;
    if (kind == PageKind::DAT && m_def.PageBango.Switch && (placeholders == 1 || placeholders == 2))
        records.append(PgvRecord(pageNumberLine()));
    bool ended = true; // at the end of the file unless an "E" record ends the page
    // The page is read whole before anything is drawn, so the file stands at the next page even if
    // a record throws.
    while (!file.AtEnd()) {
        records.append(PgvRecord(file.ReadLine()));
        if (records.last().Keyword() == u"E") {
            ended = false;
            break;
        }
    }
    // A page with nothing of its own loses its number.
    if (kind == PageKind::DAT && m_def.PageBango.Switch && !records.isEmpty()
        && records.first().Line().contains(QLatin1String("*AUTO*"))) {
        const bool alone = records.size() == 1;
        const bool withLayoutOnly = records.size() == 2
                                    && (records.at(1).Line().contains(QLatin1String("ORIENTATION"))
                                        || records.at(1).Line().contains(QLatin1String("LINE")));
        // A star in front changes the keyword from TEXT, so drawRecord passes the record by.
        if (alone || withLayoutOnly)
            records.first() = PgvRecord(QLatin1Char('*') + records.first().Line());
    }

    canvas.SetZoom(zoom);
    QString keyword;
    try {
        // Fills of mode 1 lie beneath everything else on the page.
        for (const PgvRecord& r : records) {
            keyword = r.Keyword();
            // This pass comes before any margin record has acted, so these fills use the margins
            // the page started with, wherever they stand among the records.
            if (keyword == u"FRECT" && r.Int(6) == 1) {
                canvas.Brush = PageBrush{ColorNameToColor(r.Text(5), kind), 0};
                canvas.FillRect(mapRect(p, r), canvas.Brush.Color);
            }
        }
        computeOrigin(p);
        for (const PgvRecord& r : records) {
            keyword = r.Keyword();
            drawRecord(p, r);
        }
    } catch (const std::exception& e) {
        // One failing record ends the drawing of the page, but not the job: it is logged with the
        // keyword last reached, and the margins are still put back below.
        PutErrorLog(QStringLiteral("ImageOut.(%1):%2").arg(keyword, ExceptionText(e)));
    }
    LeftMargin = p.KeptLeft;
    TopMargin = p.KeptTop;
    return ended;
}

void PageInterpreter::drawRecord(Page& p, const PgvRecord& r)
{
    const QString& kw = r.Keyword();
    if (kw == u"LEFTMARGIN" || kw == u"TOPMARGIN") {
        // A value of 0 changes nothing; it does not bring back the starting margin. With a
        // starting margin of 50, records of 20 and then 30 give 70 and then 80, not 100.
        const int v = r.Int(1);
        if (v == 0)
            return;
        // Counted from the margin the page started with: a later record replaces an earlier one.
        if (kw == u"LEFTMARGIN")
            LeftMargin = p.KeptLeft + v;
        else
            TopMargin = p.KeptTop + v;
        computeOrigin(p);
    } else if (kw == u"MESSAGE") {
        if (p.Canvas.IsPrinter())
            Message = r.Text(1);
    } else if (kw == u"TEXT" || kw == u"NTEXT" || kw == u"UTEXT" || kw == u"VTEXT") {
        drawText(p, r);
    } else if (kw == u"@") {
        drawCell(p, r);
    } else if (kw == u"LINE" || kw == u"ELINE" || kw == u"BOX" || kw == u"RRECT" || kw == u"CIRCLE") {
        drawShape(p, r);
    } else if (kw == u"FRECT") {
        drawFill(p, r);
    } else if (kw == u"MEMO") {
        drawMemo(p, r);
    } else if (kw == u"SLINE") {
        drawSeparators(p, r);
    } else if (kw == u"MARUMOJI") {
        drawCircled(p, r);
    } else if (kw == u"BP") {
        setBasePoint(p, r);
    } else if (kw == u"LINEB") {
        // Drawn from the canvas's current point, which then moves to this one, so LINEB records in
        // a row join into one path and their order matters.
        p.Canvas.LineTo(map(p, r.Int(1), r.Int(2)));
    } else if (kw == u"FORM") {
        drawForm(p, r);
    } else if (kw == u"IMAGE") {
        drawImage(p, r);
    } else if (kw == u"CHART") {
        drawChart(p, r);
    }
}
