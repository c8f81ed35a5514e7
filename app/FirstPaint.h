#pragma once
// Work that waits until a window is on the screen: it runs once, from the event loop, after
// the window's first paint, or latestMs after this call when no paint has come by then (a
// window mapped late or never: on another desktop, iconified, held by the window manager),
// and not at all when the window goes before.

#include <functional>

class QWidget;

void RunAfterFirstPaint(QWidget& window, int latestMs, std::function<void()> work);
