#pragma once
// One relay control exchange on its own TLS connection (TLS 1.2 or later, the
// server's certificate checked against the system's CAs and the CaFile setting,
// and against the relay host name). Writes the request line, "Host: ",
// "User-Agent: Talvine", "Connection: Close" and an empty line, each ending in
// CR LF, then one more CR LF. Reply lines end at LF (a CR before it is dropped);
// empty lines before the first one are skipped; a line longer than 8 KB fails the
// exchange. The connection goes when the client goes.

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>

#include "exchange/relay/TRelaySettings.h"

class QSslSocket;
class TRelayRequest;

enum class TRelayOutcome {
    Ok,             // the status line was read
    Refused,        // a value would break the request line: nothing was sent
    ConnectFailed,  // no connection, no TLS, a certificate refused, or the connect time-out
    ExchangeFailed, // the reply broke off, ended early, had a line too long or took longer than the read time-out
};

class TRelayClient
{
public:
    explicit TRelayClient(TRelaySettings settings);
    ~TRelayClient();
    TRelayClient(const TRelayClient&) = delete;
    TRelayClient& operator=(const TRelayClient&) = delete;

    // Connects, sends and reads to the request's status line.
    TRelayOutcome Request(const TRelayRequest& request);
    // Characters 11-13 of the status line (shorter when the line is).
    const QByteArray& Status() const { return m_status; }
    // Line 5 of a completion reply from character 8: "yyyymmddhhnn".
    const QByteArray& TimeText() const { return m_time; }
    // The next reply line; false when the reply has ended or the time is up.
    bool ReadLine(QByteArray& line);

private:
    bool readRawLine(QByteArray& line);

    TRelaySettings m_settings;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_started = false; // a non-empty line has been read
    QElapsedTimer m_clock;  // since the request was sent
    QByteArray m_status;
    QByteArray m_time;
};
