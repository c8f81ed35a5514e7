/*
 * Shows a choice of several items as one line of text and lets it be changed in a check list that
 * drops down in a popup window. The check marks in m_checkList are mirrored in m_selected and
 * m_checkedCount, from which the display text is made, so code that changes the marks has to bring
 * all three into step and then call refreshDisplay(). m_filling is on while the code itself sets
 * marks, so that itemChecked() reacts to the operator alone. Closing runs through one path: the
 * window is hidden, and its hideEvent calls closeUp() on the control.
 */
#include "ui/controls/TxCheckedComboBox.h"

#include <QAction>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

#include "ui/controls/KeyStyles.h"

// The borderless window that holds the check list while it is dropped down. A
// click outside closes it; when that click is on the control's drop-down button
// it is used up by the closing, so that it does not open the list again.
class CheckedComboDropDown : public QWidget
{
public:
    explicit CheckedComboDropDown(TxCheckedComboBox* owner)
        : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint), m_owner(owner)
    {
        setObjectName(QStringLiteral("DropDownForm"));
        setBackgroundRole(QPalette::Base);
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const QLabel* button = m_owner->m_button;
        const bool onButton = button->rect().contains(button->mapFromGlobal(event->globalPosition().toPoint()));
        // Qt replays a press that closes a popup to the widget beneath it. The attribute is set
        // anew at each press, so a click elsewhere still reaches its target after one on the
        // button was held back.
        setAttribute(Qt::WA_NoMouseReplay, onButton);
        QWidget::mousePressEvent(event); // a press outside closes the window
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_owner->m_checkList->setGeometry(rect()); // the list fills the window, whatever its size hint
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // Escape, Tab, Enter and a click outside all end in hiding the window, so this one call
        // covers them.
        m_owner->closeUp();
    }

private:
    TxCheckedComboBox* m_owner;
};

namespace {

// The drop-down button's four pictures: a down arrow in each state.
QPixmap dropDownPicture(const char* name)
{
    // The first request draws all four pictures and later ones are served from the cache. An
    // unknown name yields a null pixmap.
    static QHash<QByteArray, QPixmap> pictures;
    const QByteArray key(name);
    if (!pictures.contains(key)) {
        struct Look { const char* name; QColor back, arrow; };
        const Look looks[] = {
            {"DROPDOWN_NORMAL", QColor(0xE8, 0xE8, 0xE8), Qt::black},
            {"DROPDOWN_HOT", QColor(0xD8, 0xE8, 0xF8), Qt::black},
            {"DROPDOWN_PRESS", QColor(0xB0, 0xC8, 0xE8), Qt::black},
            {"DROPDOWN_GRAY", QColor(0xE8, 0xE8, 0xE8), QColor(0xA0, 0xA0, 0xA0)},
        };
        for (const Look& look : looks) {
            QPixmap p(16, 16);
            p.fill(look.back);
            QPainter painter(&p);
            painter.setPen(QColor(0xA0, 0xA0, 0xA0));
            painter.drawRect(0, 0, 15, 15);
            painter.setPen(Qt::NoPen);
            painter.setBrush(look.arrow);
            painter.drawPolygon(QPolygon({QPoint(4, 6), QPoint(12, 6), QPoint(8, 11)}));
            pictures.insert(QByteArray(look.name), p);
        }
    }
    return pictures.value(key);
}

} // namespace

TxCheckedComboBox::TxCheckedComboBox(QWidget* parent)
    : QFrame(parent),
      m_capSelectAll(QStringLiteral("&全て選択")),
      m_capDeSelectAll(QStringLiteral("&選択解除")),
      m_emptyValue(QStringLiteral("未選択")),
      m_kensuValueFormat(QStringLiteral("%d件選択"))
{
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    resize(120, 20);
    m_dropDownWidth = width();

    m_textPanel = new QLabel(this);
    m_textPanel->setObjectName(QStringLiteral("TextPanel"));
    m_textPanel->setAutoFillBackground(true);
    m_textPanel->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_textPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textPanel->installEventFilter(this);

    // The button is a child of the panel and lies on top of its right end, so mouse events it does
    // not use up would go on to the panel.
    m_button = new QLabel(m_textPanel);
    m_button->setObjectName(QStringLiteral("DropDownButton"));
    m_button->setScaledContents(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->resize(16, height());
    m_button->installEventFilter(this);
    setButtonPicture("DROPDOWN_NORMAL");

    m_dropDown = new CheckedComboDropDown(this);
    m_menu = new QMenu(m_dropDown);
    m_selectAllItem = m_menu->addAction(m_capSelectAll, this, &TxCheckedComboBox::checkAll);
    m_deSelectAllItem = m_menu->addAction(m_capDeSelectAll, this, &TxCheckedComboBox::clearAll);
    m_checkList = new QListWidget(m_dropDown);
    m_checkList->setObjectName(QStringLiteral("CheckList"));
    // The flat single line of a list box without 3-D look: the list's edge on any background.
    m_checkList->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_checkList->setLineWidth(1);
    m_checkList->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_checkList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_checkList, &QWidget::customContextMenuRequested, this,
            // wait: the operator's own menu; no work waits
            [this](const QPoint& pos) { m_menu->exec(m_checkList->viewport()->mapToGlobal(pos)); });
    connect(m_checkList, &QListWidget::itemChanged, this, &TxCheckedComboBox::itemChecked);
    // The list has the focus while it is dropped down, so its keys have to be caught here to reach
    // listKey().
    m_checkList->installEventFilter(this);

    refill();
    layoutParts();
}

