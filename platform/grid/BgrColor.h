#pragma once
// The suite keeps colours as 32-bit $BBGGRR values (blue in the high byte);
// these turn them into Qt colours and back.

#include <QColor>

inline QColor BgrToColor(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

inline quint32 ColorToBgr(const QColor& c)
{
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}
