#pragma once
// The command line of the suite stand-in: which registered module to open, with which
// parameter lines, in which run mode and on which data set.
//
//   qxsuite [--run-mode N] [--data FOLDER] MODULE [NAME=VALUE ...]

#include <QString>
#include <QStringList>

struct SuiteArgs
{
    QString ModuleId;
    QStringList ParamLines; // handed to the module as they stand, one per line
    int RunMode = 0;        // 0 normal, 1-3 the suite's other run modes
    QString DataFolder;     // connected before the module opens; empty: none
    bool Valid = false;
    QString Error;          // why the line was refused
};

SuiteArgs ParseSuiteArgs(const QStringList& args);

// The usage line shown with a refusal.
QString SuiteUsage();
