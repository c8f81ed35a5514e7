#pragma once
// Rows of STYLECOLOR in the system database: a report's four form colours and one saved
// text (SSTR) per operator and style name. All run in the caller's transaction and throw
// on a database error; the caller logs it with its own context and message.

#include <QString>

#include <cstdint>

class FbTransaction;

// A row's style name: prefix and name upper-cased, fitted to 40 bytes, without blanks and
// control characters at either end.
QString StyleColorName(const QString& prefix, const QString& name);
// The text without blanks and control characters at either end.
QString StripBlanksAndControls(const QString& text);

// The colours of a row; -1 stands for the operator's environment colour.
struct StyleColors
{
    int32_t LineColor1 = -1;
    int32_t LineColor2 = -1;
    int32_t NetColor1 = -1;
    int32_t NetColor2 = -1;
};

// The row's colours and saved text; false (both left as they were) when there is no row.
bool readStyleColorRow(FbTransaction& tr, int opCode, const QString& styleName, StyleColors& colors,
                       QString& text);
// Writes the row in one statement, inserting it when there is none; the three further
// line colours hold -1.
void writeStyleColorRow(FbTransaction& tr, int opCode, const QString& styleName, const StyleColors& colors,
                        const QString& text);

// The saved text into text; without a row text stays as it was.
void readStyleColor(FbTransaction& tr, int opCode, const QString& styleName, QString& text);
// The row with the saved text, every colour column -1.
void writeStyleColor(FbTransaction& tr, int opCode, const QString& styleName, const QString& text);
