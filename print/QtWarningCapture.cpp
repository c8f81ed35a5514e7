/*
 * Collects the warnings of one thread for the captures alive on it. A single message handler,
 * shared by the process, offers each warning to the captures made on the emitting thread, which
 * keep those with a matching prefix, then passes the message on. The first capture puts the
 * handler into Qt's chain and the last one to go tries to take it out. One mutex guards the list
 * and the chain, another each capture's messages.
 */
#include "print/QtWarningCapture.h"

#include <QList>
#include <QMutexLocker>
#include <QThread>

#include <utility>

// The captures alive and the handler that was installed before this one.
struct QtWarningCaptures
{
    static QtWarningCaptures& instance()
    {
        static QtWarningCaptures captures;
        return captures;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QtWarningCaptures& self = instance();
        QtMessageHandler next = nullptr;
        {
            QMutexLocker lock(&self.mutex);
            // The values of QtMsgType are not in order of severity (info comes last), so the two
            // harmless kinds are named rather than compared by rank.
            if (type != QtDebugMsg && type != QtInfoMsg) {
                const Qt::HANDLE thread = QThread::currentThreadId();
                for (QtWarningCapture* capture : std::as_const(self.active)) {
                    if (capture->m_thread == thread)
                        capture->offer(message);
                }
            }
            next = self.previous;
        }
        // Called with the mutex released: a handler that warns, or makes a capture itself, would
        // otherwise lock it a second time and hang.
        if (next)
            next(type, context, message);
    }

    QMutex mutex;
    QList<QtWarningCapture*> active;
    bool installed = false; // handle is in the chain of handlers
    QtMessageHandler previous = nullptr;
};

QtWarningCapture::QtWarningCapture(QStringList prefixes)
    : m_prefixes(std::move(prefixes)), m_thread(QThread::currentThreadId())
{
    QtWarningCaptures& captures = QtWarningCaptures::instance();
    QMutexLocker lock(&captures.mutex);
    if (!std::exchange(captures.installed, true))
        captures.previous = qInstallMessageHandler(&QtWarningCaptures::handle);
    captures.active.append(this);
}

QtWarningCapture::~QtWarningCapture()
{
    QtWarningCaptures& captures = QtWarningCaptures::instance();
    QMutexLocker lock(&captures.mutex);
    // Waits for the mutex, so no other thread's message is still walking the list with this
    // capture in it.
    captures.active.removeOne(this);
    if (!captures.active.isEmpty())
        return;
    // The chain as it was, unless a handler came after this one and passes messages on
    // to it: then this one stays between, passing everything on.
    const QtMessageHandler top = qInstallMessageHandler(captures.previous);
    // With a later handler on top, installed stays true; the next capture must not install handle
    // again, or previous would lead back to handle without end.
    if (top == &QtWarningCaptures::handle)
        captures.installed = false;
    else
        qInstallMessageHandler(top);
}

QStringList QtWarningCapture::Messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

void QtWarningCapture::offer(const QString& message)
{
    for (const QString& prefix : m_prefixes) {
        if (message.startsWith(prefix)) {
            QMutexLocker lock(&m_mutex);
            m_messages.append(message);
            return;
        }
    }
}
