#pragma once
// For tests: stands in for the operator at the message route. While it lives, every
// message the system would show is recorded with its kind and answered: with the next
// queued answer, else its default button (the first unless it names another). A suite dialog can instead be handed to the
// test to act on (onDialog). A request to end the application is counted.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "core/MessageHook.h"

class QObject;

class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // The modal result (mrOk, mrYes, ...) that answers the next message.
    void answer(int result) { m_answers.push_back(result); }
    // Whether a recorded message contains the text.
    bool contains(const QString& part) const;
    // The recorded texts in order.
    QStringList texts() const;

    std::vector<std::pair<QString, TMsgDlgType>> shown;
    int terminateRequests = 0;
    // When set, called with each message as it is recorded, before it is answered.
    std::function<void(const TMessage& message)> onShown;
    // When set, a suite dialog is passed here, set up and not yet shown; the test opens it
    // (QDialog::open), acts on it and answers its result.
    std::function<int(QObject* dialog)> onDialog;

private:
    int take(const TMessage& message);

    std::deque<int> m_answers;
};
