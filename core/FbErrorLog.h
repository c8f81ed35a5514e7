#pragma once
// The one handler of database errors: appends the record to the error log
// "ErrFbAccess" in LOGDIR, shows the operator's message with the engine's code and
// Japanese status text, and on a lost connection reconnects or ends the program.

#include <QString>

#include <exception>

#include "core/MessageHook.h"

class FbError;

// Set once the connection is judged lost; the handler is silent from then on.
extern bool ConnectionLost;

void FbErrorLog(const FbError& e, const QString& context, const QString& message,
                bool reconnect = true);
// Appends a fault that is no database error to the same log, as the same two lines with
// the code 0 and the text in place of the engine's message; shows nothing.
void WriteErrorLog(const QString& context, const QString& text);
// Where a record goes that the shared log folder refuses (its file a link, or not this account's
// plain file): a folder of this account alone, its runtime folder, else "qxlog" (0700) in its
// cache folder; never the shared temporary folder, where another account's file at the same name
// would take the record.
QString ErrorLogFallbackFolder();
// Writes a failure that shows no box to the error log: a database error as FbErrorLog
// records it (a lost connection is still acted on), any other with code 0 and its text.
void LogFailure(const std::exception& e, const QString& context);
// The text an exception carries, for a message's detail or a log line.
QString ExceptionText(const std::exception& e);
// One message box of the type with an OK button: the text, then "\r\r[詳細情報]\r" and the
// detail when there is one; nothing when both are empty.
void ShowErrorWithDetail(const QString& text, const QString& detail, TMsgDlgType type);
// ShowErrorWithDetail, an error box unless told otherwise.
void fnShowError(const QString& message, const QString& detail, TMsgDlgType type = TMsgDlgType::mtError);
// The Japanese text of an engine status code, or " " when there is none.
QString FbErrorMessage(long iscCode, int sqlCode);
// FbErrorMessage of the error with the names it reports in the places the text keeps for
// them ("（例外 <\"E_NAME\">）"); a place the error gives no name for is left out.
QString FbStatusText(const FbError& e);
