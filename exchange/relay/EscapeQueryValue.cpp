/*
 * Escapes a query value in one pass over its bytes.
 */
#include "exchange/relay/EscapeQueryValue.h"

QByteArray EscapeQueryValue(const QByteArray& text)
{
    QByteArray out;
    // A lower bound: each escape adds two bytes, so "ab==" grows from 4 to 8.
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '+')
            out += "%2b";
        else if (c == '=')
            out += "%3d";
        else
            out += c;
    }
    return out;
}
