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
#include <csignal>
#include <fcntl.h>
#include <map>
#include <netdb.h>
#include <poll.h>
#include <sys/syscall.h>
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

    // A child talking to the server, by a descriptor of its process, which names that process
    // only, also once it has ended and its number is given to another.
    int AddChild(pid_t pid, const QString& server)
    {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (process < 0)
            qWarning("the server %s is not watched for the child %d: %s", qPrintable(server), int(pid), std::strerror(errno));
        Add(server);
        const std::lock_guard lock(m_mutex);
        m_children.emplace(++m_lastChild, ChildRun{process, server, Clock::now(), false});
        return m_lastChild;
    }
    void RemoveChild(int id)
    {
        const std::lock_guard lock(m_mutex);
        const auto child = m_children.find(id);
        if (child == m_children.end())
            return;
        if (child->second.process >= 0)
            ::close(child->second.process);
        m_children.erase(child);
    }
    bool ChildEnded(int id)
    {
        const std::lock_guard lock(m_mutex);
        const auto child = m_children.find(id);
        return child != m_children.end() && child->second.ended;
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
        const int ended = endChildrenOf(server);
        if (ended > 0)
            qWarning("the database server %s gave no answer within %lld ms: %d child process(es) talking to it were ended",
                     qPrintable(server), static_cast<long long>(bound.count()), ended);
    }

    int endChildrenOf(const QString& server)
    {
        const std::lock_guard lock(m_mutex);
        int ended = 0;
        for (auto& [id, child] : m_children)
            if (child.server == server && !child.ended && child.process >= 0
                && ::syscall(SYS_pidfd_send_signal, child.process, SIGKILL, nullptr, 0) == 0) {
                child.ended = true;
                ++ended;
            }
        return ended;
    }

    // How long the longest-running child has run, as a call waits.
    Clock::duration longestChildRunning()
    {
        const std::lock_guard lock(m_mutex);
        Clock::duration longest{};
        for (const auto& [id, child] : m_children)
            if (!child.ended)
                longest = std::max(longest, Clock::now() - child.since);
        return longest;
    }

    void watch()
    {
        auto lastRound = Clock::now() - milliseconds(g_askAfter.load());
        for (;;) {
            std::this_thread::sleep_for(milliseconds(100));
            const milliseconds askAfter(g_askAfter.load());
            if (std::max(FbApi::LongestCallWaiting(), longestChildRunning()) < askAfter || Clock::now() - lastRound < askAfter)
                continue;
            lastRound = Clock::now();
            askAll();
        }
    }

    struct ChildRun
    {
        int process; // its pidfd, -1 when none could be had
        QString server;
        Clock::time_point since;
        bool ended;
    };

    std::mutex m_mutex;
    std::set<QString> m_servers;
    std::map<int, ChildRun> m_children;
    int m_lastChild = 0;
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

ServerAnswerWatch::Child::Child(pid_t pid, const QString& server)
    : m_id(Watcher::Instance().AddChild(pid, server))
{
}

ServerAnswerWatch::Child::~Child()
{
    Watcher::Instance().RemoveChild(m_id);
}

bool ServerAnswerWatch::Child::Ended() const
{
    return Watcher::Instance().ChildEnded(m_id);
}
