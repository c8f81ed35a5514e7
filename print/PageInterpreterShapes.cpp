// The interpreter's line, shape and fill records, boxed and circled text, digit
// separators and lines from a base point.
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "print/PageCanvas.h"
#include "print/PageFonts.h"
#include "print/PageInterpreter.h"
#include "print/PageInterpreterPage.h"
#include "print/PgvRecord.h"
#include "print/RoundHalfEven.h"

// Takes the width already in device units, so callers scale the record's field by XS first. The
// colour goes through the page kind, which lets the form page rules reach outlines and lines. The
// pen stays on the canvas until another record replaces it, so it has to be set before the drawing
// call.
void PageInterpreter::setPen(Page& p, int width, int style, const QString& color) const
{
    p.Canvas.Pen = PagePen{width, style, ColorNameToColor(color, p.Kind)};
}

// Branches on the keyword: a keyword other than the two line ones, "BOX" and "RRECT" is drawn as a
// circle, so a new shape needs its own branch ahead of the last one.
void PageInterpreter::drawShape(Page& p, const PgvRecord& r)
{
    PageCanvas& c = p.Canvas;
    const QString& kw = r.Keyword();
    if (kw == u"LINE" || kw == u"ELINE") {
        // An "ELINE" width is in 0.01 mm.
        const double width = kw == u"ELINE" ? r.Int(5, 1) * 0.1 : r.Int(5, 1);
        // At 2 units per 0.1 mm a width of 25 gives 50 units for "LINE" but 2.5 * 2 = 5 for
        // "ELINE".
        setPen(p, RoundHalfEven(width * p.XS), r.Int(6), r.Text(7));
        c.OpaqueBackground = false;
        c.Line(map(p, r.Int(1), r.Int(2)), map(p, r.Int(3), r.Int(4)));
        return;
    }
    c.OpaqueBackground = true;
    if (kw == u"BOX") {
        setPen(p, RoundHalfEven(r.Int(5, 1) * p.XS), r.Int(6), r.Text(7));
        c.Brush = PageBrush{ColorNameToColor(r.Text(8), p.Kind), r.Int(9)};
        c.Rectangle(mapRect(p, r));
    } else if (kw == u"RRECT") {
        setPen(p, RoundHalfEven(r.Int(7) * p.XS), r.Int(8), r.Text(9));
        // The fill colour is looked up without a page kind, here and for the circle, while the
        // outline keeps the page's kind.
        c.Brush = PageBrush{ColorNameToColor(r.Text(10), PageKind::None), r.Int(11)};
        // One unit is added to each scaled corner size before mapping, so a corner of 0 goes in as
        // 1.
        c.RoundRect(mapRect(p, r), hr(p, RoundHalfEven(r.Int(5) * p.XS) + 1), vr(p, RoundHalfEven(r.Int(6) * p.YS) + 1));
    } else { // CIRCLE
        setPen(p, RoundHalfEven(r.Int(5) * p.XS), r.Int(6), r.Text(7));
        c.Brush = PageBrush{ColorNameToColor(r.Text(8), PageKind::None), r.Int(9)};
        c.Ellipse(mapRect(p, r));
    }
}

namespace {

// Greedy wrapping by characters: a line takes characters while the next still fits.
// Wrapping stops at maxLines: the box shows no more.
QStringList wrapText(PageCanvas& c, const QString& text, int width, int maxLines)
{
    QStringList lines;
    // "\r\n" stands first in the pattern so that the pair counts as one break. Empty paragraphs
    // are kept and become blank lines.
    for (const QString& paragraph : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        QString line;
        for (const QChar ch : paragraph) {
            // A character wider than the whole box still gets a line of its own, because an empty
            // line takes it unmeasured. With characters 10 wide and a width of 25, "ABCDE" becomes
            // "AB", "CD" and "E".
            if (!line.isEmpty() && c.TextExtent(line + ch).width() > width) {
                lines << line;
                line.clear();
                // The limit is tested after a line is added, so even a limit of 0 returns one
                // line; the caller's own height test keeps it off the page.
                if (lines.size() >= maxLines)
                    return lines;
            }
            line += ch;
        }
        lines << line;
        if (lines.size() >= maxLines)
            return lines;
    }
    return lines;
}

// Callers pass a default PgvStyle when they finish, so that a style does not carry over to the
// next text on the shared canvas font.
void setFontStyle(PageFont& font, const PgvStyle& style)
{
    font.Bold = style.Bold;
    font.Italic = style.Italic;
    font.Underline = style.Underline;
    font.StrikeOut = style.StrikeOut;
}

} // namespace

// Sets the font first, since the line height, the wrapping and the cache key are all taken from
// it. A size of 0 or less keeps the height the canvas font already has.
void PageInterpreter::drawMemo(Page& p, const PgvRecord& r)
{
    PageCanvas& c = p.Canvas;
    const int color = ColorNameToColor(r.Text(10), p.Kind);
    c.Font.Face = PageFontFace(r.Text(7));
    if (r.Int(8) > 0)
        c.Font.Height = PageFontHeight(r.Int(8), p.FontResolution);
    setFontStyle(c.Font, PgvStyleOf(r.Text(9).toUpper()));
    c.Font.Color = color;
    const int frame = r.Int(6);
    c.Pen = PagePen{RoundHalfEven(frame * p.XS), 0, color};
    c.Brush = PageBrush{0xFFFFFF, 0};
    c.OpaqueBackground = true;
    const QRect box = mapRect(p, r);
    // A negative frame value leaves the frame out. Otherwise it is drawn 5 units outside the box,
    // and the text keeps the box's own edges.
    if (frame >= 0)
        c.Rectangle(box.adjusted(-5, -5, 5, 5));
    const QString text = r.Text(5);
    // At least 1, as the next step divides by it.
    const int lineHeight = std::max(1, c.TextExtent(QStringLiteral("0")).height());
    const int maxLines = std::max(0, (box.bottom() - box.top()) / lineHeight);
    const QStringList& lines = wrappedMemo(c, text, box.right() - box.left(), maxLines);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int y = box.top() + static_cast<int>(i) * lineHeight;
        // A line needs more than one line height between its top and the box's bottom. With a box
        // from 100 to 160 and lines of 20, those at 100 and 120 are drawn and the one at 140 ends
        // the loop.
        if (y >= box.bottom() - lineHeight)
            break;
        c.TextOut(box.left(), y, lines.at(i), kNoBackground);
    }
    setFontStyle(c.Font, PgvStyle());
    c.Font.Color = 0;
}

