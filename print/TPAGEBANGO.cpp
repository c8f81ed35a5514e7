/*
 * Fills a page-number format in one scan, taking the page and then the total as each specification
 * turns up. The count of plain "%d" marks tells a caller how many numbers to offer.
 */
#include "print/TPAGEBANGO.h"

#include <QList>

int PageNoPlaceholders(const QString& format)
{
    return static_cast<int>(format.count(QLatin1String("%d")));
}

namespace {

// Leaves i on the first character that is not a digit; with no digits the result is 0, so a plain
// "%d" gets no padding.
int readNumber(const QString& f, qsizetype& i)
{
    int n = 0;
    while (i < f.size() && f.at(i).isDigit())
        n = n * 10 + f.at(i++).digitValue();
    return n;
}

} // namespace

// On false, text holds what was filled up to that point, so use it only after true.
bool FormatPageNo(const QString& format, int page, int total, int placeholders, QString& text)
{
    const QList<int> args = placeholders >= 2 ? QList<int>{page, total} : QList<int>{page};
    text.clear();
    qsizetype argIndex = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            text += c;
            continue;
        }
        if (++i >= format.size())
            return false;
        if (format.at(i) == QLatin1Char('%')) {
            text += QLatin1Char('%');
            continue;
        }
        const bool left = format.at(i) == QLatin1Char('-');
        if (left)
            ++i;
        const int width = readNumber(format, i);
        int precision = -1;
        if (i < format.size() && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = readNumber(format, i);
        }
        if (i >= format.size() || argIndex >= args.size())
            return false;
        const int value = args.at(argIndex++);
        const QChar type = format.at(i).toLower();
        // The magnitude is taken in 64 bits, since the lowest int has no positive counterpart in
        // 32.
        QString digits;
        if (type == QLatin1Char('d'))
            digits = QString::number(qAbs(static_cast<qint64>(value)));
        else if (type == QLatin1Char('u'))
            digits = QString::number(static_cast<quint32>(value));
        else if (type == QLatin1Char('x'))
            digits = QString::number(static_cast<quint32>(value), 16).toUpper();
        else
            return false;
        if (precision > digits.size())
            digits = QString(precision - digits.size(), QLatin1Char('0')) + digits;
        // The sign goes on after the zeros: -7 with "%.3d" becomes "007", then "-007".
        if (type == QLatin1Char('d') && value < 0)
            digits.prepend(QLatin1Char('-'));
        text += left ? digits.leftJustified(width) : digits.rightJustified(width);
    }
    return true;
}
