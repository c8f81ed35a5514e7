#pragma once
// Makes a Base64 value safe inside the relay request's query: "+" becomes "%2b"
// and "=" becomes "%3d"; every other byte, "/" included, is copied.

#include <QByteArray>

QByteArray EscapeQueryValue(const QByteArray& text);
