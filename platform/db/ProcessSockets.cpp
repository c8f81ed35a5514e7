#include "platform/db/ProcessSockets.h"

#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ProcessSockets {

namespace {

// The peer of a socket descriptor of this process: false for what is not a TCP connection.
bool peerOf(int fd, Peer& peer)
{
    socklen_t size = sizeof peer.address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer.address), &size) != 0 || PeerPort(peer.address) < 0)
        return false;
    tcp_info info {};
    socklen_t infoSize = sizeof info;
    peer.open = ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_state == TCP_ESTABLISHED;
    return true;
}

// Each descriptor number listed in a process's fd folder, given to `each`.
template <typename Each>
void forEachDescriptor(const char* folder, Each each)
{
    DIR* dir = ::opendir(folder);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        each(int(fd));
    }
    ::closedir(dir);
}

} // namespace

std::vector<Peer> Connected()
{
    std::vector<Peer> found;
    forEachDescriptor("/proc/self/fd", [&found](int fd) {
        Peer peer;
        peer.fd = fd;
        if (peerOf(fd, peer))
            found.push_back(peer);
    });
    return found;
}

std::vector<Peer> ConnectedOf(pid_t pid, int pidfd, int* refused)
{
    std::vector<Peer> found;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    forEachDescriptor(folder.c_str(), [&found, &folder, pidfd, refused](int fd) {
        // Only sockets are copied: closing a copy of a file's descriptor would let go of this
        // process's own record locks on that file.
        char target[64] = {};
        const std::string link = folder + "/" + std::to_string(fd);
        if (::readlink(link.c_str(), target, sizeof target - 1) <= 0 || std::strncmp(target, "socket:", 7) != 0)
            return;
        // A copy of the child's descriptor, to ask its peer; the socket itself stays the child's.
        const int copy = static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0));
        if (copy < 0) {
            if (refused && errno != EBADF) // EBADF: closed meanwhile
                *refused = errno;
            return;
        }
        Peer peer;
        peer.fd = fd;
        if (peerOf(copy, peer))
            found.push_back(peer);
        ::close(copy);
    });
    return found;
}

int PeerPort(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        sockaddr_in in {};
        std::memcpy(&in, &address, sizeof in);
        return ntohs(in.sin_port);
    }
    if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6 {};
        std::memcpy(&in6, &address, sizeof in6);
        return ntohs(in6.sin6_port);
    }
    return -1;
}

bool SameAddress(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family || PeerPort(a) != PeerPort(b))
        return false;
    if (a.ss_family == AF_INET) {
        sockaddr_in x {}, y {};
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        sockaddr_in6 x {}, y {};
        std::memcpy(&x, &a, sizeof x);
        std::memcpy(&y, &b, sizeof y);
        return std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

} // namespace ProcessSockets
