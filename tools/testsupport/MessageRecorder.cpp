#include "tools/testsupport/MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    MessageHook = [this](const QString& text, TMsgDlgType type) { shown.emplace_back(text, type); };
    TerminateHook = [this] { ++terminateRequests; };
}

MessageRecorder::~MessageRecorder()
{
    MessageHook = nullptr;
    TerminateHook = nullptr;
}

bool MessageRecorder::contains(const QString& part) const
{
    for (const auto& m : shown)
        if (m.first.contains(part))
            return true;
    return false;
}
