/*
 * Counts pages from raw lines, or lists each page's orientation from an index read earlier.
 */
#include "print/PgvPages.h"

#include "print/PgvRecord.h"

int PgvPageCount(const QStringList& lines)
{
    // Starting at 1 counts the page after the last separator, so an empty list still has one page.
    int count = 1;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("E;")))
            ++count;
    }
    return count;
}

QStringList PgvPageOrientations(const PgvTextFile::Index& index, int defaultOrientation)
{
    QStringList list;
    for (const PgvTextFile::PageFacts& page : index.Pages) {
        const int orientation =
            page.Orientation.isEmpty() ? defaultOrientation : PgvRecord(page.Orientation).Int(1, defaultOrientation);
        list.append(QString::number(orientation));
    }
    return list;
}
