#pragma once
// Splitting lines into fields and finding name=value lines.
// Carries: fnSplitFields, fnGetDelimitedItem, fnGetNameLine.

#include <QString>
#include <QStringList>

// Drops a "//" comment; an empty line gives 0 and leaves items alone. Otherwise the
// pieces between separators go to items 0, 1, ... and the result is the number of separators.
int fnSplitFields(const QString& line, QChar separator, QStringList& items);
// Item n (from 1) of the text split at the separator; empty for an n outside the items.
QString fnGetDelimitedItem(const QString& text, QChar separator, int n);
// The whole line whose name (before "=") equals name; empty when none. Lines end with
// "\r\n", "\r" or "\n".
QString fnGetNameLine(const QString& lines, const QString& name);
