#pragma once
// When the display connection dies (the X server ends), the window system's plugin warns
// and ends the process with exit() from inside the event loop; the database client's exit
// handlers then wait on attachments that were never closed, and the process spins on,
// holding its log-on and its data set. With this in place the warning runs the normal
// close of the databases without the window system (no boxes: messages go to the log)
// and the process ends at once. A write to the display that is gone fails rather than
// ending the process by SIGPIPE first. Carries: InstallDisplayLossClose, DisplayLossAnswer.

#include <functional>

// Once, after the application object is made.
void InstallDisplayLossClose();

// While it lives, a display lost runs `answer` once the databases are closed, before the
// process ends: the calling program is told the result. One at a time.
class DisplayLossAnswer
{
public:
    explicit DisplayLossAnswer(std::function<void()> answer);
    ~DisplayLossAnswer();
    DisplayLossAnswer(const DisplayLossAnswer&) = delete;
    DisplayLossAnswer& operator=(const DisplayLossAnswer&) = delete;
};
