#pragma once
// The suite stand-in's run: the start-up and log-on the wizard goes through, an optional
// data set connected, one registered module opened modally with its parameter lines, and
// the close that takes the log-on back. The suite's other programs open the shared
// modules this way; none of those programs is part of this system.

#include <QString>

class QApplication;
struct SuiteArgs;

// The module's result, or -1 when it did not run (refused log-on, data set that would
// not connect, unknown module). programFile: the program whose folder holds "AppInfo.ini"
// (the running program's file when empty).
int RunSuite(QApplication& app, const SuiteArgs& args, const QString& programFile = {});
