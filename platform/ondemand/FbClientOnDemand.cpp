// The two functions of the Firebird client the program calls directly (everything else
// goes through the interfaces the master hands out), loading the client at its first
// call: the first attach runs once the log-on window is painted, and the client's loading
// (with libtommath and its static set-up) need not come before it. Without the client, or
// with a library of its name that lacks these functions, there is no master (nullptr): the
// database layer reports FbClientLibraryFailure at its first step, and the road that
// needed it ends with a message.

#include <firebird/Interface.h>
#include <ibase.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/ondemand/LibraryFailures.h"
#include "platform/ondemand/OnDemandLibrary.h"

namespace {

// A load started by StartFbClientLibraryLoad has not come back.
std::atomic<bool> g_loading{false};

OnDemandLibrary& fbClientLibrary()
{
    static OnDemandLibrary library(QX_FBCLIENT_SONAME);
    return library;
}

} // namespace

// A library of the client's name that lacks one of these is no client either, nor one that
// hands out no master.
QString FbClientLibraryFailure()
{
    OnDemandLibrary& library = fbClientLibrary();
    for (const char* function : {"fb_get_master_interface", "isc_sqlcode"})
        library.Function(function);
    const QString failure = library.Failure();
    if (failure.isEmpty() && !Firebird::fb_get_master_interface())
        return QStringLiteral("ライブラリ %1 の関数 fb_get_master_interface がマスターインターフェースを返しませんでした")
            .arg(QLatin1String(QX_FBCLIENT_SONAME));
    return failure;
}

bool FbClientLibrarySettled()
{
    return fbClientLibrary().Settled();
}

void StartFbClientLibraryLoad()
{
    static std::once_flag started;
    std::call_once(started, [] {
        g_loading = true;
        // Detached: a load that never ends must not hold up the end of the process, which
        // then leaves without its exit handlers (FbClientLibraryLoading).
        std::thread([] {
            fbClientLibrary().Error();
            g_loading = false;
        }).detach();
    });
}

bool FbClientLibraryLoading()
{
    return g_loading;
}

namespace Firebird {

IMaster* fb_get_master_interface()
{
    QX_ON_DEMAND_REAL(fbClientLibrary(), fb_get_master_interface);
    return real ? real() : nullptr;
}

} // namespace Firebird

ISC_LONG isc_sqlcode(const ISC_STATUS* status)
{
    QX_ON_DEMAND_REAL(fbClientLibrary(), isc_sqlcode);
    return real ? real(status) : 0;
}
