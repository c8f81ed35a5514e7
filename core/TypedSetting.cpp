/*
 * Turns the stored text of a setting into a typed QVariant and back, choosing the conversion by
 * the Japanese type name passed with each call. FromText and ToText test the same names in the
 * same order, so a new type has to be added to both. Amounts go through ParseAmount and
 * FormatAmount, which use integer arithmetic to keep four decimals exact. Text that cannot be read
 * becomes 0 or an invalid date, while an unknown type name is an error.
 */
#include "core/TypedSetting.h"

#include <QDate>

#include "core/FbErrorLog.h"

namespace TypedSetting {

namespace {
const QString kTypedText = QStringLiteral("文字");
const QString kBool = QStringLiteral("論理");
const QString kDate = QStringLiteral("日付");
const QString kTypedInteger = QStringLiteral("整数");
const QString kAmount = QStringLiteral("金額");
const QString kReal = QStringLiteral("実数");
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
} // namespace

// tenThousandths is written only on success. "1234.5" splits into "1234" and "5", the fraction is
// filled up to "5000", and the result is 12340000 + 5000 = 12345000.
bool ParseAmount(const QString& text, qint64& tenThousandths)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    t.remove(QLatin1Char(','));
    const int dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    // ".5" and "5." pass, but a lone sign or dot does not. A fifth decimal is refused rather than
    // rounded, and 14 whole digits times 10000 still fit in a qint64.
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > 4 || whole.size() > 14)
        return false;
    for (const QString& part : {whole, fraction})
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
    fraction = fraction.leftJustified(4, QLatin1Char('0'));
    const qint64 value = (whole.isEmpty() ? 0 : whole.toLongLong()) * 10000 + fraction.toLongLong();
    tenThousandths = negative ? -value : value;
    return true;
}

QString FormatAmount(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Subtracting in unsigned arithmetic also gives the right magnitude for the smallest qint64,
    // which has no positive counterpart.
    const quint64 magnitude = negative ? quint64(0) - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    const quint64 fraction = magnitude % 10000;
    if (fraction) {
        // Padding to four digits keeps leading zeros: -1 gives "0001" and so "-0.0001", while 5000
        // is cut back to "5".
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

QVariant FromText(const QString& typeName, const QString& text, bool strictBool, bool allowReal,
                  const QString& context, const QString& key)
{
    if (typeName == kTypedText)
        return text;
    if (typeName == kBool)
        return strictBool ? text == QLatin1String("TRUE") : text.toUpper() == QLatin1String("TRUE");
    if (typeName == kDate) {
        // No date reads as the empty date (an invalid QDate).
        return QDate::fromString(text.trimmed(), kDateFormat);
    }
    if (typeName == kTypedInteger) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        return ok ? v : qint64(0);
    }
    if (typeName == kAmount) {
        qint64 v = 0;
        return ParseAmount(text, v) ? v : qint64(0);
    }
    if (allowReal && typeName == kReal) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        return ok ? v : 0.0;
    }
    const QString error = QStringLiteral("Data Type Error");
    WriteErrorLog(context, QStringLiteral("%1:%2 (%3)").arg(error, key, typeName));
    return error;
}

// For an unknown type name text stays as the caller passed it, so it is null only if it came in
// null.
bool ToText(const QString& typeName, const QVariant& value, bool allowReal, QString& text)
{
    if (typeName == kTypedText)
        text = value.toString();
    else if (typeName == kBool)
        text = value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    else if (typeName == kDate) {
        const QDate date = value.toDate();
        text = date.isValid() ? date.toString(kDateFormat) : QString();
    } else if (typeName == kTypedInteger)
        text = QString::number(value.toLongLong());
    else if (typeName == kAmount)
        text = FormatAmount(value.toLongLong());
    else if (allowReal && typeName == kReal)
        text = QString::number(value.toDouble(), 'g', 15);
    else
        return false;
    return true;
}

} // namespace TypedSetting
