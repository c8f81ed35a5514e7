#pragma once
// A server's stand-in on loopback that passes every connection on to the real server, both
// ways and as it is, until Stop(), after which it passes nothing more either way and keeps the
// connections open: to the client, a server stopped (SIGSTOP) under its connections. It may
// listen at the v6 loopback address for a server that listens on 127.0.0.1 only. The test's
// own thread; ended with it.

#include <QString>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class StoppableRelay
{
public:
    enum class Listen { V4, V6 };
    // upstreamHost: the real server's "127.0.0.1/<port>".
    explicit StoppableRelay(const QString& upstreamHost, Listen at = Listen::V4)
        : m_upstreamPort(static_cast<quint16>(upstreamHost.mid(upstreamHost.indexOf(u'/') + 1).toUInt())), m_v6(at == Listen::V6)
    {
        sockaddr_storage address{};
        socklen_t size = 0;
        if (m_v6) {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
            in6->sin6_family = AF_INET6;
            in6->sin6_addr = in6addr_loopback;
            size = sizeof *in6;
        } else {
            address = loopback(0);
            size = sizeof(sockaddr_in);
        }
        m_listen = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(m_v6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
        m_thread = std::thread([this] { pass(); });
    }
    ~StoppableRelay()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        for (const auto& [a, b] : m_pairs) {
            ::close(a);
            ::close(b);
        }
        if (m_listen >= 0)
            ::close(m_listen);
    }
    StoppableRelay(const StoppableRelay&) = delete;
    StoppableRelay& operator=(const StoppableRelay&) = delete;

    bool Listening() const { return m_port != 0; }
    // The server's name as the settings give it.
    QString Host() const { return (m_v6 ? QStringLiteral("[::1]/%1") : QStringLiteral("127.0.0.1/%1")).arg(m_port); }
    void Stop() { m_stopped = true; }

private:
    static sockaddr_storage loopback(quint16 port)
    {
        sockaddr_storage address{};
        auto* in = reinterpret_cast<sockaddr_in*>(&address);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in->sin_port = htons(port);
        return address;
    }
    // One thread passes the bytes; looks at the end every 100 ms.
    void pass()
    {
        while (!m_end) {
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
            if (!m_stopped)
                for (const auto& [a, b] : m_pairs)
                    for (const int fd : {a, b})
                        if (!ended(fd))
                            fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 100) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                accept();
            for (size_t i = 1; i < fds.size(); ++i)
                if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && !forward(fds[i].fd, peerOf(fds[i].fd)))
                    m_ended.push_back(fds[i].fd);
        }
    }
    void accept()
    {
        const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_storage to = loopback(m_upstreamPort);
        if (client >= 0 && server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in)) == 0) {
            m_pairs.emplace_back(client, server);
            return;
        }
        ::close(client);
        ::close(server);
    }
    int peerOf(int fd) const
    {
        for (const auto& [a, b] : m_pairs)
            if (fd == a || fd == b)
                return fd == a ? b : a;
        return -1;
    }
    bool ended(int fd) const { return std::find(m_ended.begin(), m_ended.end(), fd) != m_ended.end(); }
    // What one side sent, passed to the other; its end (or a reset) ends the other's writing,
    // and false is returned.
    static bool forward(int from, int to)
    {
        char buffer[16384];
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        for (ssize_t sent = 0; n > 0 && sent < n;) {
            const ssize_t w = ::send(to, buffer + sent, static_cast<size_t>(n - sent), MSG_NOSIGNAL);
            if (w <= 0)
                return true;
            sent += w;
        }
        if (n > 0)
            return true;
        ::shutdown(to, SHUT_WR);
        return false;
    }

    const quint16 m_upstreamPort;
    const bool m_v6;
    quint16 m_port = 0;
    int m_listen = -1;
    std::vector<std::pair<int, int>> m_pairs;
    std::vector<int> m_ended; // the sides that sent their end
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_end{false};
    std::thread m_thread;
};
