// The data-set list of 2,000 rows as F8 prints it: ms to write its print file, ms per
// page drawn by the preview window at 100 %, and ms to print it to PDF through the
// printing run: from its first job to its last (pdf_ms), and the whole run the user waits
// for, the printing dialog's wait before its first job included (pdf_ms_whole).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "core/TSystemDef.h"
#include "print/PrintDataFile.h"
#include "print/PrintRunner.h"
#include "print/PrinterBackend.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "selection/TPrDataList.h"

#include "TextJobBench.h"
#include "TimedPdfPrinter.h"

namespace {

constexpr int kRows = 2000;

QTemporaryDir& workDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    return dir;
}

QString keptList()
{
    return workDir().filePath(QStringLiteral("list.pgv"));
}

// Times the writing up to the hand-over and keeps the file the engine would delete.
class KeepingRunner : public PrintRunner
{
public:
    int Preview(TPPgvDEF& def) override { return keep(def), 1; }
    bool Print(TPPgvDEF& def) override { return keep(def), true; }
    QElapsedTimer Timer;
    double WriteMs = 0;

private:
    void keep(const TPPgvDEF& def)
    {
        WriteMs = Timer.nsecsElapsed() / 1e6;
        QFile::remove(keptList());
        QFile::copy(def.DataFile, keptList());
    }
};

TPrDataList& fillList(TPrDataList& list)
{
    InitPrintJyokenRec(list.PrintJyoken);
    list.PrintJyoken.Name = QStringLiteral("DataSentakuList");
    for (int i = 1; i <= kRows; ++i) {
        TDataSentakuRec r;
        r.REC = i;
        r.DATACODE = QStringLiteral("C%1").arg(i, 5, 10, QLatin1Char('0'));
        r.ENTTEXT = QStringLiteral("株式会社サンプル商事 第%1期").arg(i % 40 + 1);
        r.DISPNAME = r.ENTTEXT;
        r.NENDO = i % 40 + 1;
        r.KIKANTEXT = QStringLiteral("R05/04/01-R06/03/31");
        r.PASNAME = SystemDef().DATAROOT + QStringLiteral("/data/%1").arg(i, 4, 10, QLatin1Char('0'));
        list.Rows.push_back(r);
        list.DispIndex.push_back(i - 1);
    }
    return list;
}

// Writes the list as F8 does and keeps the file; the ms of the writing.
double writeList()
{
    KeepingRunner runner;
    SetPrintRunner(&runner);
    TPrDataList list;
    fillList(list);
    runner.Timer.start();
    list.PrintOut(0);
    SetPrintRunner(nullptr);
    return runner.WriteMs;
}

void BM_DataListWriteAndPreviewPages(benchmark::State& state)
{
    double writeMs = 0;
    double pageMs = 0;
    int pages = 0;
    for (auto _ : state) {
        writeMs += writeList();

        TImageDispForm window;
        ShowPreviewWindow(window, keptList());
        window.Zoom100();
        QImage image(window.findChild<QWidget*>(QStringLiteral("PaintBox1"))->size(), QImage::Format_RGB32);
        pages = window.TotalPages();
        QElapsedTimer timer;
        timer.start();
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                window.GoNext();
            QPainter painter(&image);
            window.PaintPage(painter);
        }
        pageMs += timer.nsecsElapsed() / 1e6 / pages;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    state.counters["write_ms"] = writeMs / runs;
    state.counters["preview_ms_per_page"] = pageMs / runs;
}
BENCHMARK(BM_DataListWriteAndPreviewPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataListToPdf(benchmark::State& state)
{
    if (!QFile::exists(keptList()))
        writeList();
    TimedPdfPrinter pdf;
    SetCurrentPrinter(&pdf);
    double pdfMs = 0;
    double wholeMs = 0;
    for (auto _ : state) {
        const double ms = pdf.PrintTimed(keptList(), QStringLiteral("データリスト"));
        if (ms < 0) {
            state.SkipWithError("the PDF run failed");
            break;
        }
        pdfMs += ms;
        wholeMs += pdf.Whole;
    }
    SetCurrentPrinter(nullptr);
    state.counters["pdf_ms"] = pdfMs / static_cast<double>(state.iterations());
    state.counters["pdf_ms_whole"] = wholeMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DataListToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", workDir().path().toLocal8Bit()); // the PDF goes to its documents folder
    QApplication app(argc, argv);
    SystemDef().DATAROOT = workDir().filePath(QStringLiteral("root"));
    SystemDef().TEMPDIR = workDir().filePath(QStringLiteral("temp"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
