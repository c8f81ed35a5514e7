/*
 * Keeps a page as a list of calls instead of drawing it. Each drawing method appends one entry
 * through record, which copies the pen, brush, font and background mode in force, then fills in
 * the arguments of its own kind. Replay walks the list and makes the same calls on another canvas,
 * setting that state before each. Text is measured on a tiny image that carries the canvas's
 * resolution, so no real device is needed.
 */
#include "print/RecordingPageCanvas.h"

#include <QFontMetricsF>

#include "print/PageFonts.h"

RecordingPageCanvas::RecordingPageCanvas(int dpi, bool isPrinter)
    : PageCanvas(dpi, dpi, isPrinter), m_device(1, 1, QImage::Format_RGB32)
{
    // QImage keeps its resolution in whole dots per metre: 600 dpi gives 600 / 0.0254 = 23622.05,
    // stored as 23622.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    m_device.setDotsPerMeterX(dotsPerMeter);
    m_device.setDotsPerMeterY(dotsPerMeter);
}

QList<CanvasCall> RecordingPageCanvas::Calls(const QString& op) const
{
    QList<CanvasCall> out;
    for (const CanvasCall& c : m_calls) {
        if (c.Op == op)
            out.append(c);
    }
    return out;
}

// The reference points into m_calls and holds only until the next call is appended, so callers
// fill it in at once.
CanvasCall& RecordingPageCanvas::record(const QString& op)
{
    CanvasCall c;
    c.Op = op;
    c.Pen = Pen;
    c.Brush = Brush;
    c.Font = Font;
    c.OpaqueBackground = OpaqueBackground;
    m_calls.append(c);
    return m_calls.last();
}

void RecordingPageCanvas::SetZoom(int zoom)
{
    // The zoom is only recorded, in its place among the calls; coordinates and text measurements
    // here are not scaled by it.
    record(QStringLiteral("Zoom")).Value = zoom;
}

QSize RecordingPageCanvas::TextExtent(const QString& text)
{
    // Metrics bound to m_device use its resolution, not the screen's; fractions are rounded to
    // whole units, a width of 41.5 to 42.
    const QFontMetricsF fm(ToQFont(Font), &m_device);
    return QSize(qRound(fm.horizontalAdvance(text)), qRound(fm.height()));
}

void RecordingPageCanvas::TextOut(int x, int y, const QString& text, int fillColor)
{
    const QSize extent = TextExtent(text);
    CanvasCall& c = record(QStringLiteral("TextOut"));
    // Replay passes on only the corner of this cell; its size serves those who read the calls.
    c.Rect = QRect(QPoint(x, y), extent);
    c.Text = text;
    c.Value = fillColor;
}

void RecordingPageCanvas::Line(QPoint from, QPoint to)
{
    CanvasCall& c = record(QStringLiteral("Line"));
    c.From = from;
    c.To = to;
}

void RecordingPageCanvas::Rectangle(const QRect& r)
{
    record(QStringLiteral("Rectangle")).Rect = r;
}

void RecordingPageCanvas::RoundRect(const QRect& r, int cornerWidth, int cornerHeight)
{
    CanvasCall& c = record(QStringLiteral("RoundRect"));
    c.Rect = r;
    c.Corner = QSize(cornerWidth, cornerHeight);
}

void RecordingPageCanvas::Ellipse(const QRect& r)
{
    record(QStringLiteral("Ellipse")).Rect = r;
}

void RecordingPageCanvas::FillRect(const QRect& r, int color)
{
    CanvasCall& c = record(QStringLiteral("FillRect"));
    c.Rect = r;
    c.Value = color;
}

void RecordingPageCanvas::DrawImage(const QRect& r, const QImage& image, bool multiply)
{
    CanvasCall& c = record(QStringLiteral("Image"));
    c.Rect = r;
    // QImage shares its pixels until one side writes, so this costs no copy and later changes by
    // the caller do not reach the record.
    c.Image = image;
    c.Value = multiply ? 1 : 0;
}

void RecordingPageCanvas::DrawPicture(const QRect& r, const QByteArray& svg)
{
    CanvasCall& c = record(QStringLiteral("Picture"));
    c.Rect = r;
    c.Picture = svg;
}

// The range must lie within the list; from 2 to 4 replays calls 2 and 3, and an empty range does
// nothing. The target must be another canvas, since recording here would move the entries being
// read. It is left with the last call's state.
void RecordingPageCanvas::Replay(PageCanvas& target, qsizetype from, qsizetype to) const
{
    for (qsizetype i = from; i < to; ++i) {
        const CanvasCall& c = m_calls.at(i);
        target.Pen = c.Pen;
        target.Brush = c.Brush;
        target.Font = c.Font;
        target.OpaqueBackground = c.OpaqueBackground;
        // The names must match those given to record letter for letter: an entry with another name
        // would set the state and draw nothing.
        if (c.Op == u"Zoom")
            target.SetZoom(c.Value);
        else if (c.Op == u"TextOut")
            target.TextOut(c.Rect.left(), c.Rect.top(), c.Text, c.Value);
        else if (c.Op == u"Line")
            target.Line(c.From, c.To);
        else if (c.Op == u"Rectangle")
            target.Rectangle(c.Rect);
        else if (c.Op == u"RoundRect")
            target.RoundRect(c.Rect, c.Corner.width(), c.Corner.height());
        else if (c.Op == u"Ellipse")
            target.Ellipse(c.Rect);
        else if (c.Op == u"FillRect")
            target.FillRect(c.Rect, c.Value);
        else if (c.Op == u"Image")
            target.DrawImage(c.Rect, c.Image, c.Value == 1);
        else if (c.Op == u"Picture")
            target.DrawPicture(c.Rect, c.Picture);
    }
}
