/*
 * Keeps paste out of a line edit while pasteFiltered() holds. The paste key and the middle button
 * are swallowed in event() before the base edit sees them, and the context menu opens with its
 * paste entry greyed; the condition is asked anew at each event.
 */
#include "print/TEditPgv.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>

TEditPgv::TEditPgv(QWidget* parent) : TxEdit(parent)
{
    SetKillPaste(false); // this edit filters paste itself, and only while focused
}

void TEditPgv::SetAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    static const Qt::Alignment kHorizontal[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    // Indexed by the enum's value, so the table must keep TAlignment's order: left, right, centre.
    setAlignment(kHorizontal[alignment] | Qt::AlignVCenter);
}

bool TEditPgv::event(QEvent* event)
{
    if (pasteFiltered()) {
        const bool pasteKey =
            event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste);
        // The middle button pastes the selection on X11.
        const bool middleButton = (event->type() == QEvent::MouseButtonPress
                                   || event->type() == QEvent::MouseButtonRelease)
                                  && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton;
        if (pasteKey || middleButton) {
            event->accept();
            return true;
        }
    }
    return TxEdit::event(event);
}

void TEditPgv::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    if (pasteFiltered()) {
        for (QAction* action : menu->actions())
            if (action->objectName() == QLatin1String("edit-paste"))
                action->setEnabled(false);
    }
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
