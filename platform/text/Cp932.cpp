#include "platform/text/Cp932.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>
#include <string>

#include <QSysInfo>

namespace {

// One iconv descriptor per direction and thread, reset before every use.
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(m_cd); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; an input sequence the target cannot hold is
    // skipped (skipLength bytes) and `replacement` written instead. Returns
    // false when any replacement was made.
    template <typename SkipLength>
    bool convert(const QByteArray& in, QByteArray& out, const QByteArray& replacement, SkipLength skipLength)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.clear();
        out.reserve(in.size() * 2);
        bool clean = true;
        char* src = const_cast<char*>(in.constData());
        size_t srcLeft = static_cast<size_t>(in.size());
        char buf[1024];
        while (srcLeft > 0) {
            char* dst = buf;
            size_t dstLeft = sizeof buf;
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            out.append(buf, static_cast<qsizetype>(dst - buf));
            if (rc != static_cast<size_t>(-1) || errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (incomplete sequence at the end): replace and go on.
            const size_t skip = std::min(srcLeft, skipLength(static_cast<unsigned char>(*src)));
            src += skip;
            srcLeft -= skip;
            out.append(replacement);
            clean = false;
        }
        return clean;
    }

    // The one unit iconv reads the bytes as, with nothing left over; 0 when it stops on them
    // or makes more or less than one unit of them. A table's row asks this 256 times, so it
    // allocates nothing.
    char16_t readOne(const char* bytes, size_t n)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char16_t units[2];
        char* src = const_cast<char*>(bytes);
        char* dst = reinterpret_cast<char*>(units);
        size_t srcLeft = n;
        size_t dstLeft = sizeof units;
        if (iconv(m_cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0
            || dstLeft != sizeof units - sizeof units[0])
            return 0;
        return units[0];
    }

private:
    iconv_t m_cd;
};

size_t utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

Converter& toCp932()
{
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Straight into QString's own units, so a text is not decoded twice.
Converter& fromCp932()
{
    thread_local Converter c(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE", "CP932");
    return c;
}

bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// The character of each single byte above ASCII and of each double-byte code, as iconv
// reads it on its own, asked once per byte or lead byte and thread the first time one is
// met (0: iconv does not read it as one character). A text of such codes alone is read
// through the table; any other goes to iconv whole, so what it makes of a broken
// sequence stays iconv's.
class DecodeTable
{
public:
    bool decode(const QByteArray& sjis, QString& out)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(sjis.constData());
        const qsizetype n = sjis.size();
        QString text(n, Qt::Uninitialized);
        char16_t* p = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < n;) {
            char16_t c;
            if (b[i] < 0x80) {
                c = b[i++];
            } else if (!Cp932::IsLeadByte(b[i])) {
                c = single(b[i++]);
            } else {
                if (i + 1 == n)
                    return false;
                c = pair(b[i], b[i + 1]);
                i += 2;
            }
            if (c == 0)
                return false;
            *p++ = c;
        }
        text.truncate(p - reinterpret_cast<const char16_t*>(text.constData()));
        out = std::move(text);
        return true;
    }

private:
    using Row = std::array<char16_t, 256>;

    char16_t single(unsigned char b)
    {
        if (!m_singles)
            m_singles = row([](unsigned char t, char* bytes) {
                bytes[0] = static_cast<char>(t);
                return size_t(1);
            });
        return (*m_singles)[b];
    }

    char16_t pair(unsigned char lead, unsigned char trail)
    {
        std::unique_ptr<Row>& r = m_pairs[lead];
        if (!r)
            r = row([lead](unsigned char t, char* bytes) {
                bytes[0] = static_cast<char>(lead);
                bytes[1] = static_cast<char>(t);
                return size_t(2);
            });
        return (*r)[trail];
    }

    template <typename Bytes>
    static std::unique_ptr<Row> row(Bytes bytesOf);

    std::unique_ptr<Row> m_singles;
    std::array<std::unique_ptr<Row>, 256> m_pairs;
};

bool iconvDecode(const QByteArray& sjis, QString& out);

template <typename Bytes>
std::unique_ptr<DecodeTable::Row> DecodeTable::row(Bytes bytesOf)
{
    auto r = std::make_unique<Row>();
    for (int t = 0; t < 256; ++t) {
        char bytes[2];
        const size_t n = bytesOf(static_cast<unsigned char>(t), bytes);
        (*r)[static_cast<size_t>(t)] = fromCp932().readOne(bytes, n);
    }
    return r;
}

bool decode(const QByteArray& sjis, QString& out)
{
    // CP932 keeps the 128 ASCII codes as they are; codes, paths and numbers are mostly
    // nothing else, and a long list reads thousands of them.
    if (isAscii(sjis)) {
        out = QString::fromLatin1(sjis);
        return true;
    }
    thread_local DecodeTable table;
    if (table.decode(sjis, out))
        return true;
    return iconvDecode(sjis, out);
}

