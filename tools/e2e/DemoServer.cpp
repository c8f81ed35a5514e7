#include "tools/e2e/DemoServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/FileUtil.h"
#include "platform/text/TIniFile.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/DemoScripts.h"
#include "tools/fixture/Fixture.h"

namespace {

QString serverState(const QString& workFolder)
{
    return QDir(workFolder).filePath(QStringLiteral("fbserver"));
}

const char kOwnerFile[] = ".demo-work-folder"; // in the server's system folder: whose it is

// The server's system folder for this work folder: its last name and a hash of its whole
// path, so that two work folders of one last name never share it.
QString serverRootOf(const QString& fbRoot, const QString& workFolder)
{
    const QString path = QFileInfo(workFolder).absoluteFilePath();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return QDir(fbRoot).filePath(QStringLiteral("fileops/%1-%2").arg(QFileInfo(path).fileName(), QLatin1String(hash)));
}

// Removes the system folder an earlier run of this work folder left: only a real folder of
// this account whose owner file names this work folder. Throws for anything else there.
void removeEarlierSystem(const QString& serverRoot, const QString& workFolder)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(serverRoot).constData(), &st) != 0 && errno == ENOENT)
        return;
    QFile owner(QDir(serverRoot).filePath(QLatin1String(kOwnerFile)));
    const bool own = S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && owner.open(QIODevice::ReadOnly)
                     && QString::fromUtf8(owner.readAll()) == QFileInfo(workFolder).absoluteFilePath();
    if (!own)
        throw std::runtime_error(("the demo server's folder " + serverRoot
                                  + " is not one this work folder made; remove it by hand")
                                     .toStdString());
    QDir(serverRoot).removeRecursively();
}

} // namespace

void StartDemoServer(const QString& workFolder, const QString& appDataRoot)
{
    const QString fbRoot = qEnvironmentVariable("FIREBIRD");
    const QString lock = qEnvironmentVariable("FIREBIRD_LOCK");
    if (fbRoot.isEmpty() || lock.isEmpty())
        throw std::runtime_error("FIREBIRD and FIREBIRD_LOCK name no Firebird root of the run");
    const QString serverRoot = serverRootOf(fbRoot, workFolder);
    removeEarlierSystem(serverRoot, workFolder);
    Fixture::Build(serverRoot, DemoEnvironment::DemoSystem());
    WriteFileAtomically(QDir(serverRoot).filePath(QLatin1String(kOwnerFile)),
                        QFileInfo(workFolder).absoluteFilePath().toUtf8());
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
