// qxsuite-demo: the suite's shared windows on the demo's data, driven like an operator.
//   qxsuite-demo <work folder>
// Builds the demo's data below the work folder (a data root, home and documents folder of
// its own, a shared server's folder; no printer is looked for, so a print becomes a PDF file
// there), starts the relay stand-ins there and a Firebird server of its own on a free loopback
// port (its system in the server's file-routine folder of the run's Firebird root), runs every
// scene through the suite stand-in and saves a picture of every window, and of the first page
// of every printed file, in <work folder>/screenshots. Exits 1 when a window did not open, a
// picture is missing, 更新 changes the versions the list shows or the two prints (the list's
// and the preview's 頁印刷) are not two files. Needs a display (xvfb-run) and the run's
// Firebird root (FIREBIRD, FIREBIRD_LOCK) in the environment.

#include <QDir>
#include <QDirIterator>

#include <csignal>
#include <cstdio>
#include <exception>

#include <execinfo.h>
#include <unistd.h>

#include "app/GuardedApplication.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/DemoServer.h"
#include "tools/e2e/ExchangeDemo.h"
#include "tools/e2e/SuiteTour.h"

namespace {

// A crash of the tour leaves only the test's output behind: the stack goes there first, then
// the signal ends the process as it would have.
void printStackAndDie(int signal)
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The first page of every PDF file printed below the folder, as a picture; answers how many.
int pictureJobs(const QString& folder, TourShots& shots)
{
    int jobs = 0;
    QDirIterator it(folder, {QStringLiteral("*.pdf")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        ++jobs;
        const QString pdf = it.next();
        shots.TakePdf(pdf, QStringLiteral("print-job"));
        std::printf("printed: %s\n", qPrintable(pdf));
    }
    return jobs;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxsuite-demo <work folder>\n");
        return 2;
    }
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(signal, printStackAndDie);
    const QString work = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    StopDemoServer(work); // one a killed run left
    QDir(work).removeRecursively();
    const QString home = QDir(work).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", QDir(home).filePath(QStringLiteral("Documents")).toLocal8Bit());
    // No printer is looked for, whatever the machine has: a print becomes a PDF file.
    qputenv("QX_NO_PRINTER", "1");
    GuardedApplication app(argc, argv);
    const QString root = QDir(work).filePath(QStringLiteral("appdata"));
    const QString sharedFolder = QDir(work).filePath(QStringLiteral("nas"));
    const auto stopServers = [&work] {
        StopDemoRelay(work);
        StopDemoServer(work);
    };
    try {
        DemoEnvironment::Prepare(root);
        DemoEnvironment::AddSharedServer(sharedFolder);
        StartDemoRelay(work, root);
        StartDemoServer(work, root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxsuite-demo: %s\n", e.what());
        stopServers();
        return 1;
    }
    TourShots shots(QDir(work).filePath(QStringLiteral("screenshots")));
    const QStringList stopped = RunSuiteTour(app, shots, root, sharedFolder);
    stopServers();
    QStringList stoppedOrWrong = stopped;
    // The list printed with F8 and the preview's 頁印刷: two jobs, each a file of its own.
    if (const int jobs = pictureJobs(home, shots); jobs != 2)
        stoppedOrWrong << QStringLiteral("%1 printed files instead of 2").arg(jobs);
    const QStringList missing = shots.Missing();
    for (const QString& name : shots.Taken())
        std::printf("picture: %s%s\n", qPrintable(name), missing.contains(name) ? " (missing)" : "");
    std::printf("screenshots: %s\n", qPrintable(shots.Folder()));
    if (!stoppedOrWrong.isEmpty() || !missing.isEmpty()) {
        std::fprintf(stderr, "qxsuite-demo: stopped or wrong: %s; %lld pictures missing\n",
                     qPrintable(stoppedOrWrong.join(QStringLiteral(", "))), static_cast<long long>(missing.size()));
        return 1;
    }
    return 0;
}
