/*
 * Lets the user choose a contiguous range of slots on a strip of label buttons, by mouse or
 * keyboard. Mouse events of the buttons come in through eventFilter, keys through keyPressEvent;
 * both move m_dragStart and m_dragCurrent, which may stand in either order. The choice is stored
 * in m_stno and m_edno, sorted when the left button or Shift is released. ReDrawKikan colours the
 * buttons from the stored range, drawRange from one that is still moving. Keyboard choices are
 * announced through the same MouseUp signal as mouse ones.
 */
#include "ui/controls/KikanPanelBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

#include "core/Gengo.h"
#include "platform/grid/BgrColor.h"
#include "ui/controls/KeyStyles.h"

namespace {
const QColor kGrey = BgrToColor(0x808080);

QColor buttonFace()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor windowText()
{
    return QApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

bool validSime(int sime)
{
    return (sime >= 1 && sime <= 28) || sime == 99;
}
} // namespace

KikanPanelBase::KikanPanelBase(int buttons, int width, bool enterKeepsReport, QWidget* parent)
    : QFrame(parent),
      m_backColor(BgrToColor(0x800000)),
      m_fontColor(BgrToColor(0xFFFFFF)),
      m_disabledColor(BgrToColor(0xC0C0C0)),
      m_kakuteiBackColor(BgrToColor(0x4080FF)),
      m_kakuteiFontColor(BgrToColor(0xFFFFFF)),
      m_layoutButtons(buttons),
      m_enterKeepsReport(enterKeepsReport)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    // The widget is not shown yet, so resizeEvent comes later, when the buttons exist.
    resize(width, 22);
    for (int i = 0; i < buttons; ++i) {
        auto* b = new QLabel(this);
        b->setObjectName(QStringLiteral("No%1").arg(i + 1));
        // The tag is the slot index from 0, and eventFilter knows the buttons by it; the object
        // name counts from 1.
        b->setProperty("tag", i);
        b->setAlignment(Qt::AlignCenter);
        b->setAutoFillBackground(true);
        b->setGeometry(18 * i + 4, 4, 18, 18);
        b->installEventFilter(this);
        m_buttons.push_back(b);
        m_hitRects.emplace_back();
    }
}

QSize KikanPanelBase::sizeHint() const
{
    return size();
}

void KikanPanelBase::SetKikanMove(bool on)
{
    m_kikanMove = on;
    // Without range selection the stored range shrinks to its first slot.
    if (!on)
        m_edno = m_stno;
    ReDrawKikan();
}

int KikanPanelBase::monthsFromStart(const QDate& date) const
{
    if (!validSime(m_sime))
        QApplication::beep(); // the dates serve as closing dates as they are
    return GetMonthCount(m_sime, m_start, date);
}

QDate KikanPanelBase::closingDate(int offset) const
{
    return GetSimekiriDate(offset, m_sime, m_start);
}

void KikanPanelBase::storeKikanDate(int sime, const QDate& start, const QDate& end, const QDate& first)
{
    m_sime = sime;
    m_start = start;
    m_end = end;
    m_first = first;
}

void KikanPanelBase::setButtonColors(int i, const QColor& back, const QColor& font)
{
    QLabel* b = m_buttons[size_t(i)];
    QPalette pal = b->palette();
    // The background is set for all colour groups, the text only for Active and Inactive, so a
    // disabled button keeps its palette's own disabled text colour.
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Active, QPalette::WindowText, font);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, font);
    b->setPalette(pal);
}

void KikanPanelBase::drawUnselected(int i)
{
    // With m_kakuteiMNo at 3, slots 0 to 2 take the kakutei colours.
    if (m_kakuteiMode && i <= m_kakuteiMNo - 1)
        setButtonColors(i, m_kakuteiBackColor, m_kakuteiFontColor);
    else
        setButtonColors(i, buttonFace(), windowText());
}

// Paints a range that may still change: it takes the ends as arguments in either order and leaves
// m_stno and m_edno alone.
void KikanPanelBase::drawRange(int from, int to)
{
    const int lo = std::min(from, to), hi = std::max(from, to);
    for (int i = 0; i < ButtonCount(); ++i) {
        if (i >= lo && i <= hi)
            setButtonColors(i, m_backColor, m_fontColor);
        else
            drawUnselected(i);
    }
}

