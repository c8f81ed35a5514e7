#include "print/PageCanvas.h"

PageCanvas::PageCanvas(int dpiX, int dpiY, bool isPrinter)
    : m_dpiX(dpiX), m_dpiY(dpiY), m_isPrinter(isPrinter)
{
    // A drawing context starts with an 8-point font, which text records of size 0 keep.
    Font.Height = (8 * dpiY) / 72;
}

void PageCanvas::LineTo(QPoint p)
{
    Line(m_current, p);
    m_current = p;
}
