#include "print/PgvTextFile.h"

#include <QFileInfo>

#include "platform/text/Cp932.h"

QByteArray PgvTextFile::readRawLine()
{
    QByteArray line = m_file.readLine(kMaxLineBytes);
    if (!line.endsWith('\n')) {
        // An overlong line: its rest is passed over in bounded pieces.
        char skip[4096];
        while (!m_file.atEnd()) {
            const qint64 n = m_file.readLine(skip, sizeof skip);
            if (n <= 0 || skip[n - 1] == '\n')
                break;
        }
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

bool PgvTextFile::Open(const QString& path)
{
    Close();
    m_path = path;
    // Only a regular file: a device or a pipe could be read without end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    m_pageStarts.append(0);
    while (!m_file.atEnd()) {
        if (readRawLine().startsWith("E;"))
            m_pageStarts.append(m_file.pos());
    }
    m_file.seek(0);
    return true;
}

void PgvTextFile::Close()
{
    m_file.close();
    m_pageStarts.clear();
}

QString PgvTextFile::ReadLine()
{
    return AtEnd() ? QString() : Cp932::ToUnicode(readRawLine());
}

bool PgvTextFile::SeekPage(int page)
{
    if (!m_file.isOpen())
        return false;
    if (page < 1 || page > m_pageStarts.size()) {
        m_file.seek(m_file.size());
        return false;
    }
    return m_file.seek(m_pageStarts.at(page - 1));
}

QStringList ReadPgvLines(const QString& path)
{
    QStringList lines;
    PgvTextFile f;
    if (!f.Open(path))
        return lines;
    while (!f.AtEnd())
        lines.append(f.ReadLine());
    return lines;
}
