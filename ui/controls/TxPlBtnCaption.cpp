/*
 * Copies one caption's settings into another, which keeps its own owner and asks it to repaint.
 */
#include "ui/controls/TxPlBtnCaption.h"

#include <QWidget>

void TxPlBtnCaption::Assign(const TxPlBtnCaption& other)
{
    m_alignment = other.m_alignment;
    m_caption = other.m_caption;
    m_left = other.m_left;
    m_right = other.m_right;
    changed();
}

void TxPlBtnCaption::changed()
{
    if (m_owner)
        m_owner->update();
}
