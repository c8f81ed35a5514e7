// Print files made to hurt the preview: huge counts and sizes, forms and pictures
// read from devices or from outside the job's folders, endless text. Each page is
// painted by the preview window in a child process under a memory and CPU limit; it
// must end normally, and every record drawn otherwise than it asks is in the error
// log with its line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <functional>
#include <memory>

#include "PrintTestSupport.h"
#include "print/AddressSpace.h"
#include "print/PrintDataFile.h"
#include "print/QtPrinterBackend.h"
#include "print/RecordingPageCanvas.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

// Address space the child may add to what it has: a page at screen resolution needs
// a few MB; the faults this guards against took 900 MB and more.
constexpr rlim_t kExtraAddressSpace = 400u << 20;
constexpr rlim_t kCpuSeconds = 30;
// A child still running after this long waits for something that never comes.
constexpr unsigned kWallSeconds = 120;

rlim_t currentAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<rlim_t>(statm.readAll().split(' ').value(0).toULongLong()) * sysconf(_SC_PAGESIZE);
}

// Runs work in a child under the limits, with `extra` address space beyond what it has
// (up to `hardExtra`, when larger, for the work to raise its limit to); its exit status,
// or -1 when it did not end by itself.
int exitStatusWithinLimits(const std::function<int()>& work, rlim_t extra = kExtraAddressSpace, rlim_t hardExtra = 0)
{
    // The child has none of this process's threads: an idle pool thread it believed it had
    // would be waited for in vain when the printing lets the pool's threads go.
    QThreadPool::globalInstance()->waitForDone();
    const rlim_t limit = currentAddressSpace() + extra;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit memory{limit, currentAddressSpace() + std::max(extra, hardExtra)};
        const rlimit cpu{kCpuSeconds, kCpuSeconds};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &cpu);
        alarm(kWallSeconds); // a wait for ever ends the child, which then did not end by itself
        try {
            _exit(work());
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool endsWithinLimits(const std::function<void()>& work)
{
    return exitStatusWithinLimits([&] {
               work();
               return 0;
           }) == 0;
}

struct HostileCase
{
    const char* name;
    std::function<QStringList(const QTemporaryDir& job, const QTemporaryDir& elsewhere)> records;
    const char* logged; // the keyword logged, nullptr when the page draws as it is
};

QString megabyteText()
{
    QString text;
    for (int i = 0; i < (1 << 20) / 8; ++i)
        text += QStringLiteral("勘定科目残高 ");
    return text;
}

const HostileCase kCases[] = {
    {"two billion digit separators",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("SLINE;1000;100;300;2000000000;1;0;黒;;10;")}; },
     "ImageOut.(SLINE)"},
    {"a multiplied fill four metres square",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("FRECT;0;0;40000;40000;黄;2;")}; },
     "ImageOut.(FRECT)"},
    {"a form read from a device",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("FORM;/dev/zero;FALSE;0;0;")}; },
     "ImageOut.(FORM)"},
    {"a form outside the job's folders",
     [](const auto&, const QTemporaryDir& elsewhere) {
         return QStringList{QStringLiteral("FORM;%1;TRUE;0;0;").arg(WritePgvFile(elsewhere, QStringLiteral("outside.pgf"),
                                                                                  {QStringLiteral("TEXT;1;1;secret;")}))};
     },
     "ImageOut.(FORM)"},
    {"a picture linked to a device",
     [](const QTemporaryDir& job, const auto&) {
         const QString link = job.filePath(QStringLiteral("zero.bmp"));
         QFile::link(QStringLiteral("/dev/zero"), link);
         return QStringList{QStringLiteral("IMAGE;0;0;500;500;%1;0;").arg(link)};
     },
     "ImageOut.(IMAGE)"},
    {"a megabyte of text in a memo",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("MEMO;100;100;1000;600;%1;1;;10;;黒;").arg(megabyteText())}; },
     nullptr},
    {"a megabyte of spread text",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("UTEXT;100;100;%1;;10;;;;1800;").arg(megabyteText())}; },
     "ImageOut.(UTEXT)"},
    {"the largest font size",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("TEXT;100;100;大;;2147483647;")}; }, nullptr},
    {"positions and widths past any page",
     [](const auto&, const auto&) {
         return QStringList{QStringLiteral("LINE;-2147483648;0;2147483647;2147483647;2147483647;0;黒;"),
                            QStringLiteral("BP;2147483647;2147483647;1;0;黒;"), QStringLiteral("LINEB;2147483647;-5;")};
     },
     nullptr},
};

class HostilePrintFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveErrorLog();
        PgvDef() = TPPgvDEF();
        PgvDef().PaperSize = 9;
        PgvDef().PrinterIndex = 0;
    }

    FakePrinter printer;
    MessageRecorder messages;
};

TEST_F(HostilePrintFiles, ThePreviewPaintsEachWithinBoundsAndLogsTheRecord)
{
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RemoveErrorLog();
        QTemporaryDir job;
        QTemporaryDir elsewhere;
        const QStringList records = c.records(job, elsewhere);
        PgvDef().DataFile = WritePgvFile(job, QStringLiteral("job.pgv"), TestHeader() + records);
        TImageDispForm window;
        window.Prepare();
        window.resize(1000, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        auto* box = window.findChild<QWidget*>(QStringLiteral("PaintBox1"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(endsWithinLimits([&] {
            QImage image(box->size(), QImage::Format_RGB32);
            // A page is painted again and again as the window is used.
            for (int paint = 0; paint < 3; ++paint) {
                QPainter painter(&image);
                window.PaintPage(painter);
            }
        }));
        const QString log = ErrorLogLines().join(QLatin1Char('\n'));
        EXPECT_FALSE(log.contains(QStringLiteral("メモリー不足"))) << qPrintable(log);
        if (c.logged) {
            // Logged once, with the record's line.
            EXPECT_EQ(log.count(QLatin1String(c.logged)), 1) << qPrintable(log);
            EXPECT_TRUE(log.contains(records.first().left(40))) << qPrintable(log);
        } else {
            EXPECT_TRUE(log.isEmpty()) << qPrintable(log);
        }
    }
}

} // namespace

namespace {

// Address space a child may add for a print that cannot fit the shaded page's picture,
// and one where the picture (and the thread that paints it) fits only coarser than 300 dpi.
constexpr rlim_t kTightAddressSpace = 6u << 20;
constexpr rlim_t kNarrowAddressSpace = 64u << 20;

// A page of 400 page-sized fills multiplied one over another under a line of text: 13 KB
// of print file that once took gigabytes on its way to a PDF.
QStringList shadedPage()
{
    const char* colors[] = {"黄", "空", "赤紫", "白"};
    QStringList records{QStringLiteral("TEXT;200;200;SHADED PAGE;;12;")};
    for (int i = 0; i < 400; ++i)
        records << QStringLiteral("FRECT;0;0;2100;2970;%1;2;").arg(QString::fromUtf8(colors[i % 4]));
    return records;
}

QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ShadedPdf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pdf.PrinterNames().isEmpty())
            GTEST_SKIP() << "a printer is installed: this test prints to PDF only";
        SetCurrentPrinter(&pdf);
        RemoveErrorLog();
        PgvDef() = TPPgvDEF();
        QDir(TestDocumentsFolder()).removeRecursively();
        // The shaded page, a page with a shaded band, a page of text.
        const QStringList lines = TestHeader() + shadedPage()
                                  + QStringList{QStringLiteral("E;"), QStringLiteral("TEXT;200;200;BANDED PAGE;;12;"),
                                                QStringLiteral("FRECT;100;180;1900;420;黄;2;"), QStringLiteral("E;"),
                                                QStringLiteral("TEXT;200;200;PLAIN PAGE;;12;")};
        def.DataFile = WritePgvFile(job, QStringLiteral("shaded.pgv"), lines);
        def.JobName = QStringLiteral("shaded");
        def.PaperSize = 9;
        def.PrinterDialog = false;
    }
    void TearDown() override { SetCurrentPrinter(nullptr); }

    // A job of one line of text.
    TPPgvDEF plainJob(const QString& name)
    {
        TPPgvDEF plain = def;
        plain.JobName = name;
        plain.DataFile = WritePgvFile(job, name + QStringLiteral(".pgv"),
                                      TestHeader() + QStringList{QStringLiteral("TEXT;200;200;PLAIN;;12;")});
        return plain;
    }

    // A print beforehand loads the fonts, the dialog and the PDF writer, so that the
    // limit falls on the shaded page.
    void warmUp()
    {
        TPPgvDEF warm = plainJob(QStringLiteral("warm"));
        EXPECT_EQ(PrintDataFile(warm), -1);
        QDir(TestDocumentsFolder()).removeRecursively();
    }

    // 0 when the shaded job printed and said nothing, 1 when it failed and told the
    // operator once, else 3.
    int printShaded()
    {
        messages.shown.clear();
        const int result = PrintDataFile(def);
        if (result == -1 && messages.shown.empty())
            return 0;
        if (result == 0 && messages.shown.size() == 1 && messages.contains(QStringLiteral("メモリーが不足")))
            return 1;
        return 3;
    }

    // Prints the shaded job in a child under the address-space limit (printShaded's answer).
    int printUnderLimit(rlim_t extra)
    {
        warmUp();
        return exitStatusWithinLimits([&] { return printShaded(); }, extra);
    }

    QStringList documentsFiles() const
    {
        // The job's part files too, hidden under the program's name for temporary files.
        return QDir(TestDocumentsFolder()).entryList({QStringLiteral("*.pdf"), QStringLiteral(".qxtmp-*")},
                                                     QDir::Files | QDir::Hidden);
    }

    QTemporaryDir job;
    TPPgvDEF def;
    QtPrinterBackend pdf;
    MessageRecorder messages;
};

