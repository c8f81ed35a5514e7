#pragma once
// Reading conversions of the edits: hiragana to katakana, and full-width
// katakana, letters, digits and signs to their half-width forms.

#include <QString>

QString ToKatakana(const QString& text);
QString ToHalfWidth(const QString& text);
