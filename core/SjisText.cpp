#include "core/SjisText.h"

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

bool IsSjisTrailByte(unsigned char b)
{
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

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
    return Cp932::ToUnicode(fnFixMbcsString(bytes.left(n)));
}

QString fnRightFix(const QString& text, int n)
{
    if (n <= 0)
        return {};
    QByteArray bytes = Cp932::FromUnicode(text);
    if (bytes.size() < n)
        bytes.prepend(QByteArray(n - bytes.size(), ' '));
    const qsizetype cut = bytes.size() - n;
    QByteArray tail = bytes.mid(cut);
    if (cut > 0 && IsLeadByteAt(bytes, static_cast<int>(cut)))
        tail[0] = ' ';
    return Cp932::ToUnicode(tail);
}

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
