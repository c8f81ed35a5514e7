// The file-cipher key: the shipped prefix, the settings override, refusals.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "platform/text/TIniFile.h"

namespace {

// Checks that a file-cipher key is a six-character prefix followed by the password, as bytes. The
// fixture puts a known prefix into the application information and points the settings path at an
// ini file not yet written, then clears both after each test because they are global. A
// FileKeyPrefix entry in the EXCHANGE section replaces the application's prefix, and a bad prefix
// from either source raises EFileKeyPrefix. The last test does without the fixture and checks the
// shipped prefix.
struct KeyFixture : ::testing::Test
{
    QTemporaryDir dir;
    void SetUp() override
    {
        SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
        AppInfo().FileKeyPrefix = QStringLiteral("Ab12Cd");
    }
    void TearDown() override
    {
        SystemDef().INIFILE.clear();
        AppInfo().FileKeyPrefix.clear();
    }
    // Call this before building the key that should see the override. A failed ASSERT in here
    // leaves this helper, not the test that called it.
    void setOverride(const QString& v)
    {
        TIniFile ini(SystemDef().INIFILE);
        ini.SetCreateMode(0600);
        ASSERT_TRUE(ini.WriteString(QStringLiteral("EXCHANGE"), QStringLiteral("FileKeyPrefix"), v));
    }
};

} // namespace

TEST_F(KeyFixture, PrefixThenPassword)
{
    EXPECT_EQ(TFileCipherKey(QStringLiteral("pass16charsXYZ01")).Bytes(), QByteArray("Ab12Cdpass16charsXYZ01"));
    // A missing password is not refused: the key is then the prefix alone.
    EXPECT_EQ(TFileCipherKey(QString()).Bytes(), QByteArray("Ab12Cd"));
}

TEST_F(KeyFixture, SettingsIniOverridesThePrefix)
{
    setOverride(QStringLiteral("Zz9Yy8"));
    EXPECT_EQ(TFileCipherKey(QStringLiteral("pw")).Bytes(), QByteArray("Zz9Yy8pw"));
}

TEST_F(KeyFixture, PrefixesThatAreNotSixLettersOrDigitsAreRefused)
{
    // The last two are six characters long, so it is their first character, outside ASCII, that
    // gets them refused and not their length.
    const char* bad[] = {"", "Ab12C", "Ab12Cde", "Ab 2Cd", "Ab-2Cd", "Ａb12Cd", "表b12Cd"};
    for (const char* v : bad) {
        SCOPED_TRACE(v);
        AppInfo().FileKeyPrefix = QString::fromUtf8(v);
        EXPECT_THROW(TFileCipherKey(QStringLiteral("pw")), EFileKeyPrefix);
        // With a good prefix back in place, the next exception must come from the override, which
        // also shows that a bad override does not fall back to this prefix.
        AppInfo().FileKeyPrefix = QStringLiteral("Ab12Cd");
        setOverride(QString::fromUtf8(v));
        EXPECT_THROW(TFileCipherKey(QStringLiteral("pw")), EFileKeyPrefix);
        // An entry left in the ini file would hide the application's prefix in the next round.
        ASSERT_TRUE(TIniFile(SystemDef().INIFILE).DeleteKey(QStringLiteral("EXCHANGE"), QStringLiteral("FileKeyPrefix")));
    }
}

TEST(FileKeyPrefixSetting, ShippedInTheApplicationInformation)
{
    // The shipped AppInfo.ini carries one valid prefix; the program has none of its own.
    TAppInfoRec rec;
    fnSetDefaultAppInfo(rec);
    EXPECT_TRUE(rec.FileKeyPrefix.isEmpty());
    ASSERT_EQ(fnLoadAppInfo(QStringLiteral(QX_DIST_DIR "/program"), rec), appInfoLoaded);
    EXPECT_EQ(rec.FileKeyPrefix.size(), 6);
    for (const QChar c : rec.FileKeyPrefix)
        EXPECT_TRUE(c.isDigit() || (c.toLatin1() >= 'A' && c.toLatin1() <= 'Z') || (c.toLatin1() >= 'a' && c.toLatin1() <= 'z'));
}
