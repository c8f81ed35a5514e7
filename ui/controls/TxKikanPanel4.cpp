/*
 * Shows a period as two or four buttons and turns dates into button numbers. SetBtnCnt resets the
 * whole selection state, and SetKikanDate then narrows it to the buttons between first and end.
 */
#include "ui/controls/TxKikanPanel4.h"

#include <QLabel>

TxKikanPanel4::TxKikanPanel4(QWidget* parent) : KikanPanelBase(4, 80, true, parent)
{
    SetBtnCnt(4);
}

void TxKikanPanel4::SetBtnCnt(int count)
{
    if (count != 2 && count != 4)
        return;
    m_btnCnt = count;
    static const char* const quarters[] = {"1", "2", "3", "4"};
    static const char* const halves[] = {"上", "下"};
    for (int i = 0; i < 4; ++i) {
        QLabel* b = Button(i);
        b->setText(count == 4 ? QString::fromUtf8(quarters[i]) : i < 2 ? QString::fromUtf8(halves[i]) : QString());
        b->setVisible(i < count);
        b->setEnabled(true);
    }
    m_stno = m_firstSelectable = 0;
    m_edno = m_lastSelectable = count - 1;
    m_dragStart = m_stno;
    m_dragCurrent = m_edno;
    setVisibleButtons(count);
}

int TxKikanPanel4::buttonOfDate(const QDate& date) const
{
    // Integer division turns the slot into a button: slot 7 is button 1 of two (7 / 6) or button 2
    // of four (7 / 3).
    return monthSlot(monthsFromStart(date)) / (m_btnCnt == 2 ? 6 : 3);
}

void TxKikanPanel4::SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first)
{
    storeKikanDate(sime, start, end, first);
    m_stno = m_firstSelectable = buttonOfDate(first);
    m_edno = m_lastSelectable = buttonOfDate(end);
    for (int i = 0; i < m_btnCnt; ++i)
        Button(i)->setEnabled(i >= m_stno && i <= m_edno);
    // Collapsed only after the loop, which needs the full range to enable the buttons.
    if (m_kikanMove)
        m_edno = m_stno;
    m_dragStart = m_stno;
    m_dragCurrent = m_edno;
    ReDrawKikan();
}
