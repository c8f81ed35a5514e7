#pragma once
// Date texts in western or Japanese era form, by the operator's setting WarekiDisplay.
// Carries: fnDateToStr, fnStrToDateDef, fnDateToWareki, fnFormatWareki, fnFormatWarekiKanji.
//
// Era-name kind: 0 no era name (result trimmed), 1 era name, 2 era letter, 3 era letter
// with every blank removed. Formats are compared exactly; a format the routines do not
// know is used as a date format in the western form ("m" month, "n" minute).

#include <QDate>
#include <QDateTime>
#include <QString>

// Empty for no date; kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", else "yyyy/mm/dd hh:nn".
QString fnDateToStr(int kind, const QDateTime& dateTime);
// "yyyy/m/d" (the short date form); an invalid QDate when the text is no date.
QDate fnStrToDateDef(const QString& text);
// "%s ～ %s" of both dates, each "yyyy/mm/dd", or in era form "%s %.2d/%.2d/%.2d" of era
// letter, era year, month and day when WarekiDisplay is 1.
QString fnDateToWareki(const QDate& from, const QDate& to);
QString fnFormatWareki(const QString& format, int eraKind, const QDate& date);
QString fnFormatWarekiKanji(const QString& format, int eraKind, const QDate& date);
// A date format of the suite ("yyyy/mm/dd hh:nn") as a Qt date format.
QString SuiteDateFormatToQt(const QString& format);
