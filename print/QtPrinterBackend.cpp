#include "print/QtPrinterBackend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <QtMath>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "platform/win/PathUtil.h"
#include "print/AddressSpace.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvErrorLog.h"
#include "print/PgvFunctions.h"
#include "print/RecordingPageCanvas.h"
#include "print/TStartPrintDlg.h"

namespace {

constexpr int kUserPaper = 256;
constexpr int kPdfResolution = 600;

PrinterPaper paperOf(const QPageSize& size)
{
    const QSizeF mm = size.size(QPageSize::Millimeter);
    return {size.name(), size.windowsId(), qRound(mm.width() * 10), qRound(mm.height() * 10)};
}

// A job name as a file name in one folder: no separators, never empty.
QString fileNameOf(QString title)
{
    title.replace(QLatin1Char('/'), QLatin1Char('_'));
    title.remove(QChar(0));
    return title.isEmpty() || title == u"." || title == u".." ? QStringLiteral("PAGIVENT") : title;
}

// The written file on the disk before it takes its name.
bool syncToDisk(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && ::fsync(f.handle()) == 0;
}

// The first free name of the series base.pdf, base-2.pdf, base-3.pdf, ... after the
// one numbered `number`, which becomes the number of the name returned.
QString freeName(const QString& base, int& number)
{
    for (;;) {
        ++number;
        const QString file = base + (number == 1 ? QString() : QStringLiteral("-%1").arg(number)) + QStringLiteral(".pdf");
        if (!QFileInfo::exists(file))
            return file;
    }
}

// The file a print dialog proposes for a job: the first free name of the job's series
// in the documents folder.
QString proposedFile(const QString& job)
{
    const QString folder = GetSpecialFolderPath(kCsidlPersonal);
    QDir().mkpath(folder);
    int number = 0;
    return freeName(PathUtil::Join(folder, fileNameOf(job)), number);
}

// A multiplied area is drawn as a picture of at most this resolution and this many
// pixels (a page of A3 at 300 dpi), however fine the printer: shading needs no more,
// and a page of them stays within a few hundred MB on any printer.
constexpr int kMaxAreaDpi = 300;
constexpr double kMaxAreaPixels = 18e6;
// More separate areas than this on a page are drawn as one.
constexpr qsizetype kMaxAreas = 64;
// What an area's picture costs per pixel on its way into the file: the image, its
// colours as the PDF writer takes them, and their compressed copy. A picture takes at
// most half the address space the process may still map, the rest being left to the
// writer and the page; a picture that would have to be coarser than kMinAreaDpi to
// fit fails the page instead.
constexpr double kAreaBytesPerPixel = 4 + 3 + 3;
constexpr int kMinAreaDpi = 72;

struct MultipliedArea
{
    QRect Rect;           // device pixels
    qsizetype LastCall;   // the area's last multiplied call
};

// The page's multiplied calls as areas in device pixels: overlapping or touching ones
// merged, so that a page of many fills draws few pictures; in the order of their last call.
QList<MultipliedArea> multipliedAreas(const QList<CanvasCall>& calls, const QTransform& toDevice, const QRect& page)
{
    QList<MultipliedArea> areas;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const CanvasCall& c = calls.at(i);
        if (c.Op != u"Image" || c.Value != 1)
            continue;
        const QRectF shape(c.Rect.left(), c.Rect.top(), c.Rect.right() - c.Rect.left(), c.Rect.bottom() - c.Rect.top());
        MultipliedArea merged{toDevice.mapRect(shape).toAlignedRect().intersected(page), i};
        if (merged.Rect.isEmpty())
            continue;
        for (qsizetype k = 0; k < areas.size();) {
            if (areas.at(k).Rect.intersects(merged.Rect.adjusted(-1, -1, 1, 1))) {
                merged.Rect |= areas.at(k).Rect;
                areas.removeAt(k);
                k = 0; // the grown area may now reach one already passed
            } else {
                ++k;
            }
        }
        areas.append(merged);
        if (areas.size() > kMaxAreas) {
            MultipliedArea all{QRect(), i};
            for (const MultipliedArea& a : areas)
                all.Rect |= a.Rect;
            areas = {all};
        }
    }
    std::sort(areas.begin(), areas.end(),
              [](const MultipliedArea& a, const MultipliedArea& b) { return a.LastCall < b.LastCall; });
    return areas;
}

} // namespace

QtPrinterBackend::QtPrinterBackend() : m_printer(QPrinter::HighResolution)
{
    SelectPrinter(-1);
}

QtPrinterBackend::~QtPrinterBackend()
{
    if (m_painter)
        AbortJob();
}

bool QtPrinterBackend::isPdf() const
{
    return m_printer.outputFormat() == QPrinter::PdfFormat;
}

