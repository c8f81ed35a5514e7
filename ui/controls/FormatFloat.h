#pragma once
// Number formatting by a picture such as "#,##0" or "#,##0.00": "0" a digit always
// shown, "#" a digit shown when significant, the first "." the decimal point, a ","
// among the integer digits switches on thousands separators, text in quotes and
// other characters before or after the digits are copied. Up to three sections
// separated by ";": positive; negative (written without the minus sign); zero.
// Values are rounded half away from zero to the picture's decimals.

#include <QString>

QString FormatFloat(const QString& format, double value);
