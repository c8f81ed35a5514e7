#pragma once
// A client call waits for its server's reply without a bound of its own, and a server stopped
// whole (a process stopped, a machine that hangs, a network cut off) keeps every connection
// open while the kernel or nobody answers for it. While a client call of the process has
// waited longer than a moment, a thread of its own asks each address the process holds a
// connection to (on the port of a server it attached to) for a fresh connection's first answer
// (the protocol's connect request, which the server's listener answers at once even while it
// runs long statements for us): every address at once, each within its own bound. The addresses
// and ports are those of the connections each attach actually made (a server named by a service
// name, a v6 address, a client configured to another port: whatever the connection went to),
// and while an attach is under way the connections it opens are asked too. An address
// that gives none is taken as stopped: the process's connections to that address, and to no
// other, are shut down, and the calls waiting on them end with a lost connection, which the
// program tells as such. A busy server answers, and its long calls go on. The server's name is
// never looked up: what is asked is where the connections go, whatever the name says now.
// A new connection to an address found stopped is asked at once, without waiting for a call to
// wait long, and cut when it is still silent within the bound; an address that answers again
// within the bound, however slowly, is no longer taken as stopped.
// A child process of ours that talks to a server itself (gbak) holds connections the process
// cannot shut down: while it runs it counts as a call waiting, its connections are asked as the
// process's are, and when an address it is connected to is taken as stopped it is ended, so
// that its waiter ends within the same bound.
// Carries: ServerAnswerWatch::Attach, SetBounds, Cuts, AnswersAt, CutConnectionsTo, Child.

#include <QString>

#include <sys/socket.h>
#include <sys/types.h>

#include <chrono>

class ServerAnswerWatch
{
public:
    // While it lives, an attach to a server is under way on this process: the connections the
    // process opens meanwhile are taken as the server's and watched, during the attach and,
    // by the addresses and ports they went to, from then on. An empty server (the engine in
    // this process) watches nothing.
    class Attach
    {
    public:
        explicit Attach(const QString& server);
        ~Attach();
        Attach(const Attach&) = delete;
        Attach& operator=(const Attach&) = delete;

    private:
        int m_id = 0;
    };
    // How long a call must have waited before the addresses are asked (and then again after as
    // long), and how long an address may take to answer.
    static void SetBounds(std::chrono::milliseconds askAfter, std::chrono::milliseconds answerBound);
    // How many times an address was taken as stopped so far: a call that failed while the count
    // moved was cut by the watch.
    static unsigned long Cuts();
    // Whether something listening at the address answers a connect request within the bound:
    // false when it refuses the connection or says nothing.
    static bool AnswersAt(const sockaddr_storage& address, std::chrono::milliseconds bound);
    // Shuts down every open connection of the process to the address, counted among the Cuts
    // when there is one; returns how many.
    static int CutConnectionsTo(const sockaddr_storage& address);

    // While it lives: the child (started by this process, still running) talks to the server,
    // its run counts as a call waiting since now, and the child is ended (SIGKILL) once an
    // address it is connected to is taken as stopped.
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
