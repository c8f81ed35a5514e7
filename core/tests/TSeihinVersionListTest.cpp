// The suite version list: built-in versions, versions registered by installations
// (registry stand-in in a temporary file), duplicates, sorting and look-ups.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/TAppInfoRec.h"
#include "core/TSeihinVersionList.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "core/tests/Utf8List.h"

namespace {

// Installations of the suite and of other products, in the order the registry lists them.
const char kRegistry[] =
    "[SOFTWARE\\QUORIN\\RiveruzuvazV12]\r\nVersion=4.1.0\r\nType=12版\r\n"
    "[SOFTWARE\\QUORIN\\MIROVANE]\r\nVersion=5.0.0\r\nType=他製品\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ_OLD]\r\nVersion=2.0.7\r\nType=10版改\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ_2P]\r\nVersion=5.0\r\nType=二部\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ_4P]\r\nVersion=5.0.0.1\r\nType=四部\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ13]\r\nVersion=4.10.0\r\nType=13版\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ_X]\r\nVersion=x.2.0\r\nType=謎版\r\n"
    "[SOFTWARE\\QUORIN\\RIVERUZUVAZ12B]\r\nVersion=4.1.3\r\nType=12版B\r\n"
    "[SOFTWARE\\OTHER\\RIVERUZUVAZ99]\r\nVersion=9.0.0\r\nType=別キー\r\n";

// Loads version lists from a temporary file that stands in for the registry and compares the
// entries with expected captions and version texts. SetUp names the file through QX_REGISTRY_FILE
// but does not create it, so a test has registrations only after writeRegistry. EditionKind,
// AppInfo and TopCaption steer the result and are set before LoadList, which fills Items, Captions
// and Count for the look-ups. The first two are shared by all tests, so SetUp resets them.
class TSeihinVersionListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // MissingRegistryKeyLeavesTheBuiltInVersions changes RegKey and TearDown does not restore
        // it; this reset keeps the change out of the next test.
        fnSetDefaultAppInfo(AppInfo());
        EditionKind = 0;
        m_file = m_dir.filePath(QStringLiteral("registry.ini"));
        qputenv("QX_REGISTRY_FILE", QFile::encodeName(m_file));
    }
    void TearDown() override
    {
        qunsetenv("QX_REGISTRY_FILE");
        EditionKind = 0;
    }
    // Replaces the whole file, encoded as CP932. The file is closed on return, so the text is on
    // disk before LoadList reads it. A failed open ends only this helper, not the calling test.
    void writeRegistry(const char* text)
    {
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Cp932::FromUnicode(QString::fromUtf8(text)));
    }

    QTemporaryDir m_dir;
    QString m_file;
};

// Not even the built-in versions are there before LoadList.
TEST_F(TSeihinVersionListTest, CreateTakesTheProductKeyAndStartsEmpty)
{
    TSeihinVersionList list;
    EXPECT_EQ(list.ProductKey, QStringLiteral("RIVERUZUVAZ"));
    EXPECT_TRUE(list.TopCaption.isEmpty());
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_TRUE(list.Captions.isEmpty());
}

// captions and versions run in parallel, one pair per expected item. A non-empty topCaption takes
// index 0 with an empty version text. The initializer_list members only refer to arrays that live
// as long as the cases array, so a copy of a case must not outlive it.
struct LoadCase
{
    const char* name;
    int editionKind;
    const char* topCaption;
    bool withRegistry;
    bool sorted;
    std::initializer_list<const char*> captions;
    std::initializer_list<const char*> versions; // GetVersionText of each item
};

