#pragma once
// Quits an event loop when a window it watches is hidden or goes: a wait that a window's
// Cancel (or a request to end dismissing it) must leave sleeps until then, instead of
// looking at the window again and again. No widget header: QtCore names the event.

#include <QObject>

class QEventLoop;

class HideWake : public QObject
{
public:
    // Nothing is watched when window is null.
    HideWake(QObject* window, QEventLoop& loop);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QEventLoop& m_loop;
};
