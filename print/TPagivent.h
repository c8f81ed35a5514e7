/*
 * Keeps the whole state of one print job between calls: the settings as plain members, the data
 * file being written behind m_file, and the flag that tells whether its header is out. Most
 * properties are inline and store what they get unchecked, while the few setters declared without
 * a body test the value first. Drawing calls belong between Open and Close, and Preview or Print
 * comes after them. fillDef takes a const view of the job and puts its result into a TPPgvDEF,
 * which finishRun then receives as well.
 */
#pragma once
// The print engine component: the caller sets the job's properties, opens the print
// data file, writes text, line and box records page by page, closes the file and
// hands the job to the preview or the printer. It never raises: a failure is logged
// in "Pagivent_Error.log" and the call returns false.
// Carries: Open, WriteHeader, Text, Line, Box, NewPage, Close, Preview, Print.

#include <QObject>
#include <QString>

#include <memory>

#include "print/PgvVocabulary.h"
#include "print/TPAGEBANGO.h"

// Forward declarations are enough because this header uses AtomicFile only through a pointer and
// TPPgvDEF only by reference. The destructor must stay out of line for that reason: unique_ptr
// needs the full AtomicFile type where it deletes the file, so an inline or defaulted destructor
// here would not compile for users of the header.
class AtomicFile;
struct TPPgvDEF;

class TPagivent : public QObject
{
    Q_OBJECT

public:
    explicit TPagivent(QObject* owner = nullptr);
    ~TPagivent() override;

    // Creates the data file and writes its header; with useTempName the file is a new
    // "~" file in the folder of DataFile, which then names it.
    bool Open(bool useTempName);
    // Once per opened file; later calls write nothing.
    bool WriteHeader();
    // text comes by value, so the method has a QString of its own to rework without touching the
    // caller's; the other strings are read through const references.
    bool Text(int x, int y, QString text, const QString& fontName, int fontSize, const QString& style,
              const QString& color, const QString& background, const QString& alignment, int width);
    bool Line(int x1, int y1, int x2, int y2, int width, int penStyle, const QString& color, bool fine);
    bool Box(int x1, int y1, int x2, int y2, int width, int penStyle, const QString& penColor,
             const QString& brushColor, int brushStyle);
    bool NewPage();
    bool Close();
    // True when the preview's outcome is not 0.
    bool Preview();
    // True when the printing run completed.
    bool Print();

