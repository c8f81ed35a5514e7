#pragma once
// For tests: a click on a control as the window system delivers the operator's, to its window's
// surface at the control's centre: a window that a modal one blocks does not get it, nor does a
// greyed control.

#include <QTest>
#include <QWidget>
#include <QWindow>

inline void ClickThroughWindow(QWidget* control, bool doubleClick = false)
{
    QWidget* window = control->window();
    const QPoint at = control->mapTo(window, control->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    if (doubleClick)
        QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}
