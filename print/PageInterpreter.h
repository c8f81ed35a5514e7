#pragma once
// The page interpreter: draws one page of a print data or form file on a page canvas
// (preview or printer alike) and keeps the engine's page bookkeeping: page counts and
// numbers, per-page orientation, the form file's cells, the size ratios between the
// job's paper and the printer's, and the colour rules.
// Carries: ImageOutPage, LoadFormFieldTable, GetPageCount, CountJobPages,
// GetPageOrientations, SkipToPage, GetPaperSizeMM, SetPaperRatios, ColorNameToColor.

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>

#include "print/FormCellTable.h"
#include "print/MetafileCache.h"
#include "print/PaperTable.h"
#include "print/PgvTextFile.h"
#include "print/PgvVocabulary.h"

class PageCanvas;
class PgvRecord;
struct TPPgvDEF;

// A page of the data file, a page of the form file under it, or a form file placed
// by a "FORM" record.
enum class PageKind { None, DAT, FOM, SUBFORM };

class PageInterpreter
{
public:
    // Reads the job's settings from def (the shared record for the engine's instance).
    explicit PageInterpreter(TPPgvDEF& def);
    // The process's one interpreter, over the shared settings record.
    static PageInterpreter& Engine();

    // Page margins in 0.1 mm, set by the preview or the printing run before drawing.
    int LeftMargin = 0;
    int TopMargin = 0;
    int EvenLeftMargin = 0; // counted on even pages only
    // Size ratios in thousandths; 0 means none.
    double VRatio = 0;
    double HRatio = 0;
    int CurrentPage = 1;
    int TotalPages = 1;
    // The text of the last "MESSAGE" record drawn on the printer.
    QString Message;

    // Draws the page that starts at the file's position and leaves the file after it.
    // False when the page ended with an "E" record, true at the end of the file.
    // Offsets are in device units (0 for data and form pages).
    bool ImageOutPage(PageKind kind, PgvTextFile& file, PageCanvas& canvas, int fontResolution, double xs,
                      double ys, int zoom, bool evenPage, int section, int xOffset, int yOffset);

    // Clears the cell tables and loads the form file's cells placed at (x, y).
    bool LoadFormFieldTable(const QString& formFile, int x, int y);
    FormCellTable& Cells() { return m_cells; }
    // The cell section of a data page: ((page - 1) mod the sections loaded).
    int CellSection(int page) const;

    // Separators plus one (1 when the file cannot be read); with numbering, and when
    // page numbers are on, the page-number list is rebuilt.
    int GetPageCount(const QString& file, bool numbering);
    // One entry per page: its number, or "0" for a page without one.
    const QStringList& PageNumbers() const { return m_pageNumbers; }
    int NumberedPages() const { return m_numberedPages; }
    // The job's pages over the form's; page 1 becomes current. A job starts here.
    int CountJobPages();
    QStringList GetPageOrientations(const QString& file, int defaultOrientation) const;
    // The page index of the job's data file, read when the job's pages were counted.
    const PgvTextFile::IndexPtr& JobIndex() const { return m_jobIndex; }
    // Moves the file to the start of a page; with wrap a form of k pages serves page
    // n with its page ((n - 1) mod k) + 1. False when the file ended first.
    bool SkipToPage(PgvTextFile& file, int page, bool wrap) const;

    // The job's metafile pictures, each converted once per job.
    MetafileCache& Metafiles() { return m_metafiles; }

    // The paper table, with the current printer's printable area for other codes.
    PaperSizeMm GetPaperSizeMM(int paperCode) const;
    // The ratios from the job's paper and the current printer's paper.
    void SetPaperRatios();

    // A colour field on a page of that kind: form pages show light grey while form
    // printing is off; grey scale turns every colour but black and white grey.
    int ColorNameToColor(const QString& field, PageKind kind) const;

private:
    struct Page;     // the drawing state of one page
    struct TextSpec; // the values a text record draws with

    // The job's index when it is of that file, else the file read for one; null when
    // the file cannot be read.
    PgvTextFile::IndexPtr indexOf(const QString& file) const;
    void computeOrigin(Page& p) const;
    QString pageNumberLine() const;
    int hr(const Page& p, int v) const;
    int vr(const Page& p, int v) const;
    QPoint map(const Page& p, int x, int y) const;
    QRect mapRect(const Page& p, const PgvRecord& r) const;
    void drawRecord(Page& p, const PgvRecord& r);
    void setPen(Page& p, int width, int style, const QString& color) const;
    void drawShape(Page& p, const PgvRecord& r);
    void drawFill(Page& p, const PgvRecord& r);
    void drawText(Page& p, const PgvRecord& r);
    void drawCell(Page& p, const PgvRecord& r);
    void drawTextSpec(Page& p, const TextSpec& s);
    void drawMemo(Page& p, const PgvRecord& r);
    void drawSeparators(Page& p, const PgvRecord& r);
    void drawCircled(Page& p, const PgvRecord& r);
    void setBasePoint(Page& p, const PgvRecord& r);
    void drawForm(Page& p, const PgvRecord& r);
    void drawImage(Page& p, const PgvRecord& r);
    void drawChart(Page& p, const PgvRecord& r);
    void drawMetafile(Page& p, const PgvRecord& r, const QString& file, const QString& ext);
    void drawBitmap(Page& p, const QString& name, const QRect& rect, const QImage& image, bool multiply);
    // The printer's paper in device units, either way up: nothing beyond it can show.
    QRect pageArea(const Page& p) const;
    // Whether a file a record names may be read: a regular file no larger than
    // maxBytes beside the job's files or in the program's print folder.
    bool sideFileAllowed(const PgvRecord& r, const QString& file, qint64 maxBytes);
    // Logs a record drawn otherwise than it asks, with its line, once per job.
    void logRecord(const PgvRecord& r, const QString& why);
    // A memo's lines, wrapped once per job for a text, font and width.
    const QStringList& wrappedMemo(PageCanvas& c, const QString& text, int width, int maxLines);

    TPPgvDEF& m_def;
    FormCellTable m_cells;
    PgvTextFile::IndexPtr m_jobIndex;
    QStringList m_pageNumbers;
    int m_numberedPages = 1;
    QStringList m_formChain; // the form files being drawn, outermost first
    bool m_chartLogged = false; // once per job
    int m_formPlacements = 0;   // forms placed on the page being drawn
    qint64 m_formBytes = 0;     // and their files' bytes
    bool m_placementsLogged = false; // once per job
    QSet<QString> m_logged;       // records logged in this job
    QHash<QString, QStringList> m_wrapped; // memos wrapped in this job
    MetafileCache m_metafiles;
};
