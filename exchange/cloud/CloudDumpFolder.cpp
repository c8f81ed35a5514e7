#include "exchange/cloud/CloudDumpFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/TSystemDef.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/FileUtil.h"
#include "platform/text/TempFileName.h"

namespace {

// With the folder locked by the caller: every plain file of this account in it goes.
void removeFilesIn(int dirFd)
{
    ForEachNameAt(dirFd, [dirFd](const char* name) {
        struct stat st {};
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnPlainFile(st))
            ::unlinkat(dirFd, name, 0);
    });
}

// Whether the folder open as fd still has the name path.
bool stillNamed(int fd, const QByteArray& path)
{
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 && SameFile(held, named);
}

// With the folder locked by the caller: it goes with its files, unless the name was given to
// another folder since.
void removeFolder(int dirFd, const QByteArray& path)
{
    removeFilesIn(dirFd);
    if (stillNamed(dirFd, path))
        ::rmdir(path.constData());
}

} // namespace

CloudDumpFolder::~CloudDumpFolder()
{
    if (m_fd < 0)
        return;
    removeFolder(m_fd, QFile::encodeName(Path()));
    ::close(m_fd); // the lock goes with it
}

QString CloudDumpFolder::PathIn(const QString& tempFolder)
{
    return QDir(tempFolder).filePath(QStringLiteral("AmbrelMirovanth_Sql.%1").arg(::geteuid()));
}

QString CloudDumpFolder::Path()
{
    return PathIn(SystemDef().TEMPDIR);
}

CloudDumpFolder::HoldResult CloudDumpFolder::Hold()
{
    const QByteArray path = QFile::encodeName(Path());
    // A send of this account that ends in between removes the folder: then it is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::mkdir(path.constData(), 0700) != 0 && errno == ENOENT) {
            QDir().mkpath(QFileInfo(Path()).absolutePath());
            ::mkdir(path.constData(), 0700);
        }
        m_fd = OpenOwnFolder(Path());
        if (m_fd < 0)
            return HoldResult::Unusable;
        ::fchmod(m_fd, 0700);
        const TempLock lock = LockTempFile(m_fd);
        if (lock == TempLock::Busy) {
            ::close(m_fd);
            m_fd = -1;
            return HoldResult::Busy;
        }
        if (stillNamed(m_fd, path)) {
            if (lock == TempLock::Held)
                removeFilesIn(m_fd);
            return HoldResult::Held;
        }
        ::close(m_fd);
        m_fd = -1;
    }
    return HoldResult::Unusable;
}

void CloudDumpFolder::RemoveLeftovers()
{
    const int fd = OpenOwnFolder(Path());
    if (fd < 0)
        return;
    if (LockTempFile(fd) == TempLock::Held)
        removeFolder(fd, QFile::encodeName(Path()));
    ::close(fd);
}
