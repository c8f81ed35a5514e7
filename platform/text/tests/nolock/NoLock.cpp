// Preloaded into a test's child: flock fails with ENOLCK, as it does on an NFS share whose
// lock service does not answer. With QX_NO_LOCK_UNDER naming a folder (its canonical path),
// only files under that folder lose their locks: a child that runs the database engine, whose
// own lock files need flock, stands for a machine with one such share. With QX_FLOCK_DELAY_US
// instead, every flock is real but comes that many microseconds late, as on a loaded machine.
// With QX_NO_UNNAMED_FILES, no file is made without a name (O_TMPFILE fails with EOPNOTSUPP,
// as on a file system that has none), and with QX_CLEANER_BEFORE_LOCK the first lock asked of a
// file of the given name's beginning finds that name removed, as a cleaner that took the file
// first leaves it; the lock itself is then real.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool underTheFolderWithoutLocks(int fd)
{
    const char* folder = std::getenv("QX_NO_LOCK_UNDER");
    if (!folder || !*folder)
        return true; // every file
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    const size_t length = std::strlen(folder);
    return n >= ssize_t(length) && std::strncmp(path, folder, length) == 0
           && (size_t(n) == length || path[length] == '/');
}

// The name the descriptor stands for, as /proc gives it.
std::string nameOf(int fd)
{
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

void removeOnceBeforeLock(int fd)
{
    static bool removed = false;
    const char* prefix = std::getenv("QX_CLEANER_BEFORE_LOCK");
    if (removed || !prefix || !*prefix)
        return;
    const std::string path = nameOf(fd);
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.compare(0, std::strlen(prefix), prefix) == 0 && ::unlink(path.c_str()) == 0)
        removed = true;
}

template <typename Open>
int openUnlessUnnamed(Open real, int dirFd, const char* path, int flags, va_list modes)
{
    const mode_t mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(modes, int)) : 0;
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("QX_NO_UNNAMED_FILES")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real(dirFd, path, flags, mode);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int openat(int dirFd, const char* path, int flags, ...)
{
    using Open = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "openat"));
    va_list modes;
    va_start(modes, flags);
    const int fd = openUnlessUnnamed(real, dirFd, path, flags, modes);
    va_end(modes);
    return fd;
}

extern "C" __attribute__((visibility("default"))) int openat64(int dirFd, const char* path, int flags, ...)
{
    using Open = int (*)(int, const char*, int, ...);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "openat64"));
    va_list modes;
    va_start(modes, flags);
    const int fd = openUnlessUnnamed(real, dirFd, path, flags, modes);
    va_end(modes);
    return fd;
}

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    removeOnceBeforeLock(fd);
    if (const char* delay = std::getenv("QX_FLOCK_DELAY_US")) {
        ::usleep(useconds_t(std::atoi(delay)));
        return real(fd, operation);
    }
    if (!underTheFolderWithoutLocks(fd))
        return real(fd, operation);
    errno = ENOLCK;
    return -1;
}
