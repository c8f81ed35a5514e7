#include "print/PgvPages.h"

#include "print/PgvRecord.h"

int PgvPageCount(const QStringList& lines)
{
    int count = 1;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("E;")))
            ++count;
    }
    return count;
}

QStringList PgvPageOrientations(const QStringList& lines, int defaultOrientation)
{
    QStringList list;
    int current = defaultOrientation;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1Char('*')))
            continue;
        const PgvRecord r(line);
        if (r.Keyword() == u"ORIENTATION") {
            current = r.Int(1, defaultOrientation);
        } else if (r.Keyword() == u"E") {
            list.append(QString::number(current));
            current = defaultOrientation;
        }
    }
    list.append(QString::number(current));
    return list;
}
