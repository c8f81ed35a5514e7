// The preview window repainting page 1 of jobs of 1 to 1,000 pages (40 text rows and a
// few rules a page): ms per repaint, which should not grow with the job's length, as
// a repaint reads only the page shown.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "print/TImageDispForm.h"

#include "TextJobBench.h"

namespace {

constexpr int kRepaints = 20;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    return dir;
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
    state.counters["pages"] = window.TotalPages();
    state.counters["repaint_ms"] = ms / static_cast<double>(state.iterations());
}
// The longest job first: the process's first window pays for loading the fonts.
BENCHMARK(BM_PreviewRepaintByJobLength)->Arg(1000)->Arg(200)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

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
