#pragma once
// One relay control exchange on its own TLS connection (TLS 1.2 or later, the
// server's certificate checked against the system's CAs and the CaFile setting,
// and against the relay host name). Writes the request line, "Host: ",
// "User-Agent: Talvine", "Connection: Close" and an empty line, each ending in
// CR LF, then one more CR LF. Reply lines end at LF (a CR before it is dropped);
// empty lines before the first one are skipped; a line longer than 8 KB fails the
// exchange.
// The exchange runs on a worker thread while the calling thread goes on handling its
// events, so the step window repaints and its cancel reaches Cancel. The reply is read
// there whole, up to the server's close (Connection: Close) or the read time-out from
// the request's sending; ReadLine then hands out its lines.

#include <QByteArray>

#include <atomic>
#include <mutex>

#include "exchange/relay/TRelaySettings.h"

class QEventLoop;
class TRelayRequest;

enum class TRelayOutcome {
    Ok,             // the status line was read
    Refused,        // a value would break the request line: nothing was sent
    ConnectFailed,  // no connection, no TLS, a certificate refused, or the connect time-out
    ExchangeFailed, // the reply broke off, ended early, had a line too long or took longer than the read time-out
    Cancelled,      // Cancel stopped the exchange
};

class TRelayClient
{
public:
    explicit TRelayClient(TRelaySettings settings);
    ~TRelayClient();
    TRelayClient(const TRelayClient&) = delete;
    TRelayClient& operator=(const TRelayClient&) = delete;

    const TRelaySettings& Settings() const { return m_settings; }
    // Connects, sends and reads the reply; Ok once its status line is there.
    TRelayOutcome Request(const TRelayRequest& request);
    // Characters 11-13 of the status line (shorter when the line is).
    const QByteArray& Status() const { return m_status; }
    // Line 5 of a completion reply from character 8: "yyyymmddhhnn".
    const QByteArray& TimeText() const { return m_time; }
    // The next reply line; false when the reply has ended.
    bool ReadLine(QByteArray& line);
    // Stops the running exchange and refuses further ones; callable from any thread.
    void Cancel();

private:
    // Runs on the worker: the socket lives and goes there.
    TRelayOutcome exchange(const TRelayRequest& request);
    bool readRawLine(QByteArray& line);

    TRelaySettings m_settings;
    QByteArray m_buffer;    // the reply as read, less the lines handed out
    bool m_closed = false;  // the server closed the reply
    bool m_started = false; // a non-empty line has been read
    QByteArray m_status;
    QByteArray m_time;
    std::atomic<bool> m_cancel{false};
    std::mutex m_lock;             // guards m_loop against the worker's end
    QEventLoop* m_loop = nullptr; // the worker's wait, for Cancel to wake
};
