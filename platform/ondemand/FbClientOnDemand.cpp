// The two functions of the Firebird client the program calls directly (everything else
// goes through the interfaces the master hands out), loading the client at its first
// call: the first attach runs once the log-on window is painted, and the client's loading
// (with libtommath and its static set-up) need not come before it. Without the client
// there is no master, which ends the program at its first database step with the
// loader's reason on the warning output, as a missing library did at start.

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstdio>
#include <cstdlib>

#include "platform/ondemand/OnDemandLibrary.h"

namespace {

OnDemandLibrary& fbClientLibrary()
{
    static OnDemandLibrary library(QX_FBCLIENT_SONAME);
    return library;
}

} // namespace

namespace Firebird {

IMaster* fb_get_master_interface()
{
    QX_ON_DEMAND_REAL(fbClientLibrary(), fb_get_master_interface);
    if (!real) {
        // Every database step needs the master; there is no road without it.
        std::fprintf(stderr, "the database client %s cannot be loaded\n", QX_FBCLIENT_SONAME);
        std::abort();
    }
    return real();
}

} // namespace Firebird

ISC_LONG isc_sqlcode(const ISC_STATUS* status)
{
    QX_ON_DEMAND_REAL(fbClientLibrary(), isc_sqlcode);
    return real ? real(status) : 0;
}
