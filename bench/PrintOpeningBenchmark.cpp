// Opening a print job: jobs of 50 and 500 pages (40 text rows and a rule a page) shown
// in the preview window until page 1 is painted, and printed to PDF through the printing
// run, each against `wc -l` reading the same file, in interleaved rounds whose first side
// alternates. Reports the medians and each side's ratio to `wc -l`. The PDF side is timed
// from its first job's start to its last job's end; the whole run, which adds the
// progress dialog's 500 ms wait, is printed beside it.
//   PrintOpeningBenchmark [--rounds=5] [--pages=50,500]

#include <cstdio>

#include <QApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "bench/AssetBench.h"
#include "print/TImageDispForm.h"

#include "TextJobBench.h"
#include "TimedPdfPrinter.h"

namespace {

QTemporaryDir& workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    return dir;
}

// The preview window from its creation to page 1 painted.
bool openWindow(const QString& data, int pages)
{
    TImageDispForm window;
    ShowPreviewWindow(window, data);
    QApplication::processEvents();
    QImage image(window.findChild<QWidget*>(QStringLiteral("PaintBox1"))->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    window.PaintPage(painter);
    return window.TotalPages() == pages;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", workDir().path().toLocal8Bit()); // the PDFs and the error log stay here
    QApplication app(argc, argv);
    const int rounds = AssetBench::Option(app.arguments(), QStringLiteral("rounds"), QStringLiteral("5")).toInt();
    const QStringList sizes =
        AssetBench::Option(app.arguments(), QStringLiteral("pages"), QStringLiteral("50,500")).split(QLatin1Char(','));
    TimedPdfPrinter pdf;
    SetCurrentPrinter(&pdf);
    bool ok = true;
    std::printf("%d interleaved rounds (load average %.1f)\n", rounds, AssetBench::LoadAverage());
    for (const QString& size : sizes) {
        const int pages = size.toInt();
        const QString data = WriteTextJob(workDir().path(), pages);
        const auto wc = [&] {
            return AssetBench::TimeProcess(QStringLiteral("wc"), {QStringLiteral("-l"), data},
                                           QProcessEnvironment::systemEnvironment(), QStringLiteral("/dev/null"));
        };
        const auto [window, wcWindow] =
            AssetBench::Interleave(rounds, AssetBench::Timed([&] { return openWindow(data, pages); }), wc);
        std::vector<double> whole;
        const auto [printed, wcPdf] = AssetBench::Interleave(
            rounds,
            [&] {
                const double ms = pdf.PrintTimed(data, QStringLiteral("bench"));
                whole.push_back(pdf.Whole / 1e3);
                QFile::remove(pdf.JobFile()); // every round writes the same name
                return AssetBench::Run{ms / 1e3, 0, ms >= 0};
            },
            wc);
        std::printf("%d pages, %.1f MB\n"
                    "  window to painted page 1 %s, wc -l %s, ratio %.1f\n"
                    "  PDF, first job to last   %s, wc -l %s, ratio %.1f (whole run %.3f s)\n",
                    pages, QFileInfo(data).size() / 1e6, window.Text().c_str(), wcWindow.Text().c_str(),
                    window.Median() / wcWindow.Median(), printed.Text().c_str(), wcPdf.Text().c_str(),
                    printed.Median() / wcPdf.Median(), AssetBench::Series::median(whole));
        ok = ok && window.Ok() && printed.Ok() && wcWindow.Ok() && wcPdf.Ok();
    }
    SetCurrentPrinter(nullptr);
    if (!ok)
        std::printf("a run FAILED\n");
    return ok ? 0 : 1;
}
