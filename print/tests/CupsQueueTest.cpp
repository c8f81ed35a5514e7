// The scheduler's calls when the scheduler fails: the outcome and the reason kept for the log
// are the failure's own (the system's errno of the connection, the connection's state), never a
// reason libcups makes up or an errno left from elsewhere.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "PrintTestSupport.h"
#include "print/CupsQueue.h"

namespace {

// A scheduler on loopback that takes every connection, reads the request whole and then fails
// its answer: closes the connection without a word, or after the first bytes of a reply it
// promised longer. The test's own thread; ended with it.
class FailingScheduler
{
public:
    enum Fault { ClosesUnanswered, CutsItsReply };

    explicit FailingScheduler(Fault fault) : m_fault(fault)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&at), size) != 0 || ::listen(m_listen, 8) != 0
            || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        m_port = ntohs(at.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~FailingScheduler()
    {
        m_end = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    FailingScheduler(const FailingScheduler&) = delete;
    FailingScheduler& operator=(const FailingScheduler&) = delete;

    QByteArray Server() const { return "127.0.0.1:" + QByteArray::number(m_port); }
    bool Listening() const { return m_port != 0; }

private:
    void serve()
    {
        while (!m_end) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            if (readRequest(client) && m_fault == CutsItsReply) {
                // Four of the thousand bytes: the version and a status.
                const QByteArray promised = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 1000\r\n\r\n"
                                            + QByteArray("\x02\x00\x00\x00", 4);
                (void)!::send(client, promised.constData(), size_t(promised.size()), MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }
    // The request's head and body, as its length or its last chunk tells; false when the
    // client went first.
    bool readRequest(int client)
    {
        QByteArray got;
        char buffer[4096];
        for (;;) {
            const qsizetype head = got.indexOf("\r\n\r\n");
            if (head >= 0) {
                const QByteArray lower = got.left(head).toLower();
                if (lower.contains("expect: 100-continue") && !m_continued) {
                    m_continued = true;
                    const QByteArray go = "HTTP/1.1 100 Continue\r\n\r\n";
                    (void)!::send(client, go.constData(), size_t(go.size()), MSG_NOSIGNAL);
                }
                const qsizetype at = lower.indexOf("content-length:");
                const qsizetype body = got.size() - head - 4;
                if (at >= 0 && body >= lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong())
                    return true;
                if (at < 0 && got.endsWith("0\r\n\r\n") && got.size() > head + 4)
                    return true;
            }
            pollfd p{client, POLLIN, 0};
            if (m_end || ::poll(&p, 1, 100) < 0)
                return false;
            if (!(p.revents & POLLIN))
                continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            got.append(buffer, n);
        }
    }

    const Fault m_fault;
    int m_listen = -1;
    quint16 m_port = 0;
    bool m_continued = false;
    std::atomic<bool> m_end{false};
    std::thread m_thread;
};

// A port of this computer nobody listens on: bound and closed again.
QByteArray refusingServer()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ::bind(probe, reinterpret_cast<sockaddr*>(&at), size);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
    ::close(probe);
    return "127.0.0.1:" + QByteArray::number(ntohs(at.sin_port));
}

// A scheduler's socket whose scheduler was killed: the file stays, nobody listens on it.
QByteArray socketLeftBehind(const QTemporaryDir& dir)
{
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("killed.sock")));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at {};
    at.sun_family = AF_UNIX;
    std::memcpy(at.sun_path, path.constData(), size_t(path.size()));
    ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::close(fd);
    return path;
}

enum class Call { Queues, Papers };

CupsOutcome ask(Call call)
{
    if (call == Call::Queues) {
        CupsQueues queues;
        return ListCupsQueues(queues);
    }
    CupsPapers papers;
    return ReadCupsPapers(QStringLiteral("Pagivent-PDF"), papers);
}

TEST(CupsQueue, ASchedulerThatFailsIsToldByTheFailuresOwnReason)
{
    QTemporaryDir dir;
    const FailingScheduler closes(FailingScheduler::ClosesUnanswered);
    const FailingScheduler cuts(FailingScheduler::CutsItsReply);
    ASSERT_TRUE(closes.Listening() && cuts.Listening());
    const QString closedEarly = QStringLiteral("the scheduler closed the connection before its answer was complete");
    const QString cutShort = QStringLiteral("the scheduler's reply ended 996 bytes short of the length it gave");
    struct Case
    {
        const char* name;
        QByteArray server;
        Call call;
        QString reason;
    };
    const Case cases[] = {
        {"a port nobody listens on, the printers", refusingServer(), Call::Queues, QStringLiteral("Connection refused")},
        {"a port nobody listens on, the papers", refusingServer(), Call::Papers, QStringLiteral("Connection refused")},
        {"a socket gone with its scheduler", QFile::encodeName(dir.filePath(QStringLiteral("gone.sock"))), Call::Queues,
         QStringLiteral("No such file or directory")},
        {"a socket its killed scheduler left", socketLeftBehind(dir), Call::Papers, QStringLiteral("Connection refused")},
        {"closed unanswered, the printers", closes.Server(), Call::Queues, closedEarly},
        {"closed unanswered, the papers", closes.Server(), Call::Papers, closedEarly},
        {"a reply cut short, the printers", cuts.Server(), Call::Queues, cutShort},
        {"a reply cut short, the papers", cuts.Server(), Call::Papers, cutShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetEnvironment scheduler("CUPS_SERVER", c.server);
        const CupsOutcome outcome = ask(c.call);
        EXPECT_EQ(outcome.End, CupsEnd::Unreachable) << qPrintable(outcome.Error);
        EXPECT_TRUE(outcome.Error.contains(c.reason)) << qPrintable(outcome.Error);
        for (const char* madeUp : {"Host is down", "Success", "The printer or class does not exist."})
            EXPECT_FALSE(outcome.Error.contains(QLatin1String(madeUp))) << qPrintable(outcome.Error);
    }
}

} // namespace
