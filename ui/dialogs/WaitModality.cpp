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

QWidget* EventWindow(QObject* receiver)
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
    QWidget* window = EventWindow(receiver);
    if (!window)
        return false;
    for (QWidget* w = window; w; w = w->parentWidget())
        if (w == m_window)
            return false; // the wait's window, or a box it owns
    return std::any_of(m_before.begin(), m_before.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}
