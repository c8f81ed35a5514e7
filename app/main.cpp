// The linkage-data program: one instance at a time beside the suite, a wizard that
// writes the depreciable-asset register as the tax application's intermediate file.

#include "app/DisplayLoss.h"
#include "app/GuardedApplication.h"
#include "app/ProgramStart.h"

int main(int argc, char* argv[])
{
    GuardedApplication app(argc, argv);
    InstallDisplayLossClose();
    return RunProgram(app, app.arguments().mid(1));
}
