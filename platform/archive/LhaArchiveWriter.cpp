// The writing half of LhaArchive.h.

#include "platform/archive/LhaArchive.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include "platform/archive/Crc16.h"
#include "platform/archive/Lh5Encoder.h"
#include "platform/archive/WriteTarget.h"

namespace {

constexpr qint64 kMaxMemberSize = 0xFFFFFFFFLL; // sizes are 32-bit fields
constexpr int kMaxNameBytes = 1024;
constexpr int kChunk = 1 << 16;

// Low byte first: 0x1234 is stored as 34 12. Both bytes must already exist in the array.
void put16(QByteArray& b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
}

void put32(QByteArray& b, int at, quint32 v)
{
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// Level-2 header: fixed part (24 bytes), then extended headers, each
// [type][data][size of the next one], the first size standing at offset 24.
QByteArray levelTwoHeader(const QByteArray& name, quint32 packed, quint32 original, quint32 mtime, quint16 dataCrc)
{
    // Each size counts the type byte and the two-byte size field that closes the extended header,
    // not just its data.
    const int commonSize = 1 + 2 + 2;             // type 0x00: header CRC
    const int nameSize = 1 + int(name.size()) + 2; // type 0x01: file name
    int total = 24 + 2 + commonSize + nameSize;
    // A header length with a zero low byte would read as the end of the archive.
    const bool pad = (total & 0xFF) == 0;
    if (pad)
        ++total;

    // Zero filling matters: the header CRC is taken with its own field still zero, and the padding
    // byte is zero too.
    QByteArray h(total, '\0');
    put16(h, 0, quint32(total));
    h.replace(2, 5, "-lh5-");
    put32(h, 7, packed);
    put32(h, 11, original);
    put32(h, 15, mtime);
    h[19] = char(0x20);
    h[20] = char(2);
    put16(h, 21, dataCrc);
    h[23] = 'U';
    // The chain starts here: 5 for the CRC header, then the name header's size at 29, then a zero
    // after the name to end it.
    put16(h, 24, quint32(commonSize));
    h[26] = char(0x00);
    const int crcAt = 27;
    put16(h, 29, quint32(nameSize));
    h[31] = char(0x01);
    h.replace(32, int(name.size()), name);
    put16(h, 32 + int(name.size()), 0);
    // Must stay the last change to the header, since the CRC covers all of its bytes, padding
    // included.
    put16(h, crcAt, LhaCrc16(0, reinterpret_cast<const unsigned char*>(h.constData()), size_t(h.size())));
    return h;
}

} // namespace

bool WriteLhaArchive(const QString& archive, const QString& file, int* writeError)
{
    // Returns that come before the WriteTarget exists would otherwise leave the caller's old value
    // in place.
    if (writeError)
        *writeError = 0;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const qint64 original = in.size();
    const QByteArray name = QFile::encodeName(QFileInfo(file).fileName());
    if (original > kMaxMemberSize || name.isEmpty() || name.size() > kMaxNameBytes)
        return false;
    const auto mtime = quint32(QFileInfo(file).lastModified().toSecsSinceEpoch());

    WriteTarget out(archive, writeError);
    // Reserves the header's room, since packed size and CRC are known only after encoding. Its
    // length depends on the name alone, so the final header overwrites it exactly.
    const QByteArray placeholder = levelTwoHeader(name, 0, 0, 0, 0);
    if (!out.open() || !out.write(placeholder))
        return false;

    Lh5Encoder encoder(out.device());
    quint16 crc = 0;
    qint64 read = 0;
    std::vector<unsigned char> buf(kChunk);
    for (;;) {
        const qint64 n = in.read(reinterpret_cast<char*>(buf.data()), kChunk);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crc = LhaCrc16(crc, buf.data(), size_t(n));
        read += n;
        if (!out.checked([&] { return encoder.Write(buf.data(), n); }))
            return false;
    }
    // A file that grew or shrank while being read no longer matches the size taken at the start,
    // and is refused.
    if (read != original || !out.checked([&] { return encoder.Finish(); }))
        return false;

    // Taken before the closing zero byte is added, because that byte ends the archive and is no
    // part of the member's data.
    const qint64 packed = out.device().pos() - placeholder.size();
    if (packed > kMaxMemberSize || !out.checked([&] { return out.device().putChar('\0'); }))
        return false;
    const QByteArray header = levelTwoHeader(name, quint32(packed), quint32(original), mtime, crc);
    if (!out.checked([&] { return out.device().seek(0); }) || !out.write(header))
        return false;
    return out.commit();
}
