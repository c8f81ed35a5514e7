/*
 * Filters the window's events for its hide and connects its destroyed signal, so either one quits
 * the caller's loop.
 */
#include "core/HideWake.h"

#include <QEvent>
#include <QEventLoop>

HideWake::HideWake(QObject* window, QEventLoop& loop) : m_loop(loop)
{
    if (!window)
        return;
    window->installEventFilter(this);
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
}

bool HideWake::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Hide)
        m_loop.quit();
    return false;
}
