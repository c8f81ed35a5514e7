#include "print/QtWarningCapture.h"

#include <QList>
#include <QMutexLocker>

#include <utility>

// The captures alive and the handler that was installed before the first of them.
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
            if (type != QtDebugMsg && type != QtInfoMsg) {
                for (QtWarningCapture* capture : std::as_const(self.active))
                    capture->offer(message);
            }
            next = self.previous;
        }
        if (next)
            next(type, context, message);
    }

    QMutex mutex;
    QList<QtWarningCapture*> active;
    QtMessageHandler previous = nullptr;
};

QtWarningCapture::QtWarningCapture(QStringList prefixes) : m_prefixes(std::move(prefixes))
{
    QtWarningCaptures& captures = QtWarningCaptures::instance();
    QMutexLocker lock(&captures.mutex);
    if (captures.active.isEmpty())
        captures.previous = qInstallMessageHandler(&QtWarningCaptures::handle);
    captures.active.append(this);
}

QtWarningCapture::~QtWarningCapture()
{
    QtWarningCaptures& captures = QtWarningCaptures::instance();
    QMutexLocker lock(&captures.mutex);
    captures.active.removeOne(this);
    if (captures.active.isEmpty())
        qInstallMessageHandler(std::exchange(captures.previous, nullptr));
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
