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

} // namespace

CloudDumpFolder::~CloudDumpFolder()
{
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with it
}

QString CloudDumpFolder::Path()
{
    return QDir(SystemDef().TEMPDIR).filePath(QStringLiteral("AmbrelMirovanth_Sql"));
}

bool CloudDumpFolder::Hold()
{
    const QByteArray path = QFile::encodeName(Path());
    if (::mkdir(path.constData(), 0700) != 0 && errno == ENOENT) {
        QDir().mkpath(QFileInfo(Path()).absolutePath());
        ::mkdir(path.constData(), 0700);
    }
    m_fd = OpenOwnFolder(Path());
    if (m_fd < 0)
        return false;
    ::fchmod(m_fd, 0700);
    const TempLock lock = LockTempFile(m_fd);
    if (lock == TempLock::Busy) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    if (lock == TempLock::Held)
        removeFilesIn(m_fd);
    return true;
}

void CloudDumpFolder::RemoveLeftovers()
{
    const int fd = OpenOwnFolder(Path());
    if (fd < 0)
        return;
    if (LockTempFile(fd) == TempLock::Held)
        removeFilesIn(fd);
    ::close(fd);
}