TxCheckedComboBox::~TxCheckedComboBox()
{
    // Makes closeUp() return at once, so that no focus change or CloseUp signal comes from a
    // control that is going away.
    m_destroying = true;
    delete m_dropDown; // while the control is whole: hiding it calls back
}

// New items start unchecked: refill() drops the former choice, and no Change signal is sent for
// it.
void TxCheckedComboBox::SetItems(const QStringList& items)
{
    m_items = items;
    if (m_sorted)
        m_items.sort();
    refill();
}

// Sorting goes through SetItems() and so clears the checks. m_items is sorted in place, so
// switching off does not bring back the earlier order.
void TxCheckedComboBox::SetSorted(bool on)
{
    m_sorted = on;
    if (on)
        SetItems(m_items);
}

void TxCheckedComboBox::SetColumns(int columns)
{
    m_columns = columns;
    m_checkList->setWrapping(columns >= 2); // items run down, then on to the next column
}

void TxCheckedComboBox::SetDropDownLines(int lines)
{
    // A value outside 1 to 20 is ignored and the former one stays.
    if (lines >= 1 && lines <= 20)
        m_dropDownLines = lines;
}

void TxCheckedComboBox::SetEmptyValue(const QString& text)
{
    m_emptyValue = text;
    refreshDisplay();
}

void TxCheckedComboBox::SetSortDisplay(bool on)
{
    m_sortDisplay = on;
    refreshDisplay();
}

void TxCheckedComboBox::SetDispStyle(TCHBDispStyle style)
{
    m_dispStyle = style;
    refreshDisplay();
}

void TxCheckedComboBox::SetKensuValueFormat(const QString& format)
{
    m_kensuValueFormat = format;
    refreshDisplay();
}

// Switching off leaves existing checks in place; the next item the operator checks then clears the
// others in itemChecked(). Clearing all stays possible in either mode.
void TxCheckedComboBox::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    m_selectAllItem->setEnabled(on);
}

bool TxCheckedComboBox::DroppedDown() const
{
    return m_dropDown->isVisible();
}

