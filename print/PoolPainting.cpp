#include "print/PoolPainting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>

#include <atomic>
#include <exception>
#include <memory>
#include <new>

#include "print/AddressSpace.h"
#include "print/QtWarningCapture.h"

namespace {

// The stack of the pool's threads, when nobody chose one.
constexpr uint kPoolStackBytes = 1 << 20;
// Beyond its stack a new thread maps a guard page and its first allocations.
constexpr qint64 kThreadSlack = 4 << 20;

qint64 threadStackSize(const QThreadPool& pool)
{
    if (pool.stackSize() > 0)
        return pool.stackSize();
    // The C library gives a thread the stack limit the process started with.
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        return qint64(stack.rlim_cur);
    return qint64(8) << 20;
}

// Threads of the pool that failed to start: each stays counted busy, and waiting for the
// pool to be done would never end.
std::atomic<int> threadsNeverStarted{0};

} // namespace

qint64 PoolThreadRoom()
{
    return threadStackSize(*QThreadPool::globalInstance()) + kThreadSlack;
}

void PaintOnPoolThread(const std::function<void()>& paint)
{
    QThreadPool& pool = *QThreadPool::globalInstance();
    if (pool.contains(QThread::currentThread())) {
        paint();
        return;
    }
    // The C library's 8 MB a thread, kept for reuse after the thread ends, would take room
    // a limited address space needs for the page; painting needs far less.
    if (pool.stackSize() == 0 && AddressSpaceLimited())
        pool.setStackSize(kPoolStackBytes);
    // A thread that fails to start takes its work with it and leaves the pool waiting for
    // it: none is asked for without the room for it.
    if (FreeAddressSpace() < PoolThreadRoom())
        throw std::bad_alloc();
    // The task's state lives as long as the task: a task that never ran, or that ran after
    // this returned, finds it still there, and runs paint only while this waits for it.
    struct Task
    {
        QMutex Mutex;
        bool Given = false;   // this side gave up on it: it must not run paint
        bool Started = false; // it runs paint, and this side waits for its end
        QSemaphore Done;
        std::exception_ptr Thrown;
    };
    const auto task = std::make_shared<Task>();
    {
        const QtWarningCapture startFailures({QStringLiteral("QThread::start")});
        pool.start([task, &paint] {
            {
                QMutexLocker lock(&task->Mutex);
                if (task->Given)
                    return;
                task->Started = true;
            }
            try {
                paint();
            } catch (...) {
                task->Thrown = std::current_exception();
            }
            task->Done.release();
        });
        if (!startFailures.Messages().isEmpty()) {
            ++threadsNeverStarted;
            QMutexLocker lock(&task->Mutex);
            if (!task->Started) {
                task->Given = true;
                throw std::bad_alloc(); // the thread never ran, and if it ever does it paints nothing
            }
        }
    }
    task->Done.acquire();
    if (task->Thrown)
        std::rethrow_exception(task->Thrown);
}

void LetPoolThreadsGo()
{
    // A task that has handed back its work may not have returned to the pool yet (on a busy
    // computer, for a while): it is waited for, or its thread would keep its room. The bound
    // is for a thread the pool counts busy that was never ours to know of.
    constexpr int kReturnBoundMs = 5000;
    if (threadsNeverStarted.load() == 0)
        QThreadPool::globalInstance()->waitForDone(kReturnBoundMs);
}
