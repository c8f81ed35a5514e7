/*
 * Adds numeric filtering, comma formatting, focus movement by keys and capture of a reading to a
 * line edit. A key passes from event to keyPressEvent, then through keyDown for navigation and
 * keyPress for its character, and reaches QLineEdit only if neither uses it up. The resulting text
 * change calls changed, which formats through FormatText while comma mode is on. m_typed links the
 * two ends: keyDown sets it, and changed clears it so that formatting does not repeat itself.
 * m_autoNextResult collects how the entry was ended and is cleared on entering and leaving the
 * edit.
 */
#include "ui/controls/TAmbrelEdit.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include "ui/controls/FormatFloat.h"
#include "ui/controls/KanaConvert.h"
#include "ui/controls/PasteFilter.h"

namespace {

constexpr char16_t kBackspace = 8, kTab = 9, kEnter = 13, kEscape = 27;
constexpr int kNoLimit = 32767; // the widget's own "unlimited"

QString withoutCommas(QString text)
{
    return text.remove(QLatin1Char(','));
}

char16_t zeroKeyChar(TAmbrelEdit::TZeroKey key)
{
    // Indexed by the enum's value, so the order here must match TZeroKey.
    static const char16_t chars[] = {0, u'.', u'+', u'-', u'*', u'/'};
    return chars[key];
}

} // namespace

TAmbrelEdit::TAmbrelEdit(QWidget* parent) : QLineEdit(parent)
{
    // textChanged also fires for setText, which InsertText and the sign change in keyPress rely on
    // to get their commas; textEdited would miss them.
    connect(this, &QLineEdit::textChanged, this, &TAmbrelEdit::changed);
}

void TAmbrelEdit::SetBrush(const QBrush& brush)
{
    m_brush = brush;
    applyBackground();
}

void TAmbrelEdit::SetTransparent(bool on)
{
    m_transparent = on;
    m_brush.setStyle(on ? Qt::NoBrush : Qt::SolidPattern);
    applyBackground();
}

void TAmbrelEdit::applyBackground()
{
    QPalette pal = palette();
    // A brush without a style is replaced by a transparent colour, so that the palette's base
    // really lets the background through.
    pal.setBrush(QPalette::Base, m_brush.style() == Qt::NoBrush ? QBrush(Qt::transparent) : m_brush);
    setPalette(pal);
    update();
}

void TAmbrelEdit::SetComma(bool on)
{
    m_comma = on;
    // Takes back the extra room that FormatText gave the widget's limit for commas.
    if (!on)
        SetMaxLength(m_maxLength);
}

void TAmbrelEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    // QLineEdit cuts its text when the limit drops below it, so a limit of 5 set on eight
    // characters leaves the widget at 8. m_maxLength still holds the 5 that InsertText and
    // keyPress go by. Zero or less means unlimited.
    setMaxLength(qMax(length > 0 ? length : kNoLimit, int(text().size())));
}

void TAmbrelEdit::setLimitedText(const QString& t)
{
    if (t.size() > maxLength())
        setMaxLength(int(t.size())); // never cut text that is already there
    setText(t);
}

// In comma mode the separators do not use up the maximum length: "1,234" counts as 4.
int TAmbrelEdit::plainLength(const QString& t) const
{
    return int(m_comma ? withoutCommas(t).size() : t.size());
}

void TAmbrelEdit::moveOn(bool next)
{
    MoveFocus(this, next);
}