TEST_F(TSeihinVersionListTest, LoadList)
{
    // Only the first two numbers identify a version: 4.1.3 equals 4.1, and the earlier entry keeps
    // its caption 12版. In "x.2.0" the part that is no number counts as 0, giving 0.2, which sorts
    // last.
    const LoadCase cases[] = {
        {"standard, no registry file", 0, "", false, false,
         {"09版", "10版", "11版"}, {"1.0", "2.0", "3.0"}},
        // 2.0.7 repeats the built-in 2.0, 4.1.3 the registered 4.1; two- and four-part
        // versions and other products are skipped; the product word matches in any case.
        {"standard, registry in its order", 0, "", true, false,
         {"09版", "10版", "11版", "12版", "13版", "謎版"}, {"1.0", "2.0", "3.0", "4.1", "4.10", "0.2"}},
        // Minor 10 is newer than minor 1.
        {"standard, sorted newest first", 0, "", true, true,
         {"13版", "12版", "11版", "10版", "09版", "謎版"}, {"4.10", "4.1", "3.0", "2.0", "1.0", "0.2"}},
        {"standard, fixed first entry", 0, "選択なし", true, false,
         {"選択なし", "09版", "10版", "11版", "12版", "13版", "謎版"}, {"", "1.0", "2.0", "3.0", "4.1", "4.10", "0.2"}},
        // Without built-in versions 2.0.7 is new.
        {"federation, registry only", 1, "", true, false,
         {"12版", "10版改", "13版", "謎版"}, {"4.1", "2.0", "4.10", "0.2"}},
        {"federation, sorted after the fixed first entry", 2, "選択なし", true, true,
         {"選択なし", "13版", "12版", "10版改", "謎版"}, {"", "4.10", "4.1", "2.0", "0.2"}},
        {"federation, no registry file", 1, "選択なし", false, true, {"選択なし"}, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the last case would still find the registrations written for the case
        // before it.
        QFile::remove(m_file);
        if (c.withRegistry)
            writeRegistry(kRegistry);
        EditionKind = static_cast<uint8_t>(c.editionKind);
        TSeihinVersionList list;
        list.TopCaption = QString::fromUtf8(c.topCaption);
        list.LoadList(c.sorted);

        const QStringList captions = utf8List(c.captions);
        const QStringList versions = utf8List(c.versions);
        EXPECT_EQ(list.Count, captions.size());
        EXPECT_EQ(list.Captions, captions);
        // Stops the test before the loop below indexes past a list that came out too short.
        ASSERT_EQ(list.Items.size(), static_cast<size_t>(captions.size()));
        for (int i = 0; i < captions.size(); ++i) {
            EXPECT_EQ(list.GetName(i), captions[i]) << i;
            EXPECT_EQ(list.GetVersionText(i), versions[i]) << i;
            // The third number is not kept: 2.0.7, listed as 2.0 in the federation cases, has
            // Release 0 too.
            EXPECT_EQ(list.Items[i].Release, 0) << i;
        }
        // Accepts either line ending; a final line break leaves one empty piece, which is dropped
        // before the comparison.
        QStringList lines = list.GetText().split(QRegularExpression(QStringLiteral("\r?\n")));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        EXPECT_EQ(lines, captions);
    }
}

TEST_F(TSeihinVersionListTest, ReloadStartsAfresh)
{
    writeRegistry(kRegistry);
    TSeihinVersionList list;
    list.LoadList(false);
    list.LoadList(true);
    // Three built-in and three registered versions; a second load that appended would give more.
    EXPECT_EQ(list.Count, 6);
    EXPECT_EQ(list.Captions.size(), 6);
    list.Clear();
    EXPECT_EQ(list.Count, 0);
    EXPECT_TRUE(list.Items.empty());
    EXPECT_TRUE(list.Captions.isEmpty());
    EXPECT_TRUE(list.GetName(0).isEmpty());
}

TEST_F(TSeihinVersionListTest, MissingRegistryKeyLeavesTheBuiltInVersions)
{
    writeRegistry(kRegistry);
    // The file is present but has nothing under this key, unlike the cases where the file itself
    // is absent.
    AppInfo().RegKey = QStringLiteral("\\SOFTWARE\\NOBODY");
    TSeihinVersionList list;
    list.LoadList(false);
    EXPECT_EQ(list.Captions, utf8List({"09版", "10版", "11版"}));
}

TEST_F(TSeihinVersionListTest, OutsideTheListIsEmpty)
{
    TSeihinVersionList list;
    list.LoadList(false);
    ASSERT_EQ(list.Count, 3);
    // Valid indexes are 0 to 2, so 3 is the first one past the end.
    for (int index : {-1, 3, 100}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(list.GetName(index).isEmpty());
        EXPECT_TRUE(list.GetVersionText(index).isEmpty());
    }
}

struct IndexCase { const char* name; const char* caption; int index; };

TEST_F(TSeihinVersionListTest, IndexOfNameIsExactAndTakesTheFirst)
{
    // The three versions differ so that none is skipped as a duplicate, which lets the caption
    // "ver" appear twice.
    writeRegistry("[SOFTWARE\\QUORIN\\RIVERUZUVAZ5]\r\nVersion=5.0.0\r\nType=ver\r\n"
                  "[SOFTWARE\\QUORIN\\RIVERUZUVAZ6]\r\nVersion=6.0.0\r\nType=Ver\r\n"
                  "[SOFTWARE\\QUORIN\\RIVERUZUVAZ7]\r\nVersion=7.0.0\r\nType=ver\r\n");
    // Leaves out the built-in versions: the fixed entry at 0 and the registered ones at 1 to 3
    // make the count of 4. "ver" stands at 1 and 3, and the look-up must give 1.
    EditionKind = 1;
    TSeihinVersionList list;
    list.TopCaption = QStringLiteral("選択なし");
    list.LoadList(false);
    ASSERT_EQ(list.Count, 4);
    const IndexCase cases[] = {
        {"fixed first entry", "選択なし", 0},
        {"first of two equal captions", "ver", 1},
        {"other case", "Ver", 2},
        {"upper case matches none", "VER", -1},
        {"trailing blank matches none", "ver ", -1},
        {"empty", "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.IndexOfName(QString::fromUtf8(c.caption)), c.index);
    }
}

} // namespace