    // After Open(true) this gives the name of the new "~" file, so a caller that still needs the
    // name it set must keep it before opening.
    const QString& DataFile() const { return m_dataFile; }
    void SetDataFile(const QString& v) { m_dataFile = v; }
    const QString& FormFile() const { return m_formFile; }
    void SetFormFile(const QString& v) { m_formFile = v; }
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& v) { m_title = v; }
    void SetDocTitle(const QString& v) { m_docTitle = v; }
    const QString& OcrFontName() const { return m_ocrFontName; }
    // Only an installed family is taken; empty takes "OCR-B", "OCRB" or "ＭＳ ゴシック".
    void SetOcrFontName(const QString& v);

    // The colours from here to UserColor2 share one PgvJobColors. SetPrintColorMode overwrites
    // them for black and white and reads NetColor1 and NetColor2 back to do so, so a job's own
    // colours must be set before that call.
    int OcrGreen() const { return m_colors.OcrGreen; }
    void SetOcrGreen(int v) { m_colors.OcrGreen = v; }
    int OcrBlue() const { return m_colors.OcrBlue; }
    void SetOcrBlue(int v) { m_colors.OcrBlue = v; }
    int OcrPink() const { return m_colors.OcrPink; }
    void SetOcrPink(int v) { m_colors.OcrPink = v; }
    int OcrBrown() const { return m_colors.OcrBrown; }
    void SetOcrBrown(int v) { m_colors.OcrBrown = v; }
    int OcrOrange() const { return m_colors.OcrOrange; }
    void SetOcrOrange(int v) { m_colors.OcrOrange = v; }
    int OcrViolet() const { return m_colors.OcrViolet; }
    void SetOcrViolet(int v) { m_colors.OcrViolet = v; }
    int OcrPurple() const { return m_colors.OcrPurple; }
    void SetOcrPurple(int v) { m_colors.OcrPurple = v; }
    int NetColor1() const { return m_colors.NetColor1; }
    void SetNetColor1(int v) { m_colors.NetColor1 = v; }
    int NetColor2() const { return m_colors.NetColor2; }
    void SetNetColor2(int v) { m_colors.NetColor2 = v; }
    int UserColor1() const { return m_colors.UserColor1; }
    void SetUserColor1(int v) { m_colors.UserColor1 = v; }
    int UserColor2() const { return m_colors.UserColor2; }
    void SetUserColor2(int v) { m_colors.UserColor2 = v; }

    int Orientation() const { return m_orientation; }
    void SetOrientation(int v) { m_orientation = v; }
    int PaperSize() const { return m_paperSize; }
    void SetPaperSize(int v) { m_paperSize = v; }
    int OutPutPaper() const { return m_outPutPaper; }
    void SetOutPutPaper(int v) { m_outPutPaper = v; }
    // Name, length and width are stored independently: setting one does not adjust the others, so
    // a caller that changes the paper has to keep them in step itself.
    const QString& PaperName() const { return m_paperName; }
    void SetPaperName(const QString& v) { m_paperName = v; }
    int PaperLength() const { return m_paperLength; }
    void SetPaperLength(int v) { m_paperLength = v; }
    int PaperWidth() const { return m_paperWidth; }
    void SetPaperWidth(int v) { m_paperWidth = v; }
    int LeftMargin() const { return m_leftMargin; }
    void SetLeftMargin(int v) { m_leftMargin = v; }
    int TopMargin() const { return m_topMargin; }
    void SetTopMargin(int v) { m_topMargin = v; }
    int EvenLeftMargin() const { return m_evenLeftMargin; }
    void SetEvenLeftMargin(int v) { m_evenLeftMargin = v; }
    int LeftCorrect() const { return m_leftCorrect; }
    void SetLeftCorrect(int v) { m_leftCorrect = v; }
    int TopCorrect() const { return m_topCorrect; }
    void SetTopCorrect(int v) { m_topCorrect = v; }
    int FormLeftMargin() const { return m_formLeftMargin; }
    void SetFormLeftMargin(int v) { m_formLeftMargin = v; }
    int FormTopMargin() const { return m_formTopMargin; }
    void SetFormTopMargin(int v) { m_formTopMargin = v; }
    int PageNo() const { return m_pageNo; }
    void SetPageNo(int v) { m_pageNo = v; }
    bool PrintFom() const { return m_printFom; }
    void SetPrintFom(bool v) { m_printFom = v; }
    bool PrnDlg() const { return m_prnDlg; }
    void SetPrnDlg(bool v) { m_prnDlg = v; }
    int Copie() const { return m_copie; }
    // An ignored value leaves the former one in place and the caller is not told: after
    // SetCopie(3), SetCopie(0) still leaves 3. Read the property back where the difference
    // matters.
    void SetCopie(int v); // 1-99, else ignored
    int PrinterNum() const { return m_printerNum; }
    void SetPrinterNum(int v) { m_printerNum = v; }
    int BinNum() const { return m_binNum; }
    void SetBinNum(int v) { m_binNum = v; }
    int Zoom() const { return m_zoom; }
    void SetZoom(int v); // 5-20, else ignored
    int Scale() const { return m_scale; }
    void SetScale(int v); // 50-150, else ignored
    int PrintQuality() const { return m_printQuality; }
    // The starting value 0 lies outside the accepted range, so once a quality has been taken this
    // setter cannot bring the job back to 0.
    void SetPrintQuality(int v); // -4 to -1, else ignored
    int ColorMode() const { return m_colorMode; }
    void SetColorMode(int v); // 3 and more become 0
    int Duplex() const { return m_duplex; }
    // As with the print quality, the initial 0 is not an accepted value; it stands until the first
    // valid call and cannot be set again here.
    void SetDuplex(int v); // 1-3, else ignored
    int Collate() const { return m_collate; }
    void SetCollate(int v); // 0 or 1, else ignored
    int VRATIO() const { return m_vRatio; }
    // Takes either an offset or a full ratio and stores a full ratio: 20 becomes 1020, -50 becomes
    // 950, 970 stays 970 and 300 falls back to 1000. What is stored therefore lies between 950 and
    // 1050.
    void SetVRATIO(int v); // -50 to 50 become 1000 + v; 950-1050 kept; else 1000
    int HRATIO() const { return m_hRatio; }
    void SetHRATIO(int v);
    bool ModeSw() const { return m_modeSw; }
    void SetModeSw(bool v) { m_modeSw = v; }
    bool SizeChange() const { return m_sizeChange; }
    void SetSizeChange(bool v) { m_sizeChange = v; }
    int PosCenter() const { return m_posCenter; }
    void SetPosCenter(int v) { m_posCenter = v; }
    int LineMaxCount() const { return m_lineMaxCount; }
    void SetLineMaxCount(int v) { m_lineMaxCount = v; }
    bool Permit() const { return m_permit; }
    void SetPermit(bool v) { m_permit = v; }
    bool CurrentPage() const { return m_currentPage; }
    void SetCurrentPage(bool v) { m_currentPage = v; }
    bool ImageOut() const { return m_imageOut; }
    void SetImageOut(bool v) { m_imageOut = v; }
    bool DelFile() const { return m_delFile; }
    void SetDelFile(bool v) { m_delFile = v; }
    int BlankPage() const { return m_blankPage; }
    void SetBlankPage(int v) { m_blankPage = v; }
    bool GrayScale() const { return m_grayScale; }
    void SetGrayScale(bool v) { m_grayScale = v; }

    bool PageBango() const { return m_pageBango.Switch; }
    // Order matters with SetPageBangoFormat, since a refused format turns this switch off. Set the
    // format first and the switch after it, or a true given earlier is lost.
    void SetPageBango(bool v) { m_pageBango.Switch = v; }
    int PageBangoLeft() const { return m_pageBango.Left; }
    void SetPageBangoLeft(int v) { m_pageBango.Left = v; }
    int PageBangoTop() const { return m_pageBango.Top; }
    void SetPageBangoTop(int v) { m_pageBango.Top = v; }
    const QString& PageBangoFormat() const { return m_pageBango.Format; }
    // One or two "%d" that a trial formatting accepts; else numbering goes off and
    // the format becomes "(%d/%d)".
    void SetPageBangoFormat(const QString& v);
    // The setters for font, size and position store their value as it comes; of the numbering
    // texts, the format is the one that gets a trial.
    const QString& PageBangoFontName() const { return m_pageBango.FontName; }
    void SetPageBangoFontName(const QString& v) { m_pageBango.FontName = v; }
    int PageBangoFontSize() const { return m_pageBango.FontSize; }
    void SetPageBangoFontSize(int v) { m_pageBango.FontSize = v; }
    PgvAlign PageBangoAlignment() const;
    void SetPageBangoAlignment(PgvAlign v);

    void SetPrevPaperButton(bool v) { m_prevPaperButton = v; }
    void SetNextPaperButton(bool v) { m_nextPaperButton = v; }
    // Has no setter: callers can read the number but only the class itself changes it, and it is 0
    // until then.
    int PreviewCloseNum() const { return m_previewCloseNum; }

