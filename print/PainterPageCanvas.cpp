#include "print/PainterPageCanvas.h"

#include <deque>
#include <memory>

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QSvgRenderer>
#include <QThread>
#include <QThreadPool>

#include "print/PageFonts.h"
#include "platform/grid/BgrColor.h"

namespace {

QRectF shapeRect(const QRect& r)
{
    return QRectF(r.left(), r.top(), r.right() - r.left(), r.bottom() - r.top());
}

QPen toQPen(const PagePen& pen)
{
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                           Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    const Qt::PenStyle style = pen.Style >= 0 && pen.Style <= 6 ? kStyles[pen.Style] : Qt::SolidLine;
    return QPen(BgrToColor(quint32(pen.Color)), pen.Width, style, Qt::RoundCap, Qt::RoundJoin);
}

QBrush toQBrush(const PageBrush& brush)
{
    static const Qt::BrushStyle kStyles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                             Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern,
                                             Qt::DiagCrossPattern};
    const Qt::BrushStyle style = brush.Style >= 0 && brush.Style <= 7 ? kStyles[brush.Style] : Qt::SolidPattern;
    return QBrush(BgrToColor(quint32(brush.Color)), style);
}

// Rows of a band: a shape of up to three spans a row stays below the 96 spans from
// which the raster engine shares a fill out.
constexpr int kBandRows = 31;

// The pictures drawn last, parsed: a repaint draws the same documents again, and
// parsing a large one costs more than drawing it. An entry holds its document, so
// that the same data is the same document.
struct ParsedPicture
{
    QByteArray Svg;
    std::unique_ptr<QSvgRenderer> Renderer;
};
constexpr size_t kParsedPictures = 8;

QSvgRenderer& parsedPicture(const QByteArray& svg)
{
    thread_local std::deque<ParsedPicture> parsed; // each painting thread's own
    for (const ParsedPicture& p : parsed) {
        if (p.Svg.constData() == svg.constData() && p.Svg.size() == svg.size())
            return *p.Renderer;
    }
    if (parsed.size() == kParsedPictures)
        parsed.pop_front();
    parsed.push_back({svg, std::make_unique<QSvgRenderer>(svg)});
    parsed.back().Renderer->setAspectRatioMode(Qt::IgnoreAspectRatio);
    return *parsed.back().Renderer;
}

} // namespace

PainterPageCanvas::PainterPageCanvas(QPainter& painter, bool isPrinter)
    : PageCanvas(painter.device()->logicalDpiX(), painter.device()->logicalDpiY(), isPrinter),
      m_painter(painter),
      m_base(painter.worldTransform())
{
}

void PainterPageCanvas::SetZoom(int zoom)
{
    m_painter.setWorldTransform(QTransform::fromScale(zoom / 10.0, zoom / 10.0) * m_base);
}

QSize PainterPageCanvas::TextExtent(const QString& text)
{
    const QFontMetricsF fm(ToQFont(Font), m_painter.device());
    return QSize(qRound(fm.horizontalAdvance(text)), qRound(fm.height()));
}

void PainterPageCanvas::TextOut(int x, int y, const QString& text, int fillColor)
{
    const QFont font = ToQFont(Font);
    const QFontMetricsF fm(font, m_painter.device());
    const QRectF cell(x, y, fm.horizontalAdvance(text), fm.height());
    if (fillColor >= 0)
        m_painter.fillRect(cell, BgrToColor(quint32(fillColor)));
    m_painter.setFont(font);
    m_painter.setPen(BgrToColor(quint32(Font.Color)));
    m_painter.setBackgroundMode(Qt::TransparentMode);
    if (Font.Face.startsWith(QLatin1Char('@'))) {
        // A vertical face lays each character on its side within its cell.
        m_painter.save();
        m_painter.translate(cell.center());
        m_painter.rotate(90);
        m_painter.drawText(QPointF(-cell.width() / 2, -cell.height() / 2 + fm.ascent()), text);
        m_painter.restore();
        return;
    }
    m_painter.drawText(QPointF(x, y + fm.ascent()), text);
}

void PainterPageCanvas::applyShapeState()
{
    m_painter.setPen(toQPen(Pen));
    m_painter.setBrush(toQBrush(Brush));
    m_painter.setBackground(Qt::white);
    m_painter.setBackgroundMode(OpaqueBackground ? Qt::OpaqueMode : Qt::TransparentMode);
}

void PainterPageCanvas::fill(const QRectF& area, const std::function<void()>& draw)
{
    const QTransform kept = m_painter.worldTransform();
    const QRect device = kept.mapRect(area).toAlignedRect().adjusted(-1, -1, 1, 1);
    const QPaintEngine* engine = m_painter.paintEngine();
    if (device.height() < kBandRows || !engine || engine->type() != QPaintEngine::Raster
        || QThreadPool::globalInstance()->contains(QThread::currentThread())) {
        draw();
        return;
    }
    // Bands overlap by a row: copying and ANDing a colour twice leave the same pixel.
    for (int top = device.top(); top <= device.bottom(); top += kBandRows - 1) {
        m_painter.save();
        m_painter.resetTransform();
        m_painter.setClipRect(QRect(device.left(), top, device.width(), kBandRows), Qt::IntersectClip);
        m_painter.setWorldTransform(kept);
        draw();
        m_painter.restore();
    }
}

void PainterPageCanvas::Line(QPoint from, QPoint to)
{
    applyShapeState();
    m_painter.drawLine(from, to);
}

void PainterPageCanvas::Rectangle(const QRect& r)
{
    applyShapeState();
    fill(shapeRect(r), [&] { m_painter.drawRect(shapeRect(r)); });
}

void PainterPageCanvas::RoundRect(const QRect& r, int cornerWidth, int cornerHeight)
{
    applyShapeState();
    fill(shapeRect(r), [&] { m_painter.drawRoundedRect(shapeRect(r), cornerWidth / 2.0, cornerHeight / 2.0); });
}

void PainterPageCanvas::Ellipse(const QRect& r)
{
    applyShapeState();
    fill(shapeRect(r), [&] { m_painter.drawEllipse(shapeRect(r)); });
}

void PainterPageCanvas::FillRect(const QRect& r, int color)
{
    fill(shapeRect(r), [&] { m_painter.fillRect(shapeRect(r), BgrToColor(quint32(color))); });
}

void PainterPageCanvas::DrawImage(const QRect& r, const QImage& image, bool multiply)
{
    const QPainter::CompositionMode kept = m_painter.compositionMode();
    if (multiply)
        m_painter.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    // A picture of one pixel is a colour stretched over the area: a fill draws it at a
    // fraction of the cost of scaling it.
    fill(shapeRect(r), [&] {
        if (image.size() == QSize(1, 1))
            m_painter.fillRect(shapeRect(r), image.pixelColor(0, 0));
        else
            m_painter.drawImage(shapeRect(r), image);
    });
    m_painter.setCompositionMode(kept);
}

void PainterPageCanvas::DrawPicture(const QRect& r, const QByteArray& svg)
{
    QSvgRenderer& picture = parsedPicture(svg);
    // Not in bands: the picture's renderer smooths its edges, which no band keeps below
    // the engine's threshold, and each band would draw the whole picture again.
    m_painter.save();
    picture.render(&m_painter, shapeRect(r));
    m_painter.restore();
}
