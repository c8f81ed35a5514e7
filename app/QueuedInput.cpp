#include "app/QueuedInput.h"

#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

#include "ui/dialogs/WaitModality.h"

namespace {

class InputDrop : public QObject
{
public:
    explicit InputDrop(QWidget* window) : m_window(window) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // The close box is no press on the page: a close asked meanwhile is still answered.
        return IsOperatorPress(event) && event->type() != QEvent::Close && meantForTheWindow(receiver);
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
    // A round trip to the X server first: what it holds for us is then all here.
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
    // Then the window system's events, a few rounds as they come in: the timers, the caller's
    // socket and the signal pipe are not served here but wait for the event loop, as they
    // would have without the work.
    constexpr int kRounds = 8;
    for (int i = 0; i < kRounds; ++i)
        // wait: drops the operator's queued input: its filter holds back every press
        if (!QAbstractEventDispatcher::instance()->processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers))
            break;
    qApp->removeEventFilter(&drop);
}
