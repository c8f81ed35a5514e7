#pragma once
// For tests: the LD_PRELOAD value that loads a library of the tests into a child process of
// this program. Under AddressSanitizer the child's sanitizer runtime must come first among its
// libraries, or the runtime refuses to start: the runtime this process runs with is then listed
// before the library, as the child loads it anyway.

#include <QString>

#include <dlfcn.h>

inline QString PreloadList(const QString& library)
{
    Dl_info info {};
    void* const runtime = dlsym(RTLD_DEFAULT, "__asan_init");
    if (runtime && dladdr(runtime, &info) && info.dli_fname && QString::fromLocal8Bit(info.dli_fname).contains(u"libasan"))
        return QString::fromLocal8Bit(info.dli_fname) + u':' + library;
    return library;
}
