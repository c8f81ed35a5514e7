#include "platform/db/FbApi.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <csignal>

#include <dlfcn.h>
#include <pthread.h>

#include <QFile>
#include <QtDebug>
#include <QStringDecoder>

#include "platform/ondemand/LibraryFailures.h"
#include "platform/text/Cp932.h"

namespace FbApi {

namespace {

// Set once the client has handed out its master: from then on there is an engine to end.
std::atomic<bool> g_clientStarted{false};

thread_local bool t_watched = false;
thread_local int t_depth = 0;
std::atomic<unsigned long> g_callsBegun{0};
// The number of the watched call under way, 0 outside every call.
std::atomic<unsigned long> g_inside{0};

// When the outermost call of one thread began (steady clock ticks), 0 outside every call.
using CallBegun = std::atomic<std::chrono::steady_clock::rep>;

// The threads' call beginnings. Never destroyed: a thread of the client may end after the
// process's exit handlers have run.
struct CallBeginnings
{
    std::mutex guard;
    std::vector<std::shared_ptr<CallBegun>> threads;
};
CallBeginnings& callBeginnings()
{
    static auto* const beginnings = new CallBeginnings;
    return *beginnings;
}

// This thread's entry among them, for the thread's life.
struct ThreadCalls
{
    ThreadCalls()
    {
        CallBeginnings& all = callBeginnings();
        const std::lock_guard lock(all.guard);
        all.threads.push_back(begun);
    }
    ~ThreadCalls()
    {
        CallBeginnings& all = callBeginnings();
        const std::lock_guard lock(all.guard);
        std::erase(all.threads, begun);
    }
    std::shared_ptr<CallBegun> begun = std::make_shared<CallBegun>(0);
    int depth = 0;
};
thread_local ThreadCalls t_calls;

} // namespace

void WatchCallsOfThisThread()
{
    t_watched = true;
}

unsigned long WatchedCallInside()
{
    return g_inside;
}

std::chrono::steady_clock::duration LongestCallWaiting()
{
    using Clock = std::chrono::steady_clock;
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep longest = 0;
    CallBeginnings& all = callBeginnings();
    const std::lock_guard lock(all.guard);
    for (const std::shared_ptr<CallBegun>& begun : all.threads)
        if (const Clock::rep at = *begun; at != 0)
            longest = std::max(longest, now - at);
    return Clock::duration(longest);
}

WatchedCall::WatchedCall()
{
    if (t_calls.depth++ == 0)
        *t_calls.begun = std::chrono::steady_clock::now().time_since_epoch().count();
    if (t_watched && t_depth++ == 0)
        g_inside = ++g_callsBegun;
}

WatchedCall::~WatchedCall()
{
    if (--t_calls.depth == 0)
        *t_calls.begun = 0;
    if (t_watched && --t_depth == 0)
        g_inside = 0;
}

void HoldTerminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

Firebird::IMaster* Master()
{
    static Firebird::IMaster* const master = Firebird::fb_get_master_interface();
    if (!master) // every database step fails here, naming the library and the loader's reason
        throw FbError(FbClientLibraryFailure(), 0, 0);
    g_clientStarted = true;
    return master;
}

Firebird::IUtil* Util()
{
    static Firebird::IUtil* util = Master()->getUtilInterface();
    return util;
}

void ShutdownEngine()
{
    if (!g_clientStarted) // no database step ran: nothing to end, no client to load
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        // The shutdown unloads the engine's library while a thread of the engine may still
        // be on its way out (seen after backups through the services): the library stays
        // mapped, so that thread ends in code that is still there.
        dlopen("libEngine12.so", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        Firebird::IProvider* dispatcher = Master()->getDispatcher();
        Status st;
        try {
            dispatcher->shutdown(&st, 0, fb_shutrsn_app_stopped);
        } catch (const Firebird::FbException& e) {
            qWarning("the database engine did not shut down cleanly: %s",
                     qPrintable(FbError::FromStatus(e.getStatus()).Message()));
        }
        dispatcher->release();
    });
}

QString DecodeMessage(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return Cp932::ToUnicode(bytes);
}

QByteArray EncodeName(const QString& name)
{
    return QFile::encodeName(name);
}

} // namespace FbApi