bool TAmbrelEdit::event(QEvent* e)
{
    if (m_killPaste && ImeDisabled() && IsPasteEvent(e)) {
        e->accept();
        return true;
    }
    // Tab comes to the key handling instead of the form's focus chain.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void TAmbrelEdit::keyPressEvent(QKeyEvent* event)
{
    char16_t ch = KeyCharOf(event);
    // Control combinations are left out so that shortcuts do not end up in the reading.
    if (m_kanaMode != kmNone && ch >= 32 && !(event->modifiers() & Qt::ControlModifier))
        captureReading(QString(QChar(ch)));
    if (keyDown(event)) {
        event->accept();
        return;
    }
    if (ch != 0) {
        ch = keyPress(ch, event);
        if (ch == 0) {
            event->accept();
            return;
        }
    }
    // The original event can be passed on because keyPress hands back either the same character or
    // 0, never a different one.
    QLineEdit::keyPressEvent(event);
    // Tab, Enter and Escape stay with the edit: the form's dialog keys never see them.
    if (ch == kTab || ch == kEnter || ch == kEscape)
        event->accept();
}

// The key-down steps; true when the key is used up.
bool TAmbrelEdit::keyDown(const QKeyEvent* event)
{
    const int key = event->key();
    if (key == 0)
        return false;
    // Assumes that the key will edit the text; the navigation cases below take this back, so
    // changed reformats only after keys that can type or delete.
    m_typed = true;
    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        m_typed = false;
        const bool plain = key == Qt::Key_Tab && NoShiftKeys(event);
        const bool shiftOnly = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
            == Qt::ShiftModifier;
        // A plain Tab with acTabKey set is not used up here: it goes on to keyPress, which records
        // it in m_autoNextResult instead of moving the focus. Shift+Tab moves back in either case.
        if (!plain || !m_autoNextCtls.testFlag(acTabKey)) {
            if (plain || shiftOnly) {
                moveOn(plain);
                return true;
            }
        }
        return false;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_typed = false;
        if (m_keyStyles.testFlag(ksEnter)) {
            moveOn(true);
            return true;
        }
        return false;
    case Qt::Key_Up:
        m_typed = false;
        if (m_keyStyles.testFlag(ksUp)) {
            moveOn(false);
            return true;
        }
        return false;
    case Qt::Key_Down:
        m_typed = false;
        // Checked before ksDown, so with both set an unmodified Down is only recorded and the
        // focus stays.
        if (NoShiftKeys(event) && m_autoNextCtls.testFlag(acDownKey)) {
            m_autoNextResult |= TAutoNextCtls(acDownKey | acSendEnter);
            return true;
        }
        if (m_keyStyles.testFlag(ksDown)) {
            moveOn(true);
            return true;
        }
        return false;
    case Qt::Key_Left:
        m_typed = false;
        // The arrow leaves the edit only from its outer end and with nothing selected; anywhere
        // else it moves the cursor as usual. Right mirrors this at the end of the text.
        if (m_keyStyles.testFlag(ksLeft) && !hasSelectedText() && cursorPosition() == 0) {
            moveOn(false);
            return true;
        }
        return false;
    case Qt::Key_Right:
        m_typed = false;
        if (m_keyStyles.testFlag(ksRight) && !hasSelectedText() && cursorPosition() == text().size()) {
            moveOn(true);
            return true;
        }
        return false;
    default: return false;
    }
}

bool TAmbrelEdit::zeroKeyWorks(TZeroKey key) const
{
    if (m_editStyle == esNone || key == zkNone)
        return false;
    // The point and the minus keep their own meaning in styles that need them for the number, so
    // they cannot double as zero keys there.
    if (key == zkDot && (m_editStyle == esFloat || m_editStyle == esFloatMinus))
        return false;
    if (key == zkMinus && (m_editStyle == esNumericMinus || m_editStyle == esFloatMinus))
        return false;
    return true;
}

// Has no case for esNone, which would be treated like a digits-only style; callers test for esNone
// first.
bool TAmbrelEdit::styleAccepts(char16_t ch) const
{
    if ((ch >= u'0' && ch <= u'9') || ch == kBackspace || ch == kTab || ch == kEscape)
        return true;
    const bool minus = m_editStyle == esNumericMinus || m_editStyle == esFloatMinus;
    const bool point = m_editStyle == esFloat || m_editStyle == esFloatMinus;
    return (ch == u'-' && minus) || (ch == u'.' && point);
}

