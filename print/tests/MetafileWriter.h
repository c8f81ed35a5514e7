#pragma once
// Small Windows metafiles for the tests, written record by record: on a drawing of
// 1000 x 500 units, a blue square with a black frame at (50, 50)-(450, 450), a black
// line from (550, 50) to (950, 450) and the bold text "XYZ" 120 units high with its
// baseline at about (550, 420).

#include <QByteArray>

QByteArray TestWmf();
QByteArray TestEmf();

// In the transparent background mode, on a white ground of 1000 x 500 units: a square
// of exactly RGB 12 34 56 at (50, 50)-(450, 450) without outline, and the Shift_JIS
// text "日本語" 120 units high in RGB C0 10 20 from about (550, 300).
QByteArray TestJapaneseWmf();
// A drawing of 1000 x 500 units that is one black zigzag line of about `bytes` bytes.
QByteArray TestLargeWmf(int bytes);

// A blue square without outline at (100, 100)-(300, 300) in a frame of 1000 x 500 units
// that it leaves blank around it: as a placeable WMF and as an EMF of the same frame.
QByteArray TestFramedWmf();
QByteArray TestFramedEmf();

// In a frame of 1000 x 500 units, black text of the given bytes in a font of the given
// character set, 200 units high, from (100, 100); with opaque, in the opaque background
// mode on a background of RGB 20 C0 40.
QByteArray TestTextWmf(const QByteArray& text, quint8 charset, bool opaque);

// A placeable WMF 1 inch wide and 1/100 inch high (thinner than a point), filled blue.
QByteArray TestThinWmf();
