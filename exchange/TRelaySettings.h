#pragma once
// Where and how the relay service is reached: section EXCHANGE of the settings ini.
//   RelayHost       the relay server's host (control requests and certificate name)
//   RelayPort       its TLS port, 443
//   CaFile          a PEM file of certificates trusted besides the system's
//   FtpPort         the FTP-over-TLS port, 21
//   ConnectTimeout  milliseconds to connect and finish the TLS handshake, 15000
//   ReadTimeout     milliseconds a reply may take, 30000
//   Serial          the installation's serial, sent as sSno (empty when unset)

#include <QString>

struct TRelaySettings
{
    QString Host = QStringLiteral("relay.quorin.example");
    int Port = 443;
    QString CaFile;
    int FtpPort = 21;
    int ConnectTimeoutMs = 15000;
    int ReadTimeoutMs = 30000;
    QString Serial;
};

TRelaySettings ReadRelaySettings();
