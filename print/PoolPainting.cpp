#include "print/PoolPainting.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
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

// The pool's threads that have painted and not ended yet. Each is counted from its first
// painting until its storage goes as it ends, the fonts it loaded with it.
struct PaintingThreads
{
    std::mutex Mutex;
    std::condition_variable Ended;
    int Alive = 0;
};

PaintingThreads& paintingThreads()
{
    static auto* threads = new PaintingThreads; // outlives every thread's end
    return *threads;
}

struct PaintingThreadMark
{
    PaintingThreadMark()
    {
        const std::lock_guard lock(paintingThreads().Mutex);
        ++paintingThreads().Alive;
    }
    ~PaintingThreadMark()
    {
        PaintingThreads& threads = paintingThreads();
        {
            const std::lock_guard lock(threads.Mutex);
            --threads.Alive;
        }
        threads.Ended.notify_all();
    }
    PaintingThreadMark(const PaintingThreadMark&) = delete;
    PaintingThreadMark& operator=(const PaintingThreadMark&) = delete;
};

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
    // a limited address space needs for the page; painting needs far less. A thread idle
    // there ends at once, giving back its stack and the fonts it loaded.
    if (AddressSpaceLimited()) {
        if (pool.stackSize() == 0)
            pool.setStackSize(kPoolStackBytes);
        pool.setExpiryTimeout(0);
    }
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
        const bool endsWhenIdle = pool.expiryTimeout() == 0;
        pool.start([task, &paint, endsWhenIdle] {
            {
                QMutexLocker lock(&task->Mutex);
                if (task->Given)
                    return;
                task->Started = true;
            }
            if (endsWhenIdle) {
                thread_local const PaintingThreadMark painting;
                static_cast<void>(painting);
            }
            try {
                paint();
            } catch (...) {
                task->Thrown = std::current_exception();
            }
            task->Done.release();
        });
        if (!startFailures.Messages().isEmpty()) {
            QMutexLocker lock(&task->Mutex);
            if (!task->Started) {
                task->Given = true;
                throw std::bad_alloc(); // the thread never ran, and if it ever does it paints nothing
            }
        }
    }
    // wait: the painting thread ends on its own, a page at a time
    task->Done.acquire();
    if (task->Thrown)
        std::rethrow_exception(task->Thrown);
}

void LetPoolThreadsGo()
{
    // Only threads that end when idle can be waited for; the pool's other work (another
    // task holding a thread, a thread that failed to start and stays counted busy) is never
    // waited for. A painting thread ends moments after its work is handed back, but on a
    // busy computer that can take a while; the bound is for one the pool gave further work.
    constexpr auto kEndBound = std::chrono::seconds(5);
    if (QThreadPool::globalInstance()->expiryTimeout() != 0)
        return;
    PaintingThreads& threads = paintingThreads();
    std::unique_lock lock(threads.Mutex);
    threads.Ended.wait_for(lock, kEndBound, [&threads] { return threads.Alive == 0; });
}
