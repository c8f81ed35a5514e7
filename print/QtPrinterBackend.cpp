#include "print/QtPrinterBackend.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageSize>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>
#include <QtMath>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/text/FileUtil.h"
#include "platform/text/TempFileName.h"
#include "platform/win/PathUtil.h"
#include "core/MessageHook.h"
#include "print/AddressSpace.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvErrorLog.h"
#include "print/PgvFunctions.h"
#include "print/PoolPainting.h"
#include "print/QtWarningCapture.h"
#include "print/RecordingPageCanvas.h"
#include "print/SchedulerWait.h"
#include "print/TStartPrintDlg.h"

namespace {

constexpr int kUserPaper = 256;
const QString kHandedToTheQueue = QStringLiteral("印刷データをプリンターへ渡しています。中止はできません。");
// Allocations of at least this many bytes are mappings of their own.
constexpr int kOwnMappingBytes = 256 << 10;
// Every job is written at this resolution; a printer's driver renders the PDF at its own.
constexpr int kJobResolution = 600;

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

// The PDF writer's warnings that a part of the file was left out.
const QStringList kWriterFailures{QStringLiteral("qCompress"), QStringLiteral("QPdfStream::")};

// A written PDF ends with its end-of-file mark.
bool endsAsPdf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() == 0)
        return false;
    f.seek(std::max<qint64>(0, f.size() - 32));
    return f.readAll().contains("%%EOF");
}

// Closes this process's descriptors open on the file at path, but for keep.
void closeDescriptorsOf(const QString& path, int keep)
{
    struct stat file{};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return;
    std::vector<int> found;
    while (const dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        struct stat open{};
        if (end != entry->d_name && *end == 0 && fd != ::dirfd(fds) && fd != keep && ::fstat(int(fd), &open) == 0
            && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            found.push_back(int(fd));
    }
    ::closedir(fds);
    for (const int fd : found)
        ::close(fd);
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
// colours and its mask as the PDF writer takes them, and their compressed copy. A
// picture takes at most half the address space the process may still map, the rest
// being left to the writer and the page; a picture that would have to be coarser than
// kMinAreaDpi to fit fails the page instead.
constexpr double kAreaBytesPerPixel = 4 + 3 + 1 + 3;
constexpr int kMinAreaDpi = 72;
// What the writer needs beyond a picture to finish a page or the file: it compresses a
// page's content through two buffers of 10 MB, whatever the page's size, and then the
// fonts' subsets.
constexpr qint64 kWriterRoom = 22 << 20;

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

// The process's file-creation mask, read without changing it.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 077; // unknown: the file stays the operator's alone
}

} // namespace

// The job's file while it is written: hidden beside its target under the program's name
// for temporary files, private, and locked for as long as this job holds it, so that the
// next writer in the folder tells the file of a killed print from a live one's and
// removes it (see platform/text/TempFileName.h). Removed unless it was placed.
class QtPrinterBackend::PartFile
{
public:
    // Removes what dead writers left in folder, then makes the file; nullptr with the
    // system's reason in error when it cannot be made.
    static std::unique_ptr<PartFile> Make(const QString& folder, QString& error)
    {
        const std::string path = QFile::encodeName(folder).toStdString();
        RemoveDeadTemporaries(path);
        const int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::string name;
        const int fd = dirFd < 0 ? -1 : MakeLockedTempFileAt(dirFd, name);
        const int err = errno;
        if (dirFd >= 0)
            ::close(dirFd);
        if (fd < 0) {
            error = PathUtil::Join(folder, QStringLiteral(".qxtmp-")) + QLatin1Char(' ') + QString::fromLocal8Bit(std::strerror(err));
            return nullptr;
        }
        return std::unique_ptr<PartFile>(new PartFile(PathUtil::Join(folder, QFile::decodeName(name.c_str())), fd));
    }
    ~PartFile()
    {
        if (!m_placed)
            // gate: the job's own part file
            ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd); // the lock goes with it
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const QString& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }
    // The file has its name now: a file saved for the operator takes the mode the
    // operator's file-creation mask gives, no longer private.
    void Placed()
    {
        m_placed = true;
        ::fchmod(m_fd, 0666 & ~currentUmask());
    }

