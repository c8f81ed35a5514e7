/*
 * Writes a print job as a CP932 text file, one semicolon-separated record per line, then passes
 * that file and the job's settings to the print runner. Open creates the file and writes the
 * header, the drawing methods append records, NewPage ends each page, and Close commits the
 * result; Preview or Print comes after that. Both copy the members into a TPPgvDEF, run, and
 * finish through the same clean-up, which reads the printer's state back. File errors are logged
 * and returned as false rather than thrown.
 */
#include "print/TPagivent.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <exception>

#include "core/FbErrorLog.h"
#include "platform/text/AtomicFile.h"
#include "platform/text/Cp932.h"
#include "platform/win/PathUtil.h"
#include "print/PageFonts.h"
#include "print/PgvErrorLog.h"
#include "print/PgvHeader.h"
#include "print/PrintRunner.h"
#include "print/PrinterBackend.h"
#include "print/TPPgvDEF.h"

namespace {

// Where a cut at byte `at` falls inside a double-byte character, the start of that
// character; else `at`.
qsizetype characterStart(const QByteArray& sjis, qsizetype at)
{
    // The walk starts at the first byte because a trail byte can have the value of a lead byte, so
    // the byte at the cut alone does not tell. With two double-byte characters and at = 3, pos
    // goes 0, 2, and the next step would reach 4, so 2 is returned.
    qsizetype pos = 0;
    while (pos < at) {
        const qsizetype width = Cp932::IsLeadByte(static_cast<unsigned char>(sjis.at(pos))) ? 2 : 1;
        if (pos + width > at)
            return pos;
        pos += width;
    }
    return pos;
}

// The text fitted to `width` bytes: a right-aligned text keeps its last bytes or is
// padded on the left; any other keeps its first bytes or is padded on the right
// (only up to 126 bytes). A double-byte character is never split.
QString fitText(const QString& text, const QString& alignment, int width)
{
    // Widths are counted in CP932 bytes, where a full-width character takes two, not in QString
    // characters.
    const QByteArray sjis = Cp932::FromUnicode(text);
    if (alignment == u"RIGHT") {
        if (sjis.size() > width) {
            const qsizetype start = sjis.size() - width;
            const qsizetype charStart = characterStart(sjis, start);
            // A cut inside a character moves on to the next one, giving one byte less than width.
            // Three double-byte characters (6 bytes) at width 3 have start 3 and charStart 2, so
            // bytes 4 and 5 remain.
            return Cp932::ToUnicode(sjis.mid(charStart == start ? start : start + 1));
        }
        return QString(width - sjis.size(), QLatin1Char(' ')) + text;
    }
    if (sjis.size() > width)
        return Cp932::ToUnicode(Cp932::LeftBytes(sjis, width));
    if (width <= 126)
        return text + QString(width - sjis.size(), QLatin1Char(' '));
    return text;
}

} // namespace

TPagivent::TPagivent(QObject* owner) : QObject(owner), m_printerNum(CurrentPrinter().PrinterIndex())
{
    // An empty name selects the default OCR face, so the member is filled from the start.
    SetOcrFontName(QString());
}

TPagivent::~TPagivent() = default;

// A name that is not installed is ignored and the face chosen before stays.
void TPagivent::SetOcrFontName(const QString& v)
{
    if (v.isEmpty())
        m_ocrFontName = PageFontFace(QStringLiteral("OCR-B"));
    else if (IsFontInstalled(v))
        m_ocrFontName = v;
}

// Like the other range-checked setters here, it drops a value outside its range without notice and
// keeps the earlier one.
void TPagivent::SetCopie(int v)
{
    if (v >= 1 && v <= 99)
        m_copie = v;
}

void TPagivent::SetZoom(int v)
{
    if (v >= 5 && v <= 20)
        m_zoom = v;
}

void TPagivent::SetScale(int v)
{
    if (v >= 50 && v <= 150)
        m_scale = v;
}

void TPagivent::SetPrintQuality(int v)
{
    if (v >= -4 && v <= -1)
        m_printQuality = v;
}

void TPagivent::SetColorMode(int v)
{
    // Unlike its neighbours, this setter replaces a value of 3 or more with 0 instead of keeping
    // the old setting.
    m_colorMode = v >= 3 ? 0 : v;
}

void TPagivent::SetDuplex(int v)
{
    if (v >= 1 && v <= 3)
        m_duplex = v;
}

