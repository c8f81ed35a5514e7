/*
 * Maps key events to focus moves and to edit characters. MoveFocusByKey gets the style bit from
 * KeyStyleOf, checks it against the control's styles and leaves the walk along Qt's focus chain to
 * MoveFocus; KeyCharOf is independent of these and reads only the event.
 */
#include "ui/controls/KeyStyles.h"

#include <QKeyEvent>
#include <QWidget>

TKeyStyle KeyStyleOf(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ksEnter;
    case Qt::Key_Left: return ksLeft;
    case Qt::Key_Up: return ksUp;
    case Qt::Key_Right: return ksRight;
    case Qt::Key_Down: return ksDown;
    default: return TKeyStyle(0);
    }
}

char16_t KeyCharOf(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Backspace: return 8;
    default: break;
    }
    const auto mods = event->modifiers();
    // Ctrl+C gives 3. Ctrl together with Alt is left out, since AltGr can arrive that way and
    // carries its own text.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event->key() >= Qt::Key_A
        && event->key() <= Qt::Key_Z)
        return char16_t(event->key() - Qt::Key_A + 1);
    // X11 gives Delete the text U+007F and other keys control characters: those are no
    // character for an edit, so the key reaches the edit's own handling untouched.
    const QString text = event->text();
    if (text.isEmpty())
        return 0;
    const char16_t c = text[0].unicode();
    return (c < 32 || (c >= 0x7f && c < 0xa0)) ? 0 : c;
}

bool NoShiftKeys(const QKeyEvent* event)
{
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
}

namespace {

bool takesTabFocus(const QWidget* w, const QWidget* form)
{
    // A widget with a focus proxy is passed over, because setFocus on it would go to the proxy
    // instead.
    return w->window() == form && w->isVisible() && w->isEnabled()
        && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

} // namespace

void MoveFocus(QWidget* control, bool next)
{
    QWidget* form = control->window();
    if (form == control)
        return;
    QWidget* w = control;
    // The focus chain is circular, so the walk ends back at control at the latest.
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (takesTabFocus(w, form)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    } while (w != control);
}

bool MoveFocusByKey(QWidget* control, TKeyStyles styles, const QKeyEvent* event)
{
    const TKeyStyle style = KeyStyleOf(event->key());
    if (!style || !styles.testFlag(style))
        return false;
    // Enter is exempt: it moves the focus with Shift, Ctrl or Alt held as well.
    if (style != ksEnter && !NoShiftKeys(event))
        return true; // a shifted arrow of a set style goes nowhere
    MoveFocus(control, style == ksEnter || style == ksRight || style == ksDown);
    return true;
}
