#pragma once
// A bound on the client's calls over one connection to a server. The client waits for a
// server's reply without a bound of its own (a server stopped or cut off keeps the
// connection open and never answers): the connection is found among the process's sockets
// as the one opened to the server's port while it was made, and a call still waiting when
// the bound passes is ended by shutting that connection down, which the client reports as a
// lost connection. A thread of its own watches while a call runs, the attach included.
// CutAll ends the calls of every bound of the process the same way at once: the operator's
// Cancel of a wait on the server.
// Carries: Connect, Run, CutOff, CutAll.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

class ServerCallBound
{
public:
    // host: "host", "host/port" or "" (embedded: nothing to bound, calls run as they are).
    ServerCallBound(const QString& host, std::chrono::milliseconds bound);
    ~ServerCallBound();
    ServerCallBound(const ServerCallBound&) = delete;
    ServerCallBound& operator=(const ServerCallBound&) = delete;

    // Runs the call that makes the connection, taking note of the socket it opened.
    void Connect(const std::function<void()>& connect);
    // Runs a call over the connection within the bound.
    void Run(const std::function<void()>& call);
    // Whether a call was cut off at the bound or by CutAll (the connection is gone).
    bool CutOff() const;
    // Cuts the connection of every bound alive in the process now, its attach included, as
    // the bound does when it passes; calls begun later over them fail at once. Any thread.
    static void CutAll();

private:
    void watch();
    void cutNow();
    // The sockets to the server's port opened since the attach began.
    std::set<int> openedSince() const;

    const int m_port;
    const std::chrono::milliseconds m_bound;
    int m_socket = -1;
    std::set<int> m_before; // written before the watching thread starts
    bool m_connecting = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_inCall = false;
    bool m_cutOff = false;
    bool m_cutAsked = false; // by CutAll
    bool m_stop = false;
    std::chrono::steady_clock::time_point m_due;
    std::thread m_thread;
};
