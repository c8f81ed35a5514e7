#pragma once
// A wait of the calling thread for an end that another party announces: Wait processes
// the thread's events (window messages, queued calls) until End has been called, and
// returns as soon as it has. Nothing polls: End queues the wake-up onto the waiting
// thread. End may come from any thread; a thread that calls it is joined before the
// object goes.

#include <QEventLoop>

#include <atomic>

class TEndWait
{
public:
    TEndWait() = default;
    TEndWait(const TEndWait&) = delete;
    TEndWait& operator=(const TEndWait&) = delete;

    void End();
    void Wait();

private:
    std::atomic<bool> m_ended{false};
    QEventLoop m_loop; // lives on the waiting thread
};
