#include "exchange/relay/TRelayClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <limits>

#include "core/SystemUtils.h"
#include "exchange/relay/TRelayRequest.h"

namespace {
// The longest reply line read: the relay's lines are a few dozen bytes, so a peer that
// sends more without a line end is not the relay and is not buffered further.
constexpr qsizetype kMaxLineBytes = 8 * 1024;
// The longest reply: the folder list, the longest, is about a hundred such lines.
constexpr qsizetype kMaxReplyBytes = 64 * 1024;
} // namespace

TRelayClient::TRelayClient(TRelaySettings settings)
    : m_settings(std::move(settings))
{
}

TRelayClient::~TRelayClient() = default;

TRelayOutcome TRelayClient::Request(const TRelayRequest& request)
{
    m_buffer.clear();
    m_closed = false;
    m_started = false;
    m_status.clear();
    m_time.clear();
    if (!request.IsSafe())
        return TRelayOutcome::Refused;

    TRelayOutcome outcome = TRelayOutcome::ExchangeFailed;
    fnRunWhileWaiting([&] { outcome = exchange(request); });
    if (outcome != TRelayOutcome::Ok)
        return outcome;

    QByteArray line;
    for (int n = 1; n <= request.StatusLine(); ++n) {
        if (!ReadLine(line))
            return TRelayOutcome::ExchangeFailed;
        if (n == 5 && request.StatusLine() == 6)
            m_time = line.mid(7);
    }
    m_status = line.mid(10, 3);
    return TRelayOutcome::Ok;
}

TRelayOutcome TRelayClient::exchange(const TRelayRequest& request)
{
    // The loop first: it gives this thread the event dispatcher the socket's notifiers need.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    QSslSocket socket;
    QObject::connect(&socket, &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::bytesWritten, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QSslSocket::errorOccurred, &loop, &QEventLoop::quit);
    {
        const std::lock_guard hold(m_lock);
        if (m_cancel)
            return TRelayOutcome::Cancelled;
        m_loop = &loop;
    }
    const auto unregister = qScopeGuard([this] {
        const std::lock_guard hold(m_lock);
        m_loop = nullptr;
    });
    // Handles the socket's events until done() holds, the connection has gone, the time is
    // up or Cancel asks; whether done() holds.
    const auto waitUntil = [&](const std::function<bool()>& done, qint64 ms) {
        deadline.start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        while (!done() && !m_cancel && deadline.isActive() && socket.state() != QAbstractSocket::UnconnectedState)
            // wait: the relay call's own thread, no window; bounded by the deadline
            loop.exec();
        deadline.stop();
        return done();
    };

    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.CaFile.isEmpty())
        conf.addCaCertificates(m_settings.CaFile);
    socket.setSslConfiguration(conf);
    socket.setReadBufferSize(kMaxLineBytes);
    socket.connectToHostEncrypted(m_settings.Host, quint16(m_settings.Port));
    if (!waitUntil([&] { return socket.isEncrypted(); }, m_settings.ConnectTimeoutMs))
        return m_cancel ? TRelayOutcome::Cancelled : TRelayOutcome::ConnectFailed;

    const QByteArray block = request.Line() + "\r\nHost: " + m_settings.Host.toLatin1()
        + "\r\nUser-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n";
    QElapsedTimer clock;
    clock.start();
    socket.write(block);
    if (!waitUntil([&] { return socket.bytesToWrite() == 0; }, m_settings.ReadTimeoutMs))
        return m_cancel ? TRelayOutcome::Cancelled : TRelayOutcome::ExchangeFailed;

    // What came by the deadline counts; whether it holds the lines asked for is the caller's.
    bool tooLong = false;
    const auto replyEnded = [&] {
        m_buffer += socket.read(kMaxReplyBytes + 1 - m_buffer.size());
        tooLong = m_buffer.size() > kMaxReplyBytes || m_buffer.size() - (m_buffer.lastIndexOf('\n') + 1) > kMaxLineBytes;
        return tooLong || (socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0);
    };
    m_closed = waitUntil(replyEnded, m_settings.ReadTimeoutMs - clock.elapsed()) && !tooLong;
    if (m_cancel)
        return TRelayOutcome::Cancelled;
    return tooLong ? TRelayOutcome::ExchangeFailed : TRelayOutcome::Ok;
}

void TRelayClient::Cancel()
{
    const std::lock_guard hold(m_lock);
    m_cancel = true;
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

bool TRelayClient::ReadLine(QByteArray& line)
{
    while (readRawLine(line)) {
        if (m_started || !line.isEmpty()) {
            m_started = true;
            return true;
        }
    }
    return false;
}

bool TRelayClient::readRawLine(QByteArray& line)
{
    const qsizetype lf = m_buffer.indexOf('\n');
    if (lf < 0) {
        // A last line without LF still counts once the server has closed.
        if (m_buffer.isEmpty() || !m_closed)
            return false;
        line = m_buffer;
        m_buffer.clear();
        return true;
    }
    if (lf > kMaxLineBytes)
        return false;
    line = m_buffer.left(lf);
    m_buffer.remove(0, lf + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}
