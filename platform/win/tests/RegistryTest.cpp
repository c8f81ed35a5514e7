/*
 * Checks a registry kept in an INI-like text file whose section names are key paths. The fixture
 * names the file through QX_REGISTRY_FILE; tests fill it with raw bytes, call the Registry
 * functions and, after a write, compare the whole file byte for byte. The sample mixes letter
 * case, leading backslashes and a Shift_JIS value, so lookups have to work on key names and not on
 * the text as written.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QFile>
#include <QTemporaryDir>

#include "platform/win/Registry.h"

namespace {

// Suite products in file order; one section with a leading backslash, one in
// lower case, one only below a deeper key, and a look-alike key outside QUORIN.
const QByteArray kRegistry = "[SOFTWARE\\QUORIN\\RIVERUZUVAZ]\r\n"
                             "Version=3.10.2\r\n"
                             "Path=/opt/riveruzuvaz\r\n"
                             "\r\n"
                             "[\\SOFTWARE\\QUORINX\\OTHER]\r\n"
                             "Version=9\r\n"
                             "\r\n"
                             "[software\\quorin\\mirovane]\r\n"
                             "version=2.0\r\n"
                             "\r\n"
                             "[SOFTWARE\\QUORIN\\ZEZURORU\\Settings]\r\n"
                             "Name=\x8C\xBB\x8B\xE0\r\n" // "現金"
                             "\r\n"
                             "[SOFTWARE\\QUORIN\\RIVERUZUVAZ\\Sub]\r\n"
                             "X=1\r\n";

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the path is set here; the file does not exist until write() runs, which the test of
        // a missing file relies on.
        m_file = m_dir.filePath("registry.ini");
        ::setenv("QX_REGISTRY_FILE", QFile::encodeName(m_file).constData(), 1);
    }
    void TearDown() override { ::unsetenv("QX_REGISTRY_FILE"); }
    void write(const QByteArray& bytes)
    {
        // The local QFile closes on return, so the bytes are in the file before Registry reads it.
        // A failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(RegistryTest, SubKeysInFileOrder)
{
    write(kRegistry);
    // RIVERUZUVAZ has its own section and a later one for Sub, yet is listed once, at its first
    // place. ZEZURORU appears only through its Settings section, mirovane keeps its written case,
    // and QUORINX is left out because key names must match whole.
    const QStringList expected{"RIVERUZUVAZ", "mirovane", "ZEZURORU"};
    EXPECT_EQ(Registry::SubKeys("\\SOFTWARE\\QUORIN"), expected); // as AppInfo.ini gives the key
    EXPECT_EQ(Registry::SubKeys("SOFTWARE\\QUORIN\\"), expected);
    EXPECT_EQ(Registry::SubKeys("software\\quorin"), expected);
    EXPECT_EQ(Registry::SubKeys("SOFTWARE\\QUORIN\\RIVERUZUVAZ"), QStringList{"Sub"});
    EXPECT_TRUE(Registry::SubKeys("SOFTWARE\\QUORIN\\MIROVANE").isEmpty());
    // Neither name has a section of its own at this level; both come from deeper paths.
    EXPECT_EQ(Registry::SubKeys("SOFTWARE"), (QStringList{"QUORIN", "QUORINX"}));
}

TEST_F(RegistryTest, KeysAndValuesIgnoreCase)
{
    write(kRegistry);
    // The expected "def" is the default handed to ReadString below, so those rows stand for a
    // value or key that is not found.
    const struct { const char* name; QString key; QString value; QString expected; } cases[] = {
        {"exact", "SOFTWARE\\QUORIN\\RIVERUZUVAZ", "Version", "3.10.2"},
        {"leading backslash, other case", "\\software\\Quorin\\riveruzuvaz", "VERSION", "3.10.2"},
        {"section written in lower case", "SOFTWARE\\QUORIN\\MIROVANE", "Version", "2.0"},
        {"section written with leading backslash", "SOFTWARE\\QUORINX\\OTHER", "Version", "9"},
        {"Shift_JIS value", "SOFTWARE\\QUORIN\\ZEZURORU\\SETTINGS", "Name", QStringLiteral("現金")},
        {"missing value", "SOFTWARE\\QUORIN\\RIVERUZUVAZ", "Nope", "def"},
        {"missing key", "SOFTWARE\\QUORIN\\NOPE", "Version", "def"},
        {"user-account control reads as its default", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
         "EnableLUA", "def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Registry::ReadString(c.key, c.value, "def"), c.expected);
    }
    EXPECT_TRUE(Registry::KeyExists("software\\quorin"));
    EXPECT_TRUE(Registry::KeyExists("SOFTWARE\\QUORIN\\ZEZURORU")); // only a deeper section
    // "QUORI" is only the beginning of a key name; a plain prefix comparison would wrongly find
    // it.
    EXPECT_FALSE(Registry::KeyExists("SOFTWARE\\QUORI"));
    EXPECT_FALSE(Registry::KeyExists("SOFTWARE\\QUORIN\\NOPE"));
}

TEST_F(RegistryTest, WriteGoesIntoTheExistingSectionOrANewOne)
{
    write(kRegistry);
    // The key and the value name differ in case from the file, and still the existing line is
    // changed: only 2.0 becomes 2.1, while the section and "version" keep their spelling.
    ASSERT_TRUE(Registry::WriteString("\\SOFTWARE\\QUORIN\\MIROVANE", "VERSION", "2.1"));
    QByteArray expected = kRegistry;
    expected.replace("version=2.0", "version=2.1");
    EXPECT_EQ(read(), expected);
    ASSERT_TRUE(Registry::WriteString("\\SOFTWARE\\QUORIN\\NEW\\", "A", "b"));
    // The new section goes to the end with CRLF line ends, and the backslashes around the key
    // passed in are dropped from its header.
    EXPECT_EQ(read(), expected + "[SOFTWARE\\QUORIN\\NEW]\r\nA=b\r\n");
    EXPECT_EQ(Registry::SubKeys("SOFTWARE\\QUORIN").last(), "NEW");
}

TEST_F(RegistryTest, MissingFileHasNoKeys)
{
    EXPECT_TRUE(Registry::SubKeys("SOFTWARE\\QUORIN").isEmpty());
    EXPECT_FALSE(Registry::KeyExists("SOFTWARE\\QUORIN"));
    EXPECT_EQ(Registry::ReadString("SOFTWARE\\QUORIN\\X", "V", "d"), "d");
    // Without a default the answer is an empty string.
    EXPECT_EQ(Registry::ReadString("SOFTWARE\\QUORIN\\X", "V"), QString());
}

TEST_F(RegistryTest, FileDefaultsToTheCommonApplicationDataFolder)
{
    ::unsetenv("QX_REGISTRY_FILE");
    ::setenv("QX_COMMON_APPDATA", QFile::encodeName(m_dir.path()).constData(), 1);
    // m_file is this same path, so write() below fills the very file the default leads to.
    EXPECT_EQ(Registry::FilePath(), m_dir.path() + "/registry.ini");
    write(kRegistry);
    EXPECT_EQ(Registry::ReadString("SOFTWARE\\QUORIN\\RIVERUZUVAZ", "Version"), "3.10.2");
    ::unsetenv("QX_COMMON_APPDATA");
}

} // namespace
