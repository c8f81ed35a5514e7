#pragma once
// The value vocabularies of the print file records: colour fields and codes, text
// styles, alignment, text background, pen and brush styles. Colours are 24-bit
// values with red in the low byte ($BBGGRR).

#include <QString>

#include <functional>

// The job's own colours that colour names and codes refer to.
struct PgvJobColors
{
    int NetColor1 = 0xC0C0C0; // "薄網掛", code 40
    int NetColor2 = 0xC0C0C0; // "濃網掛", code 41
    int UserColor1 = 0;       // "UCOLOR1", code 42
    int UserColor2 = 0;       // "UCOLOR2", code 43
    int OcrGreen = 0x2CBE00;
    int OcrBlue = 0xAC661F;
    int OcrPink = 0x23234D;
    int OcrBrown = 0x7F02F0;
    int OcrOrange = 0x41B3FE;
    int OcrViolet = 0x903D57;
    int OcrPurple = 0x741A82;
};

// A colour field: one of the sixteen names, a job colour name, else a decimal code.
int PgvColor(const QString& field, const PgvJobColors& job);
// A colour code: 0-15 the sixteen colours, 16-35 the system colours 1-20, 40-43 the
// job colours; every other number is the colour itself.
int PgvColorCode(int code, const PgvJobColors& job);
// System colour 1-20 (desktop ... button highlight) from the application palette.
int PgvSystemColor(int index);

struct PgvStyle
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    bool DoubleUnderline = false; // "DU": underline plus a second one below
};
// "B", "I", "U", "S", "BI", "BU", "BS", "IU", "IS", "BIU", "BIS", "DU"; else no style.
PgvStyle PgvStyleOf(const QString& field);

enum class PgvAlign { Left, Center, Right };
// "CENTER"/"1" centre; "RIGHT"/"2"/"BOTTOM" right; else left.
PgvAlign PgvAlignOf(const QString& field);

// Text background: "1"/"OFF" none, "ON" white, else the colour field resolved by
// colorOf. A colour below 16 means no background.
constexpr int kNoBackground = -1;
int PgvBackground(const QString& field, const std::function<int(const QString&)>& colorOf);
