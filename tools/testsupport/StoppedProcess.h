#pragma once
// For tests: a process stopped (SIGSTOP) from construction, or from Stop(), until Go() or the
// end, when it goes on (SIGCONT). A server stopped so keeps its connections and answers none.

#include <csignal>
#include <sys/types.h>

class StoppedProcess
{
public:
    explicit StoppedProcess(pid_t pid, bool now = true) : m_pid(pid)
    {
        if (now)
            Stop();
    }
    ~StoppedProcess() { Go(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool Stop() { return m_stopped = ::kill(m_pid, SIGSTOP) == 0; }
    void Go()
    {
        if (m_stopped)
            ::kill(m_pid, SIGCONT);
        m_stopped = false;
    }
    bool Stopped() const { return m_stopped; }

private:
    pid_t m_pid;
    bool m_stopped = false;
};
