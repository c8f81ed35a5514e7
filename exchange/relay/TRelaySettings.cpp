#include "exchange/relay/TRelaySettings.h"

#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"

TRelaySettings ReadRelaySettings()
{
    TRelaySettings s;
    const TIniFile ini(SystemDef().INIFILE);
    const QString section = QStringLiteral("EXCHANGE");
    s.Host = ini.ReadString(section, QStringLiteral("RelayHost"), s.Host);
    s.Port = ini.ReadInteger(section, QStringLiteral("RelayPort"), s.Port);
    s.CaFile = ini.ReadString(section, QStringLiteral("CaFile"), s.CaFile);
    s.FtpPort = ini.ReadInteger(section, QStringLiteral("FtpPort"), s.FtpPort);
    s.ConnectTimeoutMs = ini.ReadInteger(section, QStringLiteral("ConnectTimeout"), s.ConnectTimeoutMs);
    s.ReadTimeoutMs = ini.ReadInteger(section, QStringLiteral("ReadTimeout"), s.ReadTimeoutMs);
    s.MinTransferRate = ini.ReadInteger(section, QStringLiteral("MinTransferRate"), s.MinTransferRate);
    s.SlowTransferTimeS = ini.ReadInteger(section, QStringLiteral("SlowTransferTime"), s.SlowTransferTimeS);
    s.Serial = ini.ReadString(section, QStringLiteral("Serial"), s.Serial);
    s.MaxDataSizeMiB = ini.ReadInteger(section, QStringLiteral("MaxDataSize"), s.MaxDataSizeMiB);
    return s;
}
