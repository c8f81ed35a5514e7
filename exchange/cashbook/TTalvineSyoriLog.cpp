#include "exchange/cashbook/TTalvineSyoriLog.h"

#include "platform/text/Cp932.h"

qint32 SyoriLogResult(const TTalvineSyoriLog& log)
{
    qint32 result = 0;
    for (const TTalvineSyoriInfo& entry : log) {
        result = entry.Number;
        if (entry.Kind == TTalvineSyoriInfo::Error || entry.Number == 1)
            break;
    }
    return result;
}

QString SyoriKindText(quint8 kind)
{
    switch (kind) {
    case TTalvineSyoriInfo::Information:
        return QStringLiteral("情報");
    case TTalvineSyoriInfo::Warning:
        return QStringLiteral("警告");
    case TTalvineSyoriInfo::Error:
        return QStringLiteral("エラー");
    default:
        return {};
    }
}

QByteArray SyoriLogFileText(const TTalvineSyoriLog& log, QChar separator, const QString& quote)
{
    QString text;
    const auto field = [&](QString value) {
        // Without quotes a separator inside a value would split it: it becomes a blank.
        if (quote.isEmpty())
            value.replace(separator, QLatin1Char(' '));
        text += quote + value + quote + separator;
    };
    for (const TTalvineSyoriInfo& entry : log) {
        field(SyoriKindText(entry.Kind));
        field(QString::number(entry.Number));
        field(entry.Message);
        // the entry's own line break, then the one the line list adds when it is saved
        text += QStringLiteral("\r\n\r\n");
    }
    return Cp932::FromUnicode(text);
}
