#pragma once
// The print conditions a report's print dialog works on and the report's printer reads:
// colour or black and white, first page number, two-sided margins, fonts, the four form
// colours and the dialog's saved choices. Carries: InitPrintJyokenRec.

#include <QString>

#include <cstdint>

struct TPrintJyokenRec
{
    QString Name;              // the report's key; names its STYLECOLOR row
    int32_t ColorFlag = 0;     // 1 colour, 0 black and white
    int32_t StartPage = 1;     // number of the first page
    bool BothSides = false;    // margins adjusted for two-sided printing
    int32_t FontNumber = 0;    // 0 "ＭＳ 明朝", 1 "ＭＳ ゴシック", 2 "ＭＳ Ｐ明朝", 3 "ＭＳ Ｐゴシック"
    int32_t TitleFontSize = 16;
    int32_t HeadingFontSize = 9;
    int32_t BodyFontSize = 10;
    int32_t LineColor1 = 0;    // frame lines
    int32_t LineColor2 = 0;    // rules
    int32_t NetColor1 = 0;     // heading-row shading
    int32_t NetColor2 = 0;     // total-row shading
    QString Text;              // the dialog's saved choices (SSTR)
};

// The initial values; the four colours are the operator's form colours.
void InitPrintJyokenRec(TPrintJyokenRec& rec);
// The face of a font number; an unknown number gives the first face.
QString PrintJyokenFontName(int32_t fontNumber);
