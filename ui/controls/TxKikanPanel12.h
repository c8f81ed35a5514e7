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
    bool KakuteiMode() const { return m_kakuteiMode; }
    void SetKakuteiMode(bool on) { m_kakuteiMode = on; ReDrawKikan(); }
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void SetKakuteiMNo(int count) { m_kakuteiMNo = count; ReDrawKikan(); }
    QColor KakuteiBackColor() const { return m_kakuteiBackColor; }
    void SetKakuteiBackColor(const QColor& c) { m_kakuteiBackColor = c; ReDrawKikan(); }
    QColor KakuteiFontColor() const { return m_kakuteiFontColor; }
    void SetKakuteiFontColor(const QColor& c) { m_kakuteiFontColor = c; ReDrawKikan(); }

    void SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first);

private:
    void orderSelection();
};