void KikanPanelBase::ReDrawKikan()
{
    for (int i = 0; i < ButtonCount(); ++i) {
        // m_stno must not exceed m_edno here, or no slot counts as inside.
        const bool inside = i >= m_stno && i <= m_edno;
        if (!isEnabled())
            setButtonColors(i, inside ? m_disabledColor : buttonFace(), kGrey);
        else if (inside)
            setButtonColors(i, m_backColor, m_fontColor);
        else
            drawUnselected(i);
    }
    update();
}

// count must lie between 1 and the number of buttons made in the constructor: layoutButtons
// divides by it and indexes m_buttons up to it.
void KikanPanelBase::setVisibleButtons(int count)
{
    m_layoutButtons = count;
    layoutButtons();
}

// Narrow buttons (a 16-slot selector gives each about 14 pixels) cannot hold a two-digit
// month at the form's font: the caption gets a smaller size until it fits.
void KikanPanelBase::fitCaption(QLabel* button)
{
    // Starts from the panel's font each time, so a caption that was shrunk can grow again when its
    // button widens.
    QFont f = font();
    const int room = button->width() - 2;
    int pixels = QFontInfo(f).pixelSize();
    while (pixels > 6 && QFontMetrics(f).horizontalAdvance(button->text()) > room)
        f.setPixelSize(--pixels);
    button->setFont(f);
}

void KikanPanelBase::layoutButtons()
{
    const int n = m_layoutButtons;
    // A margin of 4 pixels stays free on each side. 12 buttons in a width of 250 get w = 20 and
    // rest = 2: the first two become 21 wide, and e shifts the ones after them by 2.
    const int w = (width() - 8) / n;
    int rest = width() - (n * w + 8);
    const int h = height();
    int e = 0;
    for (int i = 0; i < n; ++i) {
        m_hitRects[size_t(i)] = QRect(QPoint(i * w + e, 3), QPoint(i * w + w, h - 3));
        const int bw = rest > 0 ? w + 1 : w;
        m_buttons[size_t(i)]->setGeometry(4 + i * w + e, 3, bw, h - 6);
        fitCaption(m_buttons[size_t(i)]);
        if (rest > 0) {
            --rest;
            ++e;
        }
    }
    ReDrawKikan();
}

void KikanPanelBase::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int n = m_layoutButtons;
    // Rounds the width down so that all buttons are equally wide: 250 with 12 buttons becomes 248.
    // A snapped width maps to itself, so the nested resize goes no deeper.
    const int snapped = n * ((width() - 8) / n) + 8;
    if (snapped != width()) {
        resize(snapped, height()); // lays out again at the snapped width
        return;
    }
    layoutButtons();
}

void KikanPanelBase::KikanBtnMouseDown(int tag, QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // A press beyond the last selectable slot starts no drag; both ends are taken from the stored
    // range, so that the release puts the same range back.
    if (tag > m_lastSelectable) {
        m_dragStart = m_stno;
        m_dragCurrent = m_edno;
    } else {
        m_dragStart = m_dragCurrent = tag;
        m_dragging = true;
        drawRange(tag, tag);
    }
    emit MouseDown(event->button(), event->buttons(), event->position().toPoint());
}

void KikanPanelBase::KikanBtnMouseMove(int tag, QMouseEvent* event)
{
    Q_UNUSED(tag) // the pressed button holds the mouse while dragging
    if (!m_kikanMove || !m_dragging)
        return;
    // The position is relative to the pressed button, which is slot m_dragStart during a drag; the
    // left edge of its hit rectangle brings x to the scale of m_hitRects.
    const QPoint p(event->position().toPoint().x() + m_hitRects[size_t(m_dragStart)].left(),
                   event->position().toPoint().y());
    for (int i = 0; i < m_layoutButtons; ++i) {
        if (m_hitRects[size_t(i)].contains(p)) {
            // Over a disabled button the end reached last stays.
            if (m_buttons[size_t(i)]->isEnabled())
                m_dragCurrent = i;
            break;
        }
    }
    drawRange(m_dragStart, m_dragCurrent);
}

