#pragma once
// Runs a step once a window has been painted for the first time: queued behind that paint,
// so whatever the step costs the window is on the screen first.

#include <functional>

class QWidget;

void AfterFirstPaint(QWidget* window, std::function<void()> step);
