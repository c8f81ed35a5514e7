#pragma once
// Amounts (int64 counts of 1/10000), conversions with defaults, and colours.
// Carries: fnHasuuSyori, BoolToInt, IntToBool, fnStrToCurrDef, fnFormatComma, fnColorToGray.

#include <QString>

#include <cstdint>

// To a whole unit (a multiple of 10000): mode 0 truncates toward zero; mode 2 goes away
// from zero unless already whole; any other mode rounds halves away from zero.
int64_t fnHasuuSyori(int mode, int64_t amount);
int BoolToInt(bool b);
bool IntToBool(int i);
// The text as an amount in 1/10000; 0 when it is no number (never through double).
int64_t fnStrToCurrDef(const QString& text);
// "#,##0".
QString fnFormatComma(int64_t value);
// Black and white unchanged; otherwise the grey of the rounded mean of the components.
int32_t fnColorToGray(int32_t color);