// The key-press steps on the character the key sends; returns the character
// left for the edit (0 when used up).
char16_t TAmbrelEdit::keyPress(char16_t ch, const QKeyEvent* event)
{
    update();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool tabAuto = ch == kTab && m_autoNextCtls.testFlag(acTabKey);
    if (tabAuto && shift)
        ch = 0;
    bool inserted = false;
    if (ch != 0 && ch != kEnter && !tabAuto) {
        const std::pair<TZeroKey, const char*> zeroKeys[] = {{m_zero2Key, "00"}, {m_zero3Key, "000"}};
        for (const auto& [key, zeros] : zeroKeys) {
            // Clearing ch after a match means that if both zero keys are the same, only "00" goes
            // in. The inserted flag then carries the key past the early return below, although no
            // character is left.
            if (ch != 0 && zeroKeyWorks(key) && ch == zeroKeyChar(key)) {
                ch = 0;
                InsertText(QLatin1String(zeros));
                inserted = true;
            }
        }
        if (ch != 0 && m_editStyle != esNone && !styleAccepts(ch))
            ch = 0;
        if (ch == u'-' && (m_editStyle == esNumericMinus || m_editStyle == esFloatMinus)) {
            bool isInteger = false;
            // Minus changes the sign of a whole number wherever the cursor stands: "1,234" is read
            // as 1234 and becomes -1234, and a second press turns it back. Empty text and zero
            // have no sign to change, so there the minus is left to be typed.
            const qint64 value = withoutCommas(text()).toLongLong(&isInteger);
            if (isInteger && value != 0) {
                setLimitedText(QString::number(-value));
                setCursorPosition(int(text().size()));
                ch = 0;
            }
        }
        // A point needs something in front of it and may occur only once.
        if (ch == u'.' && (m_editStyle == esFloat || m_editStyle == esFloatMinus)
            && (text().isEmpty() || text().contains(QLatin1Char('.'))))
            ch = 0;
    }
    if (ch == 0 && !inserted)
        return 0;
    if (ch == kBackspace || ch == kEscape || ch == 130) {
        // These keys do not complete an entry, so whatever earlier keys recorded is dropped.
        m_autoNextResult = {};
        if (ch == kEscape)
            ch = 0;
    } else if (ch == kTab) {
        if (m_autoNextCtls.testFlag(acTabKey))
            m_autoNextResult |= TAutoNextCtls(acTabKey | acSendEnter);
    } else {
        if (m_enterKeyNoBeep && ch == kEnter)
            ch = 0;
        // Flags from the previous key must not survive into this one; they are set again below if
        // the length is still reached.
        m_autoNextResult &= ~TAutoNextCtls(acMaxLength | acSendEnter);
        if (m_autoNextCtls.testFlag(acMaxLength) && m_maxLength > 0) {
            // The length the text will have after this key, less the selection it replaces: with a
            // maximum of 5, typing 5 after "1234" gives 1 - 0 + 4 = 5 and completes the entry.
            const int n = 1 - int(selectedText().size()) + plainLength(text());
            if (n >= m_maxLength) {
                m_autoNextResult |= acMaxLength;
                // With acSendEnter the completion is only recorded and the character goes in the
                // normal way. Otherwise it is inserted here, before the focus moves, because
                // leaving the edit formats the text; ch = 0 then keeps QLineEdit from inserting it
                // again.
                if (m_autoNextCtls.testFlag(acSendEnter)) {
                    m_autoNextResult |= acSendEnter;
                } else {
                    // Completes the entry: a printable character goes in, Enter or a
                    // zero key's empty character adds nothing.
                    InsertText(ch >= 32 ? QString(QChar(ch)) : QString());
                    ch = 0;
                    moveOn(true);
                }
            }
        }
    }
    return ch;
}

void TAmbrelEdit::InsertText(const QString& insert)
{
    QString s = insert;
    QString t = text();
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    const int length = int(selectedText().size());
    const auto c0 = t.count(QLatin1Char(','));
    t.remove(start, length);
    if (m_maxLength > 0) {
        // The insertion is cut to what fits, not refused: with a maximum of 5, adding "00" to
        // "1,234" makes six digits, so only one zero goes in.
        const int excess = qMax(0, int(withoutCommas(t + s).size()) - m_maxLength);
        s = s.left(s.size() - excess);
    }
    setLimitedText(t.left(start) + s + t.mid(start));
    if (m_maxLength > 0 && m_maxLength <= plainLength(text())) {
        m_autoNextResult |= acMaxLength;
        if (m_autoNextCtls.testFlag(acSendEnter))
            m_autoNextResult |= acSendEnter;
    }
    // Setting the text can regroup it through changed, so the cursor is also shifted by the commas
    // gained or lost: "000" after "123" gives "123,000" and 3 + 3 + 1 = 7, the end of the text.
    setCursorPosition(start + int(s.size()) + int(text().count(QLatin1Char(',')) - c0));
}

