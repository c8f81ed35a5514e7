#pragma once
// The surface one page is drawn on, in device units of the unzoomed device: the
// interpreter sets the pen, brush, font and background as on a drawing context and
// then draws. Targets: a painter on an image, widget or printer, and a recorder.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

struct PagePen
{
    int Width = 0;  // device units; 0 draws one pixel wide
    int Style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none, 6 inside frame
    int Color = 0;  // $BBGGRR
};

struct PageBrush
{
    int Color = 0xFFFFFF;
    int Style = 0; // 0 solid, 1 clear, 2 horizontal, 3 vertical, 4 forward, 5 backward, 6 cross, 7 diagonal cross
};

struct PageFont
{
    QString Face; // a face beginning with "@" turns each character a quarter, as a vertical face
    int Height = 0; // character height in device units
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int Color = 0;
};

class PageCanvas
{
public:
    PageCanvas(int dpiX, int dpiY, bool isPrinter);
    virtual ~PageCanvas() = default;
    PageCanvas(const PageCanvas&) = delete;
    PageCanvas& operator=(const PageCanvas&) = delete;

    bool IsPrinter() const { return m_isPrinter; }
    int DpiX() const { return m_dpiX; }
    int DpiY() const { return m_dpiY; }

    // Window extent 10 by 10, viewport extent zoom by zoom: 10 draws at full size.
    virtual void SetZoom(int zoom) = 0;

    // The drawing state every call below uses.
    PagePen Pen;
    PageBrush Brush;
    PageFont Font;
    bool OpaqueBackground = true; // white background behind hatches and dashes

    // Width and line height of a text in the current font.
    virtual QSize TextExtent(const QString& text) = 0;
    // The text with its cell's top-left corner at (x, y); a fill colour of 0 or more
    // fills the text cell first.
    virtual void TextOut(int x, int y, const QString& text, int fillColor) = 0;
    virtual void Line(QPoint from, QPoint to) = 0;
    void MoveTo(QPoint p) { m_current = p; }
    // A line from the current point, which then moves to p.
    void LineTo(QPoint p);
    // Corners are inclusive points: (x1, y1) and (x2, y2) of the record.
    virtual void Rectangle(const QRect& r) = 0;
    virtual void RoundRect(const QRect& r, int cornerWidth, int cornerHeight) = 0;
    virtual void Ellipse(const QRect& r) = 0;
    virtual void FillRect(const QRect& r, int color) = 0;
    // The image stretched into the rectangle, copied or multiplied (each colour ANDed
    // with the page beneath).
    virtual void DrawImage(const QRect& r, const QImage& image, bool multiply) = 0;
    // A vector picture (an SVG document) stretched into the rectangle over the page.
    virtual void DrawPicture(const QRect& r, const QByteArray& svg) = 0;

private:
    int m_dpiX;
    int m_dpiY;
    bool m_isPrinter;
    QPoint m_current;
};
