#include "tools/e2e/DemoServer.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <stdexcept>

#include "platform/text/TIniFile.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/DemoScripts.h"
#include "tools/fixture/Fixture.h"

namespace {

QString serverState(const QString& workFolder)
{
    return QDir(workFolder).filePath(QStringLiteral("fbserver"));
}

} // namespace

void StartDemoServer(const QString& workFolder, const QString& appDataRoot)
{
    const QString fbRoot = qEnvironmentVariable("FIREBIRD");
    const QString lock = qEnvironmentVariable("FIREBIRD_LOCK");
    if (fbRoot.isEmpty() || lock.isEmpty())
        throw std::runtime_error("FIREBIRD and FIREBIRD_LOCK name no Firebird root of the run");
    const QString serverRoot = QDir(fbRoot).filePath(QStringLiteral("fileops/") + QFileInfo(workFolder).fileName());
    QDir(serverRoot).removeRecursively();
    Fixture::Build(serverRoot, DemoEnvironment::DemoSystem());
    const QString sysDir = FixtureLayout::SysDir(serverRoot);
    DemoEnvironment::WriteDataInfoFiles(sysDir);

    // The server shares this process's lock folder: both may open the same files.
    const QString state = serverState(workFolder);
    if (QProcess::execute(DemoScript("fbserver"), {QStringLiteral("start"), state, fbRoot, lock}) != 0)
        throw std::runtime_error("the demo's Firebird server did not start");
    const QMap<QString, QString> env = ReadEnvFile(QDir(state).filePath(QStringLiteral("env")));
    // By name, as a client in an office names its server: the program takes "127.0.0.1" for
    // this computer and would open the files itself.
    QString host = env.value(QStringLiteral("QX_FB_HOST"));
    host.replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    TIniFile ini(QDir(FixtureLayout::DataRoot(appDataRoot)).filePath(QStringLiteral("qxzaimu.ini")));
    ini.SetCreateMode(0600); // it holds the database password
    const QString section = QStringLiteral("SERVER");
    ini.WriteString(section, QStringLiteral("HOSTNAME"), host);
    ini.WriteString(section, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
    ini.WriteString(section, QStringLiteral("GROUP"), QStringLiteral("NO"));
    ini.WriteString(section, QStringLiteral("SYSDIR"), sysDir);
    ini.WriteString(section, QStringLiteral("USER"), env.value(QStringLiteral("QX_FB_SUITE_USER")));
    ini.WriteString(section, QStringLiteral("PASSWORD"), env.value(QStringLiteral("QX_FB_SUITE_PASSWORD")));
}

void StopDemoServer(const QString& workFolder)
{
    if (QDir(serverState(workFolder)).exists())
        QProcess::execute(DemoScript("fbserver"), {QStringLiteral("stop"), serverState(workFolder)});
}
