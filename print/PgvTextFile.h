#pragma once
// A print data or form file opened for reading line by line (CP932, CR LF), with a
// position that the page routines move and that can go back to the first line.

#include <QString>
#include <QStringList>

class PgvTextFile
{
public:
    // False when the file cannot be read; the file is then closed.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_open; }
    const QString& FileName() const { return m_path; }

    bool AtEnd() const { return m_pos >= m_lines.size(); }
    // The next line without its line end; empty at the end.
    QString ReadLine();
    void Reset() { m_pos = 0; }
    const QStringList& Lines() const { return m_lines; }

private:
    QString m_path;
    QStringList m_lines;
    qsizetype m_pos = 0;
    bool m_open = false;
};

// All lines of a file; empty when it cannot be read.
QStringList ReadPgvLines(const QString& path);