private:
    bool writeLine(const QString& tag, const QString& line);
    bool fail(const QString& tag, const QString& error);
    // Being const, it can read the job's settings but not alter them, so preparing a run leaves
    // the properties as the caller set them.
    void fillDef(TPPgvDEF& def) const;
    QString jobName() const;
    void finishRun(TPPgvDEF& def);

    // Sole owner of the data file object, so there is at most one at a time and it is destroyed
    // with the engine at the latest.
    std::unique_ptr<AtomicFile> m_file;
    // Backs the once-per-file rule of WriteHeader, so it has to be false again whenever a new file
    // is opened.
    bool m_headerWritten = false;

    QString m_dataFile;
    QString m_formFile;
    QString m_title;
    QString m_docTitle;
    QString m_ocrFontName;
    PgvJobColors m_colors;
    int m_orientation = 0;
    int m_paperSize = 9;
    int m_outPutPaper = 0;
    // The default paper is described in several members that must agree: the name A4 goes with a
    // length of 2970 and a width of 2100, which are its 297 by 210 mm in tenths of a millimetre.
    QString m_paperName = QStringLiteral("A4");
    int m_paperLength = 2970;
    int m_paperWidth = 2100;
    int m_leftMargin = 0;
    int m_topMargin = 0;
    int m_evenLeftMargin = 0;
    int m_leftCorrect = 0;
    int m_topCorrect = 0;
    int m_formLeftMargin = 0;
    int m_formTopMargin = 0;
    int m_pageNo = 1;
    bool m_printFom = true;
    bool m_prnDlg = true;
    int m_copie = 1;
    int m_printerNum = -1;
    int m_binNum = 0;
    int m_zoom = 10;
    int m_scale = 100;
    int m_printQuality = 0;
    int m_colorMode = 0;
    int m_duplex = 0;
    int m_collate = 0;
    // 1000 is the neutral ratio: an offset of 0 given to SetVRATIO gives the same value.
    int m_vRatio = 1000;
    int m_hRatio = 1000;
    bool m_modeSw = false;
    bool m_sizeChange = false;
    int m_posCenter = 0;
    int m_lineMaxCount = 0;
    bool m_permit = true;
    bool m_currentPage = true;
    bool m_imageOut = false;
    bool m_delFile = true;
    int m_blankPage = 0;
    bool m_grayScale = false;
    TPAGEBANGO m_pageBango;
    bool m_prevPaperButton = false;
    bool m_nextPaperButton = false;
    int m_previewCloseNum = 0;
};
