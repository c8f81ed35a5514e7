/*
 * Turns integer amounts, rates, texts and dates into the strings of an export. Amounts come in
 * units, kYen of them to one yen, and rounding to the nearest goes through roundDiv, whose 128-bit
 * integers hold the product of two 64-bit values. Texts are measured in Shift_JIS bytes, not
 * characters. Dates become an era name and a year within that era.
 */
#include "linkage/Hj19Format.h"

#include <array>

#include "platform/text/Cp932.h"

namespace {

// n / d rounded to the nearest integer, halves away from zero (d > 0).
__int128 roundDiv(__int128 n, __int128 d)
{
    // Division cuts toward zero and the remainder takes the sign of n: -7 / 2 gives -3 rest -1 and
    // becomes -4. The direction is read from n because q may be 0, as in -1 / 2.
    const __int128 q = n / d;
    const __int128 r = n % d;
    if (2 * (r < 0 ? -r : r) >= d)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

QString yenText(qint64 units, bool zeroAsEmpty)
{
    const qint64 yen = static_cast<qint64>(roundDiv(units, Hj19Format::kYen));
    // Tested after rounding, so an amount that rounds to zero yen counts as zero too.
    if (yen == 0 && zeroAsEmpty)
        return {};
    return QString::number(yen);
}

struct Era
{
    QDate start;
    QString name;
};

// The Japanese calendar's eras, newest first; the names are made once and shared.
const std::array<Era, 5>& eras()
{
    static const std::array<Era, 5> list = {{
        {QDate(2019, 5, 1), QStringLiteral("令和")},
        {QDate(1989, 1, 8), QStringLiteral("平成")},
        {QDate(1926, 12, 25), QStringLiteral("昭和")},
        {QDate(1912, 7, 30), QStringLiteral("大正")},
        {QDate(1868, 1, 1), QStringLiteral("明治")},
    }};
    return list;
}

// The first match is the right one only because the list runs from newest to oldest. Dates before
// 1868 and null dates give nullptr.
const Era* eraOf(const QDate& date)
{
    for (const Era& e : eras())
        if (date >= e.start)
            return &e;
    return nullptr;
}

} // namespace

namespace Hj19Format {

QString Amount(qint64 units)
{
    return yenText(units, true);
}

QString PeriodAmount(qint64 units)
{
    return yenText(units, false);
}

// The product may exceed 64 bits, but the result must fit into them; scale must be positive.
qint64 RoundUnits(qint64 a, qint64 b, qint64 scale)
{
    return static_cast<qint64>(roundDiv(static_cast<__int128>(a) * b, scale));
}

// Rounds to whole units first and then drops the part below one yen, toward zero. A quotient of
// kYen - 0.4 units thus still gives a full yen. The result stays in units.
qint64 TruncYen(qint64 a, qint64 b, qint64 scale)
{
    return RoundUnits(a, b, scale) / kYen * kYen;
}

// Returns yen, not units: mode 0 drops the fraction, mode 2 goes away from zero, any other mode
// rounds to the nearest.
qint64 HasuuSyori(int mode, qint64 units)
{
    const qint64 whole = units / kYen;
    const qint64 rest = units % kYen;
    const qint64 away = units < 0 ? -1 : 1;
    switch (mode) {
    case 0:
        return whole;
    case 2:
        return rest != 0 ? whole + away : whole;
    default:
        return static_cast<qint64>(roundDiv(units, kYen));
    }
}

// The value carries scaleDigits implied decimals. Fixed(4448, 5, 3) divides by 100, rounds to 44
// and gives "0.044"; only one of the two scaling loops ever runs.
QString Fixed(qint64 value, int scaleDigits, int decimals)
{
    __int128 scale = 1;
    for (int i = decimals; i < scaleDigits; ++i)
        scale *= 10;
    __int128 v = roundDiv(value, scale);
    for (int i = scaleDigits; i < decimals; ++i)
        v *= 10;
    // The sign is set aside because a whole part of 0 could not carry it. A value rounded to 0
    // gets no minus.
    const bool negative = v < 0;
    const qint64 abs = static_cast<qint64>(negative ? -v : v);
    qint64 unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString text = QString::number(abs / unit);
    if (decimals > 0)
        text += u'.' + QString::number(abs % unit).rightJustified(decimals, u'0');
    return negative ? u'-' + text : text;
}

// A text with a character Shift_JIS cannot hold is cut as text, so that the character
// stays as it is and the file's writer refuses it by name instead of it going out as
// "?". Every other text is cut on its bytes, in one conversion.
QString Fix16(const QString& text)
{
    QByteArray bytes;
    if (!Cp932::TryFromUnicode(text, bytes)) {
        const QString kept = Cp932::LeftBytes(text, 16);
        return kept + QString(16 - Cp932::ByteLength(kept), u' ');
    }
    const QByteArray kept = Cp932::LeftBytes(bytes, 16);
    // Padding counts bytes: three kanji take 6 and get 10 spaces.
    return Cp932::ToUnicode(kept) + QString(16 - kept.size(), u' ');
}

// Pieces are not padded, and an empty text gives an empty list. Twenty kanji, 40 bytes, make
// pieces of 16, 16 and 8 bytes.
QStringList Pieces16(const QString& text)
{
    QStringList pieces;
    QByteArray rest;
    if (!Cp932::TryFromUnicode(text, rest)) {
        for (QString left = text; !left.isEmpty();) {
            const QString piece = Cp932::LeftBytes(left, 16);
            pieces << piece;
            left.remove(0, piece.size());
        }
        return pieces;
    }
    while (!rest.isEmpty()) {
        const QByteArray piece = Cp932::LeftBytes(rest, 16);
        pieces << Cp932::ToUnicode(piece);
        rest.remove(0, piece.size());
    }
    return pieces;
}

QString EraName(const QDate& date)
{
    const Era* e = eraOf(date);
    return e ? e->name : QString();
}

// The era's first calendar year counts as 1: 2019-04-30 gives "31" and the next day "01".
QString EraYear(const QDate& date)
{
    const Era* e = eraOf(date);
    return e ? TwoDigits(date.year() - e->start.year() + 1) : QString();
}

QString TwoDigits(int value)
{
    // Values outside two digits are not cut: 100 stays "100" and -5 becomes "-05".
    if (value < 0 || value > 99)
        return QString::asprintf("%.2d", value);
    const QChar digits[2] = {QChar(u'0' + value / 10), QChar(u'0' + value % 10)};
    return QString(digits, 2);
}

} // namespace Hj19Format
