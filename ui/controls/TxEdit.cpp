/*
 * Decides for each key whether it edits the line or moves the focus, and converts the text to and
 * from numbers on request. While KanaSw is on, typed and committed characters gather in m_kana,
 * which is turned into katakana when read and emptied at the next focus entry. The numbers have no
 * store besides the text, so they are parsed again at each read.
 */
#include "ui/controls/TxEdit.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/controls/KanaConvert.h"
#include "ui/controls/PasteFilter.h"

TxEdit::TxEdit(QWidget* parent) : QLineEdit(parent) {}

void TxEdit::SetKeyEdit3D(TEditBorder border)
{
    if (border == m_keyEdit3D)
        return;
    m_keyEdit3D = border;
    setFrame(border == bsSingle);
}

qint64 TxEdit::Curr() const
{
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?)(\\d+)(?:\\.(\\d{0,4}))?\\s*$"));
    const QString plain = text().remove(QLatin1Char(','));
    const auto m = number.match(plain);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 whole = m.captured(2).toLongLong(&ok);
    if (!ok || whole > 922337203685477LL)
        return 0;
    // Padding to four digits gives 1/10000 units: "1,234.5" becomes 1234 * 10000 + 5000 =
    // 12345000. The sign is applied last, so "-0.5" gives -5000.
    const qint64 fraction = m.captured(3).leftJustified(4, QLatin1Char('0')).toLongLong();
    const qint64 v = whole * 10000 + fraction;
    return m.captured(1) == QLatin1String("-") ? -v : v;
}

void TxEdit::SetCurr(qint64 tenThousandths)
{
    if (tenThousandths == 0)
        return;
    const qint64 a = tenThousandths < 0 ? -tenThousandths : tenThousandths;
    QString t = QString::number(a / 10000);
    if (const qint64 f = a % 10000) {
        // Leading zeros must stay, trailing ones go: 10050 leaves f = 50, padded to "0050", and
        // the text becomes "1.005".
        QString frac = QStringLiteral("%1").arg(f, 4, 10, QLatin1Char('0'));
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        t += QLatin1Char('.') + frac;
    }
    setText(tenThousandths < 0 ? QLatin1Char('-') + t : t);
}

int TxEdit::Long() const
{
    // Commas are not removed here as in Curr, so "1,234" reads as 0.
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TxEdit::SetLong(int value)
{
    if (value != 0)
        setText(QString::number(value));
}

QString TxEdit::kana()
{
    m_kana = ToKatakana(m_kana);
    return ToHalfWidth(m_kana);
}

void TxEdit::SetKana(const QString& reading)
{
    if (!reading.isEmpty())
        m_kana = reading;
}

bool TxEdit::enterGoesToDefaultButton() const
{
    const auto buttons = window()->findChildren<QPushButton*>();
    return std::any_of(buttons.begin(), buttons.end(), [](const QPushButton* b) {
        return b->isDefault() && b->isVisible() && b->isEnabled();
    });
}

void TxEdit::keyPressEvent(QKeyEvent* event)
{
    // Control characters such as Enter and Backspace are left out, so backspacing over a character
    // does not take it out of the reading.
    if (m_kanaSw && hasFocus() && !event->text().isEmpty() && event->text()[0].unicode() >= 32)
        m_kana += event->text(); // typed without the input method
    const TKeyStyle style = KeyStyleOf(event->key());
    if (style && m_keyStyles.testFlag(style)) {
        const int len = int(text().size());
        const int selLen = int(selectedText().size());
        const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
        bool move = false;
        bool next = true;
        switch (style) {
        // With a usable default button in the window, Enter is passed on to QLineEdit instead of
        // moving the focus.
        case ksEnter: move = window() != this && !enterGoesToDefaultButton(); break;
        // With all of "abc" selected, selStart is 0 and selLen is 3, so Left and Right both leave
        // the field. With only a caret, Left leaves at position 0, and Right only when the text is
        // empty.
        case ksLeft: move = NoShiftKeys(event) && selStart == 0 && (selLen == 0 || selLen == len); next = false; break;
        case ksUp: move = NoShiftKeys(event); next = false; break;
        case ksRight: move = NoShiftKeys(event) && selLen == len; break;
        case ksDown: move = NoShiftKeys(event); break;
        }
        if (move) {
            event->accept();
            MoveFocus(this, next);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TxEdit::focusInEvent(QFocusEvent* event)
{
    // The base class goes first because it may select the text itself on Tab entry, which would
    // undo the placement below.
    QLineEdit::focusInEvent(event);
    switch (m_cursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: setCursorPosition(0); break;
    case cpRight: setCursorPosition(int(text().size())); break;
    }
    m_kana.clear();
}

void TxEdit::inputMethodEvent(QInputMethodEvent* event)
{
    if (m_kanaSw && hasFocus())
        m_kana += event->commitString();
    QLineEdit::inputMethodEvent(event);
}

bool TxEdit::event(QEvent* event)
{
    if (pasteBlocked() && IsPasteEvent(event)) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}
