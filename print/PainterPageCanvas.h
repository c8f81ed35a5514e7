#pragma once
// A page canvas over a QPainter: the preview's image or widget, or the printer.
// The painter keeps the transform it came with; the zoom is applied on top of it.
// Qt's raster engine hands a fill of 96 spans or more to its global thread pool and
// waits for it; when the pool cannot start a thread, the work is never done and the
// paint waits for ever. Off the pool's threads (the preview), the fills of areas and
// images are drawn in bands of fewer rows, which the engine fills itself; pictures of
// the printer's areas are painted on a thread of the pool (PoolPainting.h).

#include <QPainter>
#include <QTransform>

#include <functional>

#include "print/PageCanvas.h"

class PainterPageCanvas : public PageCanvas
{
public:
    PainterPageCanvas(QPainter& painter, bool isPrinter);

    void SetZoom(int zoom) override;
    QSize TextExtent(const QString& text) override;
    void TextOut(int x, int y, const QString& text, int fillColor) override;
    void Line(QPoint from, QPoint to) override;
    void Rectangle(const QRect& r) override;
    void RoundRect(const QRect& r, int cornerWidth, int cornerHeight) override;
    void Ellipse(const QRect& r) override;
    void FillRect(const QRect& r, int color) override;
    void DrawImage(const QRect& r, const QImage& image, bool multiply) override;
    void DrawPicture(const QRect& r, const QByteArray& svg) override;

private:
    void applyShapeState();
    // Runs draw, which covers at most area (logical units), in bands where the raster
    // engine would hand it to other threads.
    void fill(const QRectF& area, const std::function<void()>& draw);

    QPainter& m_painter;
    QTransform m_base;
};