void TxCheckedComboBox::refill()
{
    // Setting a check state makes the list emit itemChanged, which would run itemChecked() for
    // each new row and send Change signals.
    m_filling = true;
    m_checkList->clear();
    for (const QString& text : m_items) {
        auto* item = new QListWidgetItem(text, m_checkList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    m_filling = false;
    m_selected.clear();
    m_checkedCount = 0;
    refreshDisplay();
}

QString TxCheckedComboBox::DisplayText() const
{
    // In this style a single checked item is shown by its text, and from two on the number
    // replaces %d: three checks with the default format give "3件選択".
    if (m_dispStyle == dsKensu) {
        if (m_checkedCount == 0)
            return m_emptyValue;
        if (m_checkedCount == 1)
            return SelectedText();
        return QString(m_kensuValueFormat).replace(QStringLiteral("%d"), QString::number(m_checkedCount));
    }
    if (m_selected.isEmpty())
        return m_emptyValue;
    if (!m_sortDisplay)
        return SelectedText();
    // m_selected holds texts in the order they were checked, so the sorted display walks the list
    // from the top instead.
    QStringList inOrder;
    for (int i = 0; i < m_checkList->count(); ++i)
        if (m_checkList->item(i)->checkState() == Qt::Checked)
            inOrder << m_checkList->item(i)->text();
    return inOrder.join(QLatin1Char(','));
}

void TxCheckedComboBox::refreshDisplay()
{
    m_textPanel->setText(DisplayText());
}

// Places the panel and button and sets the colours. The colours depend on focus and enabled state
// and the height on the font, so the handlers for those changes call this again.
void TxCheckedComboBox::layoutParts()
{
    const QFontMetrics fm(font());
    const int margin = 1 * 6; // the border height times six: flat (not 3-D) controls
    // The height is fixed by the font: another height is corrected, and the resize event brings
    // control back here, where the test now fails and the layout goes on.
    if (height() != fm.height() + margin) {
        resize(width(), fm.height() + margin); // lays out again at the new height
        return;
    }
    m_textPanel->setGeometry(contentsRect());
    // The button takes a tenth of the width, rounded down: 12 of 125 pixels. The same amount
    // becomes the panel's right margin, so the text does not run beneath the button.
    const int buttonWidth = int(width() * 0.1);
    m_button->setGeometry(width() - buttonWidth, 1, buttonWidth, height() - 2);
    m_textPanel->setContentsMargins(2, 0, buttonWidth, 0);
    QPalette pal = m_textPanel->palette();
    const bool highlighted = isEnabled() && hasFocus();
    pal.setColor(QPalette::Window, highlighted ? palette().color(QPalette::Highlight) : QColor(Qt::white));
    pal.setColor(QPalette::WindowText, !isEnabled() ? palette().color(QPalette::Disabled, QPalette::WindowText)
                                       : highlighted ? QColor(Qt::white)
                                                     : palette().color(QPalette::Active, QPalette::WindowText));
    m_textPanel->setPalette(pal);
}

void TxCheckedComboBox::setButtonPicture(const char* name)
{
    m_button->setPixmap(dropDownPicture(name));
}

void TxCheckedComboBox::dropDown()
{
    setButtonPicture("DROPDOWN_PRESS");
    setFocus(Qt::OtherFocusReason);
    if (m_items.isEmpty())
        return;
    // Sent before the size is worked out, so items changed by a directly connected slot are
    // already counted.
    emit Click();
    // With one column the window is no longer than the list: 3 items with a limit of 8 take 3
    // lines. With more columns the limit is not used: 10 items in 3 columns take 10 / 3 + 1 = 4
    // lines.
    int lines = m_dropDownLines;
    if (m_columns < 2)
        lines = std::min(lines, int(m_items.size()));
    else
        lines = int(m_items.size()) / m_columns + 1;
    lines = std::clamp(lines, 1, 20);
    m_lastLines = lines;
    // A popup is a window of its own and does not take over the control's font. It has to be set
    // before sizeHintForRow(), or the row height would be measured with another font.
    m_dropDown->setFont(font());
    const int itemHeight = m_checkList->sizeHintForRow(0);
    const QSize size(std::max(width(), m_dropDownWidth), lines * itemHeight + 4);
    QPoint at = mapToGlobal(QPoint(0, height()));
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    // On a screen 1080 high the window may reach down to 1060: one starting at 1000 with a height
    // of 76 would end at 1076 and is placed above the control instead.
    if (at.y() + size.height() > s->geometry().height() - 20)
        at = mapToGlobal(QPoint(0, -size.height())); // no room below: open upwards
    m_dropDown->setGeometry(QRect(at, size));
    // The captions are copied at each opening, so a caption changed in the meantime shows up in
    // the menu.
    m_selectAllItem->setText(m_capSelectAll);
    m_deSelectAllItem->setText(m_capDeSelectAll);
    m_dropDown->show();
    m_checkList->setFocus(Qt::PopupFocusReason);
}

// Called from the window's hideEvent. It takes the focus back to the control, so code that wants
// the focus elsewhere has to hide the window first and move on afterwards.
void TxCheckedComboBox::closeUp()
{
    if (m_destroying)
        return;
    setButtonPicture("DROPDOWN_NORMAL");
    setFocus(Qt::OtherFocusReason);
    emit CloseUp();
}

// Changes the marks without running itemChecked(), so the caller has to set m_selected and
// m_checkedCount itself.
void TxCheckedComboBox::setChecks(bool checked)
{
    m_filling = true;
    for (int i = 0; i < m_checkList->count(); ++i)
        m_checkList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
}

// Carries a mark set by the operator over into m_selected and m_checkedCount. The choice is kept
// by text, not by row, so checking a second item with the same text adds nothing.
void TxCheckedComboBox::itemChecked(QListWidgetItem* item)
{
    if (m_filling)
        return;
    const QString text = item->text();
    if (item->checkState() != Qt::Checked) {
        if (m_selected.removeAll(text) > 0)
            --m_checkedCount;
    } else {
        // With single choice the other marks are cleared and the count starts again: if A is
        // checked and B is then checked, A leaves m_selected, the count goes to 0, and B brings it
        // to 1. m_filling keeps the clearing from entering this method again.
        if (!m_multiSelect) {
            m_filling = true;
            for (int i = 0; i < m_checkList->count(); ++i) {
                QListWidgetItem* other = m_checkList->item(i);
                if (other != item && other->checkState() == Qt::Checked) {
                    other->setCheckState(Qt::Unchecked);
                    m_selected.removeAll(other->text());
                }
            }
            m_filling = false;
            m_checkedCount = 0;
        }
        if (!m_selected.contains(text)) {
            m_selected << text;
            ++m_checkedCount;
        }
    }
    refreshDisplay();
    // ClickCheck follows a single item marked by the operator; checkAll() and clearAll() send
    // Change alone.
    emit Change();
    emit ClickCheck();
}

void TxCheckedComboBox::checkAll()
{
    if (!m_multiSelect)
        return;
    setChecks(true);
    m_selected = m_items;
    m_checkedCount = int(m_items.size());
    refreshDisplay();
    emit Change();
}

void TxCheckedComboBox::clearAll()
{
    m_checkedCount = 0;
    setChecks(false);
    m_selected.clear();
    refreshDisplay();
    emit Change();
}

// Returns true when the key is used up. Other keys return false and go on to the list, which
// handles moving and checking itself.
bool TxCheckedComboBox::listKey(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        m_dropDown->hide();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Qt delivers Shift+Tab as Key_Backtab with the shift modifier, so shift has to be let
        // through for that key.
        if (!NoShiftKeys(event) && !(shift && event->key() == Qt::Key_Backtab))
            return false;
        const bool next = event->key() != Qt::Key_Backtab;
        // Hiding comes first, because closeUp() sets the focus on this control; done the other way
        // round, it would pull the focus back from the next one.
        m_dropDown->hide();
        MoveFocus(this, next);
        return true;
    }
    default: return false;
    }
}

