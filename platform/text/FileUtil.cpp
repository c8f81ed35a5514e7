#include "platform/text/FileUtil.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QFile>

#include "platform/text/AtomicFile.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/TempFileName.h"

void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode)
{
    AtomicFile file(path, createMode);
    file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.Commit();
}

void CopyFileAtomically(const QString& source, const QString& target)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw EFileWrite(source, "open", errno);
    struct CloseAtEnd { int fd; ~CloseAtEnd() { ::close(fd); } } closeIn{in};
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw EFileWrite(source, "open", errno);
    AtomicFile out(target, static_cast<int>(st.st_mode & 0777));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileWrite(source, "read", errno);
        }
        if (n == 0)
            break;
        out.Write(buffer, static_cast<size_t>(n));
    }
    out.Commit();
}

std::optional<quint64> FreeSpace(const QString& folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return std::nullopt;
    return quint64(fs.f_bavail) * quint64(fs.f_frsize);
}

quint64 SpaceForWriting(const QString& folder)
{
    const std::optional<quint64> free = FreeSpace(folder);
    if (!free)
        return 0;
    quint64 space = *free;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        space = std::min<quint64>(space, limit.rlim_cur);
    return space;
}

QString SystemErrorText(int err)
{
    switch (err) {
    case ENOSPC: return QStringLiteral("ディスクの空き容量が不足しています。");
    case EDQUOT: return QStringLiteral("ディスクの使用量が上限に達しています。");
    case EFBIG: return QStringLiteral("ファイルの大きさが上限を超えました。");
    case EACCES:
    case EPERM: return QStringLiteral("アクセスが拒否されました。");
    case ENOENT: return QStringLiteral("フォルダが見つかりません。");
    case ENOTDIR: return QStringLiteral("パスの途中にフォルダでないものがあります。");
    case EISDIR: return QStringLiteral("同じ名前のフォルダがあります。");
    case EROFS: return QStringLiteral("読み取り専用の場所には書き込めません。");
    case ENAMETOOLONG: return QStringLiteral("ファイル名が長すぎます。");
    case ELOOP: return QStringLiteral("ファイルがリンクになっているため、書き込めません。");
    case EMFILE:
    case ENFILE: return QStringLiteral("開いているファイルが多すぎます。");
    case EIO: return QStringLiteral("入出力エラーが発生しました。");
    default:
        return QStringLiteral("システムエラーが発生しました（%1: %2）。").arg(err).arg(QString::fromLocal8Bit(std::strerror(err)));
    }
}

bool IsOwnPlainFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

bool SetOwnFileMode(const QString& file, int mode)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool done = ::fstat(fd, &st) == 0 && IsOwnPlainFile(st) && ::fchmod(fd, mode_t(mode)) == 0;
    ::close(fd);
    return done;
}

bool IsOwnFolder(const struct stat& st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !WritableByOthers(st);
}

bool IsOwnFolder(const QString& folder)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && IsOwnFolder(st);
}

namespace {

// Opens the name in the folder for reading, as flock needs an open file (a path-only handle
// cannot be locked). A file of this account whose mode denies its owner reading (a writer gives
// its temporary file the mode of the file it replaces, which may be 0000) is opened through its
// own inode with the owner's read added for that moment, then given its mode back at once. A
// mode without the owner's read is the writer's last change of the mode, so giving it back
// undoes nothing of the writer's; a rename in between keeps the inode, which gets it back too.
int openForLock(int dirFd, const char* name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    const int pathFd = ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (pathFd < 0)
        return -1;
    struct stat st {};
    int opened = -1;
    if (::fstat(pathFd, &st) == 0 && IsOwnPlainFile(st) && (st.st_mode & S_IRUSR) == 0) {
        // The descriptor's link in /proc names this inode, whatever the name stands for now.
        const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
        const mode_t mode = st.st_mode & 07777;
        if (::chmod(self.c_str(), mode | S_IRUSR) == 0) {
            opened = ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ::chmod(self.c_str(), mode);
        }
    }
    ::close(pathFd);
    return opened;
}

} // namespace

void RemoveIfWriterGone(int dirFd, const char* name)
{
    const int fd = openForLock(dirFd, name);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && IsOwnPlainFile(held) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino)
        ::unlinkat(dirFd, name, 0);
    ::close(fd);
}

void RemoveDeadTemporaries(const std::string& folder)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return; // the writing reports the folder's trouble
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsTempFileName(entry->d_name))
            RemoveIfWriterGone(dirFd, entry->d_name);
    }
    ::closedir(dir);
}
