#include "exchange/cloud/CloudColumnRanges.h"

#include <QRegularExpression>

namespace {

// The digits of |value| x 10^scale rounded half away from zero, as the cloud rounds a
// number into a column of that scale, without leading zeros ("" for zero); false when
// the text is no number.
bool scaledDigits(const QString& value, int scale, QString& digits)
{
    QString text = value.trimmed();
    if (text.contains(QLatin1Char('e'), Qt::CaseInsensitive)) { // a float in exponent form ("1e+20")
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            return false;
        text = QString::number(v, 'f', scale + 1);
    }
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = (point < 0 ? QString() : text.mid(point + 1)).leftJustified(scale + 1, QLatin1Char('0'));
    digits = whole + fraction.left(scale);
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits + fraction)
        if (!c.isDigit() || c.unicode() > u'9')
            return false;
    if (fraction.at(scale) >= QLatin1Char('5')) {
        qsizetype i = digits.size() - 1;
        while (i >= 0 && digits.at(i) == QLatin1Char('9'))
            digits[i--] = QLatin1Char('0');
        if (i < 0)
            digits.prepend(QLatin1Char('1'));
        else
            digits[i] = QChar(digits.at(i).unicode() + 1);
    }
    while (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return true;
}

// Whether the digits (no leading zeros) stand for at most limit's.
bool atMost(const QString& digits, const QString& limit)
{
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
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
        return QStringView(value).left(end).toUcs4().size() <= column.precision;
    }
    QString digits;
    if (!scaledDigits(value, column.kind == Column::Decimal ? column.scale : 0, digits))
        return false;
    if (column.kind == Column::Decimal)
        return digits.size() <= column.precision;
    // INT: -2147483648 to 2147483647
    return atMost(digits, value.trimmed().startsWith(QLatin1Char('-')) ? QStringLiteral("2147483648")
                                                                        : QStringLiteral("2147483647"));
}
