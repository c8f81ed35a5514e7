#pragma once
// Whether this process holds a connection to a port on loopback: a test's sign that a call has
// reached the server it waits on.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

inline bool HasConnectionTo(int port)
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        sockaddr_in peer {};
        socklen_t size = sizeof peer;
        const int fd = std::atoi(entry->d_name);
        if (fd <= 2 || fd == ::dirfd(dir) || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        if (peer.sin_family == AF_INET && ntohs(peer.sin_port) == port)
            found = true;
    }
    ::closedir(dir);
    return found;
}
