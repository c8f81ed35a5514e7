#pragma once
// The command line of a calling program: no argument, or one argument of four items
// separated by ",": the calling window, the message number, the function id (decimal
// integers) and the intermediate file name.
// Carries: TCallerArgs, ParseCallerArgs.

#include <QString>
#include <QStringList>

struct TCallerArgs
{
    bool Valid = true;      // false: the program refuses the command line and ends
    bool Given = false;     // one argument was passed: the file page is left out
    qint64 Window = 0;      // the calling window; 0 tells nobody anything
    int MessageNo = 0;
    int FunctionId = 0;
    QString ExportFileName; // the caller's file, never empty when the argument is valid
};

// args: the command line after the program name. Refused: more than one argument, fewer
// than four items, a first, second or third item that is not a decimal integer, or an
// empty file item. Item 4 ends at a fifth separator. Window is kept from a refused
// argument whose first item is a number, so that calling window is still released.
TCallerArgs ParseCallerArgs(const QStringList& args);