private:
    PartFile(QString path, int fd) : m_path(std::move(path)), m_fd(fd) {}

    QString m_path;
    int m_fd;
    bool m_placed = false;
};

// A job's writer, which can be let go with its painter still on it.
class QtPrinterBackend::JobPrinter : public QPdfWriter
{
public:
    explicit JobPrinter(const QString& file) : QPdfWriter(file) {}
    // The painter on it is gone without ending its work.
    void LetPainterGo() { painters = 0; }
};

namespace {

// Under a limit on the address space (ulimit -v) near what a job needs the heap is kept to
// what the jobs use, at some cost in speed; under a larger limit, or none, the C library's
// own tuning is faster.
void fitHeapToTheLimit()
{
    static bool fitted = false;
    if (fitted || !AddressSpaceTight())
        return;
    // A job's pictures are large buffers; mapped each on its own they go back to the
    // system when freed, instead of staying in the heap where only a later allocation
    // can use them, and the limit counts them still. One heap for all threads: a thread
    // of the printing (a call to the scheduler, a picture's painting) would otherwise
    // reserve a heap of its own of 64 MB, which the process keeps for good.
    fitted = mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes) == 1 && mallopt(M_ARENA_MAX, 1) == 1;
}

} // namespace

// Made for PDF files, asking the scheduler nothing: the printer is chosen at the print
// (SelectPrinter), where a scheduler that does not answer is told within the bound.
QtPrinterBackend::QtPrinterBackend()
    : m_layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter)
{
    fitHeapToTheLimit(); // before the first thread of the printing takes a heap of its own
}


QtPrinterBackend::~QtPrinterBackend()
{
    if (m_painter)
        AbortJob();
}

void QtPrinterBackend::usePdf()
{
    m_printerName.clear();
    m_papers.clear();
    m_layout.setMargins(QMarginsF()); // a file has no unprintable border
}

void QtPrinterBackend::usePrinter(const QString& queue, const CupsPapers& papers)
{
    m_printerName = queue;
    m_papers = papers.Papers;
    if (!papers.Default.Media.isEmpty() && m_papers.isEmpty())
        m_papers.append(papers.Default);
    setPageSize(m_layout.pageSize());
}

namespace {

QPageSize pageSizeOf(const CupsPaper& paper)
{
    return QPageSize(QSizeF(paper.Width / 100.0, paper.Length / 100.0), QPageSize::Millimeter, QString(),
                     QPageSize::FuzzyMatch);
}

QMarginsF marginsOf(const CupsPaper& paper)
{
    return QMarginsF(paper.Left / 100.0, paper.Top / 100.0, paper.Right / 100.0, paper.Bottom / 100.0);
}

} // namespace

void QtPrinterBackend::setPageSize(const QPageSize& size)
{
    QMarginsF margins;
    if (!isPdf()) {
        // The margins of that paper on this printer; of its first paper for one it does not list.
        const auto same = std::find_if(m_papers.cbegin(), m_papers.cend(),
                                       [&](const CupsPaper& paper) { return pageSizeOf(paper).isEquivalentTo(size); });
        if (same != m_papers.cend())
            margins = marginsOf(*same);
        else if (!m_papers.isEmpty())
            margins = marginsOf(m_papers.first());
    }
    m_layout.setPageSize(size);
    m_layout.setMargins(QMarginsF());
    m_layout.setMinimumMargins(QMarginsF());
    m_layout.setMargins(margins);
}

QStringList QtPrinterBackend::PrinterNames() const
{
    CupsQueues queues;
    return ListCupsQueues(queues).End == CupsEnd::Answered ? queues.Names : QStringList();
}

int QtPrinterBackend::PrinterIndex() const
{
    return isPdf() ? -1 : static_cast<int>(m_queues.indexOf(m_printerName));
}

