#pragma once
// Fonts of the printed page: the face a record names (with the default and the OCR-B
// fallbacks), the character height from a point size, and the Qt font drawn with.
// The suite's files name Windows faces ("ＭＳ 明朝", "System"); one substitution
// table maps them to the installed IPA families.
// Carries: PageFontFace, PageFontHeight, PageTextFontHeight, ToQFont, IsFontInstalled.

#include <QFont>
#include <QString>

#include "print/PageCanvas.h"

inline const QString kDefaultPageFace = QStringLiteral("ＭＳ 明朝");

// Whether a font family of that name (any case) is installed.
bool IsFontInstalled(const QString& family);
// Empty gives "ＭＳ 明朝"; "OCR-B" gives "OCR-B", else "OCRB", else "ＭＳ ゴシック",
// the first installed; any other face stays.
QString PageFontFace(const QString& recordFace);
// The largest font size a page can show: a character as high as the largest paper
// (420 mm is about 1190 points). Larger sizes draw at this size.
constexpr int kMaxPagePoints = 1200;

// Height of a size in points at a resolution in pixels per inch: s x res / 72.
int PageFontHeight(int size, int resolution);
// The same for text records, scaled by the vertical ratio (thousandths) unless it is
// 0 or 1000: round(s x res x ratio x 0.001) / 72.
int PageTextFontHeight(int size, int resolution, double verticalRatio);
// The Qt font of a page font; a face beginning with "@" is its vertical form.
QFont ToQFont(const PageFont& font);
