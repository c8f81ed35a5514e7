/*
 * Cuts text into fields at a separator and looks up name=value lines by exact name.
 */
#include "core/TextFields.h"

#include <QRegularExpression>

int fnSplitFields(const QString& line, QChar separator, QStringList& items)
{
    QString text = line;
    const qsizetype comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0)
        text.truncate(comment);
    if (text.isEmpty())
        return 0;
    const QStringList pieces = text.split(separator);
    // The list only grows: splitting "a,b" at the comma into four items returns 1, replaces items
    // 0 and 1, and leaves 2 and 3 with their old values.
    while (items.size() < pieces.size())
        items.append(QString());
    for (qsizetype i = 0; i < pieces.size(); ++i)
        items[i] = pieces.at(i);
    return static_cast<int>(pieces.size() - 1);
}

QString fnGetDelimitedItem(const QString& text, QChar separator, int n)
{
    const QStringList items = text.split(separator);
    return n >= 1 && n <= items.size() ? items.at(n - 1) : QString();
}

QString fnGetNameLine(const QString& lines, const QString& name)
{
    // "\r\n" comes first so that the pair counts as one line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList all = lines.split(lineEnd);
    for (const QString& line : all) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq) == name)
            return line;
    }
    return {};
}
