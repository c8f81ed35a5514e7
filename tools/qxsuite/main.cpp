// Stands in for the suite's other programs, which open the shared modules by id: logs an
// operator on and opens one module with its parameter lines, then prints its result.

#include <cstdio>

#include "app/DisplayLoss.h"
#include "app/GuardedApplication.h"
#include "app/TerminationSignals.h"
#include "platform/db/FbApi.h"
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
    return result < 0 ? 1 : 0;
}
