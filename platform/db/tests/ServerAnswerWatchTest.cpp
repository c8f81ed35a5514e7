// The answer watch asks where the process's connections go, not what a server's name says now:
// listeners of the test's own stand in for servers at loopback addresses (one that answers each
// connect request, as a running server's listener does, and one whose connections nobody takes
// up, as a stopped server's), and the process holds connections to them while a call waits. A
// silent address's connections are cut whatever the name (one that no longer resolves, one
// listing the silent address first), an answering address's never; a new connection to an
// address found silent is cut soon without a call waiting long, and no longer once it answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/db/FbApi.h"
#include "platform/db/ServerAnswerWatch.h"

namespace {

using std::chrono::milliseconds;

sockaddr_storage loopback(const char* host, int port)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host, &in.sin_addr);
    sockaddr_storage address {};
    std::memcpy(&address, &in, sizeof in);
    return address;
}

// A listening socket at a loopback address (port 0: any free one).
class Listener
{
public:
    Listener(const char* host, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address = loopback(host, port);
        socklen_t size = sizeof(sockaddr_in);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 16) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_address = address;
        m_listening = true;
    }
    ~Listener()
    {
        StopAnswering();
        ::close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Listening() const { return m_listening; }
    const sockaddr_storage& Address() const { return m_address; }
    int Port() const
    {
        sockaddr_in in {};
        std::memcpy(&in, &m_address, sizeof in);
        return ntohs(in.sin_port);
    }
    // From now on each connection is taken up and each request answered, as a running server's
    // listener does; until then nobody takes them up. A connection that asks nothing is held.
    // delay: how long each answer takes, as a server running again slowly.
    void StartAnswering(milliseconds delay = milliseconds(0))
    {
        m_answering = std::thread([this, delay] {
            std::vector<pollfd> polled{{m_fd, POLLIN, 0}};
            while (!m_stop) {
                if (::poll(polled.data(), polled.size(), 20) <= 0)
                    continue;
                for (size_t i = polled.size(); i-- > 1;) {
                    if (!polled[i].revents)
                        continue;
                    // Only an asker still waiting counts: one that gave up before the
                    // listener answered has closed its end behind its request.
                    char bytes[64];
                    if (::recv(polled[i].fd, bytes, sizeof bytes, 0) > 0
                        && ::recv(polled[i].fd, bytes, sizeof bytes, MSG_DONTWAIT | MSG_PEEK) < 0) {
                        std::this_thread::sleep_for(delay);
                        const char accept[4] = {0, 0, 0, 3};
                        ::send(polled[i].fd, accept, sizeof accept, MSG_NOSIGNAL);
                        ++m_answered;
                    }
                    ::close(polled[i].fd);
                    polled.erase(polled.begin() + static_cast<std::ptrdiff_t>(i));
                }
                if (polled[0].revents)
                    if (const int peer = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); peer >= 0)
                        polled.push_back({peer, POLLIN, 0});
            }
            for (size_t i = 1; i < polled.size(); ++i)
                ::close(polled[i].fd);
        });
    }
    void StopAnswering()
    {
        m_stop = true;
        if (m_answering.joinable())
            m_answering.join();
    }
    int Answered() const { return m_answered; }

private:
    int m_fd = -1;
    bool m_listening = false;
    sockaddr_storage m_address {};
    std::thread m_answering;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_answered{0};
};

// A client's connection to a listener, as the database client holds one.
class Connection
{
public:
    explicit Connection(const sockaddr_storage& to)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_connected = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof(sockaddr_in)) == 0;
    }
    ~Connection() { ::close(m_fd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected() const { return m_connected; }
    bool Open() const
    {
        tcp_info info {};
        socklen_t size = sizeof info;
        return ::getsockopt(m_fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_ESTABLISHED;
    }
    // Waits until the connection is shut down (the watch cut it): false when it stays open.
    bool WaitCut() const
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Open() && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
            ::poll(&p, 1, 50);
        }
        return !Open();
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// A client call of the process that waits until released, as one waits on a silent server.
class WaitingCall
{
public:
    WaitingCall()
        : m_thread([this] {
            const FbApi::WatchedCall call;
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
        })
    {
    }
    ~WaitingCall()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    WaitingCall(const WaitingCall&) = delete;
    WaitingCall& operator=(const WaitingCall&) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::thread m_thread;
};

bool waitUntil(const std::function<bool()>& done)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(20));
    return done();
}

class ServerAnswerWatchTest : public ::testing::Test
{
protected:
    // The server, silent, is watched and found so while a call waits on a connection to it.
    static void markSilent(const Listener& server)
    {
        std::unique_ptr<Connection> first;
        {
            const ServerAnswerWatch::Attach attach(QStringLiteral("localhost/%1").arg(server.Port()));
            first = std::make_unique<Connection>(server.Address());
        }
        ASSERT_TRUE(first->Connected());
        const WaitingCall call;
        ASSERT_TRUE(first->WaitCut());
    }

