// The interpreter's line, shape and fill records.
#include "print/PageCanvas.h"
#include "print/PageInterpreter.h"
#include "print/PageInterpreterPage.h"
#include "print/PgvRecord.h"
#include "print/RoundHalfEven.h"

void PageInterpreter::setPen(Page& p, int width, int style, const QString& color) const
{
    p.Canvas.Pen = PagePen{width, style, ColorNameToColor(color, p.Kind)};
}

void PageInterpreter::drawShape(Page& p, const PgvRecord& r)
{
    PageCanvas& c = p.Canvas;
    const QString& kw = r.Keyword();
    if (kw == u"LINE" || kw == u"ELINE") {
        // An "ELINE" width is in 0.01 mm.
        const double width = kw == u"ELINE" ? r.Int(5, 1) * 0.1 : r.Int(5, 1);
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
        c.Brush = PageBrush{ColorNameToColor(r.Text(10), PageKind::None), r.Int(11)};
        c.RoundRect(mapRect(p, r), hr(p, RoundHalfEven(r.Int(5) * p.XS) + 1), vr(p, RoundHalfEven(r.Int(6) * p.YS) + 1));
    } else { // CIRCLE
        setPen(p, RoundHalfEven(r.Int(5) * p.XS), r.Int(6), r.Text(7));
        c.Brush = PageBrush{ColorNameToColor(r.Text(8), PageKind::None), r.Int(9)};
        c.Ellipse(mapRect(p, r));
    }
}

void PageInterpreter::drawFill(Page& p, const PgvRecord& r)
{
    // Mode 1 was drawn beneath the page in the first pass; other modes draw nothing.
    if (r.Int(6) != 0)
        return;
    p.Canvas.Brush = PageBrush{ColorNameToColor(r.Text(5), p.Kind), 0};
    p.Canvas.FillRect(mapRect(p, r), p.Canvas.Brush.Color);
}
