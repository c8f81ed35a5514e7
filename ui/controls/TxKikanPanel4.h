#pragma once
// The half-year ("上", "下") or quarter ("1" to "4") period selector, by BtnCnt.
// Carries SetKikanDate and BtnCnt.

#include <QDate>

#include "ui/controls/KikanPanelBase.h"

class TxKikanPanel4 : public KikanPanelBase
{
    Q_OBJECT
public:
    explicit TxKikanPanel4(QWidget* parent = nullptr);

    void SetStno(int button) { m_stno = button; ReDrawKikan(); }
    void SetEdno(int button) { m_edno = button; ReDrawKikan(); }
    int BtnCnt() const { return m_btnCnt; }
    // Only 2 and 4 are taken; every button becomes selectable.
    void SetBtnCnt(int count);

    void SetKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first);

private:
    int buttonOfDate(const QDate& date) const;

    int m_btnCnt = 4;
};