    // Asked after 0.3 s, an address is given 1 s to answer: the program's own are 5 s and 10 s.
    void SetUp() override { ServerAnswerWatch::SetBounds(milliseconds(300), milliseconds(1000)); }
    void TearDown() override { ServerAnswerWatch::SetBounds(std::chrono::seconds(5), std::chrono::seconds(10)); }
};

// The server's name as the settings give it never matters: only where the connections its attach
// made go, whatever port the name gives or does not give.
TEST_F(ServerAnswerWatchTest, OnlyConnectionsToASilentAddressAreCut)
{
    struct Case
    {
        const char* name;
        const char* server;     // the name the process attached by; %1 the port
        bool toLive, toSilent;  // the process's connections
    };
    const Case cases[] = {
        {"a name that no longer resolves, its connection to a silent address", "gone.invalid/%1", false, true},
        {"a name listing a silent address before the live one it is connected to", "two-addresses.invalid/%1", true, false},
        {"connections to the silent address and the live one", "localhost/%1", true, true},
        {"a service name, its connection to a silent address on another port", "localhost/gds_db", false, true},
        {"a v6 address naming no port, its connection to a silent address", "[::1]", false, true},
        {"a port number alone, its connections to both", "%1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listener live("127.0.0.1", 0);
        ASSERT_TRUE(live.Listening());
        Listener silent("127.0.0.2", live.Port());
        ASSERT_TRUE(silent.Listening());
        live.StartAnswering();
        std::unique_ptr<Connection> toLive, toSilent;
        {
            const ServerAnswerWatch::Attach attach(QString::fromLatin1(c.server).arg(live.Port()));
            if (c.toLive)
                toLive = std::make_unique<Connection>(live.Address());
            if (c.toSilent)
                toSilent = std::make_unique<Connection>(silent.Address());
        }
        ASSERT_TRUE(!toLive || toLive->Connected());
        ASSERT_TRUE(!toSilent || toSilent->Connected());
        const unsigned long cutsBefore = ServerAnswerWatch::Cuts();

        const WaitingCall call;
        if (toSilent) {
            EXPECT_TRUE(toSilent->WaitCut());
            EXPECT_GT(ServerAnswerWatch::Cuts(), cutsBefore);
        }
        if (toLive) {
            // Asked round after round, the live address keeps its connection.
            EXPECT_TRUE(waitUntil([&] { return live.Answered() >= 3; }));
            EXPECT_TRUE(toLive->Open());
        }
        if (!toSilent) {
            EXPECT_EQ(ServerAnswerWatch::Cuts(), cutsBefore);
        }
    }
}

// Once an address is found silent, a new connection to it is cut without a call having to wait
// the whole bound again; once it answers again, its connections are left alone.
TEST_F(ServerAnswerWatchTest, ANewConnectionToAnAddressFoundSilentIsCutUntilItAnswers)
{
    Listener server("127.0.0.1", 0);
    ASSERT_TRUE(server.Listening());
    markSilent(server);
    if (HasFatalFailure())
        return;
    // No call waits now: the next connection is asked at once, and cut.
    const unsigned long cutsBefore = ServerAnswerWatch::Cuts();
    const Connection next(server.Address());
    ASSERT_TRUE(next.Connected());
    EXPECT_TRUE(next.WaitCut());
    EXPECT_GT(ServerAnswerWatch::Cuts(), cutsBefore);

    server.StartAnswering();
    const Connection afterwards(server.Address());
    ASSERT_TRUE(afterwards.Connected());
    EXPECT_TRUE(waitUntil([&] { return server.Answered() >= 1; }));
    // Asked again meanwhile: still open once a round of calls waiting long has passed too.
    {
        const WaitingCall call;
        EXPECT_TRUE(waitUntil([&] { return server.Answered() >= 3; }));
    }
    EXPECT_TRUE(afterwards.Open());
}

// An address found silent and then answering again, slower than a moment but within the bound:
// its next connections are asked with the whole bound, kept, and the mark lifted.
TEST_F(ServerAnswerWatchTest, AnAddressFoundSilentThatAnswersSlowlyWithinTheBoundIsKept)
{
    ServerAnswerWatch::SetBounds(milliseconds(300), milliseconds(5000));
    Listener server("127.0.0.1", 0);
    ASSERT_TRUE(server.Listening());
    markSilent(server);
    if (HasFatalFailure())
        return;
    server.StartAnswering(milliseconds(1500));
    const unsigned long cutsBefore = ServerAnswerWatch::Cuts();
    const Connection next(server.Address());
    ASSERT_TRUE(next.Connected());
    // Asked at once, as the address is marked.
    EXPECT_TRUE(waitUntil([&] { return server.Answered() >= 1; }));
    EXPECT_TRUE(next.Open());
    {
        const WaitingCall call;
        EXPECT_TRUE(waitUntil([&] { return server.Answered() >= 2; }));
    }
    EXPECT_TRUE(next.Open());
    EXPECT_EQ(ServerAnswerWatch::Cuts(), cutsBefore);
}

} // namespace
