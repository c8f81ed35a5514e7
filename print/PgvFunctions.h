#pragma once
// Small routines of the print engine: record items, numbers and the documents folder.
// Carries: SplitItems, GetNthItem, StrToFloatZero, GetSpecialFolderPath.

#include <QChar>
#include <QString>
#include <QStringList>

// Splits a record line at separator after removing a "//" comment; items keeps at
// most highestIndex + 1 items. The result is the index of the last item (the number
// of separators); an empty text gives 0 and no item.
int SplitItems(QString text, QChar separator, QStringList& items, int highestIndex);
// Item n (from 0) of up to 101, trimmed of characters below code 33; empty when the
// text has no item n.
QString GetNthItem(const QString& text, QChar separator, int n);
// The text as a floating-point number, 0 when it is not one.
double StrToFloatZero(const QString& text);

inline constexpr int kCsidlPersonal = 5; // the user's documents folder
// The shell folder with that identifier; only the documents folder exists here, any
// other identifier gives an empty text.
QString GetSpecialFolderPath(int folderId);
