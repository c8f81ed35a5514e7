#include "ui/dialogs/WaitModality.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

bool IsOperatorPress(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    case QEvent::Close: // the close box; the program's own close() is not spontaneous
        return event->spontaneous();
    default:
        return false;
    }
}

namespace {

// The window an event is for: that of the widget it reaches or of the nearest widget above
// it (a shortcut, an action), or the widget whose window system surface it reaches.
QWidget* windowOf(QObject* receiver)
{
    if (receiver->isWindowType()) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == receiver)
                return top;
        return nullptr;
    }
    for (QObject* o = receiver; o; o = o->parent())
        if (o->isWidgetType())
            return static_cast<QWidget*>(o)->window();
    return nullptr;
}

} // namespace

WaitModality::WaitModality(QWidget* window) : m_window(window)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (owner && owner->isEnabled())
        m_owner = owner;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible())
            m_before.emplace_back(top);
    qApp->installEventFilter(this);
}

WaitModality::~WaitModality()
{
    qApp->removeEventFilter(this);
}

void WaitModality::SetWindow(QWidget* window)
{
    m_window = window;
}

bool WaitModality::eventFilter(QObject* receiver, QEvent* event)
{
    return IsOperatorPress(event) && heldBack(receiver);
}

bool WaitModality::heldBack(QObject* receiver) const
{
    QWidget* window = windowOf(receiver);
    if (!window)
        return false;
    for (QWidget* w = window; w; w = w->parentWidget())
        if (w == m_window)
            return false; // the wait's window, or a box it owns
    return std::any_of(m_before.begin(), m_before.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}
