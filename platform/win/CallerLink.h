#pragma once
// The link to a calling program's window. The window handle of the command line
// names a local socket "caller-<handle>" in the runtime folder on which the calling
// program listens. One line per event goes out: "disable", "enable", "foreground",
// "post <message> <wParam> <lParam>"; a line "close" coming in is the window-close
// message. Without the socket there is no such window: every call does nothing,
// as a failed EnableWindow or PostMessage would.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <mutex>

class QLocalSocket;

class CallerLink : public QObject
{
    Q_OBJECT
public:
    explicit CallerLink(QObject* parent = nullptr);
    ~CallerLink() override;

    static QString SocketPath(qint64 windowHandle);

    // False when no calling program listens for that handle.
    bool Connect(qint64 windowHandle);
    bool Connected() const;

    void EnableWindow(bool enable);
    void SetForegroundWindow();
    void PostMessage(int message, qint64 wParam, qint64 lParam);
    // Foreground, enable and the result in one write on the link's socket, from any thread,
    // for an end that cannot wait for the thread that owns the link (stuck in a call that
    // does not come back). Nothing else may write on the link meanwhile.
    void AnswerFromAnyThread(int message, qint64 wParam, qint64 lParam);
    // Whether a "close" line has come that the owning thread has not read yet, from any
    // thread: a thread stuck in a call that does not come back reads nothing, and its
    // close must still be answered.
    bool CloseUnread() const;

signals:
    void CloseRequested();

private:
    void sendLine(const QByteArray& line);
    void readLines();

    QLocalSocket* m_socket = nullptr;
    // The socket once more, for looking at what waits unread without taking it: set at
    // Connect, before any other thread looks, and closed only with the link.
    int m_peekFd = -1;
    // The part of a line the socket has read into its buffer, kept for other threads.
    mutable std::mutex m_partGuard;
    QByteArray m_partRead;
};
