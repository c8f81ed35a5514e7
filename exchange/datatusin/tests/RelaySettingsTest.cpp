// The relay settings and the comparison of data passwords.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/TSystemDef.h"
#include "exchange/relay/TRelayFolderRec.h"
#include "exchange/relay/TRelaySettings.h"
#include "platform/text/TIniFile.h"

// Points the global INIFILE at a file in a temporary folder, writes keys into its EXCHANGE section
// and checks what ReadRelaySettings returns. The first reading finds no file and shows the
// defaults, the next shows usable values taken over, and a table of rows then covers values at and
// beyond the limits. A key written between two readings shows in the second, so the order of
// writes and readings matters. The settings path and the log folder are shared by the whole
// process, and the tests that set them clear them at their end. Password comparison is tested last
// and needs no file.
TEST(RelaySettings, DefaultsAndTheExchangeSection)
{
    QTemporaryDir dir;
    SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
    // Nothing has been written to the ini file yet, so this reading gives the bare defaults.
    const TRelaySettings d = ReadRelaySettings();
    EXPECT_EQ(d.Port, 443);
    EXPECT_EQ(d.FtpPort, 21);
    EXPECT_TRUE(d.Serial.isEmpty());
    EXPECT_TRUE(d.CaFile.isEmpty());
    EXPECT_EQ(d.MinTransferRate, 1024); // under 1 KB a second
    EXPECT_EQ(d.SlowTransferTimeS, 60); // for a minute
    TIniFile ini(SystemDef().INIFILE);
    // A write that failed would leave a default in place and look like a reading error further
    // down, so each write ends the test if it does not succeed.
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("RelayHost"), QStringLiteral("relay.test")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("RelayPort"), QStringLiteral("8443")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("FtpPort"), QStringLiteral("2121")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("ConnectTimeout"), QStringLiteral("700")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("ReadTimeout"), QStringLiteral("900")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("Serial"), QStringLiteral("SN9")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("MinTransferRate"), QStringLiteral("4096")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("SlowTransferTime"), QStringLiteral("5")));
    ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("CaFile"), QStringLiteral("/etc/ca.pem")));
    // The values written differ from the defaults, so an ignored key shows up: 8443 against 443,
    // 2121 against 21, 4096 against 1024, 5 against 60.
    const TRelaySettings s = ReadRelaySettings();
    EXPECT_EQ(s.Host, QStringLiteral("relay.test"));
    EXPECT_EQ(s.Port, 8443);
    EXPECT_EQ(s.FtpPort, 2121);
    EXPECT_EQ(s.ConnectTimeoutMs, 700);
    EXPECT_EQ(s.ReadTimeoutMs, 900);
    EXPECT_EQ(s.Serial, QStringLiteral("SN9"));
    EXPECT_EQ(s.MinTransferRate, 4096);
    EXPECT_EQ(s.SlowTransferTimeS, 5);
    EXPECT_EQ(s.CaFile, QStringLiteral("/etc/ca.pem"));
    // The temporary folder goes when the test returns, so the global path must not go on pointing
    // into it.
    SystemDef().INIFILE.clear();
}

