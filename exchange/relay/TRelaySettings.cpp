#include "exchange/relay/TRelaySettings.h"

#include <QMutex>
#include <QSet>

#include "core/FbErrorLog.h"
#include "core/TSystemDef.h"
#include "platform/text/TIniFile.h"

namespace {

// The range a numeric setting is held to: outside it a time-out or a guard would be off
// (0, a negative value, one so large it never fires) or would cut every working transfer.
struct Bounds
{
    const char* key;
    int least;
    int most;
};

// Each refused value goes to the error log once in a run, however often it is read.
void logRefused(const QString& key, const QString& text, const Bounds& b, int fallback)
{
    static QMutex mutex;
    static QSet<QString> logged;
    const QString entry = key + QLatin1Char('=') + text;
    {
        const QMutexLocker lock(&mutex);
        if (logged.contains(entry))
            return;
        logged.insert(entry);
    }
    WriteErrorLog(QStringLiteral("TRelaySettings.ReadRelaySettings"),
                  QStringLiteral("設定 %1 は %2 から %3 の範囲にありません。既定値 %4 を使います。")
                      .arg(entry)
                      .arg(b.least)
                      .arg(b.most)
                      .arg(fallback));
}

// The key's value when it is a whole number within the bounds; otherwise the default,
// and a value that is there but refused is logged.
int readBounded(const TIniFile& ini, const QString& section, const Bounds& b, int fallback)
{
    const QString key = QLatin1String(b.key);
    const QString text = ini.ReadString(section, key, QString()).trimmed();
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (ok && v >= b.least && v <= b.most)
        return int(v);
    logRefused(key, text, b, fallback);
    return fallback;
}

} // namespace

TRelaySettings ReadRelaySettings()
{
    TRelaySettings s;
    const TIniFile ini(SystemDef().INIFILE);
    const QString section = QStringLiteral("EXCHANGE");
    const auto bounded = [&](const Bounds& b, int& value) { value = readBounded(ini, section, b, value); };
    s.Host = ini.ReadString(section, QStringLiteral("RelayHost"), s.Host);
    bounded({"RelayPort", 1, 65535}, s.Port);
    s.CaFile = ini.ReadString(section, QStringLiteral("CaFile"), s.CaFile);
    bounded({"FtpPort", 1, 65535}, s.FtpPort);
    bounded({"ConnectTimeout", 100, 120000}, s.ConnectTimeoutMs);
    bounded({"ReadTimeout", 100, 600000}, s.ReadTimeoutMs);
    bounded({"MinTransferRate", 64, 65536}, s.MinTransferRate);
    bounded({"SlowTransferTime", 5, 600}, s.SlowTransferTimeS);
    s.Serial = ini.ReadString(section, QStringLiteral("Serial"), s.Serial);
    bounded({"MaxDataSize", 1, 65536}, s.MaxDataSizeMiB);
    return s;
}
