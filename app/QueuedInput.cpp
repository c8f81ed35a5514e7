#include "app/QueuedInput.h"

#include <QEvent>
#include <QGuiApplication>

namespace {

class InputDrop : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void DiscardQueuedInput()
{
    // Without a window system (the offscreen platform) no input waits anywhere; what a test
    // driver posts there is its own, and taken as it comes.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return;
    InputDrop drop;
    qApp->installEventFilter(&drop);
    // A round trip to the window system first: what it holds for us is then all here.
    QGuiApplication::sync();
    qApp->removeEventFilter(&drop);
}
