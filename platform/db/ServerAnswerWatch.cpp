#include "platform/db/ServerAnswerWatch.h"

#include <QtDebug>

#include <algorithm>
#include <atomic>
#include <array>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/db/FbApi.h"
#include "platform/db/ProcessSockets.h"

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

// Two addresses as one key (family, host and port), for the set of stopped addresses.
struct AddressLess
{
    bool operator()(const sockaddr_storage& a, const sockaddr_storage& b) const
    {
        return std::memcmp(&a, &b, sizeof a) < 0;
    }
};

// An address as the stopped set keeps it: only what names the host and port, zero elsewhere.
sockaddr_storage normalized(const sockaddr_storage& address)
{
    sockaddr_storage key {};
    key.ss_family = address.ss_family;
    if (address.ss_family == AF_INET) {
        sockaddr_in in {}, out {};
        std::memcpy(&in, &address, sizeof in);
        out.sin_family = AF_INET;
        out.sin_port = in.sin_port;
        out.sin_addr = in.sin_addr;
        std::memcpy(&key, &out, sizeof out);
    } else if (address.ss_family == AF_INET6) {
        sockaddr_in6 in {}, out {};
        std::memcpy(&in, &address, sizeof in);
        out.sin6_family = AF_INET6;
        out.sin6_port = in.sin6_port;
        out.sin6_addr = in.sin6_addr;
        out.sin6_scope_id = in.sin6_scope_id;
        std::memcpy(&key, &out, sizeof out);
    }
    return key;
}

QString addressText(const sockaddr_storage& address)
{
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        sockaddr_in in {};
        std::memcpy(&in, &address, sizeof in);
        ::inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
    } else if (address.ss_family == AF_INET6) {
        sockaddr_in6 in6 {};
        std::memcpy(&in6, &address, sizeof in6);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
    }
    return QStringLiteral("%1/%2").arg(QString::fromLatin1(host)).arg(ProcessSockets::PeerPort(address));
}

// One open connection of the process as an attach's start found it: its descriptor and peer.
using OpenConnection = std::pair<int, sockaddr_storage>;

struct OpenConnectionLess
{
    bool operator()(const OpenConnection& a, const OpenConnection& b) const
    {
        return a.first != b.first ? a.first < b.first : AddressLess()(a.second, b.second);
    }
};
using Connections = std::set<OpenConnection, OpenConnectionLess>;

Connections openConnections()
{
    Connections open;
    for (const ProcessSockets::Peer& peer : ProcessSockets::Connected())
        if (peer.open)
            open.insert({peer.fd, normalized(peer.address)});
    return open;
}

// The addresses the attaches' connections went to, and the thread that asks them while a call
// waits long.
class Watcher
{
public:
    static Watcher& Instance()
    {
        // Never destroyed: the thread may be inside an ask when the process ends.
        static auto* const watcher = new Watcher;
        return *watcher;
    }

    // An attach begins: what is open now is not its.
    int BeginAttach(const QString& server)
    {
        Connections before = openConnections();
        const std::lock_guard lock(m_mutex);
        startThread();
        m_attaches.emplace(++m_lastAttach, AttachRun{server, std::move(before)});
        return m_lastAttach;
    }
    // The attach is over: the connections it opened name the server's addresses from now on.
    void EndAttach(int id)
    {
        const Connections now = openConnections();
        const std::lock_guard lock(m_mutex);
        const auto attach = m_attaches.find(id);
        if (attach == m_attaches.end())
            return;
        for (const OpenConnection& connection : now)
            if (!attach->second.before.count(connection)) {
                m_servers.insert(connection.second);
                m_addressesOf[attach->second.server].insert(connection.second);
            }
        m_attaches.erase(attach);
    }

