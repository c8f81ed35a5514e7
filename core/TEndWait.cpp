#include "core/TEndWait.h"

#include <QCoreApplication>
#include <QMetaObject>

void TEndWait::End()
{
    m_ended = true;
    // Quits the loop on its own thread; a wake-up that comes before the loop runs is
    // taken at its first pass.
    QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
}

void TEndWait::Wait()
{
    while (!m_ended) {
        // While the application is ending its event loops no longer run (exec returns at
        // once); the thread then sleeps until the next event, End's wake-up among them.
        // wait: the wait's own loop; its caller holds the WaitModality of the wait it serves
        if (m_loop.exec() < 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