bool iconvDecode(const QByteArray& sjis, QString& out)
{
    static const char16_t kReplacement = u'\uFFFD';
    QByteArray utf16;
    const bool clean = fromCp932().convert(sjis, utf16,
                                           QByteArray(reinterpret_cast<const char*>(&kReplacement), sizeof kReplacement),
                                           [](unsigned char) { return size_t(1); });
    out = QString(reinterpret_cast<const QChar*>(utf16.constData()), utf16.size() / 2);
    return clean;
}

// A text of characters the thread's table knows alone is written through it; any other
// goes to iconv whole.
bool tableEncode(const QString& text, QByteArray& out)
{
    Cp932::CodeTable& table = Cp932::ThreadCodeTable();
    const auto* s = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    QByteArray bytes(n * 2, Qt::Uninitialized);
    char* p = bytes.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) { // ASCII is kept as it is
            *p++ = static_cast<char>(c);
            continue;
        }
        const uint16_t code = table.Code(c);
        if (code == 0)
            return false;
        if (code > 0xFF)
            *p++ = static_cast<char>(code >> 8);
        *p++ = static_cast<char>(code & 0xFF);
    }
    bytes.truncate(p - bytes.constData());
    out = std::move(bytes);
    return true;
}

int charWidth(const QString& ch)
{
    if (ch.size() == 1 && ch.at(0).unicode() < 0x80)
        return 1;
    return static_cast<int>(Cp932::FromUnicode(ch).size());
}

} // namespace

namespace Cp932 {

std::unique_ptr<CodeTable::Row> CodeTable::row(char16_t first)
{
    auto r = std::make_unique<Row>();
    for (int i = 0; i < 256; ++i) {
        const auto c = static_cast<char16_t>(first + i);
        if (QChar::isSurrogate(c))
            continue;
        QByteArray bytes;
        if (!toCp932().convert(QString(QChar(c)).toUtf8(), bytes, QByteArray("?"), utf8Length))
            continue;
        if (bytes.size() == 1)
            (*r)[static_cast<size_t>(i)] = static_cast<uint8_t>(bytes.at(0));
        else if (bytes.size() == 2)
            (*r)[static_cast<size_t>(i)] =
                static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(0)) << 8 | static_cast<uint8_t>(bytes.at(1)));
    }
    return r;
}

CodeTable& ThreadCodeTable()
{
    thread_local CodeTable table;
    return table;
}

QByteArray FromUnicode(const QString& text)
{
    QByteArray out;
    if (tableEncode(text, out))
        return out;
    toCp932().convert(text.toUtf8(), out, QByteArray("?"), utf8Length);
    return out;
}

bool TryFromUnicode(const QString& text, QByteArray& out, QString* bad)
{
    if (tableEncode(text, out))
        return true;
    if (toCp932().convert(text.toUtf8(), out, QByteArray("?"), utf8Length))
        return true;
    if (bad) {
        // Only on failure: find the first character that does not survive on its own.
        for (qsizetype pos = 0; pos < text.size();) {
            const qsizetype len = text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
            const QString ch = text.mid(pos, len);
            QByteArray one;
            if (!toCp932().convert(ch.toUtf8(), one, QByteArray("?"), utf8Length)) {
                *bad = ch;
                break;
            }
            pos += len;
        }
    }
    return false;
}

QString ToUnicode(const QByteArray& sjis)
{
    QString out;
    decode(sjis, out);
    return out;
}

bool TryToUnicode(const QByteArray& sjis, QString& out, QByteArray* bad)
{
    if (decode(sjis, out))
        return true;
    if (bad) {
        // Only on failure: walk the characters to the first one that does not decode.
        QString ignored;
        for (qsizetype pos = 0; pos < sjis.size();) {
            const qsizetype len = IsLeadByte(static_cast<unsigned char>(sjis.at(pos))) && pos + 1 < sjis.size() ? 2 : 1;
            const QByteArray one = sjis.mid(pos, len);
            if (!decode(one, ignored)) {
                *bad = one;
                break;
            }
            pos += len;
        }
    }
    return false;
}

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int ByteLength(const QString& text)
{
    return static_cast<int>(FromUnicode(text).size());
}

QByteArray LeftBytes(const QByteArray& sjis, int n)
{
    int pos = 0;
    while (pos < sjis.size()) {
        const int width = IsLeadByte(static_cast<unsigned char>(sjis.at(pos))) ? 2 : 1;
        if (pos + width > n || pos + width > sjis.size())
            break;
        pos += width;
    }
    return sjis.left(pos);
}

QString LeftBytes(const QString& text, int n)
{
    // Walks the text itself so that characters kept are never re-encoded.
    int bytes = 0;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype len = text.at(pos).isHighSurrogate() && pos + 1 < text.size() ? 2 : 1;
        const int width = charWidth(text.mid(pos, len));
        if (bytes + width > n)
            break;
        bytes += width;
        pos += len;
    }
    return text.left(pos);
}

} // namespace Cp932
