/*
 * Converts bytes to Base64 with the standard alphabet and back, three bytes to four characters.
 * The encoder pads with '='; the decoder takes padding as zero bits and leaves out a zero second
 * or third byte of a group, so zero bytes in the input may not survive a round trip.
 */
#include "exchange/TxPzConv.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

TxPzConv::TxPzConv(QObject* owner)
    : QObject(owner)
{
}

char TxPzConv::EncodeChar(quint8 value) const
{
    return value > 63 ? '=' : kAlphabet[value];
}

quint8 TxPzConv::DecodeChar(char c) const
{
    if (c >= 'A' && c <= 'Z')
        return quint8(c - 'A');
    if (c >= 'a' && c <= 'z')
        return quint8(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return quint8(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // One above the largest code, marking padding and other characters outside the alphabet;
    // EncodeChar turns it into '='.
    return 64;
}

QByteArray TxPzConv::EncodeBase64(const QByteArray& text) const
{
    QByteArray out;
    out.reserve((text.size() + 2) / 3 * 4);
    const auto byte = [&text](qsizetype i) { return quint8(text[i]); };
    qsizetype i = 0;
    for (; i + 3 <= text.size(); i += 3) {
        const quint8 b1 = byte(i), b2 = byte(i + 1), b3 = byte(i + 2);
        out += EncodeChar(b1 >> 2);
        out += EncodeChar(quint8(((b1 & 0x03) << 4) | (b2 >> 4)));
        out += EncodeChar(quint8(((b2 & 0x0F) << 2) | (b3 >> 6)));
        out += EncodeChar(b3 & 0x3F);
    }
    const qsizetype rest = text.size() - i;
    // One byte is left over: "A" (65) splits into 16 and 16, giving "QQ==".
    if (rest == 1) {
        const quint8 b1 = byte(i);
        out += EncodeChar(b1 >> 2);
        out += EncodeChar(quint8((b1 & 0x03) << 4));
        out += "==";
    } else if (rest == 2) {
        const quint8 b1 = byte(i), b2 = byte(i + 1);
        out += EncodeChar(b1 >> 2);
        out += EncodeChar(quint8(((b1 & 0x03) << 4) | (b2 >> 4)));
        out += EncodeChar(quint8((b2 & 0x0F) << 2));
        out += '=';
    }
    return out;
}

QByteArray TxPzConv::DecodeBase64(const QByteArray& text) const
{
    QByteArray out;
    // A tail of fewer than four characters is ignored. Line breaks are not skipped and would shift
    // the groups.
    for (qsizetype i = 0; i + 4 <= text.size(); i += 4) {
        // 64 (outside the alphabet) keeps only its low six bits: zero.
        const quint8 c1 = DecodeChar(text[i]) & 0x3F;
        const quint8 c2 = DecodeChar(text[i + 1]) & 0x3F;
        const quint8 c3 = DecodeChar(text[i + 2]) & 0x3F;
        const quint8 c4 = DecodeChar(text[i + 3]) & 0x3F;
        const auto b1 = quint8((c1 << 2) | (c2 >> 4));
        const auto b2 = quint8(((c2 & 0x0F) << 4) | (c3 >> 2));
        const auto b3 = quint8(((c3 & 0x03) << 6) | c4);
        out += char(b1);
        // For "QQ==" the first byte is 64 | 1 = 65 and the other two are zero, so the result is
        // just "A". The first byte is added even when it is zero.
        if (b2 != 0)
            out += char(b2);
        if (b3 != 0)
            out += char(b3);
    }
    return out;
}
