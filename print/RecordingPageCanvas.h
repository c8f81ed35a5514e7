#pragma once
// A page canvas that records every call in device units with the drawing state in
// force, measuring text as a device of the given resolution would. Tests read the
// calls to check where and how a page was drawn; the printing run keeps a printer
// page in one and replays it on the printer.

#include <QImage>
#include <QList>

#include "print/PageCanvas.h"

struct CanvasCall
{
    QString Op; // "Zoom", "TextOut", "Line", "Rectangle", "RoundRect", "Ellipse", "FillRect", "Image", "Picture"
    QRect Rect;   // shapes; for "TextOut" the text's cell (x, y, width, height)
    QPoint From;  // "Line"
    QPoint To;
    QString Text;
    int Value = 0; // "Zoom": the zoom; "FillRect": the colour; "TextOut": the fill colour; "Image": 1 multiplied
    QSize Corner;  // "RoundRect"
    QImage Image;  // "Image"
    QByteArray Picture; // "Picture": the SVG document
    PagePen Pen;
    PageBrush Brush;
    PageFont Font;
    bool OpaqueBackground = true;
};

class RecordingPageCanvas : public PageCanvas
{
public:
    RecordingPageCanvas(int dpi, bool isPrinter);

    const QList<CanvasCall>& Calls() const { return m_calls; }
    // The calls of one kind, in order.
    QList<CanvasCall> Calls(const QString& op) const;
    void Clear() { m_calls.clear(); }
    // The calls again, in order, on another canvas; or only the calls [from, to).
    void Replay(PageCanvas& target) const { Replay(target, 0, m_calls.size()); }
    void Replay(PageCanvas& target, qsizetype from, qsizetype to) const;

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
    CanvasCall& record(const QString& op);

    QImage m_device; // measures text at the canvas's resolution
    QList<CanvasCall> m_calls;
};
