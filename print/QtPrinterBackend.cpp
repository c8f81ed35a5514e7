#include "print/QtPrinterBackend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "platform/win/PathUtil.h"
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

// The file a print dialog proposes for a job: "<job>.pdf" in the documents folder,
// else "<job>-2.pdf", "<job>-3.pdf", ..., the first that does not exist yet.
QString proposedFile(const QString& job)
{
    const QString folder = GetSpecialFolderPath(kCsidlPersonal);
    QDir().mkpath(folder);
    const QString base = PathUtil::Join(folder, fileNameOf(job));
    QString file = base + QStringLiteral(".pdf");
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = base + QStringLiteral("-%1.pdf").arg(n);
    return file;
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
    m_jobNumber = 0;
}

bool QtPrinterBackend::BeginJob(const QString& title)
{
    m_printer.setDocName(title);
    if (isPdf()) {
        ++m_jobNumber;
        QString base = m_outputFile;
        if (base.isEmpty()) {
            const QString folder = GetSpecialFolderPath(kCsidlPersonal);
            QDir().mkpath(folder);
            base = PathUtil::Join(folder, fileNameOf(title));
        } else if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            base.chop(4);
        }
        m_jobFile = base + (m_jobNumber == 1 ? QString() : QStringLiteral("-%1").arg(m_jobNumber))
                    + QStringLiteral(".pdf");
        m_partFile = std::make_unique<QTemporaryFile>(
            PathUtil::Join(QFileInfo(m_jobFile).absolutePath(), QStringLiteral(".pagivent-XXXXXX.pdf")));
        if (!m_partFile->open()) {
            PutErrorLog(QStringLiteral("PRINT.メイン"), m_jobFile + QLatin1Char(' ') + m_partFile->errorString());
            m_partFile.reset();
            return false;
        }
        m_partFile->close();
        m_outputBeforeJob = m_printer.outputFileName();
        m_printer.setOutputFileName(m_partFile->fileName());
    }
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(&m_printer)) {
        m_painter.reset();
        endPartFile();
        return false;
    }
    return true;
}

void QtPrinterBackend::PaintPage(const RecordingPageCanvas& page)
{
    QPainter& painter = *m_painter;
    painter.save();
    if (m_kept.Scale != 100 && m_kept.Scale > 0)
        painter.scale(m_kept.Scale / 100.0, m_kept.Scale / 100.0);
    const QTransform base = painter.worldTransform();
    PainterPageCanvas canvas(painter, true);
    // The page stays vectors and text; only where a call multiplies with the page
    // beneath does an image of that area take its place.
    const QList<CanvasCall>& calls = page.Calls();
    qsizetype drawn = 0;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const CanvasCall& c = calls.at(i);
        if (c.Op != u"Image" || c.Value != 1)
            continue;
        page.Replay(canvas, drawn, i);
        drawMultipliedArea(page, i, base);
        drawn = i + 1;
    }
    page.Replay(canvas, drawn, calls.size());
    painter.restore();
}

void QtPrinterBackend::drawMultipliedArea(const RecordingPageCanvas& page, qsizetype call, const QTransform& base)
{
    // A printer cannot AND colours with the page: the area of the multiplied call is
    // drawn as an image at the printer's resolution, with everything beneath it, where
    // multiplying is exact.
    QPainter& painter = *m_painter;
    const QRect r = page.Calls().at(call).Rect;
    const QRectF shape(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top());
    const QRect area = painter.worldTransform()
                           .mapRect(shape)
                           .toAlignedRect()
                           .intersected(QRect(0, 0, m_printer.width(), m_printer.height()));
    if (area.isEmpty())
        return;
    QImage image(area.size(), QImage::Format_RGB32);
    if (image.isNull()) {
        PutErrorLog(QStringLiteral("PAGE [BMP]メモリー不足です。 GlobalAlloc[ %1 ]")
                        .arg(static_cast<qint64>(area.width()) * area.height() * 4));
        return;
    }
    const int dotsPerMeter = qRound(m_printer.resolution() / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter imagePainter(&image);
    // At the printer's resolution edges need no smoothing, and unsmoothed they keep
    // the picture to the page's few colours.
    imagePainter.setRenderHint(QPainter::TextAntialiasing, false);
    imagePainter.setRenderHint(QPainter::Antialiasing, false);
    imagePainter.setWorldTransform(base * QTransform::fromTranslate(-area.left(), -area.top()));
    PainterPageCanvas canvas(imagePainter, true);
    page.Replay(canvas, 0, call + 1);
    imagePainter.end();
    painter.save();
    painter.resetTransform();
    // Flat colours and text edges keep small only when stored without loss.
    painter.setRenderHint(QPainter::LosslessImageRendering);
    painter.drawImage(area.topLeft(), image);
    painter.restore();
}

void QtPrinterBackend::NewPage()
{
    m_printer.newPage();
}

bool QtPrinterBackend::EndJob()
{
    if (!m_painter)
        return false;
    const bool ended = m_painter->end();
    m_painter.reset();
    if (!m_partFile)
        return ended;
    // The finished file takes its name in one step.
    const QString part = m_partFile->fileName();
    m_partFile->setAutoRemove(false);
    endPartFile();
    if (!ended || !syncToDisk(part) || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(m_jobFile).constData()) != 0) {
        QFile::remove(part);
        PutErrorLog(QStringLiteral("PRINT.メイン"), m_jobFile + QStringLiteral(" を書き込めません。"));
        return false;
    }
    return true;
}

void QtPrinterBackend::AbortJob()
{
    m_printer.abort();
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    endPartFile(); // removes the partial file
}

void QtPrinterBackend::endPartFile()
{
    if (!m_partFile)
        return;
    m_partFile.reset();
    // The next dialog must not propose the part file's hidden name.
    restoreOutputName(m_outputBeforeJob);
}

void QtPrinterBackend::restoreOutputName(const QString& name)
{
    if (!isPdf())
        return;
    m_printer.setOutputFileName(name);
    if (name.isEmpty())
        usePdf(); // an empty name would turn the printer back to the native format
}