void QtPrinterBackend::refuse(const CupsOutcome& outcome, const QString& printer)
{
    QString message;
    switch (outcome.End) {
    case CupsEnd::NoAnswer:
        message = QStringLiteral("プリンターを管理するCUPSが応答しません。\rCUPSとプリンターの状態を確かめてから、もう一度印刷してください。");
        break;
    case CupsEnd::NoScheduler:
    case CupsEnd::Unreachable:
        message = QStringLiteral("プリンターを管理するCUPSに接続できません。\rCUPSが動いているか確かめてから、もう一度印刷してください。");
        break;
    case CupsEnd::Unusable:
        message = QStringLiteral("プリンターを管理するCUPSのライブラリ(libcups)を使えないため、印刷できません。\rCUPSのインストールを確かめてから、もう一度印刷してください。");
        break;
    case CupsEnd::Refused:
        message = QStringLiteral("プリンターを管理するCUPSからプリンターの一覧を読めません。\rCUPSとプリンターの設定を確かめてから、もう一度印刷してください。");
        break;
    case CupsEnd::Answered: // the printer in use is not among the scheduler's
        message = QStringLiteral("プリンター %1 が見つかりません。\rプリンターの設定を確かめてから、もう一度印刷してください。").arg(printer);
        break;
    case CupsEnd::Cancelled: // the operator knows
        break;
    }
    const QString detail = printer + QStringLiteral(" : ") + outcome.Error;
    PutErrorLog(QStringLiteral("PRINT.プリンター"), detail);
    if (!message.isEmpty())
        ShowMessageBox(message, TMsgDlgType::mtError);
    throw PrinterUnavailable(detail.toStdString());
}

CupsQueues QtPrinterBackend::listQueues()
{
    CupsQueues queues;
    const CupsOutcome outcome = ListCupsQueues(queues);
    // A program on a machine without a scheduler, that never found one, prints to files;
    // one whose printer was one of the scheduler's queues, or whose scheduler is set up but
    // refuses, never turns a job into a file unasked.
    if (outcome.End == CupsEnd::NoScheduler && isPdf())
        return {};
    if (outcome.End != CupsEnd::Answered)
        refuse(outcome, isPdf() ? QStringLiteral("PDF") : m_printerName);
    m_queues = queues.Names;
    return queues;
}

CupsPapers QtPrinterBackend::readPapers(const QString& queue)
{
    CupsPapers papers;
    const CupsOutcome outcome = ReadCupsPapers(queue, papers);
    if (outcome.End != CupsEnd::Answered)
        refuse(outcome, queue);
    return papers;
}

void QtPrinterBackend::SelectPrinter(int index)
{
    const CupsQueues queues = listQueues();
    const QStringList& names = queues.Names;
    if (names.isEmpty()) {
        if (!isPdf()) // the printer in use is gone, with every other
            refuse({CupsEnd::Answered, QStringLiteral("the scheduler lists no printer")}, m_printerName);
        return;
    }
    QString name = index >= 0 && index < names.size() ? names.at(index) : queues.Default;
    if (name.isEmpty())
        name = names.first();
    if (name != m_printerName || m_papers.isEmpty())
        usePrinter(name, readPapers(name));
}

PrinterDevMode QtPrinterBackend::DevMode() const
{
    PrinterDevMode dm = m_kept;
    const QPageLayout& layout = m_layout;
    const PrinterPaper paper = paperOf(layout.pageSize());
    dm.DeviceName = isPdf() ? QStringLiteral("PDF") : m_printerName;
    dm.FormName = paper.Name;
    dm.PaperCode = layout.pageSize().id() == QPageSize::Custom ? kUserPaper : paper.Code;
    dm.PaperLength = paper.Length;
    dm.PaperWidth = paper.Width;
    dm.Orientation = layout.orientation() == QPageLayout::Landscape ? 1 : 0;
    dm.YResolution = kJobResolution;
    return dm;
}

