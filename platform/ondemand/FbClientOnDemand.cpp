// The two functions of the Firebird client the program calls directly (everything else
// goes through the interfaces the master hands out), loading the client at its first
// call: the first attach runs once the log-on window is painted, and the client's loading
// (with libtommath and its static set-up) need not come before it. Without the client, or
// with a library of its name that lacks these functions, there is no master (nullptr): the
// database layer reports FbClientLibraryFailure at its first step, and the road that
// needed it ends with a message.

#include <firebird/Interface.h>
#include <ibase.h>

#include "platform/ondemand/LibraryFailures.h"
#include "platform/ondemand/OnDemandLibrary.h"

namespace {

OnDemandLibrary& fbClientLibrary()
{
    static OnDemandLibrary library(QX_FBCLIENT_SONAME);
    return library;
}

} // namespace

// A library of the client's name that lacks one of these is no client either.
QString FbClientLibraryFailure()
{
    OnDemandLibrary& library = fbClientLibrary();
    for (const char* function : {"fb_get_master_interface", "isc_sqlcode"})
        library.Function(function);
    return library.Failure();
}

bool FbClientLibrarySettled()
{
    return fbClientLibrary().Settled();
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
