#pragma once
// The data-password scrambler: every letter or digit is shifted along a fixed table by a
// running sum of the codes of a fixed key word. Stored values depend on the table and the
// key word: neither may ever change. Inputs and outputs are secrets: never log them.
// Carries: TEasyEncodeInfo, TextScrambleInit, TextScramble, TextUnscramble, DataPasswordKey,
// ScrambleDataPassword, UnscrambleDataPassword.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TEasyEncodeInfo
{
    int32_t PaddedLen = 0;
    int32_t TrueLen = 0;
    QByteArray KeyText;
    QByteArray PlainText;
    QByteArray ScrambledText;
};

void TextScrambleInit(TEasyEncodeInfo& info);
// ScrambledText from PlainText (padded with "A", "B", ... to PaddedLen) and KeyText;
// a byte outside the table ends the output. True.
bool TextScramble(TEasyEncodeInfo& info);
// PlainText from the first TrueLen bytes of ScrambledText; a byte outside the table ends
// the output. True.
bool TextUnscramble(TEasyEncodeInfo& info);
// The key word used with data passwords (seven lower-case letters).
QByteArray DataPasswordKey();

// A data password in its stored second form ("データパスワードV2") and back, with the key
// word and both lengths 8, as the company-information reader reads it: only the first
// eight characters count, and a character outside the table ends the password.
QString ScrambleDataPassword(const QString& password);
QString UnscrambleDataPassword(const QString& stored);
