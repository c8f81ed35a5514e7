// The preview window repainting page 1 of jobs of 1 to 1,000 pages (40 text rows and a
// few rules a page): ms per repaint, which should not grow with the job's length, as
// a repaint reads only the page shown. Then a page of text with a 400 KB metafile
// beside the same page without it: the first paint converts the metafile, a repaint
// only draws it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "print/TImageDispForm.h"

#include "MetafileWriter.h"
#include "TextJobBench.h"

namespace {

constexpr int kRepaints = 20;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    return dir;
}

// The window's page repainted kRepaints times an iteration: ms per repaint.
double repaintMs(benchmark::State& state, TImageDispForm& window, QImage& image)
{
    double ms = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kRepaints; ++i) {
            QPainter painter(&image);
            window.PaintPage(painter);
        }
        ms += timer.nsecsElapsed() / 1e6 / kRepaints;
    }
    return ms / static_cast<double>(state.iterations());
}

void BM_PreviewRepaintByJobLength(benchmark::State& state)
{
    const int pages = static_cast<int>(state.range(0));
    TImageDispForm window;
    ShowPreviewWindow(window, WriteTextJob(workDir().path(), pages));
    window.Zoom100();
    QImage image(window.findChild<QWidget*>(QStringLiteral("PaintBox1"))->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image); // the first paint loads the fonts: not counted
        window.PaintPage(painter);
    }
    const double ms = repaintMs(state, window, image);
    state.counters["pages"] = window.TotalPages();
    state.counters["repaint_ms"] = ms;
}
// The longest job first: the process's first window pays for loading the fonts.
BENCHMARK(BM_PreviewRepaintByJobLength)->Arg(1000)->Arg(200)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PreviewRepaintWithMetafile(benchmark::State& state)
{
    const bool withPicture = state.range(0) != 0;
    const QString folder = workDir().filePath(withPicture ? QStringLiteral("picture") : QStringLiteral("plain"));
    QDir().mkpath(folder);
    const QString job = WriteTextJob(folder, 1);
    if (withPicture) {
        QFile wmf(folder + QStringLiteral("/drawing.wmf"));
        QFile page(job);
        if (!wmf.open(QIODevice::WriteOnly) || wmf.write(TestLargeWmf(400 << 10)) < 0
            || !page.open(QIODevice::Append)
            || page.write(QStringLiteral("IMAGE;200;300;1200;800;%1;0;\r\n").arg(wmf.fileName()).toUtf8()) < 0) {
            state.SkipWithError("the job could not be written");
            return;
        }
    }
    TImageDispForm window;
    ShowPreviewWindow(window, job);
    window.Zoom100();
    QImage image(window.findChild<QWidget*>(QStringLiteral("PaintBox1"))->size(), QImage::Format_RGB32);
    QElapsedTimer first;
    first.start();
    {
        QPainter painter(&image); // converts the metafile: not counted as a repaint
        window.PaintPage(painter);
    }
    const double firstMs = first.nsecsElapsed() / 1e6;
    const double ms = repaintMs(state, window, image);
    state.counters["first_paint_ms"] = firstMs;
    state.counters["repaint_ms"] = ms;
}
BENCHMARK(BM_PreviewRepaintWithMetafile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", workDir().path().toLocal8Bit()); // the engine's error log stays here
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
