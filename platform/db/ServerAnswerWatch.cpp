#include "platform/db/ServerAnswerWatch.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include "platform/db/FbApi.h"
#include "platform/db/ProcessSockets.h"
#include "platform/db/ServerName.h"

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

std::atomic<milliseconds::rep> g_askAfter{milliseconds(5000).count()};
std::atomic<milliseconds::rep> g_answerBound{milliseconds(10000).count()};

// The connect request of the server's wire protocol (big-endian 32-bit words): connect, for an
// attach, connect version 3, a generic client, no file, protocol 10 offered with lazy sending.
// The server answers it with an accept or a refusal; either says it is there.
QByteArray connectRequest()
{
    QByteArray packet;
    const auto word = [&packet](quint32 value) {
        const quint32 big = htonl(value);
        packet.append(reinterpret_cast<const char*>(&big), sizeof big);
    };
    constexpr quint32 opConnect = 1, opAttach = 19, connectVersion3 = 3, archGeneric = 1;
    constexpr quint32 protocol10 = 10, typeRpc = 2, typeLazySend = 5, weight = 2;
    word(opConnect);
    word(opAttach);
    word(connectVersion3);
    word(archGeneric);
    word(0); // the file name: empty
    word(1); // one protocol offered
    word(0); // the user identification: empty
    word(protocol10);
    word(archGeneric);
    word(typeRpc);
    word(typeLazySend);
    word(weight);
    return packet;
}

// Waits for `events` on fd until the deadline: true when they came.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// One address asked: true when the server there answered (or closed the connection itself).
bool answersAt(const addrinfo& at, const QByteArray& request, Clock::time_point deadline)
{
    const int fd = ::socket(at.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct Close { int fd; ~Close() { ::close(fd); } } close{fd};
    if (::connect(fd, at.ai_addr, at.ai_addrlen) != 0) {
        if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline))
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return false;
    }
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;
    if (!waitFor(fd, POLLIN, deadline))
        return false;
    std::array<char, 64> reply {};
    return ::recv(fd, reply.data(), reply.size(), 0) >= 0;
}

// The servers attached to, and the thread that asks them while a call waits long.
class Watcher
{
public:
    static Watcher& Instance()
    {
        // Never destroyed: the thread may be inside a lookup when the process ends.
        static auto* const watcher = new Watcher;
        return *watcher;
    }

    void Add(const QString& server)
    {
        const std::lock_guard lock(m_mutex);
        m_servers.insert(server);
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                FbApi::HoldTerminationSignals();
                watch();
            });
    }

    unsigned long Cuts()
    {
        const std::lock_guard lock(m_mutex);
        return m_cuts;
    }
    // Counted before the connections are shut down, so that a call they end sees the count moved.
    void CountCut()
    {
        const std::lock_guard lock(m_mutex);
        ++m_cuts;
    }

private:
    // Asks every watched server at once, each acted on as soon as its answer or its bound comes,
    // so that one slow to give up on (a name whose lookup hangs, an address nothing answers)
    // does not hold back the finding of another.
    void askAll()
    {
        std::vector<QString> servers;
        {
            const std::lock_guard lock(m_mutex);
            servers.assign(m_servers.begin(), m_servers.end());
        }
        std::vector<std::thread> askers;
        for (const QString& server : servers)
            askers.emplace_back([this, server] { ask(server); });
        for (std::thread& asker : askers)
            asker.join();
    }

    void ask(const QString& server)
    {
        const milliseconds bound(g_answerBound.load());
        std::vector<sockaddr_storage> addresses;
        if (ServerAnswerWatch::Answers(server, bound, &addresses))
            return;
        if (addresses.empty()) { // a name that does not resolve has no connection to watch
            const std::lock_guard lock(m_mutex);
            m_servers.erase(server);
            return;
        }
        const int cut = ServerAnswerWatch::CutConnectionsTo(addresses);
        if (cut > 0)
            qWarning("the database server %s gave no answer within %lld ms while a call waited on it: "
                     "its %d connection(s) were shut down",
                     qPrintable(server), static_cast<long long>(bound.count()), cut);
    }

    void watch()
    {
        auto lastRound = Clock::now() - milliseconds(g_askAfter.load());
        for (;;) {
            std::this_thread::sleep_for(milliseconds(100));
            const milliseconds askAfter(g_askAfter.load());
            if (FbApi::LongestCallWaiting() < askAfter || Clock::now() - lastRound < askAfter)
                continue;
            lastRound = Clock::now();
            askAll();
        }
    }

    std::mutex m_mutex;
    std::set<QString> m_servers;
    unsigned long m_cuts = 0; // how often a server was taken as stopped
    std::thread m_thread;
};

} // namespace

void ServerAnswerWatch::Watch(const QString& server)
{
    if (!server.isEmpty())
        Watcher::Instance().Add(server);
}

unsigned long ServerAnswerWatch::Cuts()
{
    return Watcher::Instance().Cuts();
}

void ServerAnswerWatch::SetBounds(milliseconds askAfter, milliseconds answerBound)
{
    g_askAfter = askAfter.count();
    g_answerBound = answerBound.count();
}

bool ServerAnswerWatch::Answers(const QString& server, milliseconds bound, std::vector<sockaddr_storage>* addresses)
{
    const auto deadline = Clock::now() + bound;
    const ServerName::Parts parts = ServerName::Split(server);
    const QByteArray name = parts.host.toUtf8(), service = parts.service.toUtf8();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.constData(), service.constData(), &hints, &found) != 0)
        return false;
    struct Free { addrinfo* a; ~Free() { ::freeaddrinfo(a); } } free{found};
    for (const addrinfo* at = found; at; at = at->ai_next) {
        if (addresses && at->ai_addrlen <= sizeof(sockaddr_storage)) {
            sockaddr_storage address {};
            std::memcpy(&address, at->ai_addr, at->ai_addrlen);
            addresses->push_back(address);
        }
    }
    const QByteArray request = connectRequest();
    for (const addrinfo* at = found; at; at = at->ai_next)
        if (answersAt(*at, request, deadline))
            return true;
    return false;
}

int ServerAnswerWatch::CutConnectionsTo(const std::vector<sockaddr_storage>& addresses)
{
    std::vector<int> toServer;
    for (const ProcessSockets::Peer& peer : ProcessSockets::Connected())
        if (std::any_of(addresses.begin(), addresses.end(),
                        [&](const sockaddr_storage& address) { return ProcessSockets::SameAddress(peer.address, address); }))
            toServer.push_back(peer.fd);
    if (toServer.empty())
        return 0;
    Watcher::Instance().CountCut();
    int cut = 0;
    for (const int fd : toServer)
        if (::shutdown(fd, SHUT_RDWR) == 0)
            ++cut;
    return cut;
}
