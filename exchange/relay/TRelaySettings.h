#pragma once
// Where and how the relay service is reached: section EXCHANGE of the settings ini.
//   RelayHost       the relay server's host (control requests and certificate name)
//   RelayPort       its TLS port, 443
//   CaFile          a PEM file of certificates trusted besides the system's
//   FtpPort         the FTP-over-TLS port, 21
//   ConnectTimeout  milliseconds to connect and finish the TLS handshake, 15000 (100-120000)
//   ReadTimeout     milliseconds a reply may take, 30000 (100-600000)
//   MinTransferRate bytes a second, 1024 (64-65536), and
//   SlowTransferTime seconds, 60 (5-600): a file transfer that moves fewer bytes a second
//                   than MinTransferRate for SlowTransferTime seconds on end is stopped as
//                   timed out (a peer that drips a large file would otherwise hold it
//                   for the hours its size allows); one that keeps above the rate always
//                   has the time its size needs at that rate
//   Serial          the installation's serial, sent as sSno (empty when unset)
//   MaxDataSize     MiB, 1024 (1-65536): the most a received data set may take, as the
//                   relay announces its file and as its backup expands from the archive;
//                   a larger one is refused before a byte is written
// A number outside its range (ports 1-65535) would switch a guard off or cut every working
// transfer: the default stands in for it, and the refused value goes to the error log.

#include <QString>

#include <algorithm>

struct TRelaySettings
{
    QString Host = QStringLiteral("relay.quorin.example");
    int Port = 443;
    QString CaFile;
    int FtpPort = 21;
    int ConnectTimeoutMs = 15000;
    int ReadTimeoutMs = 30000;
    int MinTransferRate = 1024;
    int SlowTransferTimeS = 60;
    QString Serial;
    int MaxDataSizeMiB = 1024;

    qint64 MaxDataBytes() const { return qint64(std::max(0, MaxDataSizeMiB)) << 20; }
};

TRelaySettings ReadRelaySettings();