void TPagivent::SetCollate(int v)
{
    if (v == 0 || v == 1)
        m_collate = v;
}

namespace {

// Accepts a ratio in two forms, an offset from 1000 or the ratio itself: 5 and 1005 both give
// 1005, and -50 gives 950. Anything else, such as 200, falls back to 1000.
int ratioOf(int v)
{
    if (v >= -50 && v <= 50)
        return 1000 + v;
    if (v >= 950 && v <= 1050)
        return v;
    return 1000;
}

} // namespace

void TPagivent::SetVRATIO(int v)
{
    m_vRatio = ratioOf(v);
}

void TPagivent::SetHRATIO(int v)
{
    m_hRatio = ratioOf(v);
}

void TPagivent::SetPageBangoFormat(const QString& v)
{
    const int placeholders = PageNoPlaceholders(v);
    QString trial;
    // A trial with page 1 of 99 rejects what the count alone lets through: "%d/%3d" counts as one
    // placeholder, so the formatter has no number left at "%3d" and fails.
    if ((placeholders == 1 || placeholders == 2) && FormatPageNo(v, 1, 99, placeholders, trial)) {
        m_pageBango.Format = v;
        m_pageBango.Placeholders = placeholders;
        return;
    }
    // A refused format also turns numbering off; an accepted one leaves the switch as it was.
    m_pageBango.Switch = false;
    m_pageBango.Format = QStringLiteral("(%d/%d)");
    m_pageBango.Placeholders = 2;
}

PgvAlign TPagivent::PageBangoAlignment() const
{
    switch (m_pageBango.Alignment) {
    case 0: return PgvAlign::Left;
    case 1: return PgvAlign::Center;
    // Any number other than 0 and 1 counts as right, the record's default.
    default: return PgvAlign::Right;
    }
}

void TPagivent::SetPageBangoAlignment(PgvAlign v)
{
    m_pageBango.Alignment = v == PgvAlign::Left ? 0 : v == PgvAlign::Center ? 1 : 2;
}

bool TPagivent::fail(const QString& tag, const QString& error)
{
    PutErrorLog(tag, error);
    return false;
}

// Every record goes through here, so the line ending, the encoding and the error handling are the
// same for all; a call before Open or after Close fails with a log entry.
bool TPagivent::writeLine(const QString& tag, const QString& line)
{
    if (!m_file)
        return fail(tag, QStringLiteral("印刷データファイルが開かれていません。"));
    const QByteArray bytes = Cp932::FromUnicode(line + QStringLiteral("\r\n"));
    try {
        m_file->Write(bytes.constData(), size_t(bytes.size()));
    } catch (const EFileWrite& e) {
        return fail(tag, QString::fromUtf8(e.what()));
    }
    return true;
}

bool TPagivent::Open(bool useTempName)
{
    const QString tag = QStringLiteral("Pagivent.Open");
    // A file still open from an earlier job is let go without Commit, and the cleared flag makes
    // the new file get its own header.
    m_file.reset();
    m_headerWritten = false;
    if (useTempName) {
        // The temporary file is kept: it reserves the new name, which the data file replaces.
        QTemporaryFile reserved(PathUtil::Join(QFileInfo(m_dataFile).absolutePath(), QStringLiteral("~XXXXXX.tmp")));
        // Otherwise the QTemporaryFile destructor would delete the file at the end of this block
        // and free the name again.
        reserved.setAutoRemove(false);
        if (!reserved.open())
            return fail(tag, reserved.errorString());
        // From here on the job goes by the new name: fillDef hands it to the runner and finishRun
        // deletes by it.
        m_dataFile = reserved.fileName();
    }
    // The data file may lie in the shared temp folder: written through a temporary file of
    // its own, never through a link planted under its name.
    try {
        // gate: the print's data file
        m_file = std::make_unique<AtomicFile>(m_dataFile, 0600);
    } catch (const EFileWrite& e) {
        return fail(tag, QString::fromUtf8(e.what()));
    }
    return WriteHeader();
}

