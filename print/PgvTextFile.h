#pragma once
// A print data or form file opened for reading line by line (CP932, CR LF). Opening
// reads the file once to note where each page starts; moving to a page then seeks
// there, so drawing one page reads only that page's lines, however long the job.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

class PgvTextFile
{
public:
    // A line longer than this keeps its first part; the rest is skipped unread.
    static constexpr qint64 kMaxLineBytes = 1 << 20;

    // False when the file cannot be read; the file is then closed.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& FileName() const { return m_path; }

    bool AtEnd() const { return !m_file.isOpen() || m_file.atEnd(); }
    // The next line without its line end; empty at the end.
    QString ReadLine();
    void Reset() { SeekPage(1); }
    // Separators ("E;" lines) plus one.
    int PageCount() const { return static_cast<int>(m_pageStarts.size()); }
    // Moves to the first line of a page; false (at the end) when the file has fewer pages.
    bool SeekPage(int page);

private:
    QByteArray readRawLine();

    QString m_path;
    QFile m_file;
    QList<qint64> m_pageStarts; // file offset of each page's first line
};

// All lines of a file; empty when it cannot be read.
QStringList ReadPgvLines(const QString& path);