bool TxCheckedComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_checkList && event->type() == QEvent::KeyPress)
        return listKey(static_cast<QKeyEvent*>(event)) || QFrame::eventFilter(watched, event);
    if (watched == m_button) {
        switch (event->type()) {
        // Press and release are both used up here, as the panel beneath would otherwise report the
        // same click as PanelClick.
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                dropDown();
                emit ButtonClick();
            }
            return true;
        case QEvent::MouseButtonPress: return true;
        case QEvent::Enter:
            // While the list is open the button keeps its pressed picture, so the hover pictures
            // are held back until closeUp().
            if (isEnabled() && !DroppedDown())
                setButtonPicture("DROPDOWN_HOT");
            break;
        case QEvent::Leave:
            if (isEnabled() && !DroppedDown())
                setButtonPicture("DROPDOWN_NORMAL");
            break;
        default: break;
        }
    }
    // A click on the text takes the focus and is reported, but it does not open the list; that is
    // left to the button and F4.
    if (watched == m_textPanel && event->type() == QEvent::MouseButtonRelease) {
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        emit PanelClick();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TxCheckedComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F4) {
        dropDown();
        event->accept();
        return;
    }
    // Accepting Enter keeps it from reaching a surrounding QDialog, which would press its default
    // button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        MoveFocus(this, true);
        return;
    }
    QFrame::keyPressEvent(event);
}

void TxCheckedComboBox::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    layoutParts();
}

void TxCheckedComboBox::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    layoutParts();
}

void TxCheckedComboBox::changeEvent(QEvent* event)
{
    QFrame::changeEvent(event);
    // The picture does not follow the enabled state by itself, so it is chosen here; layoutParts()
    // then picks the matching text colour.
    if (event->type() == QEvent::EnabledChange) {
        m_button->setEnabled(isEnabled());
        m_textPanel->setEnabled(isEnabled());
        setButtonPicture(isEnabled() ? "DROPDOWN_NORMAL" : "DROPDOWN_GRAY");
        layoutParts();
    } else if (event->type() == QEvent::FontChange) {
        m_textPanel->setFont(font());
        layoutParts();
    }
}

void TxCheckedComboBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    layoutParts();
}

void TxCheckedComboBox::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    emit MouseEnter();
}

void TxCheckedComboBox::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    emit MouseLeave();
}
