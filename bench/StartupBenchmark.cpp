// Start-up of the program to its painted log-on window, measured from outside: the time
// from starting a fresh process until the log-on window has been painted, over several
// runs (median and spread; target under 250 ms). The child runs the program's own
// start-up (the same QApplication and RunProgram as its main) against a demo data root,
// with the offscreen platform, and reports once the log-on window's first paint is done.
//   StartupBenchmark [--runs=7]
//   StartupBenchmark --child     (one start-up, as the program)

#include <cstdio>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ProgramStart.h"
#include "bench/AssetBench.h"
#include "selection/TLogonBox.h"
#include "tools/e2e/DemoEnvironment.h"

namespace {

constexpr qint64 kTargetMs = 250;

// Reports the end of the log-on window's first paint on stdout and ends the process.
class FirstPaint : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<TLogonBox*>(watched) && !m_seen) {
            m_seen = true;
            // Queued behind the paint, so it runs once the paint has been done.
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

int child(int argc, char** argv)
{
    QApplication app(argc, argv);
    FirstPaint watcher;
    app.installEventFilter(&watcher);
    return RunProgram(app, {});
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && QLatin1String(argv[1]) == QLatin1String("--child"))
        return child(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = AssetBench::Option(app.arguments(), QStringLiteral("runs"), QStringLiteral("7")).toInt();
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/qxbench-XXXXXX"));
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/qxbench-run-XXXXXX"));
    Fixture::Build(root.path(), DemoEnvironment::DemoSystem());
    DemoEnvironment::Write(root.path(), FixtureLayout::SysDir(root.path()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QX_COMMON_APPDATA"), qEnvironmentVariable("QX_COMMON_APPDATA"));
    env.insert(QStringLiteral("QX_REGISTRY_FILE"), qEnvironmentVariable("QX_REGISTRY_FILE"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()); // its own single-instance locks

    AssetBench::Series series;
    for (int i = 0; i <= runs; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardErrorFile(QProcess::nullDevice()); // the offscreen platform's notes
        QElapsedTimer timer;
        timer.start();
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        const bool painted = p.waitForReadyRead(10000) && p.readLine().startsWith("painted");
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        p.waitForFinished(10000);
        if (i > 0) // the first run only warms the caches
            series.runs.push_back({seconds, 0, painted});
    }
    const double medianMs = series.Median() * 1000;
    std::printf("start-up to the painted log-on window, %d runs (load average %.1f): median %.0f ms (%.0f-%.0f)"
                " (target under %lld ms: %s)\n",
                runs, AssetBench::LoadAverage(), medianMs, series.Min() * 1000, series.Max() * 1000, kTargetMs,
                series.Ok() && medianMs < kTargetMs ? "met" : "MISSED");
    return series.Ok() ? 0 : 1;
}
