#include "exchange/relay/TRelayClient.h"

#include <QSslConfiguration>
#include <QSslSocket>

#include "exchange/relay/TRelayRequest.h"

namespace {
// The longest reply line read: the relay's lines are a few dozen bytes, so a peer that
// sends more without a line end is not the relay and is not buffered further.
constexpr qsizetype kMaxLineBytes = 8 * 1024;
} // namespace

TRelayClient::TRelayClient(TRelaySettings settings)
    : m_settings(std::move(settings))
{
}

TRelayClient::~TRelayClient() = default;

TRelayOutcome TRelayClient::Request(const TRelayRequest& request)
{
    if (!request.IsSafe())
        return TRelayOutcome::Refused;

    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setProtocol(QSsl::TlsV1_2OrLater);
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_settings.CaFile.isEmpty())
        conf.addCaCertificates(m_settings.CaFile);
    m_socket->setSslConfiguration(conf);
    m_socket->setReadBufferSize(kMaxLineBytes);
    m_socket->connectToHostEncrypted(m_settings.Host, quint16(m_settings.Port));
    if (!m_socket->waitForEncrypted(m_settings.ConnectTimeoutMs))
        return TRelayOutcome::ConnectFailed;

    const QByteArray block = request.Line() + "\r\nHost: " + m_settings.Host.toLatin1()
        + "\r\nUser-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n";
    m_clock.start();
    m_socket->write(block);
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(int(std::max<qint64>(1, m_settings.ReadTimeoutMs - m_clock.elapsed()))))
            return TRelayOutcome::ExchangeFailed;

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
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf >= 0) {
            line = m_buffer.left(lf);
            m_buffer.remove(0, lf + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return true;
        }
        if (m_buffer.size() > kMaxLineBytes)
            return false;
        const qint64 left = m_settings.ReadTimeoutMs - m_clock.elapsed();
        if (!m_socket || left <= 0)
            return false;
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(int(left))) {
            // A last line without LF still counts once the server has closed.
            if (m_buffer.isEmpty() || m_socket->state() != QAbstractSocket::UnconnectedState)
                return false;
            line = m_buffer;
            m_buffer.clear();
            return true;
        }
        m_buffer += m_socket->read(kMaxLineBytes + 1 - m_buffer.size());
    }
}
