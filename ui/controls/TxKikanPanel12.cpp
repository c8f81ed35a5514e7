/*
 * Shows one button per month and keeps the selection as two button indexes, which m_table turns
 * into sixteen-slot period numbers. SetKikanDate works out the selectable range from the dates and
 * resets the selection; later changes pass through orderSelection, which also redraws.
 */
#include "ui/controls/TxKikanPanel12.h"

#include <QLabel>

#include <algorithm>

TxKikanPanel12::TxKikanPanel12(QWidget* parent) : KikanPanelBase(12, 242, true, parent)
{
    // Counting from 0, month k has slot k + k / 3, so month 5 is slot 6; the closing slots 3, 7,
    // 11 and 15 have no button.
    m_table = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    const int year = QDate::currentDate().year();
    SetKikanDate(99, QDate(year, 1, 1), QDate(year, 12, 31), QDate(year, 1, 1));
}

void TxKikanPanel12::orderSelection()
{
    m_stno = std::clamp(m_stno, 0, m_lastSelectable);
    m_edno = std::clamp(m_edno, 0, m_lastSelectable);
    // The swap makes the order of calls matter: from 0-2, SetStno(5) gives 2-5 and SetEdno(8) then
    // 2-8, while SetEdno(8) before SetStno(5) gives 5-8.
    if (m_stno > m_edno)
        std::swap(m_stno, m_edno);
    ReDrawKikan();
}

void TxKikanPanel12::SetStno(int slot)
{
    m_stno = slot;
    orderSelection();
}

void TxKikanPanel12::SetEdno(int slot)
{
    m_edno = slot;
    orderSelection();
}

void TxKikanPanel12::SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first)
{
    storeKikanDate(sime, start, end, first);
    m_lastNo = m_lastSelectable = monthSlot(monthsFromStart(end));
    m_firstSelectable = monthSlot(monthsFromStart(first));
    m_stno = m_firstSelectable;
    m_edno = m_kikanMove ? m_lastSelectable : m_stno;
    for (int i = 0; i < 12; ++i) {
        QLabel* b = Button(i);
        b->setVisible(true);
        b->setEnabled(i >= m_firstSelectable && i <= m_lastSelectable);
        b->setText(i <= m_lastSelectable ? QString::number(closingDate(i).month()) : QString());
    }
    m_dragStart = m_stno;
    m_dragCurrent = m_edno;
    orderSelection();
    layoutButtons();
}