void KikanPanelBase::KikanBtnMouseUp(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    // Stored before the signal goes out, so receivers of MouseUp find the final range.
    m_stno = std::min(m_dragStart, m_dragCurrent);
    m_edno = std::max(m_dragStart, m_dragCurrent);
    ReDrawKikan();
    emit MouseUp(event->button(), event->buttons(), event->position().toPoint());
}

void KikanPanelBase::KikanBtnDblClick()
{
    emit DblClick();
}

bool KikanPanelBase::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant tag = watched->property("tag");
    if (!tag.isValid() || watched->parent() != this)
        return QFrame::eventFilter(watched, event);
    auto* button = static_cast<QLabel*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        KikanBtnMouseDown(tag.toInt(), static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseMove:
        // Drags are followed only while the selector has the focus, on enabled buttons.
        if (hasFocus() && button->isEnabled())
            KikanBtnMouseMove(tag.toInt(), static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        KikanBtnMouseUp(static_cast<QMouseEvent*>(event));
        return true;
    case QEvent::MouseButtonDblClick:
        KikanBtnDblClick();
        return true;
    default: return QFrame::eventFilter(watched, event);
    }
}

bool KikanPanelBase::event(QEvent* event)
{
    // The selector takes the arrow keys itself; every key it is asked about
    // marks a keyboard choice that is still to be reported.
    if (event->type() == QEvent::KeyPress)
        m_kbdMouse = true;
    // The flag has to be set before this call: Tab moves the focus inside it, and focusOutEvent
    // then reads m_kbdMouse.
    return QFrame::event(event);
}

void KikanPanelBase::reportKeyboardChoice()
{
    emit MouseUp(Qt::LeftButton, Qt::LeftButton, QPoint(0, 0));
}

void KikanPanelBase::keyPressEvent(QKeyEvent* event)
{
    const bool shiftOnly = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        == Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        MoveFocus(this, false);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        const auto inBounds = [this](int slot) { return slot >= m_firstSelectable && slot <= m_lastSelectable; };
        // m_dragStart is the anchor: from slot 3 alone, Shift+Right gives 3 to 4, and two
        // Shift+Left after it give 3 to 2.
        if (shiftOnly && m_kikanMove) { // widen or narrow the range at its moving end
            if (inBounds(m_dragCurrent + step))
                m_dragCurrent += step;
        } else if (inBounds(m_dragStart + step)) { // move the single period
            m_dragStart += step;
            m_dragCurrent = m_dragStart;
        }
        // The ends are stored unsorted while Shift is held; drawRange accepts either order, and
        // keyReleaseEvent sorts them when Shift goes up.
        m_stno = m_dragStart;
        m_edno = m_dragCurrent;
        drawRange(m_dragStart, m_dragCurrent);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With the flag cleared, focusOutEvent does not report the same choice again when
        // MoveFocus leaves; with m_enterKeepsReport set it does.
        if (!m_enterKeepsReport)
            m_kbdMouse = false;
        reportKeyboardChoice();
        MoveFocus(this, true);
        break;
    default:
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void KikanPanelBase::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift) {
        m_stno = std::min(m_dragStart, m_dragCurrent);
        m_edno = std::max(m_dragStart, m_dragCurrent);
        ReDrawKikan();
    }
    QFrame::keyReleaseEvent(event);
}

namespace {
// Focus that only follows the window's activation or a pop-up is no entering or leaving.
bool windowFocusOnly(const QFocusEvent* event)
{
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}
} // namespace

void KikanPanelBase::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    if (windowFocusOnly(event))
        return;
    // Each real entry starts with nothing to report; a mere window activation has returned above
    // and keeps a pending choice.
    m_kbdMouse = false;
    QPalette pal = palette();
    // The grey frame background marks the focus; the buttons have a background colour of their own
    // and keep it.
    pal.setColor(QPalette::Window, kGrey);
    setPalette(pal);
}

void KikanPanelBase::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    if (windowFocusOnly(event))
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, buttonFace());
    setPalette(pal);
    if (m_kbdMouse) {
        reportKeyboardChoice();
        m_kbdMouse = false;
    }
}

void KikanPanelBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        ReDrawKikan();
    } else if (event->type() == QEvent::FontChange) {
        // fitCaption gave each label a font of its own, so a new panel font has to be fitted to
        // them again.
        for (QLabel* b : m_buttons)
            fitCaption(b);
        ReDrawKikan();
    }
    QFrame::changeEvent(event);
}
