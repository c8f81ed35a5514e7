#pragma once
// A client call waits for its server's reply without a bound of its own, and a server stopped
// whole (a process stopped, a machine that hangs, a network cut off) keeps every connection
// open while the kernel or nobody answers for it. While a client call of the process has
// waited longer than a moment, a thread of its own asks each server the process has attached
// to for a fresh connection's first answer (the protocol's connect request, which the server's
// listener answers at once even while it runs long statements for us). A server that gives
// none within the bound is taken as stopped: every connection of the process to it is shut
// down, and the calls waiting on them end with a lost connection, which the program tells as
// such. A busy server answers, and its long calls go on.
// A child process of ours that talks to a server itself (gbak) holds connections the watch
// cannot shut down: while it runs it counts as a call waiting, and when its server is taken
// as stopped it is ended, so that its waiter ends within the same bound.
// Carries: ServerAnswerWatch::Watch, SetBounds, Cuts, Answers, CutConnectionsTo, Child.

#include <QString>

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>
#include <vector>

class ServerAnswerWatch
{
public:
    // A server ("host", "host/port" or "host/service") the process attaches to: watched from now on.
    static void Watch(const QString& server);
    // How long a call must have waited before the servers are asked (and then again after as
    // long), and how long a server may take to answer.
    static void SetBounds(std::chrono::milliseconds askAfter, std::chrono::milliseconds answerBound);
    // How many times a server was taken as stopped so far: a call that failed while the count
    // moved was cut by the watch (one server may go by several names, each watched).
    static unsigned long Cuts();
    // Whether the server answers a connect request within the bound: false when it cannot be
    // reached or says nothing. Its addresses go to `addresses` (may be null).
    static bool Answers(const QString& server, std::chrono::milliseconds bound,
                        std::vector<sockaddr_storage>* addresses = nullptr);
    // Shuts down every connection of the process to one of the addresses, counted among the
    // Cuts when there is one; returns how many.
    static int CutConnectionsTo(const std::vector<sockaddr_storage>& addresses);

    // While it lives: the child (started by this process, still running) talks to the server,
    // its run counts as a call waiting since now, and the child is ended (SIGKILL) once the
    // server is taken as stopped.
    class Child
    {
    public:
        Child(pid_t pid, const QString& server);
        ~Child();
        Child(const Child&) = delete;
        Child& operator=(const Child&) = delete;
        // Whether the watch ended the child.
        bool Ended() const;

    private:
        int m_id;
    };
};