void QtPrinterBackend::usePdf()
{
    m_printer.setOutputFormat(QPrinter::PdfFormat);
    m_printer.setResolution(kPdfResolution);
    m_printer.setFullPage(true); // a file has no unprintable border
}

QStringList QtPrinterBackend::PrinterNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

int QtPrinterBackend::PrinterIndex() const
{
    return isPdf() ? -1 : static_cast<int>(PrinterNames().indexOf(m_printer.printerName()));
}

void QtPrinterBackend::SelectPrinter(int index)
{
    const QStringList names = PrinterNames();
    QString name = index >= 0 && index < names.size() ? names.at(index) : QPrinterInfo::defaultPrinterName();
    if (name.isEmpty() && !names.isEmpty())
        name = names.first();
    if (name.isEmpty()) {
        usePdf();
        return;
    }
    m_printer.setOutputFormat(QPrinter::NativeFormat);
    m_printer.setPrinterName(name);
}

PrinterDevMode QtPrinterBackend::DevMode() const
{
    PrinterDevMode dm = m_kept;
    const QPageLayout layout = m_printer.pageLayout();
    const PrinterPaper paper = paperOf(layout.pageSize());
    dm.DeviceName = isPdf() ? QStringLiteral("PDF") : m_printer.printerName();
    dm.FormName = paper.Name;
    dm.PaperCode = layout.pageSize().id() == QPageSize::Custom ? kUserPaper : paper.Code;
    dm.PaperLength = paper.Length;
    dm.PaperWidth = paper.Width;
    dm.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    dm.Copies = m_printer.copyCount();
    dm.ColorMode = m_printer.colorMode() == QPrinter::GrayScale ? 1 : 2;
    dm.Duplex = m_printer.duplex() == QPrinter::DuplexLongSide ? 2 : m_printer.duplex() == QPrinter::DuplexShortSide ? 3 : 1;
    dm.YResolution = m_printer.resolution();
    return dm;
}

