// Prints a 200-page list (a title, a heading box and 40 ruled rows of four columns a
// page, as the data-set list prints) to PDF through the printing run, and draws the
// same pages onto a QImage at the same resolution, in interleaved rounds whose first side
// alternates. Reports the medians, ms per page of each and their ratio; the PDF run is
// timed from its first job's start to its last job's end, without the progress dialog's
// start-up delay.
// Then the same PDF print side by side in fresh children of this process: without a
// limit on its address space, under a limit far above what it uses (64 GB), and under a
// tight one (what it uses and 512 MB), where alone the printing keeps its heap small (its
// own mappings for large blocks, a trim after each job, one heap): what that care costs,
// and that printing under a limit of no concern goes without it.
//   PrintBenchmark [--rounds=3]

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "core/MessageHook.h"
#include "print/AddressSpace.h"
#include "print/PageInterpreter.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvTextFile.h"
#include "print/PrintDataFile.h"
#include "print/TPPgvDEF.h"
#include "print/TPagivent.h"

#include "TimedPdfPrinter.h"

namespace {

constexpr int kPages = 200;
constexpr int kRows = 40;
constexpr int kDpi = 600;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    return dir;
}

QString writeJob()
{
    TPagivent pgv;
    pgv.SetDataFile(workDir().filePath(QStringLiteral("list.pgv")));
    pgv.SetTitle(QStringLiteral("データ一覧"));
    pgv.Open(false);
    for (int page = 1; page <= kPages; ++page) {
        if (page > 1)
            pgv.NewPage();
        pgv.Text(100, 100, QStringLiteral("データ一覧"), QStringLiteral("ＭＳ ゴシック"), 16, QStringLiteral("B"),
                 QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
        pgv.Box(100, 250, 2000, 330, 2, 0, QStringLiteral("黒"), QStringLiteral("銀"), 0);
        for (int row = 0; row < kRows; ++row) {
            const int y = 340 + row * 60;
            pgv.Text(120, y, QStringLiteral("%1").arg((page - 1) * kRows + row + 1, 5), QString(), 10, QString(),
                     QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("RIGHT"), 6);
            pgv.Text(300, y, QStringLiteral("株式会社サンプル商事 第%1期").arg(row + 1), QString(), 10, QString(),
                     QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("LEFT"), 40);
            pgv.Text(1300, y, QStringLiteral("2024/04/01"), QString(), 10, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("LEFT"), 0);
            pgv.Text(1950, y, QStringLiteral("10.0.0"), QString(), 10, QString(), QStringLiteral("黒"),
                     QStringLiteral("OFF"), QStringLiteral("RIGHT"), 0);
            pgv.Line(100, y + 55, 2000, y + 55, 1, 2, QStringLiteral("灰"), false);
        }
    }
    pgv.Close();
    return pgv.DataFile();
}

double drawOnImage(const QString& data)
{
    TPPgvDEF def;
    PageInterpreter engine(def);
    QImage image(2100 * kDpi / 254, 2970 * kDpi / 254, QImage::Format_RGB32);
    const int dotsPerMeter = qRound(kDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    PgvTextFile file;
    file.Open(data);
    QElapsedTimer timer;
    timer.start();
    for (int page = 1; page <= kPages; ++page) {
        image.fill(Qt::white);
        QPainter painter(&image);
        PainterPageCanvas canvas(painter, true);
        engine.CurrentPage = page;
        engine.ImageOutPage(PageKind::DAT, file, canvas, kDpi, kDpi / 254.0, kDpi / 254.0, 10, page % 2 == 0, 0, 0, 0);
    }
    return timer.nsecsElapsed() / 1e6;
}

// The ms of one PDF print in a child of this process, under an address-space limit of
// extraBytes more than it uses (0: none); -1 when it failed.
double printInChild(TimedPdfPrinter& pdf, const QString& data, rlim_t extraBytes)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (extraBytes > 0) {
            const rlim_t bytes = rlim_t(AddressSpaceInUse()) + extraBytes;
            const rlimit limit{bytes, bytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        const double ms = pdf.PrintTimed(data, QStringLiteral("bench"));
        const bool written = ::write(fds[1], &ms, sizeof ms) == ssize_t(sizeof ms);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    double ms = -1;
    if (child < 0 || ::read(fds[0], &ms, sizeof ms) != ssize_t(sizeof ms))
        ms = -1;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", workDir().path().toLocal8Bit()); // the PDF goes to its documents folder
    QApplication app(argc, argv);
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("3")).toInt();
    const QString data = writeJob();
    TimedPdfPrinter pdf;
    SetCurrentPrinter(&pdf);
    const auto [toPdf, toImage] = AssetBench::Interleave(
        rounds,
        [&] {
            const double ms = pdf.PrintTimed(data, QStringLiteral("bench"));
            return AssetBench::Run{ms / 1e3, 0, ms >= 0};
        },
        [&] { return AssetBench::Run{drawOnImage(data) / 1e3, 0, true}; });
    // The same print in children, without a limit, under one of 64 GB and under a tight one.
    const auto childRun = [&](rlim_t extra) {
        const double ms = printInChild(pdf, data, extra);
        return AssetBench::Run{ms / 1e3, 0, ms >= 0};
    };
    const auto [unlimited, large] = AssetBench::Interleave(
        rounds, [&] { return childRun(0); }, [&] { return childRun(rlim_t(64) << 30); });
    const auto [unlimitedAgain, tight] = AssetBench::Interleave(
        rounds, [&] { return childRun(0); }, [&] { return childRun(rlim_t(512) << 20); });
    SetCurrentPrinter(nullptr);
    std::printf("PDF without an address-space limit %s\nPDF under a 64 GB limit %s\n"
                "ratio without/under 64 GB %.2f%s\n",
                unlimited.Text().c_str(), large.Text().c_str(), unlimited.Median() / large.Median(),
                unlimited.Ok() && large.Ok() ? "" : " (a PDF run FAILED)");
    std::printf("PDF without an address-space limit %s\nPDF under a tight limit (heap kept small) %s\n"
                "ratio without/under a tight limit %.2f%s\n",
                unlimitedAgain.Text().c_str(), tight.Text().c_str(), unlimitedAgain.Median() / tight.Median(),
                unlimitedAgain.Ok() && tight.Ok() ? "" : " (a PDF run FAILED)");
    std::printf("%d pages of %d ruled rows at %d dpi, %d interleaved rounds (load average %.1f)\n"
                "PDF   %s, %.2f ms a page\nimage %s, %.2f ms a page\nratio PDF/image %.2f%s\n",
                kPages, kRows, kDpi, rounds, AssetBench::LoadAverage(), toPdf.Text().c_str(),
                toPdf.Median() * 1e3 / kPages, toImage.Text().c_str(), toImage.Median() * 1e3 / kPages,
                toPdf.Median() / toImage.Median(), toPdf.Ok() ? "" : " (a PDF run FAILED)");
    return toPdf.Ok() && unlimited.Ok() && large.Ok() && unlimitedAgain.Ok() && tight.Ok() ? 0 : 1;
}
