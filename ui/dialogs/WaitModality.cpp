#include "ui/dialogs/WaitModality.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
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
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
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

WaitModality::WaitModality(QWidget* window, WaitWindowRole role) : m_window(window), m_role(role)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    if (owner && owner->isEnabled())
        m_owner = owner;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        m_before.emplace_back(top);
        if (top->isVisible())
            m_shownBefore.emplace_back(top);
    }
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
    if (!IsOperatorPress(event) || !heldBack(receiver, event))
        return false;
    // A close event comes accepted: the window would go all the same.
    if (event->type() == QEvent::Close)
        event->ignore();
    return true;
}

namespace {

bool among(const std::vector<QPointer<QWidget>>& windows, const QWidget* window)
{
    return std::any_of(windows.begin(), windows.end(), [window](const QPointer<QWidget>& w) { return w == window; });
}

// The acts a window that waits for its own work still takes: the pointer's presses (a click
// on its キャンセル), Esc, and the close box.
bool aWayOut(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Close:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
    default:
        return false;
    }
}

} // namespace

bool WaitModality::wasThere(const QWidget* window) const
{
    if (!among(m_before, window))
        return false;
    // Shown modally since the wait began: the program asks the operator through it.
    return among(m_shownBefore, window) || !window->isModal();
}

bool WaitModality::heldBack(QObject* receiver, const QEvent* event) const
{
    QWidget* window = EventWindow(receiver);
    if (!window)
        return false;
    if (window == m_window && m_role == WaitWindowRole::WaitsForItsWork)
        return !aWayOut(event);
    for (QWidget* w = window; w; w = w->parentWidget())
        if (w == m_window)
            return false; // the wait's window, or a box it owns
    return wasThere(window);
}
