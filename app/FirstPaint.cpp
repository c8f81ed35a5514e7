#include "app/FirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

// Child of the window: goes with it, and with it any run still queued.
class FirstPaintFilter : public QObject
{
public:
    FirstPaintFilter(QWidget& window, int latestMs, std::function<void()> work)
        : QObject(&window)
        , m_window(window)
        , m_work(std::move(work))
    {
        window.installEventFilter(this);
        QTimer::singleShot(latestMs, this, [this] { run(); });
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Queued behind the paint, so that the window is drawn before the work starts.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

private:
    void run()
    {
        if (!m_work)
            return;
        m_window.removeEventFilter(this);
        const std::function<void()> work = std::move(m_work);
        m_work = nullptr;
        deleteLater();
        work();
    }

    QWidget& m_window;
    std::function<void()> m_work;
};

} // namespace

void RunAfterFirstPaint(QWidget& window, int latestMs, std::function<void()> work)
{
    new FirstPaintFilter(window, latestMs, std::move(work));
}