bool TPagivent::WriteHeader()
{
    // A second call on the same file adds nothing, so settings changed after the header was
    // written do not reach it, though fillDef still passes them to the run.
    if (m_file && m_headerWritten)
        return true;
    PgvHeaderFields h;
    h.Path = PathUtil::ExcludeTrailingSeparator(QFileInfo(m_dataFile).absolutePath());
    h.Date = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    h.Title = m_title;
    h.FormFile = m_formFile;
    h.PaperSize = m_paperSize;
    h.OutputPaper = m_outPutPaper;
    h.Orientation = m_orientation;
    h.TopMargin = m_topMargin;
    h.LeftMargin = m_leftMargin;
    h.FormTopMargin = m_formTopMargin;
    h.FormLeftMargin = m_formLeftMargin;
    h.NetColor1 = m_colors.NetColor1;
    h.NetColor2 = m_colors.NetColor2;
    h.UserColor1 = m_colors.UserColor1;
    h.UserColor2 = m_colors.UserColor2;
    h.FormPrint = m_printFom;
    h.Copies = m_copie;
    h.PageNoSwitch = m_pageBango.Switch;
    h.PageNoLeft = m_pageBango.Left;
    h.PageNoTop = m_pageBango.Top;
    h.PageNoAlignment = m_pageBango.Alignment;
    h.PageNoFormat = m_pageBango.Format;
    for (const QString& line : PgvHeaderLines(h)) {
        if (!writeLine(QStringLiteral("Pagivent.WriteHeader"), line))
            return false;
    }
    // Set only once all lines are out; after a failure the next call starts again from the first
    // line.
    m_headerWritten = true;
    return true;
}

bool TPagivent::Text(int x, int y, QString text, const QString& fontName, int fontSize, const QString& style,
                     const QString& color, const QString& background, const QString& alignment, int width)
{
    const QString align = alignment.toUpper();
    // The semicolon separates the fields of a record, so one inside the text would shift those
    // after it.
    text.replace(QLatin1Char(';'), QLatin1Char(':'));
    // Centred text and a width of 0 go out at their own length, without cutting or padding.
    if (width != 0 && align != u"CENTER")
        text = fitText(text, align, width);
    const QString back = background == u"OFF" ? QStringLiteral("1") : background;
    // The multi-argument arg() fills all places in one pass, so a "%1" inside the text is not
    // taken for a place marker.
    return writeLine(QStringLiteral("Pagivent.Text"),
                     QStringLiteral("TEXT;%1;%2;%3;%4;%5;%6;%7;%8;%9;0;0;")
                         .arg(QString::number(x), QString::number(y), text, fontName, QString::number(fontSize),
                              style, color, back, align));
}

bool TPagivent::Line(int x1, int y1, int x2, int y2, int width, int penStyle, const QString& color, bool fine)
{
    // Fine and ordinary lines differ only in the record's keyword; the fields are the same.
    return writeLine(QStringLiteral("Pagivent.Line"),
                     QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;")
                         .arg(fine ? QStringLiteral("ELINE") : QStringLiteral("LINE"), QString::number(x1),
                              QString::number(y1), QString::number(x2), QString::number(y2),
                              QString::number(width), QString::number(penStyle), color));
}

bool TPagivent::Box(int x1, int y1, int x2, int y2, int width, int penStyle, const QString& penColor,
                    const QString& brushColor, int brushStyle)
{
    return writeLine(QStringLiteral("Pagivent.Box"),
                     QStringLiteral("BOX;%1;%2;%3;%4;%5;%6;%7;%8;%9;")
                         .arg(QString::number(x1), QString::number(y1), QString::number(x2), QString::number(y2),
                              QString::number(width), QString::number(penStyle), penColor, brushColor,
                              QString::number(brushStyle)));
}

bool TPagivent::NewPage()
{
    // Counted before anything is written, so the number advances even when the write fails.
    ++m_pageNo;
    // A marked page counts as a page with content, so it still gets its number.
    if (m_blankPage != 0 && !Box(100, 100, 101, 101, 0, 0, QStringLiteral("黒"), QStringLiteral("白"), 1))
        return false;
    // The page's records must all precede this one, which is why the mark for a blank page is
    // written first.
    return writeLine(QStringLiteral("Pagivent.NewPage"), QStringLiteral("E;"));
}

bool TPagivent::Close()
{
    m_headerWritten = false;
    if (!m_file)
        return true;
    // Moved out before the commit, so the object holds no open file even when Commit throws; a
    // further Close then returns true with nothing to do.
    const std::unique_ptr<AtomicFile> file = std::move(m_file);
    try {
        file->Commit();
    } catch (const EFileWrite& e) {
        return fail(QStringLiteral("Pagivent.Close"), QString::fromUtf8(e.what()));
    }
    return true;
}

