#pragma once
// A page canvas over a QPainter: the preview's image or widget, or the printer.
// The painter keeps the transform it came with; the zoom is applied on top of it.

#include <QPainter>
#include <QTransform>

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

    QPainter& m_painter;
    QTransform m_base;
};