// The reference points into the hash, so use it before the next memo is wrapped: an insertion may
// move the entries.
const QStringList& PageInterpreter::wrappedMemo(PageCanvas& c, const QString& text, int width, int maxLines)
{
    const PageFont& f = c.Font;
    const int style = (f.Bold ? 1 : 0) | (f.Italic ? 2 : 0) | (f.Underline ? 4 : 0) | (f.StrikeOut ? 8 : 0);
    // Holds the font, width and line limit the wrapping depends on. Colour is left out because it
    // changes no widths, so memos differing only in colour share an entry.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|").arg(f.Face).arg(f.Height).arg(style).arg(width).arg(maxLines)
                        + text;
    auto it = m_wrapped.constFind(key);
    if (it == m_wrapped.constEnd())
        it = m_wrapped.insert(key, wrapText(c, text, width, maxLines));
    return *it;
}

// Measures "000" in the record's font, plain style, so the spacing matches digits printed in that
// font and size.
void PageInterpreter::drawSeparators(Page& p, const PgvRecord& r)
{
    PageCanvas& c = p.Canvas;
    setPen(p, RoundHalfEven(r.Int(5) * p.XS), r.Int(6), r.Text(7));
    c.OpaqueBackground = true;
    c.Font.Face = PageFontFace(r.Text(8));
    if (r.Int(9) > 0)
        c.Font.Height = PageFontHeight(r.Int(9), p.FontResolution);
    setFontStyle(c.Font, PgvStyle());
    c.Font.Color = 0;
    // A line every three digits to the left of x.
    const int digits = c.TextExtent(QStringLiteral("000")).width();
    const QPoint top = map(p, r.Int(1), r.Int(2));
    const QPoint bottom = map(p, r.Int(1), r.Int(3));
    // Lines left of the page's edge cannot show: the count stops there.
    const int fitting = digits > 0 ? std::max(0, (top.x() - 1) / digits) : 1;
    int count = r.Int(4);
    if (count > fitting) {
        logRecord(r, QStringLiteral("本数を用紙に収まる数にしました。"));
        count = fitting;
    }
    for (int i = 1; i <= count; ++i) {
        // With x at 200 and three digits 30 wide, the lines fall at 169, 139 and so on. The count
        // stops at 199 / 30 = 6, whose line is at 19, still on the page.
        const int x = top.x() - (digits * i + 1);
        c.Line(QPoint(x, top.y()), QPoint(x, bottom.y()));
    }
}

void PageInterpreter::drawCircled(Page& p, const PgvRecord& r)
{
    PageCanvas& c = p.Canvas;
    const PgvStyle style = PgvStyleOf(r.Text(7).toUpper());
    const int color = ColorNameToColor(r.Text(8), p.Kind);
    c.Font.Face = PageFontFace(r.Text(5));
    c.Font.Height = PageFontHeight(r.Int(6, 10), p.FontResolution);
    setFontStyle(c.Font, style);
    c.Font.Color = color;
    c.Pen = PagePen{RoundHalfEven((style.Bold ? 2 : 1) * p.XS), 0, color};
    c.Brush = PageBrush{color, 1};
    c.OpaqueBackground = true;
    const QString text = r.Text(4);
    // An empty text draws no circle either.
    if (!text.isEmpty()) {
        const QPoint centre = map(p, r.Int(1), r.Int(2));
        const int width = c.TextExtent(text).width();
        // The height is used without its sign, since a font height may be negative. A text 15 wide
        // centred on 100 starts at 100 - 8 = 92, as 7.5 rounds to the even 8.
        c.TextOut(centre.x() - RoundHalfEven(width / 2.0), centre.y() - RoundHalfEven(std::abs(c.Font.Height) / 2.0),
                  text, kNoBackground);
        // The field is a diameter in 0.1 mm. One radius, scaled by YS, serves both directions, so
        // the circle stays round when XS and YS differ.
        const int radius = RoundHalfEven(r.Int(3) * 0.5 * p.YS);
        c.Ellipse(QRect(centre - QPoint(radius, radius), centre + QPoint(radius, radius)));
    }
    setFontStyle(c.Font, PgvStyle());
    c.Font.Color = 0;
}

void PageInterpreter::setBasePoint(Page& p, const PgvRecord& r)
{
    // The rest of the page is drawn from this point; "LINEB" records draw from here.
    p.XOffset = RoundHalfEven(r.Int(1) * p.XS);
    // The offsets are replaced, not added to, so a second base point counts from the page's origin
    // and not from the first one.
    p.YOffset = RoundHalfEven(r.Int(2) * p.YS);
    setPen(p, RoundHalfEven(r.Int(3) * p.XS), r.Int(4), r.Text(5));
    // Needs both new offsets. They are stored unmapped and go through hr and vr together with the
    // origin.
    p.Canvas.MoveTo(QPoint(hr(p, p.XOffset + p.XOrigin), vr(p, p.YOffset + p.YOrigin)));
}
