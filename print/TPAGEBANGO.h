#pragma once
// The automatic page-number settings of a job, and the formatting of a page number
// with a format of one "%d" (the page) or two (the page and the numbered pages).
// Carries: PageNoPlaceholders, FormatPageNo.

#include <QString>

struct TPAGEBANGO
{
    bool Switch = false;
    int Left = 0; // 0.1 mm
    int Top = 0;
    int Alignment = 2; // 0 left, 1 centre, 2 right
    QString FontName = QStringLiteral("ＭＳ 明朝");
    int FontSize = 10;
    QString Format = QStringLiteral("(%d/%d)");
    int Placeholders = 2; // the number of "%d" in Format
};

// The number of "%d" in a format.
int PageNoPlaceholders(const QString& format);
// The format filled with the page (and, with two placeholders, the total) as the
// run-time formatter does: "%%", and "%[-][width][.precision]" with d, u or x. False
// when the format asks for something else or for more numbers than it is given.
bool FormatPageNo(const QString& format, int page, int total, int placeholders, QString& text);
