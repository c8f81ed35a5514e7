#pragma once
// The sixteen-slot period selector: the twelve months of the fiscal year with a
// closing slot ("・") after each quarter and the year-end closing ("決") last.
// StMonthNo and EdMonthNo give the sixteen-slot periods of the selection.
// Carries SetKikanDate and the KESSAN switch.

#include <QDate>

#include "ui/controls/KikanPanelBase.h"

class TxKikanPanel16 : public KikanPanelBase
{
    Q_OBJECT
public:
    explicit TxKikanPanel16(QWidget* parent = nullptr);

    void SetStno(int slot);
    void SetEdno(int slot); // limited to LastNo
    QColor DisabelColor() const { return m_disabledColor; }
    void SetDisabelColor(const QColor& c) { m_disabledColor = c; ReDrawKikan(); }
    bool KESSAN() const { return m_kessan; }
    // Whether the year-end closing slot can be chosen.
    void SetKESSAN(bool on);
    int StMonthNo() const { return monthNoOf(m_stno); }
    int EdMonthNo() const { return monthNoOf(m_edno); }
    int LastNo() const { return m_lastNo; }
    // The confirmed periods (the first KakuteiMNo) in their own colours.
    using KikanPanelBase::KakuteiMode;
    using KikanPanelBase::SetKakuteiMode;
    using KikanPanelBase::KakuteiMNo;
    using KikanPanelBase::SetKakuteiMNo;
    using KikanPanelBase::KakuteiBackColor;
    using KikanPanelBase::SetKakuteiBackColor;
    using KikanPanelBase::KakuteiFontColor;
    using KikanPanelBase::SetKakuteiFontColor;

    // The closing day (1-28, 99 the month's end), the fiscal year's first and last
    // days and the first day that may be chosen.
    void SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first);

private:
    int slotOfDate(const QDate& date) const;
    int monthNoOf(int slot) const { return slot >= 0 && slot <= 15 ? m_table[size_t(slot)] : slot; }

    bool m_kessan = true;
};
