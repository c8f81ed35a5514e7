#pragma once
// UTF-8 <-> Shift_JIS (Windows code page 932) through iconv, and byte-width
// helpers that count CP932 bytes and never split a double-byte character.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace Cp932 {

// The code page's bytes of each character of the basic plane, asked of iconv a block of
// 256 characters at a time the first time one of the block is met: 0 when the code page
// does not hold the character as one or two bytes, else the bytes (a lead byte high).
class CodeTable
{
public:
    uint16_t Code(char16_t c)
    {
        std::unique_ptr<Row>& r = m_rows[c >> 8];
        if (!r)
            r = row(static_cast<char16_t>(c & 0xFF00));
        return (*r)[c & 0xFF];
    }

private:
    using Row = std::array<uint16_t, 256>;
    static std::unique_ptr<Row> row(char16_t first);
    std::array<std::unique_ptr<Row>, 256> m_rows;
};

// The calling thread's table.
CodeTable& ThreadCodeTable();

// Characters CP932 cannot hold become "?" (as the Windows conversion does).
QByteArray FromUnicode(const QString& text);
// Strict encode: false when the text holds a character CP932 cannot hold (such as 𠮷 or
// an emoji); `bad` then gets the first such character and `out` is unusable.
bool TryFromUnicode(const QString& text, QByteArray& out, QString* bad = nullptr);
// Invalid bytes become U+FFFD; never throws.
QString ToUnicode(const QByteArray& sjis);
// Strict decode: false when the bytes are not valid CP932; `bad` then gets the first
// sequence that cannot be read (a lead byte with its second byte, or a single byte).
bool TryToUnicode(const QByteArray& sjis, QString& out, QByteArray* bad = nullptr);

bool IsLeadByte(unsigned char b);            // 0x81-0x9F, 0xE0-0xFC
int ByteLength(const QString& text);          // CP932 bytes
// The first at most n bytes, never ending inside a double-byte character.
QByteArray LeftBytes(const QByteArray& sjis, int n);
QString LeftBytes(const QString& text, int n);

} // namespace Cp932
