/*
 * Forwards chart drawing and saving to the one installed holder, if any.
 */
#include "print/ChartHolder.h"

namespace {

ChartHolder* g_holder = nullptr;

} // namespace

void SetChartHolder(ChartHolder* holder)
{
    g_holder = holder;
}

bool DrawChartTo(PageCanvas& canvas, const QRect& rect, int n)
{
    if (!g_holder)
        return false;
    g_holder->DrawChart(canvas, rect, n);
    // Tells only that a holder was asked, since DrawChart returns nothing.
    return true;
}

bool SaveChartAsMetafile(const QString& path)
{
    return g_holder && g_holder->SaveChart(0, path);
}
