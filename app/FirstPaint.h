#pragma once
// Work that waits until a window is on the screen: it runs once, from the event loop, after
// the window's first paint, and not at all when the window goes before it has painted.

#include <functional>

class QWidget;

void RunAfterFirstPaint(QWidget& window, std::function<void()> work);
