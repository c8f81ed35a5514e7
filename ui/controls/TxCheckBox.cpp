#include "ui/controls/TxCheckBox.h"

#include <QKeyEvent>

void TxCheckBox::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByKey(this, m_keyStyles, event))
        event->accept(); // neither the default button nor the group's arrow handling sees it
    else
        QCheckBox::keyPressEvent(event);
}
