#pragma once
// The program's temporary files: hidden, ".qxtmp-" and six characters, in the target's folder,
// the same length whatever the target's name (a target whose name is as long as the file system
// allows is written like any other). A writer holds its temporary file locked (flock) from the
// moment it is made until it is renamed, so that the next writer in the folder can tell the file
// of a run that was killed. Plain POSIX, so that the engine's file routines, which carry no Qt,
// make theirs the same way as the client's writer.

#include <cerrno>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/FileIdentity.h"

inline constexpr char kTempPrefix[] = ".qxtmp-";
inline constexpr std::size_t kTempSuffixLength = 6;

// A name of the form above: only the writers of this program make them.
inline bool IsTempFileName(const std::string& name)
{
    const std::size_t prefix = sizeof kTempPrefix - 1;
    return name.size() == prefix + kTempSuffixLength && name.compare(0, prefix, kTempPrefix) == 0;
}

// A regular file of this account with one name: what this program makes for itself.
inline bool IsOwnPlainFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

// Opens the name in the folder for reading, as flock needs an open file (a path-only handle
// cannot be locked). A file of this account whose mode denies its owner reading (a writer gives
// its temporary file the mode of the file it replaces, which may be 0000) is opened through its
// own inode with the owner's read added for that moment, then given its mode back at once. A
// mode without the owner's read is the writer's last change of the mode, so giving it back
// undoes nothing of the writer's; a rename in between keeps the inode, which gets it back too.
inline int OpenForLockAt(int dirFd, const char* name)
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

// Removes the file name in the folder open as dirFd when its writer is gone: its writer held
// it locked (flock) for as long as it wrote, so a file of this account (IsOwnPlainFile) whose
// lock can be taken, and which the name still stands for, was left by a run that died; also
// one whose mode denies its owner reading, which keeps that mode.
inline void RemoveIfWriterGone(int dirFd, const char* name)
{
    const int fd = OpenForLockAt(dirFd, name);
    if (fd < 0)
        return;
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) == 0 && IsOwnPlainFile(held) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
        && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(held, named))
        ::unlinkat(dirFd, name, 0);
    ::close(fd);
}

// Calls f with each name in the folder open as dirFd (the descriptor stays the caller's).
template <typename F>
void ForEachNameAt(int dirFd, F f)
{
    const int listFd = ::dup(dirFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
        f(entry->d_name);
    ::closedir(dir);
}

// Removes the temporary files (IsTempFileName) in the folder open as dirFd that no live writer
// holds: a file of this account whose lock can be taken was left by a run that died (or was
// killed) while it wrote. Where the file system gives no locks nothing tells a dead writer from
// a live one, and nothing is removed. The descriptor stays the caller's.
inline void RemoveDeadTempFilesAt(int dirFd)
{
    ForEachNameAt(dirFd, [dirFd](const char* name) {
        if (IsTempFileName(name))
            RemoveIfWriterGone(dirFd, name);
    });
}

// Busy: someone holds the lock. NoLocks: the file system gives no locks (an NFS share whose
// lock service does not answer, ENOLCK; one that has none, EOPNOTSUPP): that is no sign of
// another writer.
enum class TempLock { Held, Busy, NoLocks };

inline TempLock LockTempFile(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return TempLock::Held;
    return errno == EWOULDBLOCK || errno == EINTR ? TempLock::Busy : TempLock::NoLocks;
}

// Gives the unnamed file open as fd (O_TMPFILE) the name in the folder open as dirFd, through
// its link in /proc (linking the descriptor itself, AT_EMPTY_PATH, needs a privilege).
inline int LinkUnnamedAt(int fd, int dirFd, const char* name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), dirFd, name, AT_SYMLINK_FOLLOW);
}

inline std::string NewTempFileName()
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string candidate = kTempPrefix;
    for (std::size_t i = 0; i < kTempSuffixLength; ++i)
        candidate += kDigits[random() % (sizeof kDigits - 1)];
    return candidate;
}

inline bool WriteWhole(int fd, const std::string& content)
{
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// The file is made without a name, locked, given its content and only then named: no cleaner
// ever sees it unlocked. -1 when the file system or /proc does not allow it.
inline int MakeUnnamedLockedAt(int dirFd, std::string& name, const std::string& content)
{
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (LockTempFile(fd) != TempLock::Busy && WriteWhole(fd, content)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = NewTempFileName();
            if (LinkUnnamedAt(fd, dirFd, candidate.c_str()) == 0) {
                name = candidate;
                return fd;
            }
            if (errno != EEXIST)
                break;
        }
    }
    ::close(fd);
    return -1;
}

// Makes a new temporary file (mode 0600, no link followed) in the folder open as dirFd, locked
// where the file system gives locks and holding content, and returns its descriptor with its
// name in that folder. Where the file system makes no unnamed files the lock is taken after the
// file is made, so a cleaner may have taken (and removed) it in between: the name is checked to
// still be this file, and another is made when it is not. -1 with errno when none can be made;
// no file made here is then left behind.
inline int MakeLockedTempFileAt(int dirFd, std::string& name, const std::string& content = std::string())
{
    const int unnamed = MakeUnnamedLockedAt(dirFd, name, content);
    if (unnamed >= 0)
        return unnamed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = NewTempFileName();
        const int fd = ::openat(dirFd, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        const TempLock lock = LockTempFile(fd);
        struct stat held {};
        struct stat named {};
        const bool stillNamed = ::fstat(fd, &held) == 0
                                && ::fstatat(dirFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
                                && SameFile(held, named);
        if (lock != TempLock::Busy && stillNamed) {
            if (!WriteWhole(fd, content)) {
                const int error = errno;
                ::unlinkat(dirFd, candidate.c_str(), 0);
                ::close(fd);
                errno = error;
                return -1;
            }
            name = candidate;
            return fd;
        }
        if (lock == TempLock::Busy && stillNamed)
            ::unlinkat(dirFd, candidate.c_str(), 0); // a cleaner holds it: gone either way
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}
