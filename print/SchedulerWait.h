#pragma once
// A call to the printer's scheduler, run on a thread of its own while the operator waits
// in a window that can be cancelled: a scheduler that stops answering costs the operator
// at most the bound, never the program. The call is told to stop when the operator
// cancels, the bound passes or the program is asked to end, and is left to give up by
// itself, with what it uses kept alive until it ends.

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

// What the call sees of the wait: whether it should give up now.
class SchedulerCall
{
public:
    explicit SchedulerCall(std::chrono::milliseconds bound);
    // True once the operator cancelled or the bound has passed.
    bool Stopped() const;
    // The time left before the bound, at least 0.
    int MillisecondsLeft() const;
    // The operator cancelled (or the program is ending).
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

private:
    const std::chrono::steady_clock::time_point m_deadline;
    std::atomic<bool> m_cancelled{false};
};

// While it lives, the waits for the scheduler refuse the operator's Cancel and say why: a job
// being handed to the queue may have reached it, and a Cancel could not take it back.
class SchedulerCancelHeld
{
public:
    explicit SchedulerCancelHeld(const QString& why);
    ~SchedulerCancelHeld();
    SchedulerCancelHeld(const SchedulerCancelHeld&) = delete;
    SchedulerCancelHeld& operator=(const SchedulerCancelHeld&) = delete;
    static QString Why();

private:
    QString m_outer;
};

enum class SchedulerWaitEnd { Done, Cancelled, OverBound };

// The bound of every call to the scheduler, in milliseconds (30 s unless set).
int SchedulerWaitMilliseconds();
void SetSchedulerWaitMilliseconds(int milliseconds);

// Runs call on a thread of its own and waits for it, within the bound, showing after a
// moment a window named "SchedulerWait" whose button "btnCancel" cancels (greyed, with the
// reason, under a SchedulerCancelHeld). The wait is modal from its start (WaitModality). Done when the
// call came back by itself; its results are then the caller's to read.
SchedulerWaitEnd WaitForScheduler(const QString& what, const std::function<void(SchedulerCall&)>& call);
