// The linkage-data program: one instance at a time beside the suite, a wizard that
// writes the depreciable-asset register as the tax application's intermediate file.

#include <cstdio>
#include <cstdlib>

#include "app/DisplayLoss.h"
#include "app/GuardedApplication.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "core/SystemDbWarmUp.h"
#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/ondemand/LibraryFailures.h"

int main(int argc, char* argv[])
{
    // Before any thread starts: no thread but the main one takes a request to end, and that
    // one only once the engine's first attach is over.
    TerminationSignals::HoldInThisThread();
    const FbApi::EngineShutdownAtEnd engine;
    GuardedApplication app(argc, argv);
    InstallDisplayLossClose();
    const int exitCode = RunProgram(app, app.arguments().mid(1));
    // The engine's start, or an attach given up, still waits on another process's lock or a
    // server, or the client library is still loading: neither the engine's shutdown nor the
    // exit handlers can run under it.
    if (!EndSystemDbWarmUp(0) || FbDatabase::AttachesLeftRunning() > 0 || FbClientLibraryLoading()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
