#pragma once
// A wait of the main thread (for the printer's scheduler, a server, the log-on's attach, a
// copy under a progress window) is modal from its first moment, whether or not its window is
// shown yet: while it lives, no press of a key or a mouse button, no wheel turn, no drop and
// no close box reaches a window that the program had when the wait began (shown or hidden,
// and shown again meanwhile), other than the wait's own window and the windows that window
// owns. A window the program opens during the wait (a box the wait shows) takes its input as
// usual, as does one it shows modally to ask the operator. What is held back is dropped, never
// delivered after the wait: a press meant for a window that was waiting does not act on it
// once the wait is over.
// Carries: WaitModality, WaitWindowRole, IsOperatorPress, EventWindow.

#include <QObject>
#include <QPointer>

#include <vector>

class QEvent;
class QWidget;

// Whether the event is one of the operator's own acts, each of which can start something in
// the window it reaches: a key (typed through an input method too), a mouse button, a wheel
// turn, a shortcut, a touch, a drag and drop, or the window system's close box.
bool IsOperatorPress(const QEvent* event);

// The window an event is for: that of the widget it reaches or of the nearest widget above
// it (a shortcut, an action), or the widget whose window system surface it reaches.
QWidget* EventWindow(QObject* receiver);

// What the wait's own window is. A window shown for the wait (a progress window) takes all the
// operator's input. A window that waits for work it started (the log-on after OK) takes the
// pointer's presses and Esc, its ways out, but no other key and no drop: keys typed ahead of
// the wait (Tab, then Return) would move to its キャンセル and press it.
enum class WaitWindowRole { ShownForTheWait, WaitsForItsWork };

class WaitModality : public QObject
{
public:
    // window: the wait's own window, if it has one yet.
    explicit WaitModality(QWidget* window = nullptr, WaitWindowRole role = WaitWindowRole::ShownForTheWait);
    ~WaitModality() override;
    WaitModality(const WaitModality&) = delete;
    WaitModality& operator=(const WaitModality&) = delete;

    // The wait's window, once it is made.
    void SetWindow(QWidget* window);
    // The window a wait's window is shown over, as it was when the wait began: the uppermost
    // modal window, else the active one; none when that one is greyed (a child of a greyed
    // window would be greyed too) or has gone since.
    QWidget* Owner() const { return m_owner; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    bool heldBack(QObject* receiver, const QEvent* event) const;
    bool wasThere(const QWidget* window) const;

    QPointer<QWidget> m_window;
    WaitWindowRole m_role;
    QPointer<QWidget> m_owner;
    std::vector<QPointer<QWidget>> m_before; // the windows the program had as the wait began
    std::vector<QPointer<QWidget>> m_shownBefore; // those of them on screen then
};
