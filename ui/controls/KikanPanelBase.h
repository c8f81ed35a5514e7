#pragma once
// What the period selectors (TxKikanPanel16, TxKikanPanel12, TxKikanPanel4)
// share: a row of period buttons "No1", "No2", ... on a sunken panel, on which
// a period or a range is picked by click, drag or the arrow keys. The selection
// (Stno..Edno) is drawn in BackColor/FontColor; buttons outside the fiscal year
// or before the first allowed period are disabled. MouseUp is sent when a mouse
// or keyboard selection is finished. Carries KikanBtnMouseDown, KikanBtnMouseMove,
// KikanBtnMouseUp, KikanBtnDblClick and ReDrawKikan.

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QRect>

#include <vector>

class QLabel;

class KikanPanelBase : public QFrame
{
    Q_OBJECT
public:
    int Stno() const { return m_stno; }
    int Edno() const { return m_edno; }
    QColor BackColor() const { return m_backColor; }
    void SetBackColor(const QColor& c) { m_backColor = c; ReDrawKikan(); }
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& c) { m_fontColor = c; ReDrawKikan(); }
    bool KikanMove() const { return m_kikanMove; }
    // False makes the selection one period (Edno = Stno).
    void SetKikanMove(bool on);
    // True while a keyboard change of the selection has not been reported yet.
    bool KBDMOUSE() const { return m_kbdMouse; }
    int ButtonCount() const { return int(m_buttons.size()); }
    QLabel* Button(int i) const { return m_buttons[size_t(i)]; }
    QRect HitRect(int i) const { return m_hitRects[size_t(i)]; }

    void ReDrawKikan();

    QSize sizeHint() const override;

signals:
    void MouseDown(Qt::MouseButton button, Qt::MouseButtons state, QPoint pos);
    void MouseUp(Qt::MouseButton button, Qt::MouseButtons state, QPoint pos);
    void DblClick();

protected:
    // Shown by the selectors that have confirmed periods.
    bool KakuteiMode() const { return m_kakuteiMode; }
    void SetKakuteiMode(bool on) { m_kakuteiMode = on; ReDrawKikan(); }
    int KakuteiMNo() const { return m_kakuteiMNo; }
    void SetKakuteiMNo(int count) { m_kakuteiMNo = count; ReDrawKikan(); }
    QColor KakuteiBackColor() const { return m_kakuteiBackColor; }
    void SetKakuteiBackColor(const QColor& c) { m_kakuteiBackColor = c; ReDrawKikan(); }
    QColor KakuteiFontColor() const { return m_kakuteiFontColor; }
    void SetKakuteiFontColor(const QColor& c) { m_kakuteiFontColor = c; ReDrawKikan(); }

    // enterKeepsReport: Enter leaves KBDMOUSE set, so that leaving reports once more.
    KikanPanelBase(int buttons, int width, bool enterKeepsReport, QWidget* parent);

    // Months from the closing date of the start date's period to that of the date's.
    int monthsFromStart(const QDate& date) const;
    // The month button of the twelve- and four-button selectors for a month count:
    // 0-11, anything else the last month.
    static int monthSlot(int months) { return months >= 0 && months <= 11 ? months : 11; }
    // The closing date of the period `offset` periods after the start date's.
    QDate closingDate(int offset) const;
    void storeKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first);
    void setButtonColors(int i, const QColor& back, const QColor& font);
    void drawUnselected(int i);
    void drawRange(int from, int to);
    void setVisibleButtons(int count); // the layout's button count
    void layoutButtons();
    void fitCaption(QLabel* button);

    void KikanBtnMouseDown(int tag, QMouseEvent* event);
    void KikanBtnMouseMove(int tag, QMouseEvent* event);
    void KikanBtnMouseUp(QMouseEvent* event);
    void KikanBtnDblClick();

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::vector<QLabel*> m_buttons;
    std::vector<QRect> m_hitRects;
    std::vector<int> m_table; // the sixteen-slot period each button stands for (-1 none); empty without a table
    bool m_dragging = false;
    int m_dragStart = 0;
    int m_dragCurrent = 0;
    int m_lastNo = 0;
    int m_sime = 99;
    QDate m_start, m_end, m_first;
    int m_stno = 0;
    int m_edno = 0;
    int m_firstSelectable = 0;
    int m_lastSelectable = 0;
    QColor m_backColor;
    QColor m_fontColor;
    QColor m_disabledColor; // the selected range while the selector is disabled
    bool m_kikanMove = true;
    bool m_kbdMouse = false;
    bool m_kakuteiMode = false;
    int m_kakuteiMNo = 0;
    QColor m_kakuteiBackColor;
    QColor m_kakuteiFontColor;

private:
    void reportKeyboardChoice();

    int m_layoutButtons;
    bool m_enterKeepsReport;
};
