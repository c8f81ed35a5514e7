#pragma once
// A print data or form file opened for reading line by line (CP932, CR LF). Opening
// reads the file once for its page index: where each page starts, what the page
// numbering and the orientation list need of it, and where each overlong line ends.
// Moving to a page then seeks there, so drawing one page reads only that page's
// lines, however long the job; an index already read can serve a later opening.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class PgvTextFile
{
public:
    // A line longer than this keeps its first part; the rest is skipped unread.
    static constexpr qint64 kMaxLineBytes = 1 << 20;

    // What the index notes of one page (the separator line not counted).
    struct PageFacts
    {
        qint64 Start = 0;      // file offset of the page's first line
        int Lines = 0;         // header lines count on page 1
        QString FirstLine;     // the page's first line
        QString Orientation;   // the page's last "ORIENTATION" record, empty when none
    };
    struct Index
    {
        QString Path;
        qint64 Size = 0;
        QList<PageFacts> Pages;
        QHash<qint64, qint64> OverlongEnds; // an overlong line's start -> the next line's start
    };
    using IndexPtr = std::shared_ptr<const Index>;

    // False when the file cannot be read; the file is then closed. A known index of
    // the same file (same path and size) is taken instead of reading the file again.
    bool Open(const QString& path, const IndexPtr& known = {});
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& FileName() const { return m_path; }
    const IndexPtr& PageIndex() const { return m_index; }

    bool AtEnd() const { return !m_file.isOpen() || m_file.atEnd(); }
    // The next line without its line end; empty at the end.
    QString ReadLine();
    void Reset() { SeekPage(1); }
    // Separators ("E;" lines) plus one.
    int PageCount() const { return m_index ? static_cast<int>(m_index->Pages.size()) : 0; }
    // Moves to the first line of a page; false (at the end) when the file has fewer pages.
    bool SeekPage(int page);

private:
    // The next line into m_line, without its line end.
    void readRawLine();
    void buildIndex();

    QString m_path;
    QFile m_file;
    IndexPtr m_index;
    QByteArray m_line; // kept between lines, so reading a line allocates nothing
};

// All lines of a file; empty when it cannot be read.
QStringList ReadPgvLines(const QString& path);
