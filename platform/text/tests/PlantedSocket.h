#pragma once
// For tests of names the program writes to: a Unix socket bound at a path, as another program
// listening there leaves it; closed (the name stays) when the object ends.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QByteArray>

class PlantedSocket
{
public:
    explicit PlantedSocket(const QByteArray& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (size_t(path.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~PlantedSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    PlantedSocket(const PlantedSocket&) = delete;
    PlantedSocket& operator=(const PlantedSocket&) = delete;

    bool Bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};
