#include "core/ServerWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <exception>

#include "core/SystemUtils.h"
#include "platform/db/ServerCallBound.h"

namespace {

// All of it is the main thread's: the waits, the Cancel and the holds run there.
bool g_cancelled = false;
int g_runs = 0;
QString g_heldWhy;
std::function<void()> g_cutWait; // ends the wait under way

// Makes `cut` the one that ends the wait under way, for its scope.
class WaitCut
{
public:
    explicit WaitCut(std::function<void()> cut) : m_outer(std::exchange(g_cutWait, std::move(cut))) {}
    ~WaitCut() { g_cutWait = std::move(m_outer); }
    WaitCut(const WaitCut&) = delete;
    WaitCut& operator=(const WaitCut&) = delete;

private:
    std::function<void()> m_outer;
};

// The waits handle the events of the application's thread. Elsewhere (no application, another
// thread) no window waits on them, and the call simply runs.
bool waitsWithEvents()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// A wait outside any run starts uncancelled: a Cancel counts for the call it ended only.
void beginWait()
{
    if (g_runs == 0)
        g_cancelled = false;
    if (g_cancelled)
        throw ServerWait::CancelledError();
}

} // namespace

ServerWait::CancelledError::CancelledError()
    : std::runtime_error("cancelled by the operator")
{
}

ServerWait::Run::Run()
{
    if (g_runs++ == 0)
        g_cancelled = false;
}

ServerWait::Run::~Run()
{
    if (--g_runs == 0)
        g_cancelled = false;
}

ServerWait::Hold::Hold(const QString& why)
    : m_outer(std::exchange(g_heldWhy, why))
{
}

ServerWait::Hold::~Hold()
{
    g_heldWhy = m_outer;
}

void ServerWait::Call(const std::function<void()>& call)
{
    beginWait();
    if (!waitsWithEvents()) {
        call();
        return;
    }
    std::exception_ptr failure;
    {
        // Only the services' connections can be cut: those of the main thread's databases stay.
        const WaitCut cut([] { ServerCallBound::CutAll(); });
        fnRunWhileWaiting([&] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    // The cut connection's own failure is not the run's to tell: the Cancel is.
    if (g_cancelled)
        throw CancelledError();
    if (failure)
        std::rethrow_exception(failure);
}

void ServerWait::Process(QProcess& child)
{
    try {
        beginWait();
    } catch (const CancelledError&) {
        // Started for a run already cancelled: it goes with the run.
        child.kill();
        child.waitForFinished();
        throw;
    }
    if (!waitsWithEvents()) {
        // wait: off the main thread; the server watch ends a child whose server has gone silent
        child.waitForFinished(-1);
        return;
    }
    {
        const WaitCut cut([&child] { child.kill(); });
        fnWaitForProcess(child);
    }
    if (g_cancelled)
        throw CancelledError();
}

QString ServerWait::Cancel()
{
    if (!g_heldWhy.isEmpty())
        return g_heldWhy;
    g_cancelled = true;
    if (g_cutWait)
        g_cutWait();
    return {};
}

bool ServerWait::Cancelled()
{
    return g_cancelled;
}
