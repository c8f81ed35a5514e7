/*
 * Routes both process hooks to one object for as long as it lives. The hooks capture this, so the
 * destructor empties them; two recorders alive at once would overwrite each other's.
 */
#include "tools/testsupport/MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    MessageHook = [this](const TMessage& message) { return take(message); };
    TerminateHook = [this] { ++terminateRequests; };
}

MessageRecorder::~MessageRecorder()
{
    MessageHook = nullptr;
    TerminateHook = nullptr;
}

int MessageRecorder::take(const TMessage& message)
{
    shown.emplace_back(message.text, message.type);
    // Runs before the queue is read, so onShown can still call answer() for this very message.
    if (onShown)
        onShown(message);
    // Returns ahead of the queue, so queued answers stay for later messages.
    if (message.dialog && onDialog)
        return onDialog(message.dialog);
    if (!m_answers.empty()) {
        const int result = m_answers.front();
        m_answers.pop_front();
        return result;
    }
    if (message.defaultResult != 0)
        return message.defaultResult;
    return message.results.empty() ? mrOk : message.results.front();
}

QStringList MessageRecorder::texts() const
{
    QStringList list;
    for (const auto& m : shown)
        list << m.first;
    return list;
}

bool MessageRecorder::contains(const QString& part) const
{
    for (const auto& m : shown)
        if (m.first.contains(part))
            return true;
    return false;
}
