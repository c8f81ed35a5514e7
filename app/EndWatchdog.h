#pragma once
// A request to end (a termination signal, the caller's close) that the main loop cannot
// read because the main thread waits inside one database call (a query on another program's
// lock, a server stopped under a statement): after a grace the watchdog's own thread gives
// the answer the close would have given and ends the process, so that no request to end
// waits without bound for the database. The same once the request has been read: no one
// waits at that window for the calls that follow (an attach a dismissed dialog would make,
// the close's own detach and log-on record's delete), so each of them gets the grace too. A thread of its own from
// construction to destruction; it takes no signal itself.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class EndWatchdog
{
public:
    // closeUnread: whether the caller's close waits unread, asked on the watchdog's thread
    // (a termination signal it sees itself); answer: run on the watchdog's thread, the main
    // thread stuck, before the process ends with status 1: tells the caller and logs why;
    // closing: the call was one of the close's.
    EndWatchdog(int graceMs, std::function<bool()> closeUnread, std::function<void(bool closing)> answer);
    ~EndWatchdog();
    EndWatchdog(const EndWatchdog&) = delete;
    EndWatchdog& operator=(const EndWatchdog&) = delete;

    // A request to end has been read: from now on every database call of the watched
    // thread ends within the grace, or the process does.
    void CloseBegun() { m_closing = true; }

private:
    void watch();

    const int m_graceMs;
    const std::function<bool()> m_closeUnread;
    const std::function<void(bool closing)> m_answer;
    std::atomic<bool> m_closing{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
