#pragma once
// The program's temporary files: hidden, ".qxtmp-" and six characters, in the target's folder,
// the same length whatever the target's name (a target whose name is as long as the file system
// allows is written like any other). A writer holds its temporary file locked (flock) from the
// moment it is made until it is renamed, so that the next writer in the folder can tell the file
// of a run that was killed. Plain POSIX, so that the engine's file routines, which carry no Qt,
// make theirs the same way as the client's writer.

#include <cerrno>
#include <cstddef>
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

// Makes a new temporary file (mode 0600, no link followed) in the folder open as dirFd, locked
// where the file system gives locks, and returns its descriptor with its name in that folder.
// The lock is taken after the file is made, so a cleaner may have taken (and removed) it in
// between: the name is checked to still be this file, and another is made when it is not. -1
// with errno when none can be made; no file made here is then left behind.
inline int MakeLockedTempFileAt(int dirFd, std::string& name)
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = kTempPrefix;
        for (std::size_t i = 0; i < kTempSuffixLength; ++i)
            candidate += kDigits[random() % (sizeof kDigits - 1)];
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
