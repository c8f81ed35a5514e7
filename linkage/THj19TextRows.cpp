/*
 * Queues rows through one file descriptor and one buffer that serves both directions. Append packs
 * rows into the buffer, which spills to the file in large blocks; the first Next flushes the rest,
 * rewinds and turns the buffer over to reading. From then on no row can be added.
 */
#include "linkage/THj19TextRows.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "platform/text/FileUtil.h"

namespace {

// 1 MiB: the fill level that triggers a flush, and the size requested by each read.
constexpr size_t kBlock = size_t(1) << 20;

} // namespace

THj19TextRows::~THj19TextRows()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// A row: its group, its number of texts, then each text's length and UTF-16 units.
void THj19TextRows::Append(int group, const QStringList& texts)
{
    if (m_reading)
        throw std::logic_error("THj19TextRows: rows are appended before they are read");
    // The file is created by the first row, so a queue that stays empty never touches the disk.
    if (m_fd < 0) {
        m_folder = QDir::tempPath();
        // mkostemp writes the generated name into this string, which unlink then needs.
        std::string pattern = QFile::encodeName(m_folder + QStringLiteral("/qxrows-XXXXXX")).toStdString();
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0)
            fail(errno);
        // gate: the rows' own temporary file, kept open without a name
        ::unlink(pattern.c_str());
    }
    // Group 4 with the texts "AB" and "" takes 20 bytes: 8 for the head, 4 + 4 for the first text
    // and 4 for the empty one's length.
    const auto head = std::array<int32_t, 2>{group, static_cast<int32_t>(texts.size())};
    write(head.data(), sizeof head);
    for (const QString& t : texts) {
        const auto size = static_cast<int32_t>(t.size());
        write(&size, sizeof size);
        write(t.constData(), static_cast<size_t>(size) * sizeof(QChar));
    }
    ++m_count;
}

bool THj19TextRows::Next(int& group, QStringList& texts)
{
    // Also covers a queue without rows, where m_fd is still -1.
    if (m_read >= m_count)
        return false;
    if (!m_reading) {
        // Must precede the seek, or the last rows would be written at the start of the file. It
        // also empties the buffer, so the first read fetches a block.
        flush();
        if (::lseek(m_fd, 0, SEEK_SET) < 0)
            fail(errno);
        m_reading = true;
        m_pos = 0;
    }
    std::array<int32_t, 2> head {};
    read(head.data(), sizeof head);
    group = head[0];
    texts.clear();
    texts.reserve(head[1]);
    for (int32_t i = 0; i < head[1]; ++i) {
        int32_t size = 0;
        read(&size, sizeof size);
        QString t(size, Qt::Uninitialized);
        read(t.data(), static_cast<size_t>(size) * sizeof(QChar));
        texts << t;
    }
    ++m_read;
    return true;
}

void THj19TextRows::write(const void* data, size_t size)
{
    m_buffer.append(static_cast<const char*>(data), size);
    if (m_buffer.size() >= kBlock)
        flush();
}

void THj19TextRows::flush()
{
    const char* p = m_buffer.data();
    size_t left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        // A write may accept fewer bytes than asked; the loop continues with the remainder.
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_buffer.clear();
}

void THj19TextRows::read(void* data, size_t size)
{
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        // A value may straddle two blocks: with 1 byte left of a 4-byte length, that byte is
        // copied, the next block loaded and the other 3 taken from it.
        if (m_pos == m_buffer.size()) {
            m_buffer.resize(kBlock);
            ssize_t n;
            do
                n = ::read(m_fd, m_buffer.data(), kBlock);
            while (n < 0 && errno == EINTR);
            // End of file here means a counted row is cut short; read sets no errno for that, so
            // EIO stands in.
            if (n <= 0)
                fail(n < 0 ? errno : EIO);
            m_buffer.resize(static_cast<size_t>(n));
            m_pos = 0;
        }
        const size_t take = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(out, m_buffer.data() + m_pos, take);
        m_pos += take;
        out += take;
        size -= take;
    }
}

void THj19TextRows::fail(int err) const
{
    throw std::runtime_error(QStringLiteral("一時フォルダ「%1」の作業ファイルを使えません。\r%2")
                                 .arg(m_folder, SystemErrorText(err))
                                 .toStdString());
}
