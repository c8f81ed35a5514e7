#pragma once
// Record texts held until the document can take them: rows of the groups that are
// read before the group written ahead of them. They wait in a temporary file that has
// no name (removed when closed, or when the process dies), so memory stays flat
// whatever the register's size; they are read back once, in the order they came.

#include <string>

#include <QString>
#include <QStringList>

class THj19TextRows
{
public:
    THj19TextRows() = default;
    ~THj19TextRows();
    THj19TextRows(const THj19TextRows&) = delete;
    THj19TextRows& operator=(const THj19TextRows&) = delete;

    // A failure of the temporary file throws std::runtime_error naming the folder and
    // the system's reason.
    void Append(int group, const QStringList& texts);
    qsizetype Count() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    // The next row in the order appended; false after the last.
    bool Next(int& group, QStringList& texts);

private:
    void write(const void* data, size_t size);
    void flush();
    void read(void* data, size_t size);
    [[noreturn]] void fail(int err) const;

    QString m_folder;
    int m_fd = -1;
    qsizetype m_count = 0;
    qsizetype m_read = 0;
    bool m_reading = false;
    std::string m_buffer;
    size_t m_pos = 0; // read position in m_buffer
};
