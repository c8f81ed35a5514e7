#pragma once
// Keyboard focus movement shared by the x controls: which of Enter and the
// arrow keys move the focus (TKeyStyles), and the move itself along the form's
// tab order, as Tab and Shift+Tab would.

#include <QFlags>

class QKeyEvent;
class QWidget;

enum TKeyStyle : unsigned char {
    ksEnter = 0x01,
    ksLeft = 0x02,
    ksUp = 0x04,
    ksRight = 0x08,
    ksDown = 0x10,
};
Q_DECLARE_FLAGS(TKeyStyles, TKeyStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TKeyStyles)

// The default of every control: Enter and Up.
inline constexpr TKeyStyles kDefaultKeyStyles = TKeyStyles(ksEnter | ksUp);

// The style a key belongs to (Return and keypad Enter are Enter); 0 for other keys.
TKeyStyle KeyStyleOf(int qtKey);
// The character a key sends to an edit, as the window system's character message
// carries it: Enter 13, Tab 9, Escape 27, Backspace 8, Ctrl+A..Z 1..26, else the
// key's text; 0 for keys that send none (arrows, Delete, function keys) and for a text
// that is a control character (X11 sends U+007F for Delete).
char16_t KeyCharOf(const QKeyEvent* event);
// True when none of Shift, Ctrl and Alt is held.
bool NoShiftKeys(const QKeyEvent* event);
// Moves the focus from control to the next (or previous) control of its form that
// takes focus by Tab. A control without a parent form moves nothing.
void MoveFocus(QWidget* control, bool next);
// The rule of the check box and radio button: Enter with ksEnter moves to the
// next control; an unshifted arrow whose style is set moves back (Left, Up) or
// on (Right, Down); a shifted one is swallowed. True when the key is used up.
bool MoveFocusByKey(QWidget* control, TKeyStyles styles, const QKeyEvent* event);
