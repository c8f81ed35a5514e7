#pragma once
// Helpers of the widget tests: the one QApplication, showing a window with the
// focus, and saving a window's picture beside the test program.

#include <QString>

class QWidget;

void ShowActive(QWidget* window);
// Saves the widget's picture as <test program folder>/screens/<name>.png; returns the path.
QString SaveScreenshot(QWidget* widget, const QString& name);
