#include "print/PrintRunner.h"

#include "print/PgvErrorLog.h"
#include "print/PrintDataFile.h"

namespace {

// What the engine does on its own: it prints, and has no preview to show.
class EngineRunner : public PrintRunner
{
public:
    int Preview(TPPgvDEF&) override
    {
        PutErrorLog(QStringLiteral("Pagivent.Preview"), QStringLiteral("プレビューが組み込まれていません。"));
        return 0;
    }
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
