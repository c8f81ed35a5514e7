#pragma once
// A server as the settings name it: "host", "host/port", "host/service" or "[v6 address]/port".
// Carries: ServerName::Split, Port, kDefaultPort.

#include <QString>

namespace ServerName {

// Firebird's own port, for a name that gives none.
inline constexpr int kDefaultPort = 3050;

struct Parts
{
    QString host;    // without the brackets of a v6 address
    QString service; // the port or service name; "3050" when none is given
};

Parts Split(const QString& server);
// The port the server is reached on: the one named, Firebird's own for none or a service name.
int Port(const QString& server);

} // namespace ServerName