// Values that would switch a guard off (the drip guard, a time-out, the size cap) or cut
// every working transfer: each gives way to its default, and the refused value is logged
// once however often the settings are read.
TEST(RelaySettings, AbsurdValuesGiveWayToTheDefaults)
{
    QTemporaryDir dir;
    SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
    // Refused values are logged below LOGDIR, and the test reads the log from this same folder.
    SystemDef().LOGDIR = dir.path();
    // Rows on both sides of a limit pin it: a MinTransferRate of 63 gives way to 1024 while 64 is
    // kept. Text that is no number, or has too many digits for an int, is refused in the same way.
    const struct
    {
        const char* key;
        const char* value;
        // A pointer to member lets one loop check a different int field in each row.
        int TRelaySettings::*field;
        int expected;
        bool logged;
    } cases[] = {
        {"MinTransferRate", "0", &TRelaySettings::MinTransferRate, 1024, true},
        {"MinTransferRate", "-5", &TRelaySettings::MinTransferRate, 1024, true},
        {"MinTransferRate", "63", &TRelaySettings::MinTransferRate, 1024, true},
        {"MinTransferRate", "64", &TRelaySettings::MinTransferRate, 64, false},
        {"MinTransferRate", "65536", &TRelaySettings::MinTransferRate, 65536, false},
        {"MinTransferRate", "100000000", &TRelaySettings::MinTransferRate, 1024, true},
        {"MinTransferRate", "99999999999999999999", &TRelaySettings::MinTransferRate, 1024, true},
        {"MinTransferRate", "fast", &TRelaySettings::MinTransferRate, 1024, true},
        {"SlowTransferTime", "0", &TRelaySettings::SlowTransferTimeS, 60, true},
        {"SlowTransferTime", "-60", &TRelaySettings::SlowTransferTimeS, 60, true},
        {"SlowTransferTime", "5", &TRelaySettings::SlowTransferTimeS, 5, false},
        {"SlowTransferTime", "600", &TRelaySettings::SlowTransferTimeS, 600, false},
        {"SlowTransferTime", "2147483647", &TRelaySettings::SlowTransferTimeS, 60, true},
        {"ConnectTimeout", "-1", &TRelaySettings::ConnectTimeoutMs, 15000, true},
        {"ConnectTimeout", "0", &TRelaySettings::ConnectTimeoutMs, 15000, true},
        {"ReadTimeout", "-1", &TRelaySettings::ReadTimeoutMs, 30000, true},
        {"ReadTimeout", "86400000", &TRelaySettings::ReadTimeoutMs, 30000, true},
        {"MaxDataSize", "-1", &TRelaySettings::MaxDataSizeMiB, 1024, true},
        {"MaxDataSize", "2147483647", &TRelaySettings::MaxDataSizeMiB, 1024, true},
        {"FtpPort", "70000", &TRelaySettings::FtpPort, 21, true},
        {"RelayPort", "0", &TRelaySettings::Port, 443, true},
    };
    const QString log = dir.filePath(QStringLiteral("ErrFbAccess.log"));
    // Reads the log afresh at each call. A log that does not exist gives an empty text, so a row
    // whose value is accepted counts 0 entries.
    const auto logText = [&log] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    };
    for (const auto& c : cases) {
        const QString entry = QLatin1String(c.key) + QLatin1Char('=') + QLatin1String(c.value);
        SCOPED_TRACE(entry.toStdString());
        // Starting each row without a log keeps entries of earlier rows out of the count.
        QFile::remove(log);
        TIniFile ini(SystemDef().INIFILE);
        ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QLatin1String(c.key), QLatin1String(c.value)));
        EXPECT_EQ(ReadRelaySettings().*c.field, c.expected);
        // The second reading must give the same value without adding a second log entry, which the
        // count below checks.
        EXPECT_EQ(ReadRelaySettings().*c.field, c.expected);
        // The blank after the entry pins the whole value: without it, a search for
        // MinTransferRate=63 would also match MinTransferRate=630.
        EXPECT_EQ(logText().count(entry + QLatin1Char(' ')), c.logged ? 1 : 0) << logText().toStdString();
        // Takes the key out again, so the next row has its own key alone in the section and a
        // refused value left behind cannot affect it.
        ASSERT_TRUE(ini.DeleteKey(QStringLiteral("EXCHANGE"), QLatin1String(c.key)));
    }
    SystemDef().INIFILE.clear();
    SystemDef().LOGDIR.clear();
}

// The unequal pairs differ in one place each, a missing last character and the case of the first.
// A comparison that stopped at the end of the shorter text, or ignored case, would fail here.
TEST(SameDataPassword, ComparesWholeTexts)
{
    EXPECT_TRUE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("pw+1=")));
    EXPECT_FALSE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("pw+1")));
    EXPECT_FALSE(SameDataPassword(QStringLiteral("pw+1="), QStringLiteral("Pw+1=")));
    EXPECT_TRUE(SameDataPassword(QString(), QString()));
}
