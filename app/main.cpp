// The linkage-data program: one instance at a time beside the suite, a wizard that
// writes the depreciable-asset register as the tax application's intermediate file.

#include "app/DisplayLoss.h"
#include "app/GuardedApplication.h"
#include "app/ProgramStart.h"
#include "app/TerminationSignals.h"
#include "platform/db/FbApi.h"

int main(int argc, char* argv[])
{
    // Before any thread starts: no thread but the main one takes a request to end, and that
    // one only once the engine's first attach is over.
    TerminationSignals::HoldInThisThread();
    const FbApi::EngineShutdownAtEnd engine;
    GuardedApplication app(argc, argv);
    InstallDisplayLossClose();
    return RunProgram(app, app.arguments().mid(1));
}
