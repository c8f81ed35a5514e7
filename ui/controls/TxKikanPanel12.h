#pragma once
// The twelve-month period selector. Button k stands for the k-th month slot of
// the sixteen-slot period list (StMonNo, EdMonNo). Carries SetKikanDate.

#include <QDate>

#include "ui/controls/KikanPanelBase.h"

class TxKikanPanel12 : public KikanPanelBase
{
    Q_OBJECT
public:
    explicit TxKikanPanel12(QWidget* parent = nullptr);

    // Both are kept within the selectable months and in order.
    void SetStno(int slot);
    void SetEdno(int slot);
    int StMonNo() const { return m_table[size_t(m_stno)]; }
    int EdMonNo() const { return m_table[size_t(m_edno)]; }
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

    void SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first);

private:
    void orderSelection();
};
