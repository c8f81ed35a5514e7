#pragma once
// The drawing state of the page being drawn, shared by the interpreter's sources.

#include <QString>

#include "print/PageInterpreter.h"

class PageCanvas;

struct PageInterpreter::Page
{
    PageKind Kind;
    PageCanvas& Canvas;
    int FontResolution;
    double XS; // device units per 0.1 mm
    double YS;
    int Zoom;
    bool Even;
    int Section;
    int XOffset; // device units
    int YOffset;
    int XOrigin = 0;
    int YOrigin = 0;
    int BottomLimit = 0; // 0.1 mm
    int KeptLeft = 0;    // the engine's margins when the page started
    int KeptTop = 0;
};

struct PageInterpreter::TextSpec
{
    int X = 0; // 0.1 mm
    int Y = 0;
    QString Text;
    QString Face;
    int Size = 10;
    QString Style; // upper case
    int Color = 0;
    int Background = kNoBackground;
    QString Alignment;
    int Width = 0; // 0.1 mm: the span of spread text, the height of vertical text
    int Centring = 0;
    enum Form { Plain, Spread, Vertical } Layout = Plain;
    bool Cell = false; // an "@" record: a smaller font when spread, a line shift
    int LineShift = 0; // "@": a negative value moves tabbed lines up (0.1 mm)
};
