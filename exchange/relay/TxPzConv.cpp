#include "exchange/relay/TxPzConv.h"

#include <array>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six-bit value of every byte; 64 for a byte outside the alphabet.
constexpr std::array<quint8, 256> kValues = [] {
    std::array<quint8, 256> values{};
    values.fill(64);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<quint8>(i);
    return values;
}();

} // namespace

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
    return kValues[static_cast<unsigned char>(c)];
}

// One pass over the bytes into a buffer of the final size: a relay transfer may
// carry a whole file, where appending per character costs several times the work.
QByteArray TxPzConv::EncodeBase64(const QByteArray& text) const
{
    QByteArray out((text.size() + 2) / 3 * 4, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    const unsigned char* const end = in + text.size();
    char* o = out.data();
    for (; end - in >= 3; in += 3, o += 4) {
        const unsigned b1 = in[0], b2 = in[1], b3 = in[2];
        o[0] = kAlphabet[b1 >> 2];
        o[1] = kAlphabet[((b1 & 0x03) << 4) | (b2 >> 4)];
        o[2] = kAlphabet[((b2 & 0x0F) << 2) | (b3 >> 6)];
        o[3] = kAlphabet[b3 & 0x3F];
    }
    if (end - in == 1) {
        const unsigned b1 = in[0];
        o[0] = kAlphabet[b1 >> 2];
        o[1] = kAlphabet[(b1 & 0x03) << 4];
        o[2] = '=';
        o[3] = '=';
    } else if (end - in == 2) {
        const unsigned b1 = in[0], b2 = in[1];
        o[0] = kAlphabet[b1 >> 2];
        o[1] = kAlphabet[((b1 & 0x03) << 4) | (b2 >> 4)];
        o[2] = kAlphabet[(b2 & 0x0F) << 2];
        o[3] = '=';
    }
    return out;
}

QByteArray TxPzConv::DecodeBase64(const QByteArray& text) const
{
    QByteArray out(text.size() / 4 * 3, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const unsigned char*>(text.constData());
    const unsigned char* const end = in + text.size();
    char* o = out.data();
    for (; end - in >= 4; in += 4) {
        // 64 (outside the alphabet) keeps only its low six bits: zero.
        const unsigned c1 = kValues[in[0]] & 0x3F;
        const unsigned c2 = kValues[in[1]] & 0x3F;
        const unsigned c3 = kValues[in[2]] & 0x3F;
        const unsigned c4 = kValues[in[3]] & 0x3F;
        const auto b2 = static_cast<char>(((c2 & 0x0F) << 4) | (c3 >> 2));
        const auto b3 = static_cast<char>(((c3 & 0x03) << 6) | c4);
        *o++ = static_cast<char>((c1 << 2) | (c2 >> 4));
        if (b2 != 0)
            *o++ = b2;
        if (b3 != 0)
            *o++ = b3;
    }
    out.truncate(o - out.constData());
    return out;
}
