#pragma once
// The process's TCP connections as the kernel lists them: each open socket with the address
// and port of its peer. What the database client opens to a server is found among them, since
// the client names none of its sockets.
// Carries: ProcessSockets::Connected, PeerPort, SameAddress.

#include <sys/socket.h>

#include <vector>

namespace ProcessSockets {

struct Peer
{
    int fd = -1;
    sockaddr_storage address {};
    bool open = false; // established: neither shut down by us nor closed by the peer
};

// Every connected IPv4 or IPv6 socket of the process.
std::vector<Peer> Connected();
// The port of an IPv4 or IPv6 address, -1 for another family.
int PeerPort(const sockaddr_storage& address);
// Whether two IPv4 or IPv6 addresses name the same host and port.
bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b);

} // namespace ProcessSockets