void TAmbrelEdit::changed()
{
    if (!m_comma || !m_typed)
        return;
    // Cleared before formatting, because FormatText sets the text and so calls this method again;
    // the nested call then returns at once.
    m_typed = false;
    // Read before formatting, since setText puts the cursor at the end. One keystroke adds or
    // removes at most one comma in ordinary typing, so a step of one keeps the place: "1234" with
    // the cursor at 4 becomes "1,234" with it at 5.
    const int p = cursorPosition();
    const auto len0 = text().size();
    const auto c0 = text().count(QLatin1Char(','));
    FormatText(text());
    const auto c1 = text().count(QLatin1Char(','));
    if (len0 == 0 || c1 > c0)
        setCursorPosition(p + 1);
    else if (c1 < c0)
        setCursorPosition(p - 1);
    else
        setCursorPosition(p);
}

void TAmbrelEdit::FormatText(const QString& t)
{
    if (m_editStyle == esNone || m_outputFormat.isEmpty() || (m_allowBlank && t.isEmpty()))
        return;
    bool ok = false;
    // Text that is no number counts as 0, and so does empty text unless m_allowBlank is set.
    double value = withoutCommas(t).toDouble(&ok);
    if (!ok)
        value = 0;
    const QString formatted = FormatFloat(m_outputFormat, value);
    // The widget's limit counts commas but m_maxLength does not: seven digits shown as "1,234,567"
    // need 7 + 2 = 9.
    if (m_maxLength > 0)
        setMaxLength(qMax(m_maxLength + int(formatted.count(QLatin1Char(','))), int(formatted.size())));
    setLimitedText(formatted);
}

void TAmbrelEdit::captureReading(const QString& piece)
{
    if (m_kanaMode == kmNone)
        return;
    // The piece is joined to the reading so far before conversion, so ToKatakana gets the whole
    // string and not a lone character. Half width is applied last.
    m_kana = ToKatakana(m_kana + piece);
    if (m_kanaMode == kmHankaku)
        m_kana = ToHalfWidth(m_kana);
}

void TAmbrelEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // m_imeOn follows whether a composition is in progress, judged by the preedit text, so the
    // signal is sent once when it starts and once when it ends.
    if (!event->preeditString().isEmpty() && !m_imeOn) {
        m_imeOn = true;
        emit ImeStatusChange();
    }
    const QString commit = event->commitString();
    if (event->preeditString().isEmpty() && m_imeOn) {
        m_imeOn = false;
        emit ImeStatusChange();
    }
    if (!commit.isEmpty()) {
        captureReading(commit); // the composition's result stands for its reading
        if (m_editStyle != esNone) {
            // Composed characters go through the same filter as typed ones.
            QString kept;
            for (const QChar c : commit)
                if (c.unicode() >= 32 && styleAccepts(c.unicode()))
                    kept += c;
            if (kept != commit) {
                // The replacement keeps the preedit text, attributes and replaced range, so only
                // the refused characters are lost.
                QInputMethodEvent filtered(event->preeditString(), event->attributes());
                filtered.setCommitString(kept, event->replacementStart(), event->replacementLength());
                QLineEdit::inputMethodEvent(&filtered);
                return;
            }
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void TAmbrelEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back from a popup or another window is not a new entry: selection, recorded flags and
    // m_entryText stay as they were.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    if (event->reason() != Qt::MouseFocusReason)
        selectAll();
    m_autoNextResult = {};
    // Without comma mode the separators are shown only while the edit is not in use: "1,234"
    // becomes "1234" here, and focusOutEvent formats it again. Setting the text drops the
    // selection, so everything is selected again, even after a mouse click.
    if (m_editStyle != esNone && !m_outputFormat.isEmpty() && !m_comma) {
        setLimitedText(withoutCommas(text()));
        selectAll();
    }
    // Taken after the commas are removed, so it holds the text as editing begins.
    m_entryText = text();
}

void TAmbrelEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    // Runs after the base class, which emits editingFinished, so handlers of that signal still
    // read the unformatted text.
    FormatText(text());
    m_autoNextResult = {};
}

void TAmbrelEdit::enterEvent(QEnterEvent* event)
{
    QLineEdit::enterEvent(event);
    emit MouseEnter(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons(),
                    mapFromGlobal(QCursor::pos()));
}

void TAmbrelEdit::leaveEvent(QEvent* event)
{
    QLineEdit::leaveEvent(event);
    // A leave event carries no position, so it is taken from the global cursor and may lie outside
    // the edit.
    emit MouseLeave(QGuiApplication::keyboardModifiers(), QGuiApplication::mouseButtons(),
                    mapFromGlobal(QCursor::pos()));
}
