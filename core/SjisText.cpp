/*
 * Fits, trims and converts Japanese text for places that count in Shift_JIS bytes. The fixed-width
 * functions turn the text into CP932 bytes, cut or pad those, blank any half character left at the
 * cut and convert back. The remaining functions work on the UTF-16 characters directly, and
 * fnMapString chains the katakana and half-width conversions.
 */
#include "core/SjisText.h"

#include <string_view>

#include "platform/text/Cp932.h"

namespace {

constexpr QChar kZenSpace(0x3000);

bool isBlank(QChar c)
{
    return c == u' ' || c == kZenSpace;
}

} // namespace

bool IsSjisLeadByte(unsigned char b)
{
    return Cp932::IsLeadByte(b);
}

// 0x7F lies between the two ranges and is no trail byte.
bool IsSjisTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// pos counts from 1. The scan starts at the front because a byte's value alone does not settle its
// role: in 83 83 the first byte is a lead and the second its trail, so pos 1 gives true and pos 2
// false. A pos of 0 or past the end gives false.
bool IsLeadByteAt(const QByteArray& sjis, int pos)
{
    for (int i = 1; i <= sjis.size(); ++i) {
        const bool lead = IsSjisLeadByte(static_cast<unsigned char>(sjis.at(i - 1)));
        if (i == pos)
            return lead;
        if (lead)
            ++i; // the trail byte
    }
    return false;
}

// Blanks replace bytes one for one, so the length never changes: 41 83 becomes 41 20. A lead with
// an unfit second byte loses both, so 83 31 becomes two blanks and the digit goes too.
QByteArray fnFixMbcsString(const QByteArray& sjis)
{
    QByteArray out = sjis;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (!IsSjisLeadByte(static_cast<unsigned char>(out.at(i))))
            continue;
        if (i + 1 >= out.size()) {
            out[i] = ' ';
        } else if (!IsSjisTrailByte(static_cast<unsigned char>(out.at(i + 1)))) {
            out[i] = ' ';
            out[i + 1] = ' ';
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

QString fnLeftFix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    QByteArray bytes = Cp932::FromUnicode(text);
    if (bytes.size() < n)
        bytes.append(QByteArray(n - bytes.size(), ' '));
    // With あいう and n = 5, the cut leaves う's lead byte alone at the end; it becomes a blank,
    // giving あい and one space.
    return Cp932::ToUnicode(fnFixMbcsString(bytes.left(n)));
}

QString fnRightFix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    QByteArray bytes = Cp932::FromUnicode(text);
    if (bytes.size() < n)
        bytes.prepend(QByteArray(n - bytes.size(), ' '));
    // cut is the number of bytes dropped and so also the 1-based position of the last of them. If
    // that byte is a lead, the tail begins with its orphaned trail: あい with n = 3 drops one byte
    // and gives a space and い.
    const qsizetype cut = bytes.size() - n;
    QByteArray tail = bytes.mid(cut);
    if (cut > 0 && IsLeadByteAt(bytes, static_cast<int>(cut)))
        tail[0] = ' ';
    return Cp932::ToUnicode(tail);
}

// Only half-width and full-width spaces count as blank; tabs and line ends stay.
QString fnAllTrim(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && isBlank(text.at(b)))
        ++b;
    while (e > b && isBlank(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

QString fnDelAllSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!isBlank(c))
            out.append(c);
    return out;
}

QString fnSpaces(int n)
{
    // A count of 511 or more gives an empty string, not a shortened one.
    return n > 0 && n < 511 ? QString(n, u' ') : QString();
}

QString fnZenUpperCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() >= 0xFF41 && c.unicode() <= 0xFF5A) // ａ-ｚ (SJIS 0x8281-0x829A)
            c = QChar(c.unicode() - 0x20);                   // Ａ-Ｚ (SJIS 0x8260-0x8279)
    return out;
}

QString fnZeroPad(const QString& text, int n)
{
    if (n <= 0)
        return {};
    // Counts characters, not bytes, and keeps the right end of a long text: 123 with n = 5 gives
    // 00123, 12345 with n = 3 gives 345.
    return text.rightJustified(n, u'0', false).right(n);
}

QString fnDelCtrlChars(const QString& text)
{
    QString out = text;
    out.remove(u'\t');
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

namespace {

// Full-width katakana and signs in the order of the half-width block U+FF61-U+FF9F.
const char16_t kHalfWidthOrder[] = u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
                                   u"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";

QChar toKatakana(QChar c)
{
    const char16_t u = c.unicode();
    // Katakana lie 0x60 above hiragana, so が (U+304C) becomes ガ (U+30AC); the two iteration marks
    // shift alike.
    if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)
        return QChar(char16_t(u + 0x60));
    return c;
}

// The half-width form of one character: one or two characters (a voiced katakana
// becomes its base and a sound mark), or the character itself when it has none.
QString toHalfWidth(QChar c)
{
    const char16_t u = c.unicode();
    if (u == 0x3000)
        return QStringLiteral(" ");
    if (u >= 0xFF01 && u <= 0xFF5E)
        return QChar(char16_t(u - 0xFEE0));
    const std::u16string_view order(kHalfWidthOrder);
    const auto halfOf = [&](QChar full) -> QChar {
        // The place in the table is the offset from U+FF61, so its order must not change: ア stands
        // at 16 and gives U+FF71.
        const size_t at = order.find(full.unicode());
        return at == std::u16string_view::npos ? QChar() : QChar(char16_t(0xFF61 + at));
    };
    if (const QChar half = halfOf(c); !half.isNull())
        return half;
    if (u == 0x30F5 || u == 0x30F6) // the small ka and ke have none of their own
        return QChar(char16_t(u == 0x30F5 ? 0xFF76 : 0xFF79));
    // ガ is カ with the combining voiced sound mark, パ is ハ with the semi-voiced one.
    const QString parts = QString(c).normalized(QString::NormalizationForm_D);
    // ガ yields U+FF76 and U+FF9E. Hiragana が also splits in two, but its base is not in the table,
    // so it stays whole.
    if (parts.size() == 2 && (parts[1] == QChar(0x3099) || parts[1] == QChar(0x309A))) {
        const QChar base = halfOf(parts[0]);
        if (!base.isNull())
            return QString(base) + QChar(parts[1] == QChar(0x3099) ? 0xFF9E : 0xFF9F);
    }
    return c;
}

} // namespace

QString fnMapString(unsigned flags, const QString& text)
{
    QString out = text;
    // Katakana must come first: with both flags が becomes ガ and then its half-width pair, while
    // the half-width step alone would leave it.
    if (flags & LCMAP_KATAKANA)
        for (QChar& c : out)
            c = toKatakana(c);
    if (flags & LCMAP_HALFWIDTH) {
        QString half;
        for (const QChar c : out)
            half += toHalfWidth(c);
        out = half;
    }
    return Cp932::LeftBytes(out, 256);
}
