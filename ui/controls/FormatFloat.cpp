/*
 * Turns a number into text in stages: splitSections cuts the format at unquoted semicolons, parse
 * reduces the chosen section to a Picture, and FormatFloat rounds the magnitude to a string of
 * digits that it splits, trims and pads by that Picture. The sign is kept apart from the digits
 * and goes between prefix and number.
 */
#include "ui/controls/FormatFloat.h"

#include <QStringList>

#include <cmath>

namespace {

struct Picture
{
    QString prefix;
    QString suffix;
    int minInt = 0;  // integer digits always written
    int minDec = 0;  // decimals always written
    int maxDec = 0;  // decimals at most
    bool thousands = false;
};

QStringList splitSections(const QString& format)
{
    // Starts with one empty section, so sections[0] exists even for an empty format.
    QStringList sections(QString{});
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            sections << QString();
            continue;
        }
        // Quote marks stay in the section, because parse needs them to tell literal text from
        // digits.
        sections.last() += c;
    }
    return sections;
}

Picture parse(const QString& section)
{
    Picture p;
    QChar quote;
    bool inDigits = false, afterDigits = false, decimal = false;
    int intCount = 0, firstIntZero = -1, decCount = 0;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterDigits ? p.suffix : p.prefix) += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && !afterDigits) {
            inDigits = true;
            if (decimal) {
                ++decCount;
                if (c == QLatin1Char('0'))
                    p.minDec = decCount;
            } else {
                if (c == QLatin1Char('0') && firstIntZero < 0)
                    firstIntZero = intCount;
                ++intCount;
            }
        } else if (c == QLatin1Char('.') && !decimal && !afterDigits) {
            decimal = true;
            inDigits = true;
        } else if (c == QLatin1Char(',') && !decimal && !afterDigits) {
            p.thousands = true;
        } else {
            // Once a digit or the point has been seen, such a character ends the digit part, and
            // later 0 and # are copied as text.
            if (inDigits)
                afterDigits = true;
            (afterDigits ? p.suffix : p.prefix) += c;
        }
    }
    // Every place from the first 0 on is forced: "#,##0" has four places with the 0 at index 3, so
    // minInt is 1, while "0###" gives 4.
    p.minInt = firstIntZero < 0 ? 0 : intCount - firstIntZero;
    p.maxDec = decCount;
    return p;
}

QString withThousands(const QString& digits)
{
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& format, double value)
{
    const QStringList sections = splitSections(format);
    QString section = sections[0];
    bool writeMinus = value < 0;
    // An empty section falls back to the first one, which keeps the minus.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        writeMinus = false;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        section = sections[2];
    }
    const Picture p = parse(section);

    // With "#,##0.00", -1234.5 scales to 123450, splits into 1234 and 50 and ends as -1,234.50.
    const double scaled = std::round(std::fabs(value) * std::pow(10.0, p.maxDec));
    QString digits = QString::number(scaled, 'f', 0);
    // 0.05 with two decimals gives "5", padded to "005" so that a digit is left for the integer
    // part.
    if (digits.size() <= p.maxDec)
        digits = QString(p.maxDec + 1 - digits.size(), QLatin1Char('0')) + digits;
    QString intPart = digits.left(digits.size() - p.maxDec);
    QString decPart = digits.right(p.maxDec);
    while (decPart.size() > p.minDec && decPart.endsWith(QLatin1Char('0')))
        decPart.chop(1);
    while (!intPart.isEmpty() && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.size() < p.minInt)
        intPart = QString(p.minInt - intPart.size(), QLatin1Char('0')) + intPart;
    if (p.thousands)
        intPart = withThousands(intPart);
    // -0.4 under "0" rounds to 0 and is shown without a minus.
    if (scaled == 0)
        writeMinus = false;
    QString number = intPart;
    if (!decPart.isEmpty())
        number += QLatin1Char('.') + decPart;
    return p.prefix + (writeMinus ? QStringLiteral("-") : QString()) + number + p.suffix;
}
