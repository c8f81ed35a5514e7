// Preloaded into a test's child: pidfd_getfd is refused with EPERM, as under Yama's
// ptrace_scope 2 or 3 or a container profile that denies it; every other system call goes on.
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <sys/syscall.h>

extern "C" __attribute__((visibility("default"))) long syscall(long number, ...)
{
    if (number == SYS_pidfd_getfd) {
        errno = EPERM;
        return -1;
    }
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& arg : a)
        arg = va_arg(args, long);
    va_end(args);
    using Syscall = long (*)(long, ...);
    static const auto real = reinterpret_cast<Syscall>(::dlsym(RTLD_NEXT, "syscall"));
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
