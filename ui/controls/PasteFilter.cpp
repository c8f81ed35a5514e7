/*
 * Tells by event type, key or button whether an event could paste into an edit; the event itself
 * is neither changed nor consumed, so dropping it is left to the caller.
 */
#include "ui/controls/PasteFilter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

bool IsPasteEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::ContextMenu: return true;
    case QEvent::KeyPress: return static_cast<const QKeyEvent*>(event)->matches(QKeySequence::Paste);
    case QEvent::MouseButtonPress:
    // Releases and double clicks count as well as presses, so a refused click is dropped whole.
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto button = static_cast<const QMouseEvent*>(event)->button();
        return button == Qt::RightButton || button == Qt::MiddleButton;
    }
    default: return false;
    }
}
