/*
 * Cuts a text into Items, either at a separator with quoting or by CP932 byte width, and packs
 * dotted versions into one number by way of the same splitter. Each split replaces the earlier
 * result and leaves at least one item, so Count is 1 or more after it.
 */
#include "core/TMojiBunkatu.h"

#include "core/SjisText.h"
#include "platform/text/Cp932.h"

namespace {

bool isBlankOrControl(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= ' ';
}

} // namespace

void TMojiBunkatu::Clear()
{
    Items.clear();
    Count = 0;
}

void TMojiBunkatu::Split(const QString& text)
{
    Clear();
    const qsizetype n = text.size();
    qsizetype p = 0;
    const auto skipBlanks = [&] {
        while (p < n && isBlankOrControl(text.at(p)))
            ++p;
    };
    skipBlanks();
    // With a comma as separator, a,"b ""x""", gives three items: a, then b "x", then an empty one
    // for the final comma. An unclosed quote runs to the end of the text.
    while (p < n) {
        QString item;
        if (text.at(p) == u'"') {
            ++p;
            while (p < n) {
                if (text.at(p) == u'"') {
                    if (p + 1 < n && text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlankOrControl(text.at(p)) && text.at(p) != Separator)
                ++p;
            item = text.mid(start, p - start);
        }
        Items << item;
        skipBlanks();
        if (p < n && text.at(p) == Separator) {
            // A separator as the very last character still owes an item, which the loop would not
            // reach.
            if (p + 1 == n)
                Items << QString();
            ++p;
            skipBlanks();
        }
    }
    if (Items.isEmpty())
        Items << QString();
    Count = static_cast<int>(Items.size());
}

void TMojiBunkatu::SplitByLength(const QString& text, int n)
{
    Clear();
    const QByteArray bytes = Cp932::FromUnicode(text);
    qsizetype pos = 0;
    while (n > 0 && pos < bytes.size()) {
        qsizetype len = std::min<qsizetype>(n, bytes.size() - pos);
        // With n = 3, あいう (6 bytes) gives three pieces of 2 bytes, since a third byte would be the
        // first half of the next character.
        if (IsLeadByteAt(bytes, static_cast<int>(pos + len)))
            len = len > 1 ? len - 1 : 2; // a piece of one byte still takes the whole character
        Items << Cp932::ToUnicode(bytes.mid(pos, len));
        pos += len;
    }
    if (Items.isEmpty())
        Items << QString();
    Count = static_cast<int>(Items.size());
}

QString TMojiBunkatu::GetItem(int index) const
{
    return index >= 0 && index < Count ? Items.at(index) : QString();
}

long long fnVersionNumber(const QString& version)
{
    TMojiBunkatu parts;
    parts.Separator = u'.';
    parts.Split(version);
    int v[3] = {0, 0, 0};
    if (parts.Count <= 3)
        for (int i = 0; i < parts.Count; ++i)
            v[i] = parts.GetItem(i).toInt(); // 0 when no number
    // 1.10.0 gives 011000 and 1.9.9 gives 010909, so they compare as 11000 > 10909. The order
    // holds only while each part stays within 0 to 99, because %.2d widens for larger numbers.
    return QString::asprintf("%.2d%.2d%.2d", v[0], v[1], v[2]).toLongLong();
}
