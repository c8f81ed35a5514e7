#pragma once
// Numbered charts that a calling program may draw into printed pages. This program
// has no charts, so no holder is installed and nothing is drawn.
// Carries: DrawChartTo, SaveChartAsMetafile.

#include <QRect>
#include <QString>

class PageCanvas;

class ChartHolder
{
public:
    virtual ~ChartHolder() = default;
    virtual void DrawChart(PageCanvas& canvas, const QRect& rect, int number) = 0;
    virtual bool SaveChart(int number, const QString& path) = 0;
};

// Installs a holder (not owned); nullptr for none.
void SetChartHolder(ChartHolder* holder);

// Draws chart n into the rectangle; false when there is no holder.
bool DrawChartTo(PageCanvas& canvas, const QRect& rect, int n);
// Saves chart 0 to the path; false when there is no holder.
bool SaveChartAsMetafile(const QString& path);
