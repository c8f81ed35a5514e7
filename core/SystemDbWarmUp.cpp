#include "core/SystemDbWarmUp.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/AppGlobals.h"
#include "core/HideWake.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"

namespace {

struct Target
{
    QString database;
    QStringList params;
};

// Empty when there is no engine in this process to start.
Target standAloneTarget()
{
    if (ConnectMode != cmStandAlone)
        return {};
    const TSystemDef& sd = SystemDef();
    return {TDM::DatabaseName(QString(), sd.SYSDIR, SysDbFileName),
            {QStringLiteral("user_name=") + sd.USER, QStringLiteral("password=") + sd.PASSWORD,
             QStringLiteral("lc_ctype=SJIS_0208")}};
}

void attachAndDetach(const Target& target)
{
    FbDatabase db;
    db.SetDatabaseName(target.database);
    db.SetParams(target.params);
    try {
        db.Open();
    } catch (const std::exception&) {
        // The log-on attaches again and reports what is wrong (a client without its
        // functions included).
    }
    db.Close();
}

// Never destroyed: a thread left attaching when the process ends must find it still there.
struct Worker
{
    std::mutex mutex;
    std::condition_variable over;
    bool running = false;
    // Called by the thread as it ends: wakes a wait for it.
    std::function<void()> wake;
    std::thread thread;
};

Worker& worker()
{
    static Worker* const w = new Worker;
    return *w;
}

} // namespace

void StartSystemDbWarmUp()
{
    const Target target = standAloneTarget();
    if (target.database.isEmpty())
        return;
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    if (w.running)
        return;
    if (w.thread.joinable())
        // wait: an earlier start, over
        w.thread.join(); // an earlier one, over
    w.running = true;
    w.thread = std::thread([target, &w] {
        attachAndDetach(target);
        std::lock_guard done(w.mutex);
        w.running = false;
        w.over.notify_all();
        if (w.wake)
            w.wake();
    });
}

bool SystemDbWarmUpRunning()
{
    Worker& w = worker();
    std::lock_guard lock(w.mutex);
    return w.running;
}

bool AwaitSystemDbWarmUp(int ms, QObject* window)
{
    QEventLoop loop;
    Worker& w = worker();
    {
        std::lock_guard lock(w.mutex);
        if (!w.running)
            return true;
        w.wake = [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); };
    }
    const HideWake windowGone(window, loop);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // wait: bounded by ms; its caller (the log-on) holds the WaitModality
    loop.exec();
    std::lock_guard lock(w.mutex);
    w.wake = nullptr;
    return !w.running;
}

bool EndSystemDbWarmUp(int ms)
{
    Worker& w = worker();
    std::unique_lock lock(w.mutex);
    if (!w.over.wait_for(lock, std::chrono::milliseconds(ms), [&w] { return !w.running; }))
        return false;
    if (w.thread.joinable())
        // wait: past its last step, it waits on nothing
        w.thread.join(); // past its last step: the lock is free for it
    return true;
}

QString SystemDbWarmUpOverdue(int ms)
{
    return QStringLiteral("データベースエンジンの起動が%1秒以内に終わりませんでした。\r"
                          "他のプログラムがデータベースを使用中の可能性があります。")
        .arg(ms / 1000);
}
