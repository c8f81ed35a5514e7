/*
 * Writes, copies, appends to and opens files, and answers questions about folders, free space and
 * system errors. Whole files go through AtomicFile and report trouble by throwing EFileWrite,
 * while the routines for the account's own files and folders report it by return value or errno.
 * Those that open something prove it by fstat on the descriptor they go on using, so a name
 * exchanged in between cannot redirect the step; the IsOwnFolder that takes a path judges only
 * what the name stood for at that moment.
 */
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
#include <QFileInfo>

#include "platform/text/AtomicFile.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/TempFileName.h"

void WriteFileAtomically(const QString& path, const QByteArray& bytes, int createMode)
{
    AtomicFile file(path, createMode);
    file.Write(bytes.constData(), static_cast<size_t>(bytes.size()));
    file.Commit();
}

// The source is opened and examined before the AtomicFile exists, so an unreadable source never
// touches the target's folder. A read error throws before Commit and leaves the old target in
// place; the exception then carries the source's path, not the target's.
void CopyFileAtomically(const QString& source, const QString& target, int createMode)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw EFileWrite(source, "open", errno);
    struct CloseAtEnd { int fd; ~CloseAtEnd() { ::close(fd); } } closeIn{in};
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw EFileWrite(source, "open", errno);
    // A negative createMode takes the source's permission bits only: a source of mode 04755 gives
    // 0755, without the set-user-ID bit.
    AtomicFile out(target, createMode < 0 ? static_cast<int>(st.st_mode & 0777) : createMode);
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
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Widening both factors first keeps the product from overflowing a
    // narrower type.
    return quint64(fs.f_bavail) * quint64(fs.f_frsize);
}

// An unknown free space comes back as 0, the same as a full disk. The process's file-size limit
// bounds each single file, so the result is the most one file can take, not a total for several.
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

bool IsDatabaseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || head[0] != 1)
        return false;
    // Low byte first, through quint8 so that a byte above 0x7F is not sign-extended. Bytes 0x00
    // 0x10 at offset 16 read as 4096, which passes below since 4096 & 4095 is 0; 3000 fails that
    // power-of-two test.
    const auto word = [&](int at) { return quint16(quint8(head[at]) | quint8(head[at + 1]) << 8); };
    const quint16 pageSize = word(16);
    return pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0 && (word(18) & 0x8000) != 0;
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

// EFBIG belongs here because SpaceForWriting counts the file-size limit as room too.
bool IsNoRoomError(int err)
{
    return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

QString NoRoomText(const QString& folder)
{
    return QStringLiteral("%1\r【フォルダ】%2\r空き容量を確保して、もう一度実行して下さい。").arg(SystemErrorText(ENOSPC), folder);
}

bool SetOwnFileMode(const QString& file, int mode)
{
    // Opening for reading is enough for fchmod, but a file this account may not read gives false.
    // O_NONBLOCK keeps a FIFO under the name from holding the open.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    const bool done = ::fstat(fd, &st) == 0 && IsOwnPlainFile(st) && ::fchmod(fd, mode_t(mode)) == 0;
    ::close(fd);
    return done;
}

// Returns a descriptor the caller must close, or -1 with errno set. The folder is opened first and
// the name looked up relative to it, so both attempts below act in the same folder even if its
// path is renamed meanwhile.
int OpenOwnFile(const QString& path, int flags, int createMode)
{
    const QFileInfo info(path);
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    const QByteArray name = QFile::encodeName(info.fileName());
    // Nothing is cut before the file is proven; a FIFO planted under the name cannot hold the open.
    const int access = (flags & ~(O_CREAT | O_TRUNC)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    bool made = false;
    if ((flags & O_CREAT) != 0) {
        // O_EXCL makes success mean that this call created the file, and only then is createMode
        // applied. Until that fchmod, which the umask does not reduce, the file is open to its
        // owner alone. EEXIST leads to a plain open of what is already there.
        fd = ::openat(dirFd, name.constData(), access | O_CREAT | O_EXCL, 0600);
        made = fd >= 0;
    }
    if (fd < 0 && ((flags & O_CREAT) == 0 || errno == EEXIST))
        fd = ::openat(dirFd, name.constData(), access);
    // A FIFO nobody reads and a socket refuse the open itself (ENXIO): names, like a FIFO that
    // opens, of what is not a plain file.
    const int openError = fd < 0 && errno == ENXIO ? EPERM : errno;
    ::close(dirFd);
    if (fd < 0) {
        errno = openError;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !IsOwnPlainFile(st)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    // O_NONBLOCK served only the open and is taken off again for the caller. Truncation waits
    // until here so that a file refused above keeps its contents.
    if ((made && ::fchmod(fd, mode_t(createMode)) != 0) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0
        || ((flags & O_TRUNC) != 0 && ::ftruncate(fd, 0) != 0)) {
        // close may overwrite errno, so the cause of the failure is kept across it.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Returns 0 or the errno of the first failure. A short write goes on with the rest and EINTR tries
// again; bytes appended before a failure stay in the file.
int AppendToOwnFile(const QString& path, const QByteArray& bytes, bool create, int createMode)
{
    const int fd = OpenOwnFile(path, O_WRONLY | O_APPEND | (create ? O_CREAT : 0), createMode);
    if (fd < 0)
        return errno;
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    int err = 0;
    while (left > 0 && err == 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno != EINTR)
            err = errno;
        if (n > 0) {
            data += n;
            left -= size_t(n);
        }
    }
    // Some file systems report a failed write only at close, so its error counts unless an earlier
    // one is already held.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err;
}

// st must come from fstat on this same fd, since the ACL is read through fd while owner and mode
// are taken from st.
bool IsOwnFolder(const struct stat& st, int fd)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !WritableByOthers(st, fd);
}

bool IsOwnFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat st {};
    // lstat describes a link itself, so a link to a folder fails S_ISDIR even when the folder is
    // this account's.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
           && !WritableByOthers(st, path.constData());
}

int OpenOwnFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // A failed fstat keeps its own errno; a folder that is another's or that others may write into
    // gives EPERM.
    const int error = ::fstat(fd, &st) != 0 ? errno : IsOwnFolder(st, fd) ? 0 : EPERM;
    if (error == 0)
        return fd;
    ::close(fd);
    errno = error;
    return -1;
}

void RemoveDeadTemporaries(const std::string& folder)
{
    // Without O_NOFOLLOW, a folder reached through a link is opened too.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return; // the writing reports the folder's trouble
    RemoveDeadTempFilesAt(dirFd);
    ::close(dirFd);
}
