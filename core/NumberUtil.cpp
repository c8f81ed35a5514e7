/*
 * Does amount arithmetic in scaled integers and greys packed colours; the amount routines share
 * one scale, four decimals to the unit.
 */
#include "core/NumberUtil.h"

#include <QRegularExpression>

namespace {
constexpr int64_t kUnit = 10000;
}

int64_t fnHasuuSyori(int mode, int64_t amount)
{
    const int64_t whole = amount / kUnit * kUnit; // truncated toward zero
    const int64_t sign = amount < 0 ? -1 : 1;
    switch (mode) {
    case 0:
        return whole;
    case 2:
        // 12000 has the whole part 10000 and becomes 20000; -12000 becomes -20000.
        return whole == amount ? amount : whole + sign * kUnit;
    default:
        // Half a unit is added on the amount's own side before truncating: -15000 becomes -20000,
        // 14999 becomes 10000.
        return (amount + sign * kUnit / 2) / kUnit * kUnit;
    }
}

int BoolToInt(bool b)
{
    return b ? 1 : 0;
}

bool IntToBool(int i)
{
    return i != 0;
}

int64_t fnStrToCurrDef(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?\\s*$"));
    // Fourteen unit digits, leading zeros included, still fit int64 after scaling; fifteen could
    // overflow.
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()) || m.captured(2).size() > 14)
        return 0;
    const int64_t units = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    const QString decimals = m.captured(3);
    // Padding gives the digits their place value: ".5" becomes 5000.
    int64_t fraction = decimals.left(4).leftJustified(4, u'0').toLongLong();
    if (decimals.size() > 4 && decimals.at(4) >= u'5')
        ++fraction; // the fifth decimal rounds half away from zero
    // A rounded-up fraction may reach 10000 and carries here: "1.99995" gives 20000.
    const int64_t value = units * kUnit + fraction;
    return m.captured(1) == QLatin1String("-") ? -value : value;
}

QString fnFormatComma(int64_t value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    // Going from the right keeps the positions still to come valid.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return value < 0 ? u'-' + digits : digits;
}

int32_t fnColorToGray(int32_t color)
{
    if (color == 0 || color == 0xFFFFFF)
        return color;
    const int r = color & 0xFF;
    const int g = (color >> 8) & 0xFF;
    const int b = (color >> 16) & 0xFF;
    const int grey = (r + g + b + 1) / 3; // a third never ends in a half
    return grey | (grey << 8) | (grey << 16);
}
