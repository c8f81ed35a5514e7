#pragma once
// The controls of a window held still while it waits for work it started (an attach on
// another thread, the window answering meanwhile): disabled for the wait, so that nothing
// the operator does then changes what the work goes on with, and given back afterwards,
// each as it was, with the focus where it was, where the operator expects to try again.

#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <utility>

class HeldControls
{
public:
    // fallback takes the focus when the control that had it cannot have it back.
    HeldControls(QWidget* window, std::initializer_list<QWidget*> controls, QWidget* fallback);
    ~HeldControls();
    HeldControls(const HeldControls&) = delete;
    HeldControls& operator=(const HeldControls&) = delete;

private:
    QList<std::pair<QPointer<QWidget>, bool>> m_controls;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_fallback;
};
