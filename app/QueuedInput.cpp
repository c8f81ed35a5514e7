#include "app/QueuedInput.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace {

class InputDrop : public QObject
{
public:
    explicit InputDrop(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
            return meantForTheWindow(receiver);
        default:
            return false;
        }
    }

private:
    // The window's own surface, a control of it, or a shortcut one of them owns.
    bool meantForTheWindow(QObject* receiver) const
    {
        if (receiver == m_window->windowHandle())
            return true;
        for (QObject* o = receiver; o; o = o->parent())
            if (auto* widget = qobject_cast<QWidget*>(o))
                return widget->window() == m_window;
        return false;
    }

    QWidget* m_window;
};

} // namespace

void DiscardQueuedInput(QWidget* window)
{
    // Without a window system (the offscreen platform) no input waits anywhere; what a test
    // driver posts there is its own, and taken as it comes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    InputDrop drop(window);
    qApp->installEventFilter(&drop);
    // A round trip to the window system first: what it holds for us is then all here.
    QGuiApplication::sync();
    qApp->removeEventFilter(&drop);
}
