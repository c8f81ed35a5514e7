#include "platform/db/ProcessSockets.h"

#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace ProcessSockets {

std::vector<Peer> Connected()
{
    std::vector<Peer> found;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(dir))
            continue;
        Peer peer;
        peer.fd = int(fd);
        socklen_t size = sizeof peer.address;
        if (::getpeername(peer.fd, reinterpret_cast<sockaddr*>(&peer.address), &size) != 0 || PeerPort(peer.address) < 0)
            continue;
        tcp_info info {};
        socklen_t infoSize = sizeof info;
        peer.open = ::getsockopt(peer.fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 && info.tcpi_state == TCP_ESTABLISHED;
        found.push_back(peer);
    }
    ::closedir(dir);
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
