#pragma once
// The process entry: the single-instance rules, the main form, the start-up check and
// the message loop. Kept apart from main() so the end-to-end tests run the same road.

#include <QStringList>

class QApplication;

// Returns the process exit code.
int RunProgram(QApplication& app, const QStringList& args);
