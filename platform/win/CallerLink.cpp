#include "platform/win/CallerLink.h"

#include <algorithm>
#include <mutex>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QtDebug>

#include "platform/win/PathUtil.h"
#include "platform/win/SystemInfo.h"

namespace {
constexpr int kTimeoutMs = 2000;
// The caller sends short lines ("close"): a longer line is not a caller speaking, and
// the link is dropped before it can grow without end.
constexpr qint64 kMaxLine = 1024;
}

CallerLink::CallerLink(QObject* parent)
    : QObject(parent)
{
}

CallerLink::~CallerLink()
{
    if (m_peekFd >= 0)
        ::close(m_peekFd);
}

QString CallerLink::SocketPath(qint64 windowHandle)
{
    return PathUtil::Join(SystemInfo::RuntimeFolder(), QStringLiteral("caller-%1").arg(windowHandle));
}

bool CallerLink::Connect(qint64 windowHandle)
{
    delete m_socket;
    if (m_peekFd >= 0)
        ::close(m_peekFd);
    m_peekFd = -1;
    m_socket = new QLocalSocket(this);
    m_socket->connectToServer(SocketPath(windowHandle));
    if (!m_socket->waitForConnected(kTimeoutMs)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    m_socket->setReadBufferSize(kMaxLine);
    m_peekFd = ::fcntl(static_cast<int>(m_socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    {
        const std::lock_guard lock(m_partGuard);
        m_partRead.clear();
    }
    connect(m_socket, &QLocalSocket::readyRead, this, &CallerLink::readLines);
    return true;
}

bool CallerLink::Connected() const
{
    return m_socket && m_socket->state() == QLocalSocket::ConnectedState;
}

void CallerLink::EnableWindow(bool enable)
{
    sendLine(enable ? "enable" : "disable");
}

void CallerLink::SetForegroundWindow()
{
    sendLine("foreground");
}

void CallerLink::PostMessage(int message, qint64 wParam, qint64 lParam)
{
    sendLine(QStringLiteral("post %1 %2 %3").arg(message).arg(wParam).arg(lParam).toLatin1());
}

void CallerLink::AnswerFromAnyThread(int message, qint64 wParam, qint64 lParam)
{
    if (!m_socket)
        return;
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    const QByteArray lines = QByteArrayLiteral("foreground\nenable\n")
                             + QStringLiteral("post %1 %2 %3\n").arg(message).arg(wParam).arg(lParam).toLatin1();
    qsizetype sent = 0;
    while (fd >= 0 && sent < lines.size()) {
        const ssize_t n = ::send(fd, lines.constData() + sent, static_cast<size_t>(lines.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

bool CallerLink::CloseUnread() const
{
    if (m_peekFd < 0)
        return false;
    // A stream keeps no write boundaries: the start of the line may already be in the
    // socket's buffer, read there before the wait began, and its end still in the kernel's.
    QByteArray unread;
    {
        const std::lock_guard lock(m_partGuard);
        unread = m_partRead;
    }
    char waiting[kMaxLine];
    const ssize_t n = ::recv(m_peekFd, waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0)
        unread.append(waiting, n);
    // Whole lines only.
    const QList<QByteArray> lines = unread.left(unread.lastIndexOf('\n') + 1).split('\n');
    return std::any_of(lines.begin(), lines.end(), [](const QByteArray& line) { return line.trimmed() == "close"; });
}

void CallerLink::sendLine(const QByteArray& line)
{
    if (!Connected())
        return;
    m_socket->write(line + '\n');
    // The result is posted while the program ends: it must leave before the process does.
    m_socket->waitForBytesWritten(kTimeoutMs);
}

void CallerLink::readLines()
{
    while (m_socket->canReadLine()) {
        if (m_socket->readLine(kMaxLine + 1).trimmed() == "close")
            emit CloseRequested();
    }
    if (m_socket->bytesAvailable() >= kMaxLine) {
        qWarning("caller link dropped: a line longer than %lld bytes", static_cast<long long>(kMaxLine));
        // The connection itself, which the look-only descriptor would keep open.
        ::shutdown(m_peekFd, SHUT_RDWR);
        m_socket->abort();
    }
    const QByteArray part = m_socket->peek(kMaxLine);
    const std::lock_guard lock(m_partGuard);
    m_partRead = part;
}