void QtPrinterBackend::SetDevMode(const PrinterDevMode& dm)
{
    const bool userSize = (dm.FieldMask & (kDmPaperLength | kDmPaperWidth)) == (kDmPaperLength | kDmPaperWidth)
                          && dm.PaperLength > 0 && dm.PaperWidth > 0;
    if (userSize) {
        setPageSize(QPageSize(QSizeF(dm.PaperWidth / 10.0, dm.PaperLength / 10.0), QPageSize::Millimeter));
    } else if (dm.PaperCode != DevMode().PaperCode) {
        const QPageSize::PageSizeId id = QPageSize::id(dm.PaperCode);
        if (id == QPageSize::Custom)
            throw std::runtime_error("unknown paper code " + std::to_string(dm.PaperCode));
        setPageSize(QPageSize(id));
    }
    m_kept = dm;
    m_layout.setOrientation(dm.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
    m_kept.Copies = std::max(1, dm.Copies);
    m_kept.ColorMode = dm.ColorMode == 1 ? 1 : 2;
    m_kept.Duplex = dm.Duplex == 2 || dm.Duplex == 3 ? dm.Duplex : 1;
}

QList<PrinterPaper> QtPrinterBackend::Papers() const
{
    QList<PrinterPaper> papers;
    if (!isPdf()) {
        // One entry a paper: a driver lists a paper again for each of its variants.
        for (const CupsPaper& media : m_papers) {
            const PrinterPaper paper = paperOf(pageSizeOf(media));
            if (std::none_of(papers.cbegin(), papers.cend(), [&](const PrinterPaper& p) { return p.Name == paper.Name; }))
                papers.append(paper);
        }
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
    return m_layout.paintRect(QPageLayout::Millimeter).size().toSize();
}

QPoint QtPrinterBackend::Resolution() const
{
    return QPoint(kJobResolution, kJobResolution);
}

bool QtPrinterBackend::SupportsCollate() const
{
    return !isPdf();
}

PrinterChoice QtPrinterBackend::choice() const
{
    PrinterChoice choice;
    choice.Printers = m_queues;
    choice.Printer = m_printerName;
    choice.File = m_outputFile;
    choice.Papers = Papers();
    choice.PaperCode = PaperCode();
    choice.Orientation = Orientation();
    choice.Copies = m_kept.Copies;
    return choice;
}

bool QtPrinterBackend::papersOf(const QString& queue, QList<PrinterPaper>& papers, int& defaultCode)
{
    if (queue.isEmpty()) {
        const QString kept = std::exchange(m_printerName, QString());
        papers = Papers();
        m_printerName = kept;
        return true;
    }
    try {
        const CupsPapers read = readPapers(queue);
        const QString kept = std::exchange(m_printerName, queue);
        const QList<CupsPaper> keptPapers = std::exchange(m_papers, read.Papers);
        papers = Papers();
        m_printerName = kept;
        m_papers = keptPapers;
        if (!read.Default.Media.isEmpty())
            defaultCode = paperOf(pageSizeOf(read.Default)).Code;
        return true;
    } catch (const PrinterUnavailable&) { // told and logged where it was found
        return false;
    }
}

void QtPrinterBackend::takePrinter(const QString& queue)
{
    if (queue.isEmpty())
        usePdf();
    else if (queue != m_printerName || m_papers.isEmpty())
        usePrinter(queue, readPapers(queue));
}

bool QtPrinterBackend::ExecPrintDialog(TStartPrintDlg& holder)
{
    listQueues(); // the dialog lists the printers: the scheduler answers first
    PrinterChoice shown = choice();
    shown.File = proposedFile(holder.JobName);
    shown.MinPage = holder.MinPage;
    shown.MaxPage = holder.MaxPage;
    shown.FromPage = holder.FromPage;
    shown.ToPage = holder.ToPage;
    shown.Collate = holder.Collate;
    PrinterDialog dialog(PrinterDialog::Use::Print, shown, {}, QApplication::activeWindow());
    // wait: the operator's own dialog; no work waits
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const PrinterChoice& chosen = dialog.Choice();
    takePrinter(chosen.Printer);
    holder.PageNumbers = chosen.PageRange;
    if (holder.PageNumbers) {
        holder.FromPage = chosen.FromPage;
        holder.ToPage = chosen.ToPage;
    }
    holder.Collate = chosen.Collate;
    m_kept.Copies = chosen.Copies;
    m_outputFile = chosen.File;
    m_fileChosen = true;
    return true;
}

bool QtPrinterBackend::ExecSetupDialog()
{
    // It chooses the printer as well as the paper.
    listQueues();
    PrinterDialog dialog(PrinterDialog::Use::SetUp, choice(),
                         [this](const QString& queue, QList<PrinterPaper>& papers, int& defaultCode) {
                             return papersOf(queue, papers, defaultCode);
                         },
                         QApplication::activeWindow());
    // wait: the operator's own dialog; no work waits
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const PrinterChoice& chosen = dialog.Choice();
    takePrinter(chosen.Printer);
    PrinterDevMode dm = DevMode();
    dm.PaperCode = chosen.PaperCode;
    dm.Orientation = chosen.Orientation;
    SetDevMode(dm);
    m_outputFile = chosen.File;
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
    m_docName = title;
    fitHeapToTheLimit();
    if (!beginJobFile(title))
        return false;
    try {
        // A printer of its own for each job: a job that fails leaves nothing behind in
        // the printer the next job uses.
        m_job = std::make_unique<JobPrinter>(m_partFile->Path());
        m_job->setResolution(kJobResolution);
        m_job->setPageLayout(m_layout);
        m_job->setTitle(title);
        m_writerWarnings = std::make_unique<QtWarningCapture>(kWriterFailures);
        m_painter = std::make_unique<QPainter>();
        if (m_painter->begin(m_job.get()))
            return true;
    } catch (...) { // memory ran out: no part file is left behind
        dropJob();
        throw;
    }
    PutErrorLog(QStringLiteral("PRINT.メイン"), m_partFile->Path() + QStringLiteral(" を書き込めません。"));
    dropJob();
    return false;
}

bool QtPrinterBackend::beginJobFile(const QString& title)
{
    QString folder = QDir::tempPath(); // a job for the queue, whose file is sent and removed
    if (isPdf()) {
        m_jobBase = m_outputFile;
        if (m_jobBase.isEmpty()) {
            const QString documents = GetSpecialFolderPath(kCsidlPersonal);
            QDir().mkpath(documents);
            m_jobBase = PathUtil::Join(documents, fileNameOf(title));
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
        folder = QFileInfo(m_jobFile).absolutePath();
    }
    QString error;
    m_partFile = PartFile::Make(folder, error);
    if (!m_partFile)
        PutErrorLog(QStringLiteral("PRINT.メイン"), error);
    return m_partFile != nullptr;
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
         multipliedAreas(calls, base, QRect(0, 0, m_job->width(), m_job->height()))) {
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
    const int dpi = m_job->resolution();
    double scale = std::min(1.0, double(kMaxAreaDpi) / dpi);
    const double pixels = double(area.width()) * area.height() * scale * scale;
    // Sized to the room there is before anything is allocated, less the thread that
    // paints it.
    const double room = std::max<double>(0, double(FreeAddressSpace() - PoolThreadRoom()));
    const double affordable = std::min(kMaxAreaPixels, room / 2 / kAreaBytesPerPixel);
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
    PaintOnPoolThread([&] {
        QPainter imagePainter(&image);
        // Unsmoothed edges keep the picture to the page's few colours.
        imagePainter.setRenderHint(QPainter::TextAntialiasing, false);
        imagePainter.setRenderHint(QPainter::Antialiasing, false);
        imagePainter.setWorldTransform(base * QTransform::fromTranslate(-area.left(), -area.top())
                                       * QTransform::fromScale(scale, scale));
        PainterPageCanvas canvas(imagePainter, true);
        page.Replay(canvas, 0, lastCall + 1);
    });
    // The writer takes the picture's colours, its mask and their compressed copy.
    requireWriterRoom(qint64(size.width()) * size.height() * (kAreaBytesPerPixel - 4));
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
    requireWriterRoom(0); // the page ends and goes into the file
    m_job->newPage();
}

void QtPrinterBackend::requireWriterRoom(qint64 bytes)
{
    // Memory running out inside the writer is thrown through Qt's own code, which
    // neither releases what it holds there nor stays usable: the page fails before.
    if (FreeAddressSpace() < bytes + kWriterRoom)
        throw PageNotDrawn(QStringLiteral("PAGE メモリー不足です。 [%1]").arg(bytes + kWriterRoom).toStdString());
}

bool QtPrinterBackend::EndJob()
{
    if (!m_painter)
        return false;
    try {
        requireWriterRoom(0); // the last page and the fonts go into the file
        m_ending = true;
        m_painter->end();
        m_ending = false;
        m_painter.reset();
        deliverJob();
    } catch (...) {
        dropJob();
        throw;
    }
    dropJob();
    return true;
}

void QtPrinterBackend::deliverJob()
{
    // A picture the writer could not store is missing from the file, which the writer
    // reports only as a warning.
    const QStringList left = m_writerWarnings->Messages();
    if (!left.isEmpty())
        throw PageNotDrawn((m_jobFile + QLatin1Char(' ') + left.join(QLatin1Char(' '))).toStdString());
    const QString part = m_partFile->Path();
    const QString target = isPdf() ? m_jobFile : m_printerName;
    // Nor does it report a write that failed: the file must end as a PDF ends.
    if (!endsAsPdf(part) || !syncToDisk(part))
        throw std::runtime_error((target + QStringLiteral(" を書き込めません。")).toStdString());
    if (isPdf()) {
        // The finished file takes its name in one step.
        if (!placeJobFile(part))
            throw std::runtime_error((m_jobFile + QStringLiteral(" を書き込めません。")).toStdString());
        m_partFile->Placed();
        return;
    }
    // Only to the queue chosen: a queue gone or a scheduler silent fails the job. Once it is
    // on its way the queue may hold it already: a Cancel could only say it was not printed.
    const SchedulerCancelHeld handedOver(kHandedToTheQueue);
    const CupsOutcome sent = SubmitToCups({target, part, m_docName, cupsOptions()});
    if (sent.End != CupsEnd::Answered)
        throw std::runtime_error(sent.Error.toStdString());
}

bool QtPrinterBackend::placeJobFile(const QString& part)
{
    const QByteArray from = QFile::encodeName(part);
    if (m_jobFileChosen) // the operator chose it, and the dialog asked before replacing it
        // gate: the print file the operator chose
        return std::rename(from.constData(), QFile::encodeName(m_jobFile).constData()) == 0;
    // Never replacing: a file that took the name while the job printed moves this one
    // to the next free name.
    for (;;) {
        // gate: the print file, never over another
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
    dropJob();
}

void QtPrinterBackend::dropJob()
{
    m_writerWarnings.reset();
    if (m_painter && m_painter->isActive()) {
        // Never finished: finishing would take the memory the job may have run out of,
        // and for a queue it would send the job as far as it got.
        m_painter->paintEngine()->setActive(false);
        m_job->LetPainterGo();
    }
    m_painter.reset();
    if (m_partFile) {
        // The writer never closes a file it did not finish.
        closeDescriptorsOf(m_partFile->Path(), m_partFile->Descriptor());
        m_partFile.reset();
    }
    // Under a tight limit on the address space, what the job's painting left behind: the
    // pool's thread with its fonts, and free memory at the top of the heap.
    if (AddressSpaceTight()) {
        LetPoolThreadsGo();
        malloc_trim(0);
    }
    if (std::exchange(m_ending, false)) {
        // The writer failed half-way through finishing the file: its fonts are half
        // released, and destroying it would release them again. Its file is closed above.
        static_cast<void>(m_job.release());
    }
    m_job.reset();
}

// The settings of a job for its CUPS queue, as Qt's own CUPS printing gives them; the
// colour mode goes with them, the PDF itself being in colour.
QList<QPair<QByteArray, QByteArray>> QtPrinterBackend::cupsOptions() const
{
    using Option = QPair<QByteArray, QByteArray>;
    const bool landscape = m_layout.orientation() == QPageLayout::Landscape;
    QList<Option> options{{"media", m_layout.pageSize().key().toUtf8()}};
    if (m_kept.Copies > 1) {
        options.append(Option("copies", QByteArray::number(m_kept.Copies)));
        if (m_kept.Collate == 1)
            options.append(Option("Collate", "True"));
    }
    switch (m_kept.Duplex) {
    case 2:
        options.append(Option("sides", "two-sided-long-edge"));
        break;
    case 3:
        options.append(Option("sides", "two-sided-short-edge"));
        break;
    default:
        options.append(Option("sides", "one-sided"));
        break;
    }
    if (m_kept.ColorMode == 1)
        options.append(Option("print-color-mode", "monochrome"));
    if (landscape)
        options.append(Option("landscape", ""));
    return options;
}
