#pragma once
// The push button of the suite's dialogs. It paints itself (gradation or flat
// colour, five frame styles, an optional picture and two caption lines), gives
// its dialog ModalResult when clicked, is clicked by Enter when focused and by
// Escape when it is the Cancel button, and can refuse the focus (HasFocus).

#include <QColor>
#include <QWidget>

#include "ui/controls/TxPlBtnCaption.h"
#include "ui/controls/TxPlBtnImage.h"

class TxPlButton : public QWidget
{
    Q_OBJECT
public:
    enum TxPlButtonStyle { bsNormal, bsFlat, bsFlatNoFrame, bsRoundRect, bsRoundRectNoFrame };
    enum TxPlBtnFrameType { bffFlat, bffEtched, bffBump };

    explicit TxPlButton(QWidget* parent = nullptr);

    TxPlButtonStyle ButtonStyle() const { return m_buttonStyle; }
    void SetButtonStyle(TxPlButtonStyle style);
    bool Cancel() const { return m_cancel; }
    void SetCancel(bool on) { m_cancel = on; }
    bool Gradation() const { return m_gradation; }
    void SetGradation(bool on) { m_gradation = on; update(); }
    QColor GradBeginColor() const { return m_gradBegin; }
    void SetGradBeginColor(const QColor& c) { m_gradBegin = c; update(); }
    QColor GradEndColor() const { return m_gradEnd; }
    void SetGradEndColor(const QColor& c) { m_gradEnd = c; update(); }
    QColor Color() const { return m_color; }
    void SetColor(const QColor& c) { m_color = c; update(); }
    bool HasFocus() const { return m_hasFocus; }
    void SetHasFocus(bool on);
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }
    TxPlBtnImage& Image() { return m_image; }
    TxPlBtnCaption& CaptionA() { return m_captionA; }
    TxPlBtnCaption& CaptionB() { return m_captionB; }
    int CaptionLineSpace() const { return m_captionLineSpace; }
    void SetCaptionLineSpace(int px) { m_captionLineSpace = px; update(); }
    int CaptionTop() const { return m_captionTop; }
    void SetCaptionTop(int px) { m_captionTop = px; m_captionVertCenter = false; update(); }
    bool CaptionVertCenter() const { return m_captionVertCenter; }
    void SetCaptionVertCenter(bool on);
    TxPlBtnFrameType FlatFrameType() const { return m_flatFrameType; }
    void SetFlatFrameType(TxPlBtnFrameType t) { m_flatFrameType = t; update(); }
    bool Pressed() const { return m_pressed; }

    // Sets the dialog's result to ModalResult, then clicked(); a non-zero result
    // left in place afterwards ends the dialog.
    void Click();

    // Where each caption line's characters start, for the painting and the tests.
    QVector<int> CaptionCharX(const TxPlBtnCaption& caption) const;
    // Top of the first and of the second caption line.
    QPair<int, int> CaptionTops();

signals:
    void clicked();
    void MouseEnter();
    void MouseLeave();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRegion();
    void drawBackground(QPainter& p);
    void drawCaptions(QPainter& p);
    void drawFrame(QPainter& p);
    void watchWindowKeys();
    bool isRounded() const { return m_buttonStyle == bsRoundRect || m_buttonStyle == bsRoundRectNoFrame; }

    TxPlButtonStyle m_buttonStyle = bsNormal;
    bool m_cancel = false;
    TxPlBtnCaption m_captionA{this};
    TxPlBtnCaption m_captionB{this};
    int m_captionLineSpace = 4;
    int m_captionTop = 0;
    bool m_captionVertCenter = true;
    TxPlBtnFrameType m_flatFrameType = bffFlat;
    bool m_gradation = true;
    QColor m_gradBegin{0xFF, 0xFF, 0xFF};
    QColor m_gradEnd{0xC0, 0xC0, 0xC0};
    QColor m_color;
    bool m_hasFocus = true;
    int m_modalResult = 0;
    TxPlBtnImage m_image{this};
    bool m_pressed = false;
    QWidget* m_watchedWindow = nullptr;
};
