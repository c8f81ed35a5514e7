// Stands in for the suite's other programs, which open the shared modules by id: logs an
// operator on and opens one module with its parameter lines, then prints its result.

#include <cstdio>
#include <cstdlib>

#include "app/DisplayLoss.h"
#include "app/GuardedApplication.h"
#include "app/TerminationSignals.h"
#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"

int main(int argc, char* argv[])
{
    TerminationSignals::EndAtOnce();
    const FbApi::EngineShutdownAtEnd engine;
    GuardedApplication app(argc, argv);
    InstallDisplayLossClose();
    const SuiteArgs args = ParseSuiteArgs(app.arguments().mid(1));
    if (!args.Valid) {
        std::fprintf(stderr, "qxsuite: %s\nusage: %s\n", qPrintable(args.Error), qPrintable(SuiteUsage()));
        return 2;
    }
    const int result = RunSuite(app, args);
    std::printf("result=%d\n", result);
    // A log-on's attach given up still waits on another process's lock or a server: neither
    // the engine's shutdown nor the exit handlers can run under it.
    if (FbDatabase::AttachesLeftRunning() > 0) {
        std::fflush(nullptr);
        std::_Exit(result < 0 ? 1 : 0);
    }
    return result < 0 ? 1 : 0;
}
