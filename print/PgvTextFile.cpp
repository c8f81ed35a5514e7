#include "print/PgvTextFile.h"

#include <QFileInfo>

#include <algorithm>

#include "platform/text/Cp932.h"
#include "print/PgvRecord.h"

namespace {

// Lines are read in pieces of this size into the kept line buffer.
constexpr qint64 kReadPiece = 64 * 1024;

} // namespace

void PgvTextFile::readRawLine()
{
    const qint64 start = m_file.pos();
    m_line.resize(0); // keeps the buffer's capacity
    bool ended = false;
    while (!ended && m_line.size() < kMaxLineBytes) {
        const qsizetype have = m_line.size();
        const qint64 room = std::min(kReadPiece, kMaxLineBytes - have);
        m_line.resize(have + room + 1); // readLine writes a terminating zero
        const qint64 n = m_file.readLine(m_line.data() + have, room + 1);
        m_line.resize(have + std::max<qint64>(n, 0));
        if (n <= 0)
            break;
        ended = m_line.endsWith('\n');
    }
    if (!ended && !m_file.atEnd()) {
        // An overlong line: its rest is passed over once, while the index is read;
        // later readings jump to where it ends.
        const auto known = m_index ? m_index->OverlongEnds.constFind(start) : QHash<qint64, qint64>::const_iterator();
        if (m_index && known != m_index->OverlongEnds.constEnd()) {
            m_file.seek(known.value());
        } else {
            char skip[4096];
            while (!m_file.atEnd()) {
                const qint64 n = m_file.readLine(skip, sizeof skip);
                if (n <= 0 || skip[n - 1] == '\n')
                    break;
            }
        }
    }
    if (m_line.endsWith('\n'))
        m_line.chop(1);
    if (m_line.endsWith('\r'))
        m_line.chop(1);
}

void PgvTextFile::buildIndex()
{
    auto index = std::make_shared<Index>();
    index->Path = m_path;
    index->Size = m_file.size();
    PageFacts page;
    while (!m_file.atEnd()) {
        const qint64 start = m_file.pos();
        readRawLine();
        if (m_file.pos() - start > m_line.size() + 2)
            index->OverlongEnds.insert(start, m_file.pos());
        if (m_line.startsWith("E;")) {
            index->Pages.append(page);
            page = PageFacts();
            page.Start = m_file.pos();
            continue;
        }
        if (page.Lines++ == 0)
            page.FirstLine = Cp932::ToUnicode(m_line);
        // Only a line holding the word can be the record; header lines are settings.
        if (!m_line.startsWith('*') && m_line.contains("ORIENTATION")) {
            const QString line = Cp932::ToUnicode(m_line);
            if (PgvRecord(line).Keyword() == u"ORIENTATION")
                page.Orientation = line;
        }
    }
    index->Pages.append(page);
    m_index = std::move(index);
}

bool PgvTextFile::Open(const QString& path, const IndexPtr& known)
{
    Close();
    m_path = path;
    // Only a regular file: a device or a pipe could be read without end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    if (known && known->Path == path && known->Size == m_file.size()) {
        m_index = known;
        return true;
    }
    buildIndex();
    m_file.seek(0);
    return true;
}

void PgvTextFile::Close()
{
    m_file.close();
    m_index.reset();
}

QString PgvTextFile::ReadLine()
{
    if (AtEnd())
        return QString();
    readRawLine();
    return Cp932::ToUnicode(m_line);
}

bool PgvTextFile::SeekPage(int page)
{
    if (!m_file.isOpen())
        return false;
    if (page < 1 || page > PageCount()) {
        m_file.seek(m_file.size());
        return false;
    }
    return m_file.seek(m_index->Pages.at(page - 1).Start);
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
