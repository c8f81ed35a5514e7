/*
 * Reads a file through one in-memory buffer and keeps a logical position apart from the file's
 * own, which runs ahead by the bytes buffered but unread. Read serves from the buffer and has fill
 * top it up. Seek moves the file and empties the buffer, so the next Read starts at the new place.
 */
#include "core/TBufFileStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

TBufFileStream::TBufFileStream(const QString& fileName, int bufSizeKB, QIODevice::OpenMode mode)
    : m_file(fileName), m_buffer(static_cast<qsizetype>(std::max(bufSizeKB, 1)) * 1024, '\0')
{
    if (!m_file.open(mode))
        throw std::runtime_error("cannot open " + fileName.toStdString());
}

// Tops the buffer up behind its unread bytes.
bool TBufFileStream::fill()
{
    const int64_t unread = m_bufLen - m_bufPos;
    // With 1024 bytes buffered and m_bufPos at 1000, the 24 unread bytes move to the front and up
    // to 1000 new ones follow.
    if (unread > 0 && m_bufPos > 0)
        std::memmove(m_buffer.data(), m_buffer.constData() + m_bufPos, static_cast<size_t>(unread));
    m_bufPos = 0;
    m_bufLen = std::max<int64_t>(unread, 0);
    const int64_t got = m_file.read(m_buffer.data() + m_bufLen, m_buffer.size() - m_bufLen);
    if (got > 0)
        m_bufLen += got;
    return got > 0;
}

int64_t TBufFileStream::Read(char* data, int64_t count)
{
    if (count > m_buffer.size())
        throw std::runtime_error("バッファの大きさを越えています。");
    if (m_bufLen == 0 && !fill())
        return 0;
    // The result is ignored on purpose: at the end of the file the remaining bytes are still
    // delivered as a short read.
    if (m_bufLen - m_bufPos < count)
        fill();
    const int64_t n = std::min(count, m_bufLen - m_bufPos);
    if (n <= 0)
        return 0;
    std::memcpy(data, m_buffer.constData() + m_bufPos, static_cast<size_t>(n));
    m_bufPos += n;
    m_logicalPos += n;
    return n;
}

int64_t TBufFileStream::Write(const char* data, int64_t count)
{
    return m_file.write(data, count);
}

int64_t TBufFileStream::Seek(int64_t offset, int origin)
{
    int64_t target = offset;
    // Relative to what the caller has consumed, not to m_file's read-ahead position.
    if (origin == SEEK_CUR)
        target = m_logicalPos + offset;
    else if (origin == SEEK_END)
        target = m_file.size() + offset;
    if (!m_file.seek(target))
        throw std::runtime_error("seek failed in " + m_file.fileName().toStdString());
    m_bufPos = 0;
    m_bufLen = 0;
    m_logicalPos = target;
    return m_logicalPos;
}
