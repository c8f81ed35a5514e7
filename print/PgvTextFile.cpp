#include "print/PgvTextFile.h"

#include <QFile>

#include "platform/text/Cp932.h"

namespace {

bool readLines(const QString& path, QStringList& lines)
{
    lines.clear();
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = f.readAll();
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        qsizetype len = end - start;
        if (len > 0 && all.at(start + len - 1) == '\r')
            --len;
        lines.append(Cp932::ToUnicode(all.mid(start, len)));
        start = end + 1;
    }
    return true;
}

} // namespace

QStringList ReadPgvLines(const QString& path)
{
    QStringList lines;
    readLines(path, lines);
    return lines;
}

bool PgvTextFile::Open(const QString& path)
{
    m_path = path;
    m_pos = 0;
    m_open = readLines(path, m_lines);
    return m_open;
}

void PgvTextFile::Close()
{
    m_open = false;
    m_lines.clear();
    m_pos = 0;
}

QString PgvTextFile::ReadLine()
{
    return AtEnd() ? QString() : m_lines.at(m_pos++);
}
