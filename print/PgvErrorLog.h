#pragma once
// The print engine's error log "Pagivent_Error.log" in the user's documents folder:
// one line per error, the local time "yy/mm/dd hh:nn:ss  " and the message. Every
// part of the engine logs here instead of raising.
// Carries: PutErrorLog, PgvErrorLogPath.

#include <QString>

QString PgvErrorLogPath();
void PutErrorLog(const QString& message);
// "%s:%s": the origin tag (area.operation) and the error text.
void PutErrorLog(const QString& tag, const QString& text);