void QtPrinterBackend::SetDevMode(const PrinterDevMode& dm)
{
    m_kept = dm;
    const bool userSize = (dm.FieldMask & (kDmPaperLength | kDmPaperWidth)) == (kDmPaperLength | kDmPaperWidth)
                          && dm.PaperLength > 0 && dm.PaperWidth > 0;
    if (userSize) {
        m_printer.setPageSize(QPageSize(QSizeF(dm.PaperWidth / 10.0, dm.PaperLength / 10.0), QPageSize::Millimeter));
    } else if (dm.PaperCode != DevMode().PaperCode) {
        const QPageSize::PageSizeId id = QPageSize::id(dm.PaperCode);
        if (id == QPageSize::Custom)
            throw std::runtime_error("unknown paper code " + std::to_string(dm.PaperCode));
        m_printer.setPageSize(QPageSize(id));
    }
    m_printer.setPageOrientation(dm.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_printer.setCopyCount(std::max(1, dm.Copies));
    m_printer.setColorMode(dm.ColorMode == 1 ? QPrinter::GrayScale : QPrinter::Color);
    m_printer.setDuplex(dm.Duplex == 2 ? QPrinter::DuplexLongSide
                        : dm.Duplex == 3 ? QPrinter::DuplexShortSide
                                         : QPrinter::DuplexNone);
}

QList<PrinterPaper> QtPrinterBackend::Papers() const
{
    QList<PrinterPaper> papers;
    if (!isPdf()) {
        for (const QPageSize& size : QPrinterInfo(m_printer).supportedPageSizes())
            papers.append(paperOf(size));
        return papers;
    }
    for (int id = 0; id < QPageSize::LastPageSize; ++id) {
        const QPageSize size(static_cast<QPageSize::PageSizeId>(id));
        if (size.windowsId() > 0 && size.windowsId() != kUserPaper)
            papers.append(paperOf(size));
    }
    return papers;
}

QSize QtPrinterBackend::PrintableSizeMm() const
{
    return m_printer.pageLayout().paintRect(QPageLayout::Millimeter).size().toSize();
}

QPoint QtPrinterBackend::Resolution() const
{
    return QPoint(m_printer.logicalDpiX(), m_printer.logicalDpiY());
}

bool QtPrinterBackend::SupportsCollate() const
{
    return !isPdf();
}

bool QtPrinterBackend::ExecPrintDialog(TStartPrintDlg& holder)
{
    // The dialog takes the file it shows from the printer when it is made.
    const QString kept = m_printer.outputFileName();
    if (isPdf())
        m_printer.setOutputFileName(proposedFile(holder.JobName));
    QPrintDialog dialog(&m_printer, QApplication::activeWindow());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(holder.MinPage, holder.MaxPage);
    m_printer.setFromTo(holder.FromPage, holder.ToPage);
    if (dialog.exec() != QDialog::Accepted) {
        restoreOutputName(kept);
        return false;
    }
    holder.PageNumbers = m_printer.printRange() == QPrinter::PageRange;
    if (holder.PageNumbers) {
        holder.FromPage = m_printer.fromPage();
        holder.ToPage = m_printer.toPage();
    }
    holder.Collate = m_printer.collateCopies();
    m_outputFile = m_printer.outputFileName();
    m_fileChosen = true;
    if (isPdf())
        usePdf();
    return true;
}

bool QtPrinterBackend::ExecSetupDialog()
{
    // The print dialog in set-up use: it chooses the printer as well as the paper,
    // which the page set-up dialog cannot do here.
    QPrintDialog dialog(&m_printer, QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("プリンタの設定"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_outputFile = m_printer.outputFileName();
    if (isPdf())
        usePdf();
    return true;
}

void QtPrinterBackend::BeginRun()
{
    m_nameNumber = 0;
}

QString QtPrinterBackend::nextFreeName(const QString& base)
{
    return freeName(base, m_nameNumber);
}

bool QtPrinterBackend::BeginJob(const QString& title)
{
    m_printer.setDocName(title);
    if (isPdf()) {
        m_jobBase = m_outputFile;
        if (m_jobBase.isEmpty()) {
            const QString folder = GetSpecialFolderPath(kCsidlPersonal);
            QDir().mkpath(folder);
            m_jobBase = PathUtil::Join(folder, fileNameOf(title));
        } else if (m_jobBase.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            m_jobBase.chop(4);
        }
        // The file the operator has just chosen in the print dialog is written as it
        // is; every other job takes the next free name of its series.
        m_jobFileChosen = std::exchange(m_fileChosen, false) && !m_outputFile.isEmpty();
        if (m_jobFileChosen) {
            m_jobFile = m_jobBase + QStringLiteral(".pdf");
            m_nameNumber = 1;
        } else {
            m_jobFile = nextFreeName(m_jobBase);
        }
        m_partFile = std::make_unique<QTemporaryFile>(
            PathUtil::Join(QFileInfo(m_jobFile).absolutePath(), QStringLiteral(".pagivent-XXXXXX.pdf")));
        if (!m_partFile->open()) {
            PutErrorLog(QStringLiteral("PRINT.メイン"), m_jobFile + QLatin1Char(' ') + m_partFile->errorString());
            m_partFile.reset();
            return false;
        }
        m_partFile->close();
    }
    try {
        if (m_partFile) {
            // A printer of its own for each file: a job that fails leaves nothing
            // behind in the printer the next job uses.
            m_pdfJob = std::make_unique<QPrinter>(QPrinter::HighResolution);
            m_pdfJob->setOutputFormat(QPrinter::PdfFormat);
            m_pdfJob->setResolution(kPdfResolution);
            m_pdfJob->setPageLayout(m_printer.pageLayout());
            m_pdfJob->setFullPage(true);
            m_pdfJob->setColorMode(m_printer.colorMode());
            m_pdfJob->setDocName(title);
            m_pdfJob->setOutputFileName(m_partFile->fileName());
        }
        m_painter = std::make_unique<QPainter>();
        if (m_painter->begin(&jobDevice()))
            return true;
    } catch (...) { // memory ran out: no part file is left behind
        m_painter.reset();
        m_pdfJob.reset();
        m_partFile.reset();
        throw;
    }
    m_painter.reset();
    m_pdfJob.reset();
    m_partFile.reset();
    return false;
}

void QtPrinterBackend::PaintPage(const RecordingPageCanvas& page)
{
    QPainter& painter = *m_painter;
    painter.save();
    if (m_kept.Scale != 100 && m_kept.Scale > 0)
        painter.scale(m_kept.Scale / 100.0, m_kept.Scale / 100.0);
    const QTransform base = painter.worldTransform();
    PainterPageCanvas canvas(painter, true);
    // The page stays vectors and text; only where calls multiply with the page
    // beneath does an image of that area take its place.
    const QList<CanvasCall>& calls = page.Calls();
    // Multiplied calls are drawn only in their area's image.
    const auto replayVectors = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (calls.at(i).Op == u"Image" && calls.at(i).Value == 1) {
                page.Replay(canvas, from, i);
                from = i + 1;
            }
        }
        page.Replay(canvas, from, to);
    };
    qsizetype drawn = 0;
    for (const MultipliedArea& area :
         multipliedAreas(calls, base, QRect(0, 0, jobDevice().width(), jobDevice().height()))) {
        replayVectors(drawn, area.LastCall);
        drawMultipliedArea(page, area.Rect, area.LastCall, base);
        drawn = area.LastCall + 1;
    }
    replayVectors(drawn, calls.size());
    painter.restore();
}

void QtPrinterBackend::drawMultipliedArea(const RecordingPageCanvas& page, const QRect& area, qsizetype lastCall,
                                          const QTransform& base)
{
    // A printer cannot AND colours with the page: the area is drawn as an image, with
    // everything beneath it, where multiplying is exact.
    const int dpi = jobDevice().resolution();
    double scale = std::min(1.0, double(kMaxAreaDpi) / dpi);
    const double pixels = double(area.width()) * area.height() * scale * scale;
    // Sized to the room there is before anything is allocated.
    const double affordable = std::min(kMaxAreaPixels, double(FreeAddressSpace()) / 2 / kAreaBytesPerPixel);
    if (pixels > affordable)
        scale *= std::sqrt(affordable / pixels);
    const QSize size(std::max(1, qCeil(area.width() * scale)), std::max(1, qCeil(area.height() * scale)));
    const auto noMemory = [&] {
        return PageNotDrawn(QStringLiteral("PAGE [BMP]メモリー不足です。 GlobalAlloc[ %1 ]")
                                .arg(qint64(size.width()) * size.height() * 4)
                                .toStdString());
    };
    if (dpi * scale < std::min(kMinAreaDpi, dpi))
        throw noMemory();
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw noMemory();
    const int dotsPerMeter = qRound(dpi * scale / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter imagePainter(&image);
    // Unsmoothed edges keep the picture to the page's few colours.
    imagePainter.setRenderHint(QPainter::TextAntialiasing, false);
    imagePainter.setRenderHint(QPainter::Antialiasing, false);
    imagePainter.setWorldTransform(base * QTransform::fromTranslate(-area.left(), -area.top())
                                   * QTransform::fromScale(scale, scale));
    PainterPageCanvas canvas(imagePainter, true);
    page.Replay(canvas, 0, lastCall + 1);
    imagePainter.end();
    QPainter& painter = *m_painter;
    painter.save();
    painter.resetTransform();
    // Flat colours and text edges keep small only when stored without loss.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(QRectF(area), image);
    painter.restore();
}

void QtPrinterBackend::NewPage()
{
    jobDevice().newPage();
}

QPrinter& QtPrinterBackend::jobDevice()
{
    return m_pdfJob ? *m_pdfJob : m_printer;
}

bool QtPrinterBackend::EndJob()
{
    if (!m_painter)
        return false;
    bool ended = false;
    try {
        ended = m_painter->end();
    } catch (...) { // memory ran out while the file was finished
        AbortJob();
        throw;
    }
    m_painter.reset();
    m_pdfJob.reset();
    if (!m_partFile)
        return ended;
    // The finished file takes its name in one step.
    const QString part = m_partFile->fileName();
    m_partFile->setAutoRemove(false);
    m_partFile.reset();
    if (!ended || !syncToDisk(part) || !placeJobFile(part)) {
        QFile::remove(part);
        PutErrorLog(QStringLiteral("PRINT.メイン"), m_jobFile + QStringLiteral(" を書き込めません。"));
        return false;
    }
    return true;
}

bool QtPrinterBackend::placeJobFile(const QString& part)
{
    const QByteArray from = QFile::encodeName(part);
    if (m_jobFileChosen) // the operator chose it, and the dialog asked before replacing it
        return std::rename(from.constData(), QFile::encodeName(m_jobFile).constData()) == 0;
    // Never replacing: a file that took the name while the job printed moves this one
    // to the next free name.
    for (;;) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(m_jobFile).constData(),
                        RENAME_NOREPLACE) == 0)
            return true;
        if (errno != EEXIST)
            return false;
        m_jobFile = nextFreeName(m_jobBase);
    }
}

void QtPrinterBackend::AbortJob()
{
    // The partial file goes first, so that nothing failing below leaves it behind.
    m_partFile.reset();
    if (m_painter && m_painter->isActive()) {
        jobDevice().abort();
        try {
            m_painter->end();
        } catch (const std::exception&) {
            // Memory ran short again while the writer closed the file it no longer
            // needs; the job's failure has been reported by whoever aborts it.
        }
    }
    if (m_painter && m_painter->isActive()) {
        // Ending or destroying the painter would fail the same way: it and its printer
        // are left as they are and never used again, so that the next job and the
        // program's end find nothing half closed.
        static_cast<void>(m_painter.release());
        static_cast<void>(m_pdfJob.release());
    }
    m_painter.reset();
    m_pdfJob.reset();
}

void QtPrinterBackend::restoreOutputName(const QString& name)
{
    if (!isPdf())
        return;
    m_printer.setOutputFileName(name);
    if (name.isEmpty())
        usePdf(); // an empty name would turn the printer back to the native format
}