TEST_F(ShadedPdf, AHostileShadedJobPrintsWithinAFewHundredMegabytes)
{
    ASSERT_EQ(printUnderLimit(600u << 20), 0);
    EXPECT_EQ(documentsFiles(), QStringList{QStringLiteral("shaded.pdf")});
    const QString pdfFile = QDir(TestDocumentsFolder()).filePath(QStringLiteral("shaded.pdf"));
    const QString text = runTool(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")});
    for (const char* page : {"SHADED PAGE", "BANDED PAGE", "PLAIN PAGE"})
        EXPECT_TRUE(text.contains(QLatin1String(page))) << page;
    // One picture for the 400 areas of the shaded page, one for the band, at no more than 300 dpi.
    const QStringList images = runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdfFile})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    ASSERT_EQ(images.size(), 2) << qPrintable(images.join(QLatin1Char('\n')));
    for (const QString& line : images) {
        const QStringList columns = line.simplified().split(QLatin1Char(' '));
        ASSERT_GT(columns.size(), 13) << qPrintable(line);
        EXPECT_LE(columns.at(12).toInt(), 301) << qPrintable(line); // x-ppi
    }
    // Yellow AND cyan AND magenta is black: the whole page is dark.
    const QString png = job.filePath(QStringLiteral("page"));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"),
                                         QStringLiteral("-singlefile"), pdfFile, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_LT(qGray(page.pixel(page.width() / 2, page.height() / 2)), 60);
}

TEST_F(ShadedPdf, APrintThatRunsOutOfMemoryFailsAndLeavesNoFile)
{
    // Too little room for the picture of the shaded page even at 72 dpi, or for the PDF
    // writer before it: the print stops, says so once and leaves no file.
    EXPECT_EQ(printUnderLimit(kTightAddressSpace), 1);
    EXPECT_TRUE(documentsFiles().isEmpty()) << qPrintable(documentsFiles().join(QLatin1Char(' ')));
    const QString log = ErrorLogLines().join(QLatin1Char('\n'));
    EXPECT_EQ(log.count(QStringLiteral("PRINT.メイン")), 1) << qPrintable(log);
}

