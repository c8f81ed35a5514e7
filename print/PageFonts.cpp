/*
 * Settles which face and height a page's text gets and builds the Qt font from them. A record's
 * face and point size first become a PageFont's face and pixel height, and ToQFont then makes the
 * font, putting the substitutions for Windows faces in place beforehand.
 */
#include "print/PageFonts.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>

#include "print/RoundHalfEven.h"

namespace {

void installSubstitutions()
{
    // A static's initialiser runs once, so the later calls of ToQFont cost only a check.
    static const bool installed = [] {
        const std::pair<const char16_t*, const char*> table[] = {
            {u"ＭＳ 明朝", "IPAMincho"},       {u"ＭＳ Ｐ明朝", "IPAPMincho"},
            {u"ＭＳ ゴシック", "IPAGothic"},   {u"ＭＳ Ｐゴシック", "IPAPGothic"},
            {u"ＭＳ UI Gothic", "IPAPGothic"}, {u"System", "IPAPGothic"},
        };
        for (const auto& [face, family] : table)
            QFont::insertSubstitution(QString::fromUtf16(face), QLatin1String(family));
        return true;
    }();
    (void)installed;
}

} // namespace

bool IsFontInstalled(const QString& family)
{
    const QStringList families = QFontDatabase::families();
    return families.contains(family, Qt::CaseInsensitive);
}

QString PageFontFace(const QString& recordFace)
{
    if (recordFace.isEmpty())
        return kDefaultPageFace;
    if (recordFace == u"OCR-B") {
        if (IsFontInstalled(QStringLiteral("OCR-B")))
            return recordFace;
        if (IsFontInstalled(QStringLiteral("OCRB")))
            return QStringLiteral("OCRB");
        return QStringLiteral("ＭＳ ゴシック");
    }
    return recordFace;
}

int PageFontHeight(int size, int resolution)
{
    size = std::clamp(size, -kMaxPagePoints, kMaxPagePoints);
    // Multiplied before the division, which drops the fraction: 8 points at 96 give 768 / 72 = 10.
    return size * resolution / 72;
}

int PageTextFontHeight(int size, int resolution, double verticalRatio)
{
    size = std::clamp(size, -kMaxPagePoints, kMaxPagePoints);
    if (verticalRatio == 0 || verticalRatio == 1000)
        return PageFontHeight(size, resolution);
    // 10 points at 600 with a ratio of 950 give 5700 / 72 = 79, where the unscaled height is 83.
    return RoundHalfEven(size * resolution * verticalRatio * 0.001) / 72;
}

QFont ToQFont(const PageFont& font)
{
    installSubstitutions();
    QFont f(font.Face.startsWith(QLatin1Char('@')) ? font.Face.mid(1) : font.Face);
    // Qt refuses a pixel size of 0 or less, which a size of 0 or a negative one would give.
    f.setPixelSize(std::max(1, font.Height));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    return f;
}
