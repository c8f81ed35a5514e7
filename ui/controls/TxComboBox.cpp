/*
 * Keeps a remembered item index beside the combo's own current index, so that a typed code or a
 * cleared edit line still leads back to an item. Choices and typed codes set it; gaining focus,
 * and with KeyLen > 0 closing the list or losing focus, write it back to the combo. Keys that move
 * the focus are taken before QComboBox sees them.
 */
#include "ui/controls/TxComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

TxComboBox::TxComboBox(QWidget* parent) : QComboBox(parent)
{
    // An index of -1 is not recorded, so clearing the combo keeps the last real choice.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_remembered = index;
    });
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // setText resets the modified flag, so text set by the program starts no code search.
        if (lineEdit() && lineEdit()->isModified())
            codeKeyChanged(text);
    });
}

bool TxComboBox::droppedDown() const
{
    return view() && view()->isVisible();
}

void TxComboBox::showPopup()
{
    if (m_dropDownWidth > 0)
        view()->setMinimumWidth(m_dropDownWidth);
    QComboBox::showPopup();
}

void TxComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (m_keyLen > 0 && m_remembered >= 0 && m_remembered < count()) {
        if (currentIndex() < 0)
            setCurrentIndex(m_remembered);
        else
            setEditText(itemText(m_remembered));
    }
}

void TxComboBox::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Delete) {
        const bool atStart = !lineEdit() || (lineEdit()->cursorPosition() == 0 && !lineEdit()->hasSelectedText());
        if (droppedDown() || atStart) {
            event->accept();
            if (count() > 0) {
                // Set directly because setCurrentIndex(0) emits no signal when item 0 is already
                // current; the text is rewritten too, as it may have been edited.
                m_remembered = 0;
                setCurrentIndex(0);
                setEditText(itemText(0));
            }
            return;
        }
    }
    const TKeyStyle style = KeyStyleOf(key);
    if (style && m_keyStyles.testFlag(style) && !droppedDown()
        && (style == ksEnter || NoShiftKeys(event))) {
        event->accept();
        MoveFocus(this, style == ksEnter || style == ksRight || style == ksDown);
        return;
    }
    QComboBox::keyPressEvent(event);
}

void TxComboBox::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (m_remembered < count())
        setCurrentIndex(m_remembered);
}

void TxComboBox::focusOutEvent(QFocusEvent* event)
{
    if (m_keyLen > 0 && !droppedDown()) {
        setCurrentIndex(m_remembered < count() ? m_remembered : -1);
        if (m_remembered >= 0 && m_remembered < count())
            setEditText(itemText(m_remembered));
    }
    QComboBox::focusOutEvent(event);
}

void TxComboBox::codeKeyChanged(const QString& text)
{
    if (m_keyLen <= 0)
        return;
    // With KeyLen 4 and KeyTerm ":", "12:abc" has term 2, so the key is "12"; "123456" gives
    // "1234".
    int keyLen = m_keyLen;
    const int term = m_keyTerm.isEmpty() ? -1 : int(text.indexOf(m_keyTerm));
    if (term >= 0 && term < keyLen)
        keyLen = term;
    const QString key = text.left(keyLen).trimmed();
    if (key.isEmpty())
        return;
    const char16_t first = text[0].unicode();
    const bool doubleByte = first >= 0x80 && !(first >= 0xFF61 && first <= 0xFF9F);
    if (doubleByte) { // a Japanese entry is no code: keep the choice
        m_remembered = currentIndex();
        return;
    }
    // Search after the item before the current one, then once more from the top.
    const int from = currentIndex() > 0 ? currentIndex() : 0;
    int found = -1;
    for (int pass = 0; pass < 2 && found < 0; ++pass) {
        for (int i = pass == 0 ? from : 0; i < count(); ++i) {
            if (itemText(i).startsWith(key, Qt::CaseInsensitive)) {
                found = i;
                break;
            }
        }
    }
    if (found >= 0) {
        // Only the index is noted, which leaves the typing undisturbed; hidePopup or focusOutEvent
        // then shows the item's full text.
        m_remembered = found;
    } else {
        // Blocked so that clearing the index and rewriting the line do not call codeKeyChanged
        // again. m_remembered is kept, so leaving the field brings back the last choice.
        const QSignalBlocker block(this);
        setCurrentIndex(-1);
        if (lineEdit()) {
            lineEdit()->setText(key);
            lineEdit()->setCursorPosition(int(key.size()));
        }
    }
}
