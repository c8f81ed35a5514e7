#pragma once
// Shift_JIS-exact text routines: widths count CP932 bytes and a cut never leaves half a
// double-byte character. Texts are QString inside and CP932 bytes at the edges.
// Carries: IsSjisLeadByte, IsSjisTrailByte, IsLeadByteAt, fnFixMbcsString, fnLeftFix,
// fnRightFix, fnAllTrim, fnDelAllSpaces, fnSpaces, fnZenUpperCase, fnZeroPad, fnDelCtrlChars,
// fnMapString.

#include <QByteArray>
#include <QString>

bool IsSjisLeadByte(unsigned char b);  // 0x81-0x9F, 0xE0-0xFC
bool IsSjisTrailByte(unsigned char b); // 0x40-0x7E, 0x80-0xFC
// Whether the byte at pos (from 1) is the lead byte of a double-byte character, scanning
// from the start.
bool IsLeadByteAt(const QByteArray& sjis, int pos);
// A lead byte followed by no trail byte becomes a blank with that byte; a lead byte in
// the last position becomes a blank.
QByteArray fnFixMbcsString(const QByteArray& sjis);

// Exactly n bytes: padded with blanks on the right, cut, half a character made a blank.
QString fnLeftFix(const QString& text, int n);
// The last n bytes after padding with blanks on the left; a character cut in half at the
// start becomes a blank.
QString fnRightFix(const QString& text, int n);
// Without half-width blanks and full-width spaces at both ends.
QString fnAllTrim(const QString& text);
// Without any half-width blank or full-width space.
QString fnDelAllSpaces(const QString& text);
// n blanks for n below 511, else empty.
QString fnSpaces(int n);
// Full-width small Latin letters become full-width capitals; nothing else changes.
QString fnZenUpperCase(const QString& text);
// Left-padded with "0" to n characters, then the last n.
QString fnZeroPad(const QString& text, int n);
// Without tabs, carriage returns and line feeds.
QString fnDelCtrlChars(const QString& text);

// Flags of fnMapString: the two mappings the edits use for the reading of a name.
constexpr unsigned LCMAP_KATAKANA = 0x00200000;  // hiragana become katakana
constexpr unsigned LCMAP_HALFWIDTH = 0x00400000; // full-width letters, digits, signs, katakana
                                                 // and the full-width space become half-width
// The text mapped by the flags (katakana first, then half-width), cut to at most 256
// bytes without splitting a double-byte character. Other flag bits change nothing.
QString fnMapString(unsigned flags, const QString& text);
