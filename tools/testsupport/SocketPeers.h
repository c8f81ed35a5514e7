#pragma once
// Whether this process holds a connection to a port on loopback: a test's sign that a call has
// reached the server it waits on.

#include "platform/db/ProcessSockets.h"

inline bool HasConnectionTo(int port)
{
    for (const ProcessSockets::Peer& peer : ProcessSockets::Connected())
        if (ProcessSockets::PeerPort(peer.address) == port)
            return true;
    return false;
}