// DeviceName, FormName, VerticalResolution and FieldMask are not filled here: in Preview they keep
// what the shared record already held, in Print their defaults.
void TPagivent::fillDef(TPPgvDEF& def) const
{
    def.FormFile = m_formFile;
    def.DataFile = m_dataFile;
    def.Title = m_title;
    def.JobName = jobName();
    def.PrinterIndex = m_printerNum;
    def.PaperSize = m_paperSize;
    def.OutputPaper = m_outPutPaper;
    def.VRatio = m_vRatio;
    def.HRatio = m_hRatio;
    def.PaperName = m_paperName;
    def.Orientation = m_orientation;
    def.TopMargin = m_topMargin;
    def.LeftMargin = m_leftMargin;
    // The record wants the extra margin of even pages, while the member holds the full one: left
    // 100 and even 150 give 50. An even margin of 0 means none was set, and gives no extra.
    def.EvenLeftMargin = m_evenLeftMargin == 0 ? 0 : m_evenLeftMargin - m_leftMargin;
    def.TopCorrect = m_topCorrect;
    def.LeftCorrect = m_leftCorrect;
    def.FormTopMargin = m_formTopMargin;
    def.FormLeftMargin = m_formLeftMargin;
    def.PaperSource = m_binNum;
    def.Colors = m_colors;
    def.FormPrint = m_printFom;
    def.PrinterDialog = m_prnDlg;
    def.Zoom = m_zoom;
    def.SizeChange = m_sizeChange;
    def.ImageOut = m_imageOut;
    def.CurrentPageButton = m_currentPage;
    def.PrevFormButton = m_prevPaperButton;
    def.NextFormButton = m_nextPaperButton;
    def.ModeSwitch = m_modeSw;
    def.PaperLength = m_paperLength;
    def.PaperWidth = m_paperWidth;
    def.Scale = m_scale;
    def.Copies = m_copie;
    def.PrintQuality = m_printQuality;
    def.ColorMode = m_colorMode;
    def.Duplex = m_duplex;
    def.Collate = m_collate;
    def.Permit = m_permit;
    def.GrayScale = m_grayScale;
    def.PageBango = m_pageBango;
}

// The document title comes first, then the job's title, then a fixed name with the version, so the
// job name is not left empty.
QString TPagivent::jobName() const
{
    if (!m_docTitle.isEmpty())
        return m_docTitle;
    if (!m_title.isEmpty())
        return m_title;
    return QStringLiteral("PAGIVENT-") + kPgvVersion;
}

// Runs after success and failure alike, since both callers catch the runner's exceptions first.
void TPagivent::finishRun(TPPgvDEF& def)
{
    if (m_delFile) {
        // gate: the print's data file and chart
        QFile::remove(m_dataFile);
        QFile::remove(PathUtil::Join(QFileInfo(m_dataFile).absolutePath(), QStringLiteral("CHART.WMF")));
    }
    // The run may have changed the printer or the copies, so both are read back for the next job;
    // SetCopie keeps the old count if the printer reports one outside 1 to 99.
    const PrinterBackend& printer = CurrentPrinter();
    m_printerNum = printer.PrinterIndex();
    SetCopie(printer.Copies());
    // Print runs on a record of its own, so the shared one is updated as well; for Preview the two
    // are the same object.
    def.PrinterIndex = PgvDef().PrinterIndex = m_printerNum;
    def.Copies = PgvDef().Copies = m_copie;
    // Numbering lasts for one run and must be switched on again for the next.
    m_pageBango.Switch = false;
}

bool TPagivent::Preview()
{
    TPPgvDEF& def = PgvDef();
    fillDef(def);
    // Cleared first, so that an exception in the runner ends as 0 and the method returns false.
    m_previewCloseNum = 0;
    try {
        m_previewCloseNum = CurrentPrintRunner()->Preview(def);
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("Pagivent.Preview"), ExceptionText(e));
    }
    finishRun(def);
    // Any outcome but 0 gives true, a negative one included; PreviewCloseNum tells them apart.
    return m_previewCloseNum != 0;
}

bool TPagivent::Print()
{
    // A fresh record keeps this job's settings out of the shared one, at least until the runner
    // takes over.
    TPPgvDEF def;
    fillDef(def);
    bool done = false;
    try {
        done = CurrentPrintRunner()->Print(def);
    } catch (const std::exception& e) {
        PutErrorLog(QStringLiteral("Pagivent.Print"), ExceptionText(e));
    }
    m_previewCloseNum = done ? 1 : 0;
    finishRun(def);
    return done;
}
