#include "platform/db/ServerCallBound.h"

#include <sys/socket.h>

#include "platform/db/ProcessSockets.h"
#include "platform/db/ServerName.h"

namespace {

// The bounds alive in the process, for CutAll.
std::mutex g_liveGuard;
std::set<ServerCallBound*> g_live;

// The port of a server by its name (ServerName), Firebird's own for a name without one or with a
// service name, 0 for the embedded engine.
int portOf(const QString& host)
{
    return host.isEmpty() ? 0 : ServerName::Port(host);
}

// The process's TCP sockets connected to that port.
std::set<int> socketsTo(int port)
{
    std::set<int> found;
    for (const ProcessSockets::Peer& peer : ProcessSockets::Connected())
        if (ProcessSockets::PeerPort(peer.address) == port)
            found.insert(peer.fd);
    return found;
}

} // namespace

ServerCallBound::ServerCallBound(const QString& host, std::chrono::milliseconds bound)
    : m_port(portOf(host))
    , m_bound(bound)
{
    const std::lock_guard live(g_liveGuard);
    g_live.insert(this);
}

ServerCallBound::~ServerCallBound()
{
    {
        const std::lock_guard live(g_liveGuard);
        g_live.erase(this);
    }
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        // wait: the bound's thread, told to stop, waits on nothing else
        m_thread.join();
}

std::set<int> ServerCallBound::openedSince() const
{
    std::set<int> opened;
    for (const int fd : socketsTo(m_port))
        if (!m_before.count(fd))
            opened.insert(fd);
    return opened;
}

void ServerCallBound::Connect(const std::function<void()>& connect)
{
    if (m_port == 0) {
        connect();
        return;
    }
    // The attach itself waits for the server's reply: a server that accepts the connection and
    // then says nothing (stopped, or wedged) would hold it without end. Its socket is looked
    // for while it runs and shut down at the bound.
    m_before = socketsTo(m_port);
    {
        const std::lock_guard lock(m_mutex);
        m_inCall = true;
        m_connecting = true;
        // A bound cut before its attach began is due at once.
        m_due = std::chrono::steady_clock::now() + (m_cutAsked ? std::chrono::milliseconds(0) : m_bound);
    }
    m_thread = std::thread([this] { watch(); });
    struct End
    {
        ServerCallBound& b;
        ~End()
        {
            const std::lock_guard lock(b.m_mutex);
            b.m_inCall = false;
            b.m_connecting = false;
        }
    } end{*this};
    connect();
    const std::set<int> opened = openedSince();
    // Another thread's connection to the same server made meanwhile leaves it unknown: the
    // calls then run without the bound rather than cutting off a stranger's connection.
    const std::lock_guard lock(m_mutex);
    if (opened.size() == 1)
        m_socket = *opened.begin();
    if (m_cutAsked && m_socket >= 0 && !m_cutOff) { // cut as the attach came back
        ::shutdown(m_socket, SHUT_RDWR);
        m_cutOff = true;
    }
}

void ServerCallBound::Run(const std::function<void()>& call)
{
    if (m_socket < 0 || CutOff()) {
        call(); // unbounded only where the connection is unknown; a cut one fails at once
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_inCall = true;
        m_due = std::chrono::steady_clock::now() + m_bound;
    }
    m_wake.notify_all();
    struct End
    {
        ServerCallBound& b;
        ~End()
        {
            const std::lock_guard lock(b.m_mutex);
            b.m_inCall = false;
        }
    } end{*this};
    call();
}

bool ServerCallBound::CutOff() const
{
    const std::lock_guard lock(m_mutex);
    return m_cutOff;
}

void ServerCallBound::CutAll()
{
    const std::lock_guard live(g_liveGuard);
    for (ServerCallBound* bound : g_live)
        bound->cutNow();
}

void ServerCallBound::cutNow()
{
    const std::lock_guard lock(m_mutex);
    m_cutAsked = true;
    m_due = std::chrono::steady_clock::now();
    if (m_socket >= 0 && !m_cutOff) {
        ::shutdown(m_socket, SHUT_RDWR);
        m_cutOff = true;
    }
    // An attach under way: its socket is found and cut by the watching thread.
    m_wake.notify_all();
}

void ServerCallBound::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop && !m_cutOff) {
        if (!m_inCall) {
            m_wake.wait(lock);
            continue;
        }
        if (m_connecting) {
            // The attach's socket is not known until it returns: it is the one new socket.
            m_wake.wait_for(lock, std::chrono::milliseconds(50));
            if (!m_connecting || m_stop || std::chrono::steady_clock::now() < m_due)
                continue;
            const std::set<int> opened = openedSince();
            if (opened.size() == 1) {
                ::shutdown(*opened.begin(), SHUT_RDWR);
                m_cutOff = true;
            }
            continue;
        }
        m_wake.wait_until(lock, m_due);
        if (m_inCall && !m_cutOff && std::chrono::steady_clock::now() >= m_due) {
            ::shutdown(m_socket, SHUT_RDWR);
            m_cutOff = true;
        }
    }
}
