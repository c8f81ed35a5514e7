/*
 * Lays months and closings out over sixteen buttons and records in m_table the period each one
 * stands for, -1 for unused ones. SetKikanDate rebuilds captions, table and selection from the
 * dates, while SetKESSAN afterwards only moves the selectable end by one slot.
 */
#include "ui/controls/TxKikanPanel16.h"

#include <QLabel>

#include <algorithm>

TxKikanPanel16::TxKikanPanel16(QWidget* parent) : KikanPanelBase(16, 242, false, parent)
{
    m_table.assign(16, -1);
    const int year = QDate::currentDate().year();
    SetKikanDate(99, QDate(year, 1, 1), QDate(year, 12, 31), QDate(year, 1, 1));
}

void TxKikanPanel16::SetStno(int slot)
{
    m_stno = slot;
    ReDrawKikan();
}

void TxKikanPanel16::SetEdno(int slot)
{
    m_edno = std::min(slot, m_lastNo);
    ReDrawKikan();
}

int TxKikanPanel16::slotOfDate(const QDate& date) const
{
    const int m = monthsFromStart(date);
    if (m < 0 || m > 14)
        return 15;
    // Month 5 gives 5 + 1 = 6 and month 11 gives 11 + 3 = 14; months 12 to 14 would pass the end
    // and are held at 15.
    return std::min(m + m / 3, 15); // a closing slot after each quarter
}

void TxKikanPanel16::SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first)
{
    storeKikanDate(sime, start, end, first);
    int last = slotOfDate(end);
    if (m_kessan) {
        last = std::min(last + 1, 15);
        m_lastNo = last;
    } else {
        // Either way m_lastNo is the year-end closing slot: an end in month 11 gives last = 14 and
        // m_lastNo = 15. Only with KESSAN on is that slot selectable as well.
        m_lastNo = last + 1;
    }
    m_lastSelectable = last;
    m_firstSelectable = slotOfDate(first);
    m_stno = m_firstSelectable;
    m_edno = m_kikanMove ? m_lastSelectable : m_stno;
    for (int i = 0; i < 16; ++i) {
        QLabel* b = Button(i);
        m_table[size_t(i)] = -1;
        b->setVisible(true);
        b->setEnabled(true);
        b->setText(QString());
        setButtonColors(i, m_backColor, m_fontColor);
    }
    for (int i = 0; i < m_firstSelectable; ++i) {
        Button(i)->setEnabled(false);
        drawUnselected(i);
    }
    for (int i = 0; i <= std::min(m_lastNo, 15); ++i) {
        m_table[size_t(i)] = i;
        QString caption;
        // Tested before the quarter slots, because a short year can close on one: an end in month
        // 5 puts the closing in slot 7. Its period number is 15 wherever it stands.
        if (i == m_lastNo || i == 15) {
            caption = QStringLiteral("決");
            m_table[size_t(i)] = 15;
        } else if (i == 3 || i == 7 || i == 11) {
            caption = QStringLiteral("・");
        } else {
            // Reverses slotOfDate: slot 6 is month 6 - 1 = 5.
            caption = QString::number(closingDate(i - i / 4).month());
        }
        Button(i)->setText(caption);
    }
    // With KESSAN off the closing slot is blanked too, but it keeps its 15 in m_table, so
    // SetKESSAN(true) need not refill the table.
    for (int i = m_kessan ? m_lastNo + 1 : m_lastNo; i < 16; ++i) {
        Button(i)->setEnabled(false);
        Button(i)->setText(QString());
        drawUnselected(i);
    }
    m_dragStart = m_stno;
    m_dragCurrent = m_edno;
    layoutButtons();
}

void TxKikanPanel16::SetKESSAN(bool on)
{
    if (on == m_kessan)
        return;
    m_kessan = on;
    if (!on) {
        QLabel* b = Button(m_lastSelectable);
        b->setEnabled(false);
        b->setText(QString());
        drawUnselected(m_lastSelectable);
        --m_lastSelectable;
    } else {
        ++m_lastSelectable;
        Button(m_lastSelectable)->setEnabled(true);
        Button(m_lastSelectable)->setText(QStringLiteral("決"));
    }
}
