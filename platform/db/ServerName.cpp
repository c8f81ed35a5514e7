/*
 * Splits a server's name at the slash into host and service, and turns the service into a port
 * number, falling back to kDefaultPort when it is not a number.
 */
#include "platform/db/ServerName.h"

namespace ServerName {

Parts Split(const QString& server)
{
    Parts parts{server, QString::number(kDefaultPort)};
    int slash = server.lastIndexOf(QLatin1Char('/'));
    // In a bracketed address only a slash after the closing bracket counts: [::1]/3051 gives ::1
    // and 3051.
    if (server.startsWith(QLatin1Char('['))) {
        const int close = server.indexOf(QLatin1Char(']'));
        parts.host = server.mid(1, close - 1);
        slash = server.indexOf(QLatin1Char('/'), close);
        if (slash > 0)
            parts.service = server.mid(slash + 1);
    } else if (slash > 0) {
        parts.host = server.left(slash);
        parts.service = server.mid(slash + 1);
    }
    return parts;
}

int Port(const QString& server)
{
    bool ok = false;
    const int port = Split(server).service.toInt(&ok);
    return ok ? port : kDefaultPort;
}

} // namespace ServerName
