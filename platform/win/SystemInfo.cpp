/*
 * Tells where folders lie and what the host and user are called, asking the environment, Qt or the
 * system afresh on each call. Folder lookups fall through when a source is empty, RuntimeFolder to
 * TempFolder and DocumentsFolder to ProgramFolder.
 */
#include "platform/win/SystemInfo.h"

#include <limits.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/win/PathUtil.h"

namespace {

QString envFolder(const char* name)
{
    // Unset and set-but-empty variables both come back empty, which the callers take as the cue to
    // fall back.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString() : PathUtil::ExcludeTrailingSeparator(value);
}

} // namespace

namespace SystemInfo {

QString CommonAppDataFolder()
{
    QString folder = envFolder("QX_COMMON_APPDATA");
    if (folder.isEmpty())
        folder = envFolder("XDG_DATA_HOME");
    if (folder.isEmpty())
        folder = PathUtil::Join(QDir::homePath(), QStringLiteral(".local/share"));
    return folder;
}

QString DocumentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? ProgramFolder() : PathUtil::ExcludeTrailingSeparator(folder);
}

QString TempFolder()
{
    const QString folder = envFolder("TMPDIR");
    return folder.isEmpty() ? QStringLiteral("/tmp") : folder;
}

QString RuntimeFolder()
{
    const QString folder = envFolder("XDG_RUNTIME_DIR");
    return folder.isEmpty() ? TempFolder() : folder;
}

QString ProgramFolder()
{
    // The link leads to the running executable, so neither the working directory nor argv[0]
    // affects the result.
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString ComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The last byte of the zeroed buffer is withheld, so a name cut to fit still ends in a null.
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return QString::fromLocal8Bit(name);
}

QString UserName()
{
    // The account the process runs as, as GetUserName gives it; the environment
    // only when the account database has no entry.
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("LOGNAME") : user;
}

QString SystemVersion()
{
    utsname u {};
    // A failed call gives an empty string, as in ComputerName.
    if (::uname(&u) != 0)
        return {};
    return QString::fromLocal8Bit(u.sysname) + u' ' + QString::fromLocal8Bit(u.release);
}

} // namespace SystemInfo
