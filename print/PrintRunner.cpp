/*
 * Keeps one replaceable runner pointer and falls back to a built-in adapter over ImagePreview and
 * PrintDataFile.
 */
#include "print/PrintRunner.h"

#include "print/PrintDataFile.h"
#include "print/TImageDispForm.h"

namespace {

// The engine's own preview window and printing run.
class EngineRunner : public PrintRunner
{
public:
    int Preview(TPPgvDEF& def) override { return ImagePreview(def); }
    // Only -1 from PrintDataFile counts as completed; 0 or 1 gives false.
    bool Print(TPPgvDEF& def) override { return PrintDataFile(def) == -1; }
};

PrintRunner* g_runner = nullptr;

} // namespace

PrintRunner* CurrentPrintRunner()
{
    static EngineRunner engine;
    return g_runner ? g_runner : &engine;
}

void SetPrintRunner(PrintRunner* runner)
{
    g_runner = runner;
}
