// Preloaded into a test's child: flock fails with ENOLCK, as it does on an NFS share whose
// lock service does not answer. With QX_NO_LOCK_UNDER naming a folder (its canonical path),
// only files under that folder lose their locks: a child that runs the database engine, whose
// own lock files need flock, stands for a machine with one such share. With QX_FLOCK_DELAY_US
// instead, every flock is real but comes that many microseconds late, as on a loaded machine.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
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

} // namespace

extern "C" __attribute__((visibility("default"))) int flock(int fd, int operation)
{
    using Flock = int (*)(int, int);
    static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
    if (const char* delay = std::getenv("QX_FLOCK_DELAY_US")) {
        ::usleep(useconds_t(std::atoi(delay)));
        return real(fd, operation);
    }
    if (!underTheFolderWithoutLocks(fd))
        return real(fd, operation);
    errno = ENOLCK;
    return -1;
}
