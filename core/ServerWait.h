#pragma once
// How a backup or restore waits on its server: the blocking call (a services request, gbak)
// goes on while the main thread handles its events, so that the progress window stays
// painted and takes the operator's Cancel. Cancel cuts the call's connection (or ends gbak,
// this program's own child): the call ends at once and the run goes its failure road, and
// every later call of the run fails before it begins. A step that must not be broken off (a
// restore's putting in place) holds the Cancel meanwhile and says why.
// Carries: ServerWait::Call, Process, Cancel, Cancelled, Run, Hold, CancelledError.

#include <QString>

#include <functional>
#include <stdexcept>

class QProcess;

class ServerWait
{
public:
    // What a call cut by Cancel throws, and every call of the run after it.
    class CancelledError : public std::runtime_error
    {
    public:
        CancelledError();
    };

    // The span of one run the operator may cancel (its progress window's life): a Cancel
    // stands until the run ends. Outside one, a Cancel ends only the call under way.
    class Run
    {
    public:
        Run();
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
    };

    // While it lives, Cancel is refused with `why`.
    class Hold
    {
    public:
        explicit Hold(const QString& why);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QString m_outer;
    };

    // Runs the call on a thread of its own while this thread handles its events; returns or
    // throws as the call did, or throws CancelledError when the run was cancelled.
    static void Call(const std::function<void()>& call);
    // Waits for a started child to end while this thread handles its events; Cancel kills it
    // (then CancelledError), as does a run cancelled before the wait began.
    static void Process(QProcess& child);

    // The operator's Cancel, on the main thread: ends the wait under way. Returns why it is
    // held, empty when it was taken.
    static QString Cancel();
    // Whether the run under way was cancelled.
    static bool Cancelled();
};
