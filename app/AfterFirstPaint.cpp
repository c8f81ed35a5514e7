/*
 * Watches a window through an event filter and posts the step to the event loop when the first
 * paint event comes.
 */
#include "app/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Lives as the window's child until its first paint, then queues the step and goes.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(QWidget* window, std::function<void()> step) : QObject(window), m_step(std::move(step))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter sees the paint before the window handles it, hence the zero timer; m_done
        // keeps the moved-from step from being queued a second time.
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, std::move(m_step));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_step;
    bool m_done = false;
};

} // namespace

void AfterFirstPaint(QWidget* window, std::function<void()> step)
{
    new FirstPaintWatch(window, std::move(step));
}
