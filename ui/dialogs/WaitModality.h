#pragma once
// A wait of the main thread (for the printer's scheduler, a server, the log-on's attach, a
// copy under a progress window) is modal from its first moment, whether or not its window is
// shown yet: while it lives, no press of a key or a mouse button, no wheel turn and no close
// box reaches a window that was open when the wait began, other than the wait's own window and
// the windows that window owns. A window the program opens during the wait (a box the wait
// shows) takes its input as usual. What is held back is dropped, never delivered after the
// wait: a press meant for a window that was waiting does not act on it once the wait is over.
// Carries: WaitModality, IsOperatorPress, EventWindow.

#include <QObject>
#include <QPointer>

#include <vector>

class QEvent;
class QWidget;

// Whether the event is one of the operator's own acts, each of which can start something in
// the window it reaches: a key (typed through an input method too), a mouse button, a wheel
// turn, a shortcut, a touch, or the window system's close box.
bool IsOperatorPress(const QEvent* event);

// The window an event is for: that of the widget it reaches or of the nearest widget above
// it (a shortcut, an action), or the widget whose window system surface it reaches.
QWidget* EventWindow(QObject* receiver);

class WaitModality : public QObject
{
public:
    // window: the wait's own window, if it has one yet.
    explicit WaitModality(QWidget* window = nullptr);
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
    bool heldBack(QObject* receiver) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_owner;
    std::vector<QPointer<QWidget>> m_before; // the windows shown as the wait began
};
