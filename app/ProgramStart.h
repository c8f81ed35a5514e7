#pragma once
// The process entry: the single-instance rules, the main form, the start-up check and
// the message loop. Kept apart from main() so the end-to-end tests run the same road.

#include <QString>
#include <QStringList>

class QApplication;

// What every program of this system sets up first: Qt's own texts in Japanese, the message
// route and the registered modules.
void PrepareProcess(QApplication& app);

// Returns the process exit code. programFile: the program whose folder holds
// "AppInfo.ini" (the running program's file when empty).
int RunProgram(QApplication& app, const QStringList& args, const QString& programFile = {});
