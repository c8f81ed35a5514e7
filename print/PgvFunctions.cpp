/*
 * Cuts record lines into items and turns text or a folder code into a value, giving a default
 * instead of an error.
 */
#include "print/PgvFunctions.h"

#include "platform/win/SystemInfo.h"

int SplitItems(QString text, QChar separator, QStringList& items, int highestIndex)
{
    items.clear();
    const qsizetype comment = text.indexOf(QLatin1String("//"));
    if (comment >= 0)
        text.truncate(comment);
    if (text.isEmpty())
        return 0;
    int index = 0;
    qsizetype pos;
    while ((pos = text.indexOf(separator)) >= 0) {
        // Items past the limit are dropped but still counted: "a;b;c" with a limit of 1 keeps a
        // and b and returns 2.
        if (index <= highestIndex)
            items.append(text.left(pos));
        text.remove(0, pos + 1);
        ++index;
    }
    if (index <= highestIndex)
        items.append(text);
    return index;
}

QString GetNthItem(const QString& text, QChar separator, int n)
{
    QStringList items;
    const int last = SplitItems(text, separator, items, 100);
    // An empty text returns index 0 with no item, so n = 0 passes the test against last and needs
    // the one against the size.
    if (n < 0 || n > last || n >= items.size())
        return {};
    QString item = items.at(n);
    qsizetype begin = 0;
    qsizetype end = item.size();
    while (begin < end && item.at(begin).unicode() < 33)
        ++begin;
    while (end > begin && item.at(end - 1).unicode() < 33)
        --end;
    return item.mid(begin, end - begin);
}

double StrToFloatZero(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

QString GetSpecialFolderPath(int folderId)
{
    return folderId == kCsidlPersonal ? SystemInfo::DocumentsFolder() : QString();
}
