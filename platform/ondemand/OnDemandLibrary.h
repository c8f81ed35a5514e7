#pragma once
// A shared library the program loads when one of its functions is first called, not at
// start: libraries that only later roads use (exchange, archives, print, ciphers, the
// database after the log-on window) stay out of the start-up, where every mapped library
// costs time before the log-on window appears.
// Carries: Function.

#include <atomic>
#include <mutex>

#include <QString>
#include <QStringList>

class OnDemandLibrary
{
public:
    // soname: the name the dynamic loader knows the library by ("libcurl.so.4").
    explicit OnDemandLibrary(const char* soname);
    OnDemandLibrary(const OnDemandLibrary&) = delete;
    OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

    // The library's function of that name, the library loaded at the first call (of any
    // thread); nullptr when the library or the function cannot be found. A library that
    // cannot be loaded goes once to the warning output with the loader's reason, a missing
    // function once for each name. The library stays loaded for the life of the process.
    void* Function(const char* name);
    template <class F>
    F Function(const char* name)
    {
        return reinterpret_cast<F>(Function(name));
    }

    // Whether the load has been tried (by any thread), without loading: a thread that must
    // not wait for another's slow load looks here first.
    bool Settled() const { return m_settled; }

    // Loads the library if it is not loaded yet; why it could not be, empty when it is.
    QString Error();
    // Error() as a sentence that names the library, for a log or a message; for a library
    // that loads, the functions asked for that it lacks; empty when neither.
    QString Failure();

private:
    void load();

    const char* m_soname;
    std::once_flag m_loaded;
    std::atomic<bool> m_settled{false};
    void* m_handle = nullptr;
    QString m_error;
    std::mutex m_missingLock;
    QStringList m_missing;
};

// In a file that stands in for a library's functions: `real` is the library's own function
// of the same name and type as the declaration being defined, or nullptr.
#define QX_ON_DEMAND_REAL(library, fn) static const auto real = (library).Function<decltype(&fn)>(#fn)
