#pragma once
// The process's TCP connections as the kernel lists them: each open socket with the address
// and port of its peer. What the database client opens to a server is found among them, since
// the client names none of its sockets.
// Carries: ProcessSockets::Connected, ConnectedOf, PeerPort, SameAddress.

#include <sys/socket.h>
#include <sys/types.h>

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
// Every connected IPv4 or IPv6 socket of a child process of ours (pid, and a pidfd naming it);
// fd is the child's number for the socket. Empty when the child's descriptors cannot be had;
// `refused` then tells why (errno) when a socket of the child could not be copied to be asked
// (pidfd_getfd refused, as under Yama's ptrace_scope 2 or 3), else stays 0.
std::vector<Peer> ConnectedOf(pid_t pid, int pidfd, int* refused = nullptr);
// The port of an IPv4 or IPv6 address, -1 for another family.
int PeerPort(const sockaddr_storage& address);
// Whether two IPv4 or IPv6 addresses name the same host and port.
bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b);

} // namespace ProcessSockets
