// qxexchange-demo: the data-exchange modules on demo data, driven like an operator.
//   qxexchange-demo <work folder> [--keys F5,F12,ESC] [--answers yes,no] [--run-mode N] MODULE [NAME=VALUE ...]
// Builds the demo data below the work folder, starts the relay stand-ins, logs the demo
// operator on, connects data set 1 and opens the module with the parameter lines through
// the suite stand-in; presses the keys, answers the questions from the list, saves a picture
// of every window and prints the messages and the module's result.

#include <QDir>
#include <QRegularExpression>

#include <cstdio>
#include <exception>

#include "app/GuardedApplication.h"
#include "platform/db/FbApi.h"
#include "tools/e2e/ExchangeDemo.h"
#include "tools/e2e/UiDriver.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"

int main(int argc, char* argv[])
{
    const FbApi::EngineShutdownAtEnd engine;
    GuardedApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: qxexchange-demo <work folder> [--keys K,K] [--answers yes,no] [--run-mode N]"
                             " MODULE [NAME=VALUE ...]\n");
        return 2;
    }
    ExchangeDemoOptions options;
    options.workFolder = QDir(args.takeFirst()).absolutePath();
    QStringList suite;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--keys") && !args.isEmpty())
            options.keys = args.takeFirst().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (a == QLatin1String("--answers") && !args.isEmpty())
            options.answers = args.takeFirst().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else
            suite << a;
    }
    const SuiteArgs given = ParseSuiteArgs(suite);
    if (!given.Valid) {
        std::fprintf(stderr, "qxexchange-demo: %s\nusage: %s\n", qPrintable(given.Error), qPrintable(SuiteUsage()));
        return 2;
    }
    options.runMode = given.RunMode;
    QString dataSet;
    try {
        dataSet = PrepareExchangeDemo(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxexchange-demo: %s\n", e.what());
        StopExchangeDemo(options);
        return 1;
    }
    const SuiteArgs parsed = ParseSuiteArgs(QStringList{QStringLiteral("--data"), dataSet} + suite);
    const QString type = parsed.ParamLines.filter(QRegularExpression(QStringLiteral("^SyoriType=(1|2|8)$"))).join(QString());
    const auto is = [&parsed](const char* id) { return parsed.ModuleId.compare(QLatin1String(id), Qt::CaseInsensitive) == 0; };
    options.expectWindow = is("WebMenuL") || (is("QmDataTusin") && (!type.isEmpty() || parsed.RunMode == 2));
    InstallScriptedAnswers(options);
    UiDriver driver;
    AddExchangeSteps(driver, options);
    driver.Start();
    const int result = RunSuite(app, parsed);
    StopExchangeDemo(options);
    std::printf("result=%d\n", result);
    std::printf("screenshots: %s\n", qPrintable(ExchangeShotsFolder(options)));
    if (!driver.Finished()) {
        std::fprintf(stderr, "qxexchange-demo: the run stopped at step '%s'\n", qPrintable(driver.Failure()));
        return 1;
    }
    return 0;
}
