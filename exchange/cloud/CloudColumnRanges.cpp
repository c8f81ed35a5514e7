/*
 * Decides from the text of a value whether a cloud column can hold it. The constructor reads the
 * template's lines into a hash keyed by table and column, Find looks a column up there, and Fits
 * judges a value against it. Numbers are split into digit strings and compared by length and by
 * nines, so a DECIMAL is not pushed through a double unless its text has an exponent.
 */
#include "exchange/cloud/CloudColumnRanges.h"

#include <QRegularExpression>

namespace {

// A number's decimal text in parts: its sign, its whole digits without leading zeros and its
// fraction digits; false when the text is no plain decimal ("12abc", "1e+20").
struct Decimal
{
    bool negative = false;
    QStringView whole, fraction;
};

bool isDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool splitDecimal(QStringView text, Decimal& out)
{
    text = text.trimmed();
    out.negative = text.startsWith(QLatin1Char('-'));
    if (out.negative || text.startsWith(QLatin1Char('+')))
        text = text.mid(1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    out.whole = point < 0 ? text : text.left(point);
    out.fraction = point < 0 ? QStringView() : text.mid(point + 1);
    // ".5" and "5." pass, while "", "-" and "." have no digit at all and are refused.
    if ((out.whole.isEmpty() && out.fraction.isEmpty()) || !isDigits(out.whole) || !isDigits(out.fraction))
        return false;
    // Without leading zeros the length of the whole part is its count of significant digits; "0.5"
    // leaves it empty.
    while (out.whole.startsWith(QLatin1Char('0')))
        out.whole = out.whole.mid(1);
    return true;
}

QChar digitAt(QStringView digits, qsizetype i)
{
    return i < digits.size() ? digits.at(i) : QLatin1Char('0');
}

// Whether rounding to `scale` fraction digits (half away from zero, as the cloud rounds)
// carries into the whole part.
bool roundsUp(const Decimal& d, int scale)
{
    // With scale 2, 9.995 carries into the whole part (10.00), but 9.985 does not, because its
    // second digit can absorb the carry.
    for (qsizetype i = 0; i < scale; ++i)
        if (digitAt(d.fraction, i) != QLatin1Char('9'))
            return false;
    return digitAt(d.fraction, scale) >= QLatin1Char('5');
}

// DECIMAL(precision, scale): at most precision - scale whole digits once rounded.
bool fitsDecimal(const Decimal& d, int precision, int scale)
{
    const qsizetype room = precision - scale;
    // DECIMAL(5,2) has room for three whole digits: 1000 is refused by length and 99.999 passes.
    // At exactly three, only 999 can overflow: 999.994 fits, 999.995 would become 1000.00.
    if (d.whole.size() != room)
        return d.whole.size() < room;
    for (const QChar c : d.whole)
        if (c != QLatin1Char('9'))
            return true;
    return !roundsUp(d, scale);
}

// INT: -2147483648 to 2147483647 once rounded to a whole number.
bool fitsInt(const Decimal& d)
{
    // At most ten digits reach toLongLong, so the 64-bit value cannot overflow.
    if (d.whole.size() > 10)
        return false;
    const qint64 value = d.whole.toLongLong() + (roundsUp(d, 0) ? 1 : 0);
    return value <= (d.negative ? qint64{2147483648} : qint64{2147483647});
}

} // namespace

CloudColumnRanges::CloudColumnRanges(const QStringList& templateLines)
{
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE `(\\w+)`"));
    static const QRegularExpression column(
        QStringLiteral("^\\s+`(\\w+)`\\s+((INT)|DECIMAL\\((\\d+),(\\d+)\\)|VARCHAR\\((\\d+)\\))(\\s|,|$)"),
        QRegularExpression::CaseInsensitiveOption);
    QString current;
    for (const QString& line : templateLines) {
        const QRegularExpressionMatch t = table.match(line);
        if (t.hasMatch()) {
            // Column lines belong to the last table seen, until the next CREATE TABLE line.
            current = t.captured(1);
            continue;
        }
        const QRegularExpressionMatch c = column.match(line);
        if (!c.hasMatch() || current.isEmpty())
            continue;
        Column type{Column::Int, 0, 0, c.captured(2)};
        if (c.capturedLength(4) > 0)
            type = {Column::Decimal, c.captured(4).toInt(), c.captured(5).toInt(), c.captured(2)};
        else if (c.capturedLength(6) > 0)
            type = {Column::Varchar, c.captured(6).toInt(), 0, c.captured(2)};
        m_columns.insert(current + QLatin1Char('.') + c.captured(1), type);
    }
}

const CloudColumnRanges::Column* CloudColumnRanges::Find(const QString& table, const QString& column) const
{
    const auto it = m_columns.constFind(table + QLatin1Char('.') + column);
    return it == m_columns.cend() ? nullptr : &*it;
}

bool CloudColumnRanges::Fits(const Column& column, const QString& value)
{
    if (column.kind == Column::Varchar) {
        qsizetype end = value.size();
        while (end > 0 && value.at(end - 1) == QLatin1Char(' '))
            --end;
        // A character outside the BMP takes two UTF-16 units but counts as one, so low surrogates
        // are subtracted.
        qsizetype characters = end;
        for (qsizetype i = 0; i < end; ++i)
            characters -= value.at(i).isLowSurrogate() ? 1 : 0;
        return characters <= column.precision;
    }
    Decimal d;
    QString expanded;
    if (!splitDecimal(value, d)) {
        bool ok = false;
        const double v = value.toDouble(&ok); // a float in exponent form ("1e+20")
        if (!ok)
            return false;
        // One digit more than the scale is kept, because roundsUp looks at the digit just past it.
        expanded = QString::number(v, 'f', column.scale + 1);
        if (!splitDecimal(expanded, d))
            return false;
    }
    return column.kind == Column::Decimal ? fitsDecimal(d, column.precision, column.scale) : fitsInt(d);
}
