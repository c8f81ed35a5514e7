#pragma once
// A page canvas over a QPainter: the preview's image or widget, or the printer.
// The painter keeps the transform it came with; the zoom is applied on top of it.
// Qt's raster engine hands a fill of more than 95 rows to its thread pool and waits
// for it; where the address space left cannot take a new thread's stack, the pool
// never runs the work and the paint waits for ever. With little room left, fills are
// drawn in bands of fewer rows, which the engine fills itself.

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
    // Runs draw, which covers at most area (logical units), in bands when memory is short.
    void fill(const QRectF& area, const std::function<void()>& draw);

    QPainter& m_painter;
    QTransform m_base;
};
