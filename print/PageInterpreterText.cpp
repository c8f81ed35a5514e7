// The interpreter's text records: plain, spread ("UTEXT"), vertical ("VTEXT") and the
// form's named cells ("@").
#include <algorithm>
#include <cmath>

#include "platform/text/Cp932.h"
#include "print/PageCanvas.h"
#include "print/PageFonts.h"
#include "print/PageInterpreter.h"
#include "print/PageInterpreterPage.h"
#include "print/PgvRecord.h"
#include "print/RoundHalfEven.h"

namespace {

// More characters than any page shows, even a page of small text broken by tabs.
constexpr qsizetype kMaxTextChars = 16384;

// Tells full-width characters from half-width ones by their CP932 length: a kanji takes two bytes,
// a Latin letter or half-width katakana one. Spread text advances by this count.
bool isDoubleByte(QChar c)
{
    return Cp932::ByteLength(QString(c)) == 2;
}

} // namespace

// Gathers the record's fields into a TextSpec and leaves the drawing to drawTextSpec, which the
// form's cells share. A keyword other than "UTEXT" and "VTEXT" keeps the plain layout.
void PageInterpreter::drawText(Page& p, const PgvRecord& r)
{
    TextSpec s;
    s.X = r.Int(1);
    s.Y = r.Int(2);
    s.Text = r.Text(3);
    // Spread and vertical text make a canvas call per character, so the cut bounds the work one
    // record can cause.
    if (s.Text.size() > kMaxTextChars) {
        logRecord(r, QStringLiteral("文字数を用紙に収まる数にしました。"));
        s.Text.truncate(kMaxTextChars);
    }
    s.Face = r.Text(4);
    s.Size = r.Int(5, 10);
    s.Style = r.Text(6).toUpper();
    s.Color = ColorNameToColor(r.Text(7), p.Kind);
    s.Background = PgvBackground(r.Text(8), [&](const QString& f) { return ColorNameToColor(f, p.Kind); });
    s.Alignment = r.Text(9);
    s.Width = r.Int(10);
    s.Centring = r.Int(11);
    if (r.Keyword() == u"UTEXT")
        s.Layout = TextSpec::Spread;
    else if (r.Keyword() == u"VTEXT")
        s.Layout = TextSpec::Vertical;
    drawTextSpec(p, s);
}

void PageInterpreter::drawCell(Page& p, const PgvRecord& r)
{
    const QString name = r.Text(1).toUpper();
    // An empty name would match a cell stored without one.
    if (name.isEmpty())
        return;
    // Entry 0 is skipped because its width holds the section's line pitch. The first cell with the
    // name wins, and a name not found draws nothing.
    for (int i = 1; i < FormCellTable::kCells; ++i) {
        // A reference, so that the use count raised below is kept for the next record naming this
        // cell.
        FormCell& cell = m_cells.Cell(p.Section, i);
        if (cell.Name != name)
            continue;
        TextSpec s;
        s.Cell = true;
        s.X = cell.X;
        s.Y = cell.Y;
        s.Face = cell.FontName;
        // The record's size and style take precedence over the cell's when given; face, colours
        // and alignment come from the cell.
        s.Size = r.Int(3) != 0 ? r.Int(3) : cell.Size;
        s.Style = (r.Text(4).isEmpty() ? cell.Style : r.Text(4)).toUpper();
        s.Color = cell.Color;
        s.Background = cell.Background;
        s.Alignment = cell.Alignment;
        s.Width = cell.Width;
        s.Centring = cell.Centring;
        s.LineShift = r.Int(5);
        s.Layout = cell.Width >= 1 ? TextSpec::Spread : TextSpec::Plain;
        // A cell with Once set to 1 takes text on its first use alone. This must be tested before
        // the count is raised below.
        if (cell.Once != 1 || cell.UseCount == 0)
            s.Text = r.Text(2);
        // With a line pitch, each use of the cell writes on the next line.
        const int pitch = m_cells.Cell(p.Section, 0).Width;
        if (pitch > 0) {
            // A cell at 500 with a pitch of 40 writes at 500, 540, 580 and so on. Once the bottom
            // limit is reached, further uses all land on that limit. A use with an empty text
            // counts too.
            s.Y = std::min(cell.Y + cell.UseCount * pitch, p.BottomLimit);
            ++cell.UseCount;
        }
        // A cell used up draws nothing.
        if (!s.Text.isEmpty())
            drawTextSpec(p, s);
        return;
    }
}

