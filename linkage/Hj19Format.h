#pragma once
// Value formats of the intermediate file: amounts, rates, byte-cut names and the
// parts of an acquisition date. Money is an int64 count of 1/10000 yen throughout;
// every rounding is done on integers, never through double.
// Carries: Amount, PeriodAmount, RoundUnits, TruncYen, HasuuSyori, Fixed, Fix16,
// Pieces16, EraName, EraYear, TwoDigits.

#include <QDate>
#include <QString>
#include <QStringList>

namespace Hj19Format {

constexpr qint64 kYen = 10000; // 1 yen in money units

// "#": whole yen, halves away from zero, no separators; a value that rounds to zero is "".
QString Amount(qint64 units);
// "0": as Amount, but zero is "0".
QString PeriodAmount(qint64 units);

// a * b / scale rounded to the nearest unit, halves away from zero.
qint64 RoundUnits(qint64 a, qint64 b, qint64 scale);
// T(a * b / scale): the product computed in money units (RoundUnits), then truncated
// toward zero to whole yen; the result in money units.
qint64 TruncYen(qint64 a, qint64 b, qint64 scale);
// The company rounding routine: money units to whole yen (a yen count); mode 0 truncates
// toward zero, 2 rounds any fraction away from zero, any other mode rounds halves away
// from zero.
qint64 HasuuSyori(int mode, qint64 units);

// value (a count of 10^-scaleDigits) as "%1.<decimals>f", halves away from zero.
QString Fixed(qint64 value, int scaleDigits, int decimals);

// Exactly 16 Shift_JIS bytes: cut, or padded with spaces; a double-byte character
// that the cut would split becomes a space.
QString Fix16(const QString& text);
// Pieces of 16 Shift_JIS bytes, a piece one byte shorter where it would split a
// double-byte character; an empty text gives no piece.
QStringList Pieces16(const QString& text);

// "gg" and "ee": the Japanese era name and the two-digit year of the era (the
// calendar's own eras, not the suite's era table); both empty before the first era.
QString EraName(const QDate& date);
QString EraYear(const QDate& date);
// "mm", "dd".
QString TwoDigits(int value);

} // namespace Hj19Format
