#pragma once
// Qt's warnings of a kind, collected while an object of this class lives: Qt reports
// some failures only there (the PDF writer's "qCompress: Not enough memory", a thread
// that could not start) and carries on as if all went well. Only the warnings of the
// thread that made the capture are its own: another thread's words say nothing of this
// work. Every message still goes on to the handler that was there before, and a handler
// installed while a capture lives stays installed after it. Captures may nest.

#include <QMutex>
#include <QString>
#include <QStringList>

class QtWarningCapture
{
public:
    // Warnings and worse, emitted on this thread, whose text starts with one of prefixes.
    explicit QtWarningCapture(QStringList prefixes);
    ~QtWarningCapture();
    QtWarningCapture(const QtWarningCapture&) = delete;
    QtWarningCapture& operator=(const QtWarningCapture&) = delete;

    // The captured messages so far.
    QStringList Messages() const;

private:
    friend struct QtWarningCaptures;
    void offer(const QString& message);

    const QStringList m_prefixes;
    const Qt::HANDLE m_thread; // the thread whose warnings are taken
    mutable QMutex m_mutex;
    QStringList m_messages;
};
