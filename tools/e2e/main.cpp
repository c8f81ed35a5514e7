// qxrendo-demo: demo data for the program, and a driver that runs the program on them
// like an operator (log-on, data selection, file, Finish), saving a picture of every window.
//   qxrendo-demo prepare <data root>                 demo system database, data sets, settings
//   qxrendo-demo drive <shots folder> <output file>  the program's road, driven
//   qxrendo-demo controls <shots folder>             pictures of the controls off the road
// The program finds the data root through QX_COMMON_APPDATA, as always.

#include <QApplication>
#include <QFileInfo>
#include <QFont>

#include <cstdio>
#include <exception>

#include "app/GuardedApplication.h"
#include "app/ProgramStart.h"
#include "platform/db/FbApi.h"
#include "tools/e2e/ControlGallery.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"

namespace {

int prepare(const QString& root)
{
    try {
        DemoEnvironment::Prepare(root);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qxrendo-demo: %s\n", e.what());
        return 1;
    }
    return 0;
}

int drive(QApplication& app, const QString& shots, const QString& output)
{
    ExportScriptOptions options;
    options.shotsFolder = shots;
    options.exportFile = QFileInfo(output).absoluteFilePath();
    UiDriver driver;
    AddExportSteps(driver, options);
    AddAcknowledgeStep(driver, options.shotsFolder, QStringLiteral("07-created"));
    driver.Start();
    const int rc = RunProgram(app, {});
    if (!driver.Finished()) {
        std::fprintf(stderr, "qxrendo-demo: the run stopped at step '%s'\n", qPrintable(driver.Failure()));
        return 1;
    }
    return rc;
}

} // namespace

int main(int argc, char* argv[])
{
    const FbApi::EngineShutdownAtEnd engine;
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("prepare")) {
        QCoreApplication app(argc, argv);
        return prepare(app.arguments()[2]);
    }
    if (argc == 4 && QLatin1String(argv[1]) == QLatin1String("drive")) {
        GuardedApplication app(argc, argv);
        return drive(app, app.arguments()[2], app.arguments()[3]);
    }
    if (argc == 3 && QLatin1String(argv[1]) == QLatin1String("controls")) {
        QApplication app(argc, argv);
        QFont font(QStringLiteral("ＭＳ Ｐゴシック")); // the suite's dialog font, as the program's forms use it
        font.setPixelSize(13);
        QApplication::setFont(font);
        return SaveControlShots(app.arguments()[2]) > 0 ? 0 : 1;
    }
    std::fprintf(stderr, "usage: qxrendo-demo prepare <data root> | drive <shots folder> <output file>"
                         " | controls <shots folder>\n");
    return 2;
}
