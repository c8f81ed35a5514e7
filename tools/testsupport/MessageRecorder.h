#pragma once
// For tests: stands in for the operator's message boxes. While it lives, every message
// the system would show is recorded with its kind, and a request to end the application
// is counted instead of acted on.

#include <QString>

#include <utility>
#include <vector>

#include "core/MessageHook.h"

class MessageRecorder
{
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Whether a recorded message contains the text.
    bool contains(const QString& part) const;

    std::vector<std::pair<QString, TMsgDlgType>> shown;
    int terminateRequests = 0;
};