// Sets the canvas font, works out the positions from it, draws by layout and then resets style and
// colour. Measurements depend on the font being set first; a size of 0 or less keeps the previous
// height.
void PageInterpreter::drawTextSpec(Page& p, const TextSpec& s)
{
    PageCanvas& c = p.Canvas;
    const PgvStyle style = PgvStyleOf(s.Style);
    c.Font.Face = PageFontFace(s.Face);
    c.Font.Bold = style.Bold;
    c.Font.Italic = style.Italic;
    c.Font.Underline = style.Underline;
    c.Font.StrikeOut = style.StrikeOut;
    if (s.Size > 0)
        c.Font.Height = PageTextFontHeight(s.Size, p.FontResolution, VRatio);
    c.Font.Color = s.Color;

    // With centring on, the text is raised by about half its height: a font height of 40 gives 20
    // - 0.55 = 19.45, so 19 units.
    const int shift = s.Centring == 1 ? RoundHalfEven(std::abs(c.Font.Height) * 0.5 - 0.55) : 0;
    // Background values below 16 are drawn without a fill.
    const int fill = s.Background >= 16 ? s.Background : kNoBackground;
    const PgvAlign align = PgvAlignOf(s.Alignment);
    const int x = hr(p, RoundHalfEven(s.X * p.XS));
    // Kept apart from x because spread text adds its own character positions to the same base.
    const int base = hr(p, p.XOffset + p.XOrigin);
    const int y = vr(p, RoundHalfEven(s.Y * p.YS) + p.YOffset + p.YOrigin);
    // Where a text of that width starts: right-aligned texts end at x, centred ones
    // straddle it, and a centred first character straddles it when centring is on.
    auto alignedX = [&](const QString& t) {
        // Measured in the canvas font at the time of the call, so a font change has to come before
        // it.
        const int w = c.TextExtent(t).width();
        switch (align) {
        case PgvAlign::Right: return base + x - w;
        case PgvAlign::Center: return base + x - RoundHalfEven(w / 2.0);
        default:
            return s.Centring == 1 ? base + x - RoundHalfEven(c.TextExtent(t.left(1)).width() * 0.5) : base + x;
        }
    };

    if (s.Layout == TextSpec::Spread) {
        const int bytes = Cp932::ByteLength(s.Text);
        double pitch = 0; // 0.1 mm per byte
        if (s.Text.size() > 1) {
            const QChar last = s.Text.back();
            const int divisor = isDoubleByte(last) ? bytes - 2 : bytes - 1;
            // The last character's width is taken off so that it ends at the full span. For "ABC"
            // over 100 with a last character 10 wide, the pitch is 90 / 2 = 45 and the characters
            // start at 0, 45 and 90. A double-byte last character takes two bytes off the divisor.
            if (divisor > 0)
                pitch = (s.Width - c.TextExtent(QString(last)).width() / p.XS) / divisor;
        }
        // A cell whose characters do not fit their pitch takes a font a point smaller.
        if (s.Cell && !s.Text.isEmpty() && c.TextExtent(s.Text.left(1)).width() / p.XS > pitch && s.Size - 1 > 0)
            c.Font.Height = PageTextFontHeight(s.Size - 1, p.FontResolution, VRatio);
        // A single character, or a span narrower than the last character, has no usable pitch and
        // goes out in one piece at the aligned position.
        if (pitch <= 0) {
            c.TextOut(alignedX(s.Text), y, s.Text, fill);
        } else {
            double xi = s.X;
            for (const QChar ch : s.Text) {
                // The position is summed in 0.1 mm and rounded only when placed, so rounding
                // errors do not add up along the text. Alignment plays no part here.
                c.TextOut(base + hr(p, RoundHalfEven(xi * p.XS)), y - shift, QString(ch), fill);
                xi += isDoubleByte(ch) ? 2 * pitch : pitch;
            }
        }
    } else if (s.Layout == TextSpec::Vertical) {
        const qsizetype count = s.Text.size();
        const double h = c.TextExtent(s.Text.left(1)).height() / p.YS;
        // Fewer than three characters take the whole remaining span, which avoids dividing by zero
        // for a single one. Five characters 20 high over 100 get (100 - 20) / 4 = 20.
        const int pitch = count < 3 ? s.Width - RoundHalfEven(h) : RoundHalfEven((s.Width - h) / (count - 1));
        // Without room for a pitch the text is written as one horizontal piece.
        if (pitch < 1) {
            c.TextOut(alignedX(s.Text), y - shift, s.Text, fill);
        } else {
            for (qsizetype i = 0; i < count; ++i) {
                const int yi = vr(p, RoundHalfEven((s.Y + i * pitch) * p.YS) + p.YOffset + p.YOrigin) - shift;
                if (s.Text.at(i) != u'ー') {
                    c.TextOut(alignedX(s.Text.mid(i, 1)), yi, s.Text.mid(i, 1), fill);
                    continue;
                }
                // The long vowel mark stands upright as "一" in the vertical face, a point smaller.
                const PageFont kept = c.Font;
                c.Font.Face = QLatin1Char('@') + kept.Face;
                if (s.Size - 1 > 0)
                    c.Font.Height = PageTextFontHeight(s.Size - 1, p.FontResolution, VRatio);
                c.TextOut(alignedX(QStringLiteral("一")), yi, QStringLiteral("一"), fill);
                // Restored at once, as the following characters are measured and drawn in the
                // normal face.
                c.Font = kept;
            }
        }
    } else {
        if (style.DoubleUnderline) {
            const int bytes = Cp932::ByteLength(s.Text);
            // The second line comes from a run of spaces in the same font, one per CP932 byte,
            // placed 0.4 mm lower and starting where the text starts. Texts over 126 bytes go
            // without it.
            if (bytes >= 1 && bytes <= 126)
                c.TextOut(alignedX(s.Text), y + RoundHalfEven(4 * p.YS), QString(bytes, QLatin1Char(' ')),
                          kNoBackground);
        }
        const QStringList lines = s.Text.split(QLatin1Char('\t'));
        int top = y - shift;
        // Applies to tabbed cells alone: a shift of -30 at 2 units per 0.1 mm raises the whole
        // block by 60 units.
        if (lines.size() > 1 && s.Cell && s.LineShift < 0)
            top -= RoundHalfEven(-s.LineShift * p.YS);
        const int lineHeight = lines.size() > 1 ? c.TextExtent(s.Text).height() : 0;
        for (qsizetype i = 0; i < lines.size(); ++i)
            c.TextOut(alignedX(lines.at(i)), top + static_cast<int>(i) * lineHeight, lines.at(i), fill);
    }

    // The canvas is shared by the page's records, so the style and colour must not reach the next
    // one. Face and height stay as they are.
    c.Font.Bold = c.Font.Italic = c.Font.Underline = c.Font.StrikeOut = false;
    c.Font.Color = 0;
    c.OpaqueBackground = true;
}
