#include "print/PrintRunner.h"

namespace {

PrintRunner* g_runner = nullptr;

} // namespace

PrintRunner* CurrentPrintRunner()
{
    return g_runner;
}

void SetPrintRunner(PrintRunner* runner)
{
    g_runner = runner;
}
