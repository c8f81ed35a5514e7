/*
 * Paints a push button and turns mouse, Enter and Escape input into Click(). Painting runs from
 * back to front: background, picture, captions, frame, focus line. m_pressed joins the two halves:
 * the input handlers set and clear it, and the drawing code reads it to shift the contents or sink
 * the frame. Escape arrives through an event filter on the button's window, which has to follow
 * the button when it changes windows.
 */
#include "ui/controls/TxPlButton.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "ui/controls/KeyStyles.h"

namespace {
const QColor kRoundFrame(0x75, 0x75, 0x75);
const QColor kPressedInner(0x80, 0x80, 0x80);
const QColor kFocusRound(0x20, 0x20, 0x20);
// Halved wherever it is used, giving a radius of 5; the mask and the drawn frame share it so that
// their corners match.
constexpr int kCorner = 10;
} // namespace

TxPlButton::TxPlButton(QWidget* parent) : QWidget(parent)
{
    resize(75, 26);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void TxPlButton::SetButtonStyle(TxPlButtonStyle style)
{
    m_buttonStyle = style;
    // The mask depends on the style as well as the size, so both changes renew it.
    updateRegion();
    update();
}

void TxPlButton::SetHasFocus(bool on)
{
    m_hasFocus = on;
    // Without HasFocus a click does not take the focus; Tab still reaches it.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::TabFocus);
    update();
}

void TxPlButton::SetCaptionVertCenter(bool on)
{
    // CaptionTops stores each centred top in m_captionTop, so switching off leaves painted
    // captions where they are and needs no repaint.
    m_captionVertCenter = on;
    if (on)
        update();
}

void TxPlButton::updateRegion()
{
    if (isRounded()) {
        QPainterPath path;
        // The mask cuts off painting and mouse input outside the rounded corners.
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), kCorner / 2.0, kCorner / 2.0);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void TxPlButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRegion();
}

void TxPlButton::Click()
{
    // A slot of clicked() may delete the button or its dialog, so both are held by guarded
    // pointers and tested again after the signal.
    QPointer<TxPlButton> self(this);
    QPointer<QDialog> dialog(qobject_cast<QDialog*>(window()));
    m_pressed = false;
    // Set before the signal so that a slot can overrule it: with ModalResult 1, a slot that sets
    // the dialog's result back to 0 keeps the dialog open.
    if (dialog)
        dialog->setResult(m_modalResult);
    emit clicked();
    // A dialog that a slot has already closed is no longer visible and is not ended a second time.
    if (dialog && dialog->result() != 0 && dialog->isVisible())
        dialog->done(dialog->result());
    if (self)
        update();
}

void TxPlButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_hasFocus)
            setFocus(Qt::MouseFocusReason);
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void TxPlButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        // Releasing outside the button ends the press without a click.
        if (rect().contains(event->position().toPoint()))
            Click();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TxPlButton::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        // Handled here and not passed to QWidget, so the dialog does not also press its default
        // button.
        event->accept();
        m_pressed = true;
        Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TxPlButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_pressed = false;
        update();
    }
    QWidget::keyReleaseEvent(event);
}

void TxPlButton::enterEvent(QEnterEvent* event)
{
    emit MouseEnter();
    if (m_pressed)
        update();
    QWidget::enterEvent(event);
}

void TxPlButton::leaveEvent(QEvent* event)
{
    emit MouseLeave();
    // Leaving gives up the press: a later release finds m_pressed false and does not click.
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void TxPlButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    if (event->type() == QEvent::ParentChange)
        watchWindowKeys();
    QWidget::changeEvent(event);
}

void TxPlButton::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Moving a parent of the button to another window sends the button itself no ParentChange, so
    // the window is compared again at each showing.
    if (m_watchedWindow != window())
        watchWindowKeys();
}