TEST_F(ShadedPdf, ANarrowAddressSpaceGivesACoarserPictureOfTheShading)
{
    // Sized to the room there is before it is allocated: the page prints.
    ASSERT_EQ(printUnderLimit(kNarrowAddressSpace), 0) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
    const QString pdfFile = QDir(TestDocumentsFolder()).filePath(QStringLiteral("shaded.pdf"));
    EXPECT_TRUE(runTool(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")}).contains(QLatin1String("SHADED PAGE")));
}

TEST_F(ShadedPdf, AfterRunningOutOfMemoryThePreviewAndTheNextPrintsWorkWithinTheSameLimit)
{
    warmUp();
    TImageDispForm window;
    PgvDef() = def;
    window.Prepare();
    window.resize(1000, 800);
    window.show();
    QApplication::processEvents(); // shown before the limits, as a preview open for a while
    auto* box = window.findChild<QWidget*>(QStringLiteral("PaintBox1"));
    ASSERT_NE(box, nullptr);
    // Five pages of text, which print alone within each limit below.
    TPPgvDEF plain = plainJob(QStringLiteral("plain"));
    QStringList lines = TestHeader();
    for (int page = 1; page <= 5; ++page)
        lines << QStringLiteral("TEXT;200;200;PLAIN PAGE %1;;12;").arg(page) << QStringLiteral("E;");
    lines.removeLast();
    plain.DataFile = WritePgvFile(job, QStringLiteral("plain.pgv"), lines);
    // Limits at which the five pages print alone and the shaded page may fail, in a
    // different place at each: while its picture is painted, while the writer takes it or
    // while the file is finished. Some of them fail it. At some, other work of the program
    // holds a thread of the pool all along, which the prints neither wait for nor need.
    const struct
    {
        rlim_t extra;
        bool otherWork;
    } limits[] = {{36u << 20, false}, {40u << 20, true}, {44u << 20, false}, {48u << 20, true}};
    QList<int> shadedResults;
    auto printer = std::make_unique<QtPrinterBackend>();
    for (const auto& limit : limits) {
        SCOPED_TRACE(limit.extra >> 20);
        SCOPED_TRACE(limit.otherWork ? "other work holds a thread of the pool" : "the pool idle");
        QDir(TestDocumentsFolder()).removeRecursively();
        const int status = exitStatusWithinLimits(
            [&] {
                QSemaphore otherWorkEnds;
                if (limit.otherWork) {
                    QThreadPool& pool = *QThreadPool::globalInstance();
                    pool.setStackSize(1 << 20); // as a print under a limit sets it
                    QSemaphore otherWorkRuns;
                    pool.start([&] {
                        otherWorkRuns.release();
                        otherWorkEnds.acquire();
                    });
                    otherWorkRuns.acquire();
                }
                const auto endOtherWork = qScopeGuard([&] { otherWorkEnds.release(); });
                // The printer ends with the child, as with the program.
                SetCurrentPrinter(printer.get());
                const int shaded = printShaded();
                if (shaded == 3)
                    return 3;
                if (shaded == 1 && !documentsFiles().isEmpty())
                    return 4; // not even a hidden part file
                // The preview between the prints: the failed job left nothing it uses.
                QImage image(box->size(), QImage::Format_RGB32);
                {
                    QPainter painter(&image);
                    window.PaintPage(painter);
                }
                QDir(TestDocumentsFolder()).removeRecursively();
                // Each of the next prints finds the room the failed one had.
                for (int next = 1; next <= 3; ++next) {
                    messages.shown.clear();
                    if (PrintDataFile(plain) != -1 || !messages.shown.empty())
                        return 5;
                }
                if (documentsFiles()
                    != QStringList{QStringLiteral("plain-2.pdf"), QStringLiteral("plain-3.pdf"), QStringLiteral("plain.pdf")})
                    return 6;
                SetCurrentPrinter(&pdf);
                printer.reset();
                return 10 + shaded; // the shaded job's answer
            },
            limit.extra);
        EXPECT_TRUE(status == 10 || status == 11) << status << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
        shadedResults << status - 10;
        const QString pdfFile = QDir(TestDocumentsFolder()).filePath(QStringLiteral("plain.pdf"));
        EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")}).count(QStringLiteral("PLAIN PAGE")), 5);
    }
    EXPECT_TRUE(shadedResults.contains(1)) << "no limit failed the shaded page";
}

TEST_F(ShadedPdf, AShadedJobGivesBackTheAddressSpaceItTook)
{
    // Under a limit, a job that painted its pictures on another thread keeps nothing of
    // that thread's heap: a text job that prints alone at a limit prints after it too.
    warmUp();
    const int status = exitStatusWithinLimits(
        [&] {
            const qint64 before = AddressSpaceInUse();
            if (printShaded() != 0)
                return 3;
            const qint64 kept = AddressSpaceInUse() - before;
            std::fprintf(stderr, "address space kept after the shaded job: %lld MB\n", kept >> 20);
            return kept < (16 << 20) ? 0 : 4;
        },
        600u << 20);
    EXPECT_EQ(status, 0) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

TEST_F(ShadedPdf, WarningsOfAnotherThreadDuringTheJobChangeNothing)
{
    // Another thread of the program reports, throughout the job, the very failures the
    // job listens for in its own thread.
    warmUp();
    std::atomic<bool> stop{false};
    std::atomic<int> warned{0};
    std::thread other([&] {
        while (!stop) {
            qWarning("QThread::start: Thread creation error: Resource temporarily unavailable");
            qWarning("qCompress: Not enough memory");
            ++warned;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const int result = printShaded();
    stop = true;
    other.join();
    EXPECT_GT(warned.load(), 0);
    EXPECT_EQ(result, 0) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
    EXPECT_EQ(documentsFiles(), QStringList{QStringLiteral("shaded.pdf")});
}

TEST_F(ShadedPdf, WhenNoThreadCanStartThePrintFailsAndSaysSo)
{
    // Qt's raster engine hands large fills to its thread pool and waits for them: a pool
    // that cannot start a thread once kept the print waiting for ever.
    warmUp();
    const int status = exitStatusWithinLimits(
        [&] {
            QThreadPool::globalInstance()->setStackSize(0xF0000000u); // no stack of this size fits
            return printShaded();
        },
        600u << 20);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(documentsFiles().isEmpty()) << qPrintable(documentsFiles().join(QLatin1Char(' ')));
    EXPECT_EQ(ErrorLogLines().join(QLatin1Char('\n')).count(QStringLiteral("PRINT.メイン")), 1);
}

// A PDF printer whose writer reports, after the page, that it left a part of the file out.
class LossyPdf : public QtPrinterBackend
{
public:
    explicit LossyPdf(const char* report) : m_report(report) {}
    void PaintPage(const RecordingPageCanvas& page) override
    {
        QtPrinterBackend::PaintPage(page);
        qWarning("%s", m_report);
    }

private:
    const char* m_report;
};

TEST_F(ShadedPdf, AFileTheWriterLeftAPictureOutOfIsNotCalledPrinted)
{
    // The writer's own words when it cannot store a picture.
    for (const char* report : {"qCompress: Not enough memory", "QPdfStream::writeCompressed: Error in compress()"}) {
        SCOPED_TRACE(report);
        RemoveErrorLog();
        LossyPdf lossy(report);
        SetCurrentPrinter(&lossy);
        EXPECT_EQ(printShaded(), 1);
        EXPECT_TRUE(documentsFiles().isEmpty()) << qPrintable(documentsFiles().join(QLatin1Char(' ')));
        const QString log = ErrorLogLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(log.contains(QLatin1String(report))) << qPrintable(log);
        SetCurrentPrinter(&pdf);
    }
}

} // namespace

namespace {

// The address space a child may add for five pages of text: the least at which they
// print, the writer's room for a page included.
constexpr rlim_t kTextFloor = 36u << 20;

TEST_F(ShadedPdf, FivePagesOfTextPrintAtTheFloorAloneAndAfterAShadedJob)
{
    // What a print leaves behind (a thread's stack and heap, the pictures of a shaded
    // page) would raise the floor of the next: there is none.
    warmUp();
    QStringList lines = TestHeader();
    for (int page = 1; page <= 5; ++page)
        lines << QStringLiteral("TEXT;200;200;PLAIN PAGE %1;;12;").arg(page) << QStringLiteral("E;");
    lines.removeLast();
    TPPgvDEF plain = plainJob(QStringLiteral("plain"));
    plain.DataFile = WritePgvFile(job, QStringLiteral("plain.pgv"), lines);
    const struct
    {
        const char* name;
        bool shadedFirst;
    } cases[] = {{"alone", false}, {"after a shaded job", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestDocumentsFolder()).removeRecursively();
        const int status = exitStatusWithinLimits(
            [&] {
                if (c.shadedFirst && printShaded() == 3)
                    return 3;
                messages.shown.clear();
                TPPgvDEF text = plain;
                return PrintDataFile(text) == -1 && messages.shown.empty() ? 0 : 1;
            },
            kTextFloor);
        EXPECT_EQ(status, 0) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
        const QString pdfFile = QDir(TestDocumentsFolder()).filePath(QStringLiteral("plain.pdf"));
        EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {pdfFile, QStringLiteral("-")}).count(QStringLiteral("PLAIN PAGE")), 5);
    }
}

} // namespace
