#pragma once
// What each column of the cloud's tables can hold, as its data template declares it, so
// that the dump refuses a value the cloud's strict load would refuse. Firebird holds
// more than the cloud in places: a NUMERIC(16,4) reaches 922,337,203,685,477.5807 where
// the cloud's DECIMAL(16,4) stops at 999,999,999,999.9999.
// Carries: CloudColumnRanges.

#include <QHash>
#include <QString>
#include <QStringList>

class CloudColumnRanges
{
public:
    struct Column
    {
        enum Kind { Int, Decimal, Varchar } kind;
        int precision = 0; // Decimal: digits in all; Varchar: characters
        int scale = 0;
        QString text;      // the type as the template writes it
    };

    // templateLines: the data template, one line each ("CREATE TABLE `X` (" and
    // "  `COLUMN` TYPE ..." lines; others are passed over).
    explicit CloudColumnRanges(const QStringList& templateLines);

    // The column of a table; nullptr when the template bounds no such column (DATETIME,
    // DOUBLE, or none at all).
    const Column* Find(const QString& table, const QString& column) const;

    // Whether the value's text fits the column as the cloud stores it: a number rounded
    // to the column's scale, a text without its trailing blanks. value: a number's
    // decimal text (a float's may have an exponent), or a text as it is.
    static bool Fits(const Column& column, const QString& value);

private:
    QHash<QString, Column> m_columns; // "TABLE.COLUMN"
};
