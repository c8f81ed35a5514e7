#pragma once
// Helpers of the widget tests: the one QApplication, showing a window with the
// focus, and saving a window's picture beside the test program.

#include <QString>

#include <functional>

class QWidget;

void ShowActive(QWidget* window);
// Saves the widget's picture as <test program folder>/screens/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);
// Runs act once ready answers true, looking every 10 ms from the event loop (a modal loop's
// included), for at most timeoutMs: for a test that must act on a window that a call it
// makes next opens modally.
void ActWhen(std::function<bool()> ready, std::function<void()> act, int timeoutMs = 60000);
