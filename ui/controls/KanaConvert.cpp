/*
 * Converts text one UTF-16 unit at a time. ToKatakana shifts hiragana by a fixed code distance and
 * keeps the length; ToHalfWidth shifts the full-width ASCII range and looks other characters up in
 * a table built on first use. A voiced kana becomes two characters there, so the result can be
 * longer than the input.
 */
#include "ui/controls/KanaConvert.h"

#include <QHash>

QString ToKatakana(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The katakana block repeats the hiragana order 0x60 higher: U+3042 (あ) becomes U+30A2
        // (ア).
        if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)
            c = QChar(char16_t(u + 0x60));
    }
    return out;
}

namespace {

// Full-width form -> half-width text, built from the compatibility mappings of
// the half-width block so that voiced kana become a letter plus its mark.
const QHash<QChar, QString>& halfWidthMap()
{
    static const QHash<QChar, QString> map = [] {
        QHash<QChar, QString> m;
        for (char16_t u = 0xFF61; u <= 0xFF9F; ++u) {
            const QString hw(QChar{u});
            const QString fw = hw.normalized(QString::NormalizationForm_KC);
            if (fw.size() == 1 && !m.contains(fw[0]))
                m.insert(fw[0], hw);
        }
        for (char16_t u = 0xFF66; u <= 0xFF9D; ++u) {
            for (char16_t mark : {char16_t(0xFF9E), char16_t(0xFF9F)}) {
                const QString hw = QString(QChar{u}) + QChar{mark};
                const QString fw = hw.normalized(QString::NormalizationForm_KC);
                // U+FF76 with U+FF9E composes to the single U+30AC (ガ) and is entered; a pair
                // without a composed form stays two characters and is skipped.
                if (fw.size() == 1 && !m.contains(fw[0]))
                    m.insert(fw[0], hw);
            }
        }
        // The half-width block has no small ka and ke, so the full-size letters stand in.
        m.insert(QChar(0x30F5), QStringLiteral("\uFF76")); // small ka
        m.insert(QChar(0x30F6), QStringLiteral("\uFF79")); // small ke
        m.insert(QChar(0x3000), QStringLiteral(" "));
        return m;
    }();
    return map;
}

} // namespace

QString ToHalfWidth(const QString& text)
{
    const auto& map = halfWidthMap();
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            out += QChar(char16_t(u - 0xFEE0));
        else if (const auto it = map.constFind(c); it != map.constEnd())
            out += *it;
        else
            out += c;
    }
    return out;
}
