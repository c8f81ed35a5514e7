#pragma once
// A request to end that the main loop cannot read because the main thread waits inside one
// database call (a query on another program's lock, a server stopped under a statement):
// after a grace the watchdog's own thread gives the answer the close would have given and
// ends the process, so that no request to end waits without bound for the database. A
// thread of its own from construction to destruction; it takes no signal itself.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class EndWatchdog
{
public:
    // answer: run on the watchdog's thread, the main thread stuck, before the process ends
    // with status 1: tells the caller and logs why.
    EndWatchdog(int graceMs, std::function<void()> answer);
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog&) = delete;
    EndWatchdog& operator=(const EndWatchdog&) = delete;

private:
    void watch();

    const int m_graceMs;
    const std::function<void()> m_answer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
