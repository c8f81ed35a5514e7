#pragma once
// Starts the embedded database engine ahead of the log-on. A process's first attach pays
// for the engine's one-time start (its plugins, the search for the ICU libraries, the lock
// tables), most of the log-on's wait; a worker thread pays it while the main form and the
// log-on window are built and painted: it attaches the system database the stand-alone
// settings name and detaches again at once.
// Nothing is kept and nothing is shown: the log-on's own attach reports every failure.

#include <functional>
#include <thread>

class SystemDbWarmUp
{
public:
    // Starts the worker when the settings read at start-up name a stand-alone system
    // database; a server connection has no engine in this process to start. afterAttach
    // runs on the worker as soon as the attach call returns, whatever its outcome (the
    // database client puts its own signal handlers in place at its first attach), or at
    // once on the calling thread when no worker starts.
    explicit SystemDbWarmUp(std::function<void()> afterAttach);
    ~SystemDbWarmUp(); // waits for the worker
    SystemDbWarmUp(const SystemDbWarmUp&) = delete;
    SystemDbWarmUp& operator=(const SystemDbWarmUp&) = delete;

private:
    std::thread m_worker;
};
