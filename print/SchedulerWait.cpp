#include "print/SchedulerWait.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <pthread.h>

#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "ui/dialogs/WaitModality.h"

namespace {

std::atomic<int> waitMilliseconds{30000};
// The window shows only when the scheduler is slow to answer.
constexpr int kWindowAfterMs = 300;
// A call's thread needs little stack: the C library's default of 8 MB a thread would take
// address space a limited process needs for its pages.
constexpr size_t kCallStackBytes = 256 << 10;

// What the caller and the call's thread share: it lives until both have let go.
struct Shared
{
    explicit Shared(std::chrono::milliseconds bound) : Call(bound) {}
    SchedulerCall Call;
    std::function<void(SchedulerCall&)> Work;
    std::mutex Mutex;
    bool Finished = false;
};

void* runCall(void* given)
{
    const std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(given));
    (*shared)->Work((*shared)->Call);
    std::lock_guard lock((*shared)->Mutex);
    (*shared)->Finished = true;
    return nullptr;
}

// Starts the call's thread, detached, on a small stack; throws when it cannot start.
void startCall(const std::shared_ptr<Shared>& shared)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kCallStackBytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* given = new std::shared_ptr<Shared>(shared);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, runCall, given);
    pthread_attr_destroy(&attributes);
    if (failed) {
        delete given;
        throw std::bad_alloc();
    }
}

// Why a Cancel is refused now, empty while it is taken.
QString g_cancelHeldWhy;

} // namespace

SchedulerCancelHeld::SchedulerCancelHeld(const QString& why) : m_outer(std::exchange(g_cancelHeldWhy, why)) {}

SchedulerCancelHeld::~SchedulerCancelHeld()
{
    g_cancelHeldWhy = m_outer;
}

QString SchedulerCancelHeld::Why()
{
    return g_cancelHeldWhy;
}

SchedulerCall::SchedulerCall(std::chrono::milliseconds bound) : m_deadline(std::chrono::steady_clock::now() + bound) {}

bool SchedulerCall::Stopped() const
{
    return m_cancelled || std::chrono::steady_clock::now() >= m_deadline;
}

int SchedulerCall::MillisecondsLeft() const
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    return m_cancelled || left.count() < 0 ? 0 : int(left.count());
}

int SchedulerWaitMilliseconds()
{
    return waitMilliseconds;
}

void SetSchedulerWaitMilliseconds(int milliseconds)
{
    waitMilliseconds = milliseconds;
}

SchedulerWaitEnd WaitForScheduler(const QString& what, const std::function<void(SchedulerCall&)>& call)
{
    const auto shared = std::make_shared<Shared>(std::chrono::milliseconds(SchedulerWaitMilliseconds()));
    // The call's thread works on its own copy: a call left to itself outlives this frame.
    shared->Work = call;
    startCall(shared);
    const auto finished = [&] {
        std::lock_guard lock(shared->Mutex);
        return shared->Finished;
    };

    if (!QCoreApplication::instance()) { // no window, no event loop: the bound alone
        while (!finished() && !shared->Call.Stopped())
            QThread::msleep(20);
    }
    // Modal from its first moment: no press reaches the program's windows before the window
    // below shows, so nothing else starts inside the wait.
    std::optional<WaitModality> modality;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        modality.emplace();
    // Owned here alone, shown over a window that was there before the wait: a window made
    // during the wait could take it down with it.
    QPointer<QDialog> window;
    const QString held = SchedulerCancelHeld::Why();
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (finished() || shared->Call.Stopped()) {
            loop.quit();
            return;
        }
        if (!window && modality && waited.elapsed() >= kWindowAfterMs) {
            window = new QDialog(modality->Owner());
            window->setObjectName(QStringLiteral("SchedulerWait"));
            window->setWindowTitle(QStringLiteral("印刷"));
            window->setModal(true);
            auto* layout = new QVBoxLayout(window);
            QString text = what + QStringLiteral("\nプリンターの応答を待っています。");
            if (!held.isEmpty())
                text += QLatin1Char('\n') + held;
            layout->addWidget(new QLabel(text, window));
            auto* cancel = new QPushButton(QStringLiteral("キャンセル"), window);
            cancel->setObjectName(QStringLiteral("btnCancel"));
            cancel->setEnabled(held.isEmpty());
            layout->addWidget(cancel, 0, Qt::AlignHCenter);
            QObject::connect(cancel, &QPushButton::clicked, &loop, [&] { shared->Call.Cancel(); });
            QObject::connect(window, &QDialog::rejected, &loop, [&] { // Escape
                if (held.isEmpty())
                    shared->Call.Cancel();
                else
                    window->show(); // held: the window stays until the call ends
            });
            modality->SetWindow(window);
            window->show();
        }
    });
    tick.start();
    if (!finished() && !shared->Call.Stopped())
        loop.exec();
    tick.stop();
    // Left for neither reason of its own: the program is asked to end, and its event loops leave.
    const bool ending = !finished() && !shared->Call.Stopped();
    delete window.data();
    if (finished())
        return SchedulerWaitEnd::Done;
    const bool cancelled = shared->Call.Cancelled() || ending;
    // The call gives up at its next look, on its own: the operator is not kept waiting
    // past the bound for it, nor is the program.
    shared->Call.Cancel();
    return cancelled ? SchedulerWaitEnd::Cancelled : SchedulerWaitEnd::OverBound;
}