void TxPlButton::watchWindowKeys()
{
    // Escape reaches the form when no control used it: the Cancel button takes it there.
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // A button without a parent is its own window and watches nothing.
    m_watchedWindow = window() != this ? window() : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

bool TxPlButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && m_cancel && m_hasFocus && NoShiftKeys(key) && isEnabled()
            && isVisible()) {
            Click();
            // Stops the key here, so a dialog does not also reject itself on Escape.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TxPlButton::drawBackground(QPainter& p)
{
    const int w = width();
    const int h = height();
    if (!m_gradation) {
        // m_color starts out invalid, which means the palette's button colour.
        p.fillRect(rect(), m_color.isValid() ? m_color : palette().color(QPalette::Button));
        return;
    }
    const QColor b = m_gradBegin;
    const QColor e = m_gradEnd;
    // One line per pixel row, the first in the begin colour and the last in the end colour. From
    // 255 to 192 over 26 rows, row 10 gets 255 - 63 * 10 / 25 = 230. A height of 1 uses divisor 1
    // and avoids dividing by zero.
    for (int y = 0; y < h; ++y) {
        const int d = h > 1 ? h - 1 : 1;
        const int yy = h > 1 ? y : 0;
        p.setPen(QColor(b.red() + (e.red() - b.red()) * yy / d, b.green() + (e.green() - b.green()) * yy / d,
                        b.blue() + (e.blue() - b.blue()) * yy / d));
        p.drawLine(0, y, w, y);
    }
}

// Returns one x per character of the text, in order, and an empty list for empty text;
// drawCaptions relies on the equal count when it indexes both.
QVector<int> TxPlButton::CaptionCharX(const TxPlBtnCaption& caption) const
{
    const QFontMetrics fm(font());
    const QString& text = caption.Caption();
    const int w = width();
    QVector<int> xs;
    if (text.isEmpty())
        return xs;
    auto align = caption.Alignment();
    // One character has no gaps, and the even spread below would divide by zero.
    if (align == TxPlBtnCaption::taEven && text.size() == 1)
        align = TxPlBtnCaption::taCenter;
    if (align != TxPlBtnCaption::taEven) {
        const int tw = fm.horizontalAdvance(text);
        int x = 0;
        switch (align) {
        case TxPlBtnCaption::taLeft: x = caption.Left() + 2; break;
        case TxPlBtnCaption::taRight: x = w - caption.Right() - 2 - tw; break;
        // Centred: a text 30 wide on a button 75 wide starts at 37 - 15 = 22.
        default: x = w / 2 - tw / 2; break;
        }
        for (QChar c : text) {
            xs << x;
            x += fm.horizontalAdvance(c);
        }
        return xs;
    }
    // Even spread: the space left over is shared out between the characters.
    const int left = caption.Left() + 2;
    const int area = w - caption.Right() - 2 - left;
    int textW = 0;
    for (QChar c : text)
        textW += fm.horizontalAdvance(c);
    const int gaps = int(text.size()) - 1;
    const int spare = area - textW;
    // Three characters of width 10 in an area of 51 leave 21 for two gaps: gap 10, rest 1. They
    // start at left, left + 21 and left + 41, and the last one ends exactly at the right margin.
    // Text too wide makes spare negative; gap and rest are then negative too, and the characters
    // move together.
    const int gap = spare / gaps;
    int rest = spare % gaps;
    int x = left;
    for (int i = 0; i < text.size(); ++i) {
        xs << x;
        x += fm.horizontalAdvance(text[i]) + gap;
        if (rest > 0) {
            ++x;
            --rest;
        } else if (rest < 0) {
            --x;
            ++rest;
        }
    }
    return xs;
}

QPair<int, int> TxPlButton::CaptionTops()
{
    const QFontMetrics fm(font());
    const int h = fm.height();
    const bool hasA = !m_captionA.Caption().isEmpty();
    const bool hasB = !m_captionB.Caption().isEmpty();
    int first = m_captionTop;
    int second = 0;
    if (m_captionVertCenter) {
        // With height 40, line height 12 and line space 4, two lines start at (40 - 24 - 4) / 2 =
        // 6 and 6 + 12 + 4 = 22; the first line alone starts at 15.
        first = hasB ? (height() - 2 * h - m_captionLineSpace) / 2 : (height() - h) / 2 + 1;
        m_captionTop = first;
        // The second line alone is centred by itself; the first top then belongs to an empty
        // caption, which is not drawn.
        if (!hasA) {
            second = (height() - fm.height()) / 2;
            m_captionTop = second;
        } else {
            second = first + h + m_captionLineSpace;
        }
    } else {
        // With a fixed top, the second line moves up to it when the first is empty.
        second = m_captionTop + (hasA ? h + m_captionLineSpace : 0);
    }
    return {first, second};
}

void TxPlButton::drawCaptions(QPainter& p)
{
    const auto [top1, top2] = CaptionTops();
    const bool shift = m_pressed && m_hasFocus;
    const QFontMetrics fm(font());
    p.setFont(font());
    const auto drawLine = [&](const TxPlBtnCaption& caption, int top) {
        if (caption.Caption().isEmpty())
            return;
        const QVector<int> xs = CaptionCharX(caption);
        // drawText takes the baseline, so the ascent is added to the line's top.
        const int base = top + fm.ascent() + (shift ? 1 : 0);
        const auto write = [&](int dx, const QColor& color) {
            p.setPen(color);
            for (int i = 0; i < xs.size(); ++i)
                p.drawText(xs[i] + dx + (shift ? 1 : 0), base + dx, QString(caption.Caption()[i]));
        };
        // The disabled look is embossed: a light copy one pixel right and down, then the dark text
        // over it. The reverse order would cover the dark text.
        if (!isEnabled() && m_hasFocus) {
            write(1, palette().color(QPalette::Light));
            write(0, palette().color(QPalette::Dark));
        } else {
            write(0, isEnabled() ? palette().color(QPalette::ButtonText)
                                 : palette().color(QPalette::Disabled, QPalette::Text));
        }
    };
    drawLine(m_captionA, top1);
    drawLine(m_captionB, top2);
}

void TxPlButton::drawFrame(QPainter& p)
{
    // A one pixel pen draws a rectangle's right and bottom lines just outside it, so it is made
    // one smaller to stay on the button.
    const QRect r = rect().adjusted(0, 0, -1, -1);
    const QColor light = palette().color(QPalette::Light);
    const QColor mid = palette().color(QPalette::Midlight);
    const QColor dark = palette().color(QPalette::Dark);
    const QColor shadow = palette().color(QPalette::Shadow);
    // The second colour is drawn last and so takes the bottom left and top right corners.
    const auto edge = [&](const QRect& e, const QColor& tl, const QColor& br) {
        p.setPen(tl);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(br);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    };
    p.setBrush(Qt::NoBrush);
    switch (m_buttonStyle) {
    case bsFlatNoFrame:
    case bsRoundRectNoFrame:
        break;
    case bsRoundRect:
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(kRoundFrame, 1));
        p.drawRoundedRect(r, kCorner / 2.0, kCorner / 2.0);
        break;
    case bsFlat:
        if (m_flatFrameType == bffFlat) {
            p.setPen(dark);
            p.drawRect(r);
        } else if (m_flatFrameType == bffEtched) {
            // Etched and bump are the same two nested edges with light and dark exchanged.
            edge(r, dark, light);
            edge(r.adjusted(1, 1, -1, -1), light, dark);
        } else {
            edge(r, light, dark);
            edge(r.adjusted(1, 1, -1, -1), dark, light);
        }
        break;
    case bsNormal:
        if (m_pressed) {
            p.setPen(dark);
            p.drawRect(r);
            p.setPen(kPressedInner);
            p.drawRect(r.adjusted(1, 1, -1, -1));
        } else {
            edge(r, mid, shadow);
            edge(r.adjusted(1, 1, -1, -1), light, dark);
        }
        break;
    }
}

void TxPlButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawBackground(p);
    if (m_image.Visible() && !m_image.Picture().isNull()) {
        // Placed at every paint, since the centred position depends on the current button and
        // picture size.
        m_image.Place(width(), height());
        const int d = m_pressed && m_hasFocus ? 1 : 0;
        QPixmap pic = m_image.Picture();
        // Without an alpha channel, the mask is guessed from the picture's border colour. It is
        // set on the local copy, so the stored picture stays as it was.
        if (m_image.TransParent() && !pic.hasAlpha())
            pic.setMask(pic.createHeuristicMask());
        if (!isEnabled() && m_hasFocus)
            p.setOpacity(0.4); // the embossed look of a disabled picture
        p.drawPixmap(m_image.Left() + d, m_image.Top() + d, pic);
        // Restored so that the captions and frame are drawn at full strength.
        p.setOpacity(1.0);
    }
    drawCaptions(p);
    drawFrame(p);
    if (hasFocus() && m_hasFocus) {
        QPen dots(isRounded() ? kFocusRound : palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(dots);
        if (isRounded()) {
            p.drawRoundedRect(QRect(QPoint(2, 2), QPoint(width() - 2, height() - 2)), 4, 4);
        } else {
            // Three pixels inside on each side: at 75 by 26 the dotted line runs from 3 to 71
            // across and from 3 to 22 down. Bump moves the right and bottom lines out by one
            // pixel, etched moves them in by one.
            QRect f = rect().adjusted(3, 3, -4, -4);
            if (m_buttonStyle == bsFlat && m_flatFrameType == bffBump)
                f.adjust(0, 0, 1, 1);
            if (m_buttonStyle == bsFlat && m_flatFrameType == bffEtched)
                f.adjust(0, 0, -1, -1);
            p.drawRect(f);
        }
    }
}
