#pragma once
// Runs isql on a written update script and judges its output.
// Carries: ExecIsqlScript, AppendErrDataupLog, TextLines.

#include <QByteArrayList>
#include <QString>

#include <functional>

// Runs "<program folder>/isql" on the script (Shift_JIS, stops at the first failed
// statement, statements echoed, errors in the output file beside the script) and waits
// for it while the interface keeps answering; isql's end wakes the wait at once. The
// database account goes to isql in its environment, never on its command line. Result: 1;
// 16 when isql ends with a failure or a "Statement failed" line, or when stampArrived,
// given isql's output, says the step's version is not in the database (message, and the
// output in ErrDataup.txt and ErrDataup.log of the log folder); 17 when isql cannot start;
// 18 when the script is missing. The script and the output are removed in every case.
int ExecIsqlScript(const QString& scriptPath, const QString& versionText,
                   const std::function<bool(const QByteArrayList& output)>& stampArrived);

// The lines of a text file's bytes without their line ends (LF or CR LF); the end of the
// last line makes no empty line of its own.
QByteArrayList TextLines(const QByteArray& bytes);

// Appends the lines to ErrDataup.log in the log folder, each followed by CR LF.
void AppendErrDataupLog(const QByteArrayList& lines);
