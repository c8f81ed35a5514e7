#pragma once
// Rows of STYLECOLOR in the system database: one saved text (SSTR) per operator and
// style name. Both run in the caller's transaction and throw on a database error;
// the caller logs it with its own context and message.

#include <QString>

class FbTransaction;

// The saved text into text; without a row text stays as it was.
void readStyleColor(FbTransaction& tr, int opCode, const QString& styleName, QString& text);
// Updates the row, or inserts it when there is none; the colour columns hold -1.
void writeStyleColor(FbTransaction& tr, int opCode, const QString& styleName, const QString& text);
