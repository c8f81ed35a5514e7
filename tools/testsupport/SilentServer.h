#pragma once
// A database server that takes the connection and never answers it: a listening socket on
// loopback whose connections nobody reads. The test's own; closed with it.

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

class SilentServer
{
public:
    SilentServer() { m_listening = m_server.listen(QHostAddress::LocalHost, 0); }
    bool Listening() const { return m_listening; }
    // The server's name as the settings give it.
    QString Host() const { return QStringLiteral("127.0.0.1/%1").arg(m_server.serverPort()); }
    // A client has connected (and waits for an answer).
    bool Connected() { return m_server.hasPendingConnections() || m_server.waitForNewConnection(60000); }
    // The listening socket, whose newConnection a waiting thread's events report.
    QTcpServer* Socket() { return &m_server; }

private:
    QTcpServer m_server;
    bool m_listening = false;
};
