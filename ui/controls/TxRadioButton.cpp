#include "ui/controls/TxRadioButton.h"

#include <QKeyEvent>

void TxRadioButton::keyPressEvent(QKeyEvent* event)
{
    if (MoveFocusByKey(this, m_keyStyles, event))
        event->accept(); // neither the default button nor the group's arrow handling sees it
    else
        QRadioButton::keyPressEvent(event);
}
