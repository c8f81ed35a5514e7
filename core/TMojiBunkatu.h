#pragma once
// The text splitter: items of a separated text (comma-text rules, double quote as quote
// character) or pieces of a byte width; also turns dotted versions into comparable numbers.
// Carries: TMojiBunkatu (Clear, Split, SplitByLength, GetItem), fnVersionNumber.

#include <QString>
#include <QStringList>

class TMojiBunkatu
{
public:
    QChar Separator = u',';
    QStringList Items;
    int Count = 0;

    void Clear();
    // Blanks and control characters outside quotes also end an item; two separators in a
    // row give an empty item; a quoted item keeps separators, blanks and doubled quotes.
    // No items give one empty item.
    void Split(const QString& text);
    // Pieces of n CP932 bytes; a piece that would end on the first byte of a double-byte
    // character is one byte shorter. No pieces give one empty item.
    void SplitByLength(const QString& text, int n);
    // The item at index (from 0); empty outside the items.
    QString GetItem(int index) const;
};

// "a.b.c" as the number of "%.2d%.2d%.2d" (major, minor, revision); missing parts are 0,
// parts that are no number are 0, and more than three parts give 0.
long long fnVersionNumber(const QString& version);
