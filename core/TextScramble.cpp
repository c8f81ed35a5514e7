/*
 * Scrambles short texts by moving each character along a fixed table of 62 letters and digits, by
 * an amount that grows with the key. The same routine, run with the opposite sign, restores the
 * text. The data-password functions wrap it with fixed lengths and a fixed key.
 */
#include "core/TextScramble.h"

#include <algorithm>

namespace {

// Fixed for ever: values already stored were scrambled with this order and key.
constexpr char kTable[] = "lzgvHBVeS0j5XAdmp2P9wriyE6nhD1ZNkJfcut83LWaIxM4OYqCKRFsbGoUQT7";
constexpr int kTableSize = 62;
constexpr int kMaxLen = 256;

int tableIndex(char c)
{
    for (int i = 0; i < kTableSize; ++i)
        if (kTable[i] == c)
            return i;
    return -1;
}

// Shifts each byte by the running key sum: +1 scrambles, -1 unscrambles.
QByteArray shift(const QByteArray& in, const QByteArray& key, int direction, qsizetype limit)
{
    QByteArray out;
    if (key.isEmpty())
        return out;
    int sum = 0;
    qsizetype k = 0;
    for (qsizetype i = 0; i < in.size() && i < limit; ++i) {
        // The key starts over when used up, but the sum keeps growing.
        if (k >= key.size())
            k = 0;
        sum += static_cast<unsigned char>(key.at(k));
        const int x = tableIndex(in.at(i));
        // A character outside the table ends the output there, so the result may be shorter than
        // the input.
        if (x < 0)
            break;
        // The added table size keeps the index from going negative: with sum 100, index 5 becomes
        // 43, and back again 43 - 100 = -57 leads to 5.
        const int y = ((x + direction * sum) % kTableSize + kTableSize) % kTableSize;
        out.append(kTable[y]);
        ++k;
    }
    return out;
}

} // namespace

void TextScrambleInit(TEasyEncodeInfo& info)
{
    info = TEasyEncodeInfo{};
}

bool TextScramble(TEasyEncodeInfo& info)
{
    QByteArray plain = info.PlainText;
    // Pads with A, B, C and so on: lengths 12 and 8 add ABCD, equal lengths add nothing.
    for (int i = 0; i < info.PaddedLen - info.TrueLen; ++i)
        plain.append(static_cast<char>('A' + i % 26));
    info.ScrambledText = shift(plain, info.KeyText, +1, kMaxLen);
    return true;
}

bool TextUnscramble(TEasyEncodeInfo& info)
{
    // Stopping at TrueLen cuts the padding off again.
    info.PlainText = shift(info.ScrambledText, info.KeyText, -1, std::min(info.TrueLen, kMaxLen));
    return true;
}

QByteArray DataPasswordKey()
{
    return QByteArrayLiteral("kovarin");
}

namespace {

TEasyEncodeInfo dataPasswordInfo()
{
    TEasyEncodeInfo info;
    TextScrambleInit(info);
    info.PaddedLen = 8;
    info.TrueLen = 8;
    info.KeyText = DataPasswordKey();
    return info;
}

} // namespace

QString ScrambleDataPassword(const QString& password)
{
    TEasyEncodeInfo info = dataPasswordInfo();
    info.PlainText = password.toLatin1(); // anything beyond Latin-1 lies outside the table
    return TextScramble(info) ? QString::fromLatin1(info.ScrambledText) : QString();
}

QString UnscrambleDataPassword(const QString& stored)
{
    TEasyEncodeInfo info = dataPasswordInfo();
    info.ScrambledText = stored.toLatin1();
    return TextUnscramble(info) ? QString::fromLatin1(info.PlainText) : QString();
}
