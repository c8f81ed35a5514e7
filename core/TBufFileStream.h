#pragma once
// A read-buffered file stream with 64-bit positions, used to search large backup files.
// Carries: TBufFileStream (Read, Write, Seek).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>

class TBufFileStream
{
public:
    // bufSizeKB kilobytes of buffer; throws std::runtime_error when the file cannot be opened.
    TBufFileStream(const QString& fileName, int bufSizeKB, QIODevice::OpenMode mode);

    // At most count bytes (count may not exceed the buffer: "バッファの大きさを越えています。").
    int64_t Read(char* data, int64_t count);
    // Straight to the file.
    int64_t Write(const char* data, int64_t count);
    // SEEK_SET, SEEK_CUR or SEEK_END; empties the buffer; the new position.
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() const { return m_logicalPos; }
    int64_t Size() const { return m_file.size(); }

private:
    bool fill();

    QFile m_file;
    QByteArray m_buffer;
    int64_t m_bufPos = 0;
    int64_t m_bufLen = 0;
    int64_t m_logicalPos = 0;
};