    // A child talking to a server, by a descriptor of its process, which names that process
    // only, also once it has ended and its number is given to another.
    int AddChild(pid_t pid, const QString& server)
    {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (process < 0)
            qWarning("the server %s is not watched for the child %d: %s", qPrintable(server), int(pid), std::strerror(errno));
        const std::lock_guard lock(m_mutex);
        startThread();
        m_children.emplace(++m_lastChild, ChildRun{pid, process, server, Clock::now(), false, 0});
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
    // Called with the mutex held.
    void startThread()
    {
        if (!m_thread.joinable())
            m_thread = std::thread([this] {
                FbApi::HoldTerminationSignals();
                watch();
            });
    }

    // The addresses to ask, each once: where the process's open connections to a server an
    // attach reached go, those an attach under way has opened, and every connection of a child
    // (it talks to its server only).
    std::vector<sockaddr_storage> addressesToAsk()
    {
        const Connections open = openConnections();
        std::set<sockaddr_storage, AddressLess> found;
        const std::lock_guard lock(m_mutex);
        for (const OpenConnection& connection : open) {
            const bool opened = std::any_of(m_attaches.begin(), m_attaches.end(), [&connection](const auto& attach) {
                return !attach.second.before.count(connection);
            });
            if (opened || m_servers.count(connection.second))
                found.insert(connection.second);
        }
        for (auto& [id, child] : m_children) {
            if (child.ended)
                continue;
            if (child.process >= 0)
                for (const ProcessSockets::Peer& peer : ProcessSockets::ConnectedOf(child.pid, child.process, &child.unreadable))
                    if (peer.open)
                        found.insert(normalized(peer.address));
            // A child whose connections cannot be read: the server it was started against is
            // asked where the attaches by that name went.
            if (child.process < 0 || child.unreadable != 0)
                for (const sockaddr_storage& address : m_addressesOf[child.server])
                    found.insert(address);
        }
        return {found.begin(), found.end()};
    }

    // Ends the children connected to the address: their connections are not the process's to
    // shut down. Returns how many.
    int endChildrenConnectedTo(const sockaddr_storage& address)
    {
        const std::lock_guard lock(m_mutex);
        int ended = 0;
        for (auto& [id, child] : m_children) {
            if (child.ended)
                continue;
            const std::vector<ProcessSockets::Peer> peers =
                child.process >= 0 ? ProcessSockets::ConnectedOf(child.pid, child.process, &child.unreadable)
                                   : std::vector<ProcessSockets::Peer>{};
            const bool connected = std::any_of(peers.begin(), peers.end(), [&address](const ProcessSockets::Peer& peer) {
                return ProcessSockets::SameAddress(peer.address, address);
            });
            const bool unreadable = child.process < 0 || child.unreadable != 0;
            const bool startedAgainst = unreadable && m_addressesOf[child.server].count(address) > 0;
            if (!connected && !startedAgainst)
                continue;
            // Our own child, not reaped while it is watched: its number still names it.
            const bool killed = child.process >= 0 ? ::syscall(SYS_pidfd_send_signal, child.process, SIGKILL, nullptr, 0) == 0
                                                   : ::kill(child.pid, SIGKILL) == 0;
            if (!killed)
                continue;
            child.ended = true;
            ++ended;
            if (!connected)
                qWarning("the connections of the child process %d cannot be read (%s): it was ended as the server %s "
                         "it was started against gave no answer",
                         int(child.pid), child.process < 0 ? "no process descriptor" : std::strerror(child.unreadable),
                         qPrintable(child.server));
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

    bool noneStopped()
    {
        const std::lock_guard lock(m_mutex);
        return m_stopped.empty();
    }

    bool stopped(const sockaddr_storage& address)
    {
        const std::lock_guard lock(m_mutex);
        return m_stopped.count(address) > 0;
    }

    // Asks the addresses at once, each acted on as soon as its answer or its own bound comes, so
    // that one slow to give up on does not hold back the finding of another. An address found
    // stopped before gets the same bound: a server that runs again slowly is kept.
    void ask(const std::vector<sockaddr_storage>& addresses)
    {
        std::vector<std::thread> askers;
        for (const sockaddr_storage& address : addresses)
            askers.emplace_back([this, address] { askOne(address); });
        for (std::thread& asker : askers)
            // wait: each asker gives up within its own bound
            asker.join();
    }

    void askOne(const sockaddr_storage& address)
    {
        const milliseconds bound(g_answerBound.load());
        if (ServerAnswerWatch::AnswersAt(address, bound)) {
            const std::lock_guard lock(m_mutex);
            m_stopped.erase(address);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_stopped.insert(address);
        }
        const int cut = ServerAnswerWatch::CutConnectionsTo(address);
        if (cut > 0)
            qWarning("the database server at %s gave no answer within %lld ms while a call waited on it: "
                     "its %d connection(s) were shut down",
                     qPrintable(addressText(address)), static_cast<long long>(bound.count()), cut);
        const int ended = endChildrenConnectedTo(address);
        if (ended > 0)
            qWarning("the database server at %s gave no answer within %lld ms: %d child process(es) talking to it were ended",
                     qPrintable(addressText(address)), static_cast<long long>(bound.count()), ended);
    }

    void watch()
    {
        auto lastRound = Clock::now() - milliseconds(g_askAfter.load());
        for (;;) {
            std::this_thread::sleep_for(milliseconds(100));
            const milliseconds askAfter(g_askAfter.load());
            const bool due = std::max(FbApi::LongestCallWaiting(), longestChildRunning()) >= askAfter
                             && Clock::now() - lastRound >= askAfter;
            // The connections are listed only when something is to be asked: an idle program's
            // descriptors are not walked ten times a second.
            if (!due && noneStopped())
                continue;
            std::vector<sockaddr_storage> toAsk;
            for (const sockaddr_storage& address : addressesToAsk())
                if (due || stopped(address)) // a connection to an address found stopped: at once
                    toAsk.push_back(address);
            if (toAsk.empty())
                continue;
            if (due)
                lastRound = Clock::now();
            ask(toAsk);
        }
    }

    struct ChildRun
    {
        pid_t pid;
        int process; // its pidfd, -1 when none could be had
        QString server; // the server it was started against
        Clock::time_point since;
        bool ended;
        int unreadable; // why its connections could not be read (errno), 0 while they can
    };
    struct AttachRun
    {
        QString server;
        Connections before; // what was open at its start
    };

    std::mutex m_mutex;
    std::map<int, AttachRun> m_attaches; // under way
    int m_lastAttach = 0;
    std::set<sockaddr_storage, AddressLess> m_servers; // where the attaches' connections went
    std::map<QString, std::set<sockaddr_storage, AddressLess>> m_addressesOf; // the same by server name
    std::map<int, ChildRun> m_children;
    int m_lastChild = 0;
    std::set<sockaddr_storage, AddressLess> m_stopped; // found silent, not answered since
    unsigned long m_cuts = 0; // how often an address was taken as stopped
    std::thread m_thread;
};

// One address asked: true when the server there answered (or closed the connection itself).
bool answersAt(const sockaddr_storage& address, const QByteArray& request, Clock::time_point deadline)
{
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct Close { int fd; ~Close() { ::close(fd); } } close{fd};
    const socklen_t size = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        if (errno != EINPROGRESS || !waitFor(fd, POLLOUT, deadline))
            return false;
        int error = 0;
        socklen_t errorSize = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) != 0 || error != 0)
            return false;
    }
    if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
        return false;
    if (!waitFor(fd, POLLIN, deadline))
        return false;
    std::array<char, 64> reply {};
    return ::recv(fd, reply.data(), reply.size(), 0) >= 0;
}

} // namespace

ServerAnswerWatch::Attach::Attach(const QString& server)
    : m_id(server.isEmpty() ? 0 : Watcher::Instance().BeginAttach(server))
{
}

ServerAnswerWatch::Attach::~Attach()
{
    if (m_id != 0)
        Watcher::Instance().EndAttach(m_id);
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

bool ServerAnswerWatch::AnswersAt(const sockaddr_storage& address, milliseconds bound)
{
    return answersAt(address, connectRequest(), Clock::now() + bound);
}

int ServerAnswerWatch::CutConnectionsTo(const sockaddr_storage& address)
{
    std::vector<int> toServer;
    for (const ProcessSockets::Peer& peer : ProcessSockets::Connected())
        if (peer.open && ProcessSockets::SameAddress(peer.address, address))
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
