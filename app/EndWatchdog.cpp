#include "app/EndWatchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/TerminationSignals.h"
#include "platform/db/FbApi.h"

namespace {

// How often the watchdog looks.
constexpr std::chrono::milliseconds kLookEvery{100};

} // namespace

EndWatchdog::EndWatchdog(int graceMs, std::function<bool()> closeUnread, std::function<void(bool closing)> answer)
    : m_graceMs(graceMs)
    , m_closeUnread(std::move(closeUnread))
    , m_answer(std::move(answer))
{
    m_thread = std::thread([this] {
        // The signals it looks at stay the main loop's to read.
        TerminationSignals::HoldInThisThread();
        watch();
    });
}

EndWatchdog::~EndWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // wait: the watchdog's thread, told to stop, waits on nothing else
    m_thread.join();
}

void EndWatchdog::watch()
{
    unsigned long stuckCall = 0;
    auto since = std::chrono::steady_clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, kLookEvery, [this] { return m_stop; })) {
        const unsigned long call = FbApi::WatchedCallInside();
        const bool closing = m_closing;
        if (call == 0 || (!closing && !TerminationSignals::RequestUnread() && !m_closeUnread())) {
            stuckCall = 0;
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (call != stuckCall) { // a request or the close waiting on this call: the grace starts
            stuckCall = call;
            since = now;
            continue;
        }
        if (now - since < std::chrono::milliseconds(m_graceMs))
            continue;
        m_answer(closing);
        std::fflush(nullptr);
        std::_Exit(1);
    }
}
