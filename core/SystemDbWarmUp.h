#pragma once
// Starts the embedded database engine ahead of the log-on's own attach. A process's first
// attach pays for the engine's one-time start (its plugins, the search for the ICU
// libraries, the lock tables); the program runs it on a thread of its own once the log-on
// window is up, while the operator types, so that OK does not wait for it and the window
// keeps answering. That attach can wait without end on a lock another process holds (an
// isql stopped inside a write): the log-on waits for it only a bounded time, and the
// program's end does not wait for it at all beyond a bound.
// It attaches the system database the stand-alone settings name and detaches again at
// once. Nothing is kept and nothing is shown: the log-on's own attach reports every failure.
// A server connection has no engine in this process to start: nothing is done then.

#include <QString>

class QObject;


// The warm-up on a thread of its own, the settings read now, on the calling thread. Does
// nothing while an earlier one still attaches.
void StartSystemDbWarmUp();
// Whether a warm-up started is still attaching.
bool SystemDbWarmUpRunning();
// Waits, handling the calling thread's events meanwhile, until no warm-up attaches any
// more (the warm-up wakes the wait as it ends), the window is hidden or goes, or ms have
// passed. True when no warm-up attaches.
bool AwaitSystemDbWarmUp(int ms, QObject* window);
// Joins the warm-up's thread, waiting for it up to ms without handling events. False when
// it is still attaching: the engine cannot then be shut down under it, and the process
// must end without its exit handlers.
bool EndSystemDbWarmUp(int ms);
// The report of a warm-up still attaching after ms, for the error log and the log-on's box.
QString SystemDbWarmUpOverdue(int ms);
