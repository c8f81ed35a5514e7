#pragma once
// The Firebird client's entry points shared by the database classes: the master
// and utility interfaces, a throwing status per call, and the text rules at the edge.

#include <QByteArray>
#include <QString>

#include <chrono>

#include <firebird/Interface.h>

#include "platform/db/FbError.h"

namespace FbApi {

// Raises FbError (code 0, the text of FbClientLibraryFailure) when the client cannot be loaded.
Firebird::IMaster* Master();
Firebird::IUtil* Util();

// Keeps an embedded name on the engine in this process: without it the client
// would quietly hand the file to a server that happens to hold it.
inline constexpr char kEmbeddedConfig[] = "Providers=Engine12";

// A status that throws Firebird::FbException on error; disposes itself.
class Status : public Firebird::ThrowStatusWrapper
{
public:
    Status() : Firebird::ThrowStatusWrapper(Master()->getStatus()) {}
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// The client calls of one thread (the main thread, which takes the requests to end) are
// watched: a watchdog on another thread can tell that thread inside a call that does not
// come back (another program's lock, a server stopped). Calls of other threads count not.
void WatchCallsOfThisThread();
// The number of watched calls begun so far while the watched thread is inside one now;
// 0 while it is outside every call.
unsigned long WatchedCallInside();

// How long the client call that has waited longest among those of every thread under way now
// has waited; zero while no call is under way. A server stopped whole leaves its calls waiting.
std::chrono::steady_clock::duration LongestCallWaiting();

// Marks a client call for its duration: of the watched thread for the watchdog, of every thread
// for LongestCallWaiting.
class WatchedCall
{
public:
    WatchedCall();
    ~WatchedCall();
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
};

// For a thread of the database's own work: the requests to end (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT) stay blocked in it, since the thread that reads them is the program's main thread.
void HoldTerminationSignals();

// Runs a client call, turning the OO API's exception into FbError.
template <class F>
auto Call(F&& f) -> decltype(f())
{
    const WatchedCall watched;
    try {
        return f();
    } catch (const Firebird::FbException& e) {
        throw FbError::FromStatus(e.getStatus());
    }
}

// Ends every attachment, service and thread of the client and the embedded engine, and
// waits for them; later calls, and a call when no database step ran, do nothing. A program
// calls it once at the end of main, after its own threads are done: left to the client's
// exit handler, the engine would be taken down while the process's other exit work, or a
// thread still inside it, runs.
void ShutdownEngine();

// Declared first in main, so that it ends after everything else of main: ShutdownEngine.
struct EngineShutdownAtEnd
{
    EngineShutdownAtEnd() = default;
    ~EngineShutdownAtEnd() { ShutdownEngine(); }
    EngineShutdownAtEnd(const EngineShutdownAtEnd&) = delete;
    EngineShutdownAtEnd& operator=(const EngineShutdownAtEnd&) = delete;
};

// The engine's messages mix ASCII, file paths (UTF-8) and values in the
// connection character set (Shift_JIS): valid UTF-8 is taken as such, else CP932.
QString DecodeMessage(const QByteArray& bytes);

// File and service names cross as the file system spells them.
QByteArray EncodeName(const QString& name);

} // namespace FbApi
