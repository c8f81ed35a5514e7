/*
 * Checks the shared base of the exports: product values from the registry, the settings file, the
 * SYSTEM and BASIC nodes, and the exchange of the linkage settings with the database. The fixture
 * points the data root and the registry at a temporary folder through environment variables, which
 * must be in place before an export is constructed, because construction already reads both. Later
 * changes reach the settings file through WriteIniSettings, so tests alter the file or the fields
 * between construction and that call and then read the file again. The database tests add a
 * connected data set on top of the same fixture.
 */
#include "linkage/TComDataExport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "linkage/EDataExportError.h"
#include "platform/xml/tests/XmlTestUtil.h"
#include "core/AccReg.h"
#include "core/TAppInfoRec.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "platform/win/Registry.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/DaemonGroup.h"
#include "tools/testsupport/PlantedLink.h"

namespace {

// Supplies an empty Export, so that the base class can be constructed and its own methods tested
// without a data set.
class TestExport : public TComDataExport
{
public:
    using TComDataExport::TComDataExport;
    void Export(TXmlSaveDoc&) override {}
};

// A fresh data root and registry file for every test.
class ComDataExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("QX_COMMON_APPDATA", m_dir.path().toLocal8Bit());
        qputenv("QX_REGISTRY_FILE", m_dir.filePath(QStringLiteral("registry.ini")).toLocal8Bit());
        fnSetDefaultAppInfo(AppInfo());
    }
    void TearDown() override
    {
        // The variables belong to the process, not to the test; left set, they would lead a later
        // test into a folder that has been deleted.
        qunsetenv("QX_COMMON_APPDATA");
        qunsetenv("QX_REGISTRY_FILE");
    }
    // Calling this also creates the ini folder, though not the file. A test that needs the folder
    // to be absent must build the path itself.
    QString settingsFile() const
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("quorin/riveruzuvaz/ini")));
        return m_dir.filePath(QStringLiteral("quorin/riveruzuvaz/ini/Velkarn.ini"));
    }
    QTemporaryDir m_dir;
};

const QString kSection = QStringLiteral("HOJINZEI_G");

} // namespace

struct VersionCase { const char* name; const char* installed; bool passes; };
// The required version is 10.0.0 and an equal version passes. Missing parts count as 0, so 10 is
// enough, but a fourth part makes the text count as 0, as empty and non-numeric texts do. The
// parts are not compared one after the other: 9.100.0 passes although 9 is below 10.
const VersionCase kVersionCases[] = {
    {"equal", "10.0.0", true},
    {"older", "9.5.3", false},
    {"newer revision", "10.0.1", true},
    {"bare major", "10", true},
    {"four parts count as zero", "10.0.0.1", false},
    {"a part of 100 widens the number", "9.100.0", true},
    {"empty", "", false},
    {"not a number", "abc", false},
};

TEST(CompareVersionStrings, AgainstTheRequiredVersion)
{
    for (const auto& c : kVersionCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TComDataExport::CompareVersionStrings(QString::fromLatin1(c.installed), QStringLiteral("10.0.0")),
                  c.passes);
    }
}

// Several product subkeys exist side by side, and the values come from the last that matches, also
// when its name carries a suffix such as SP. OTHER10 lies under the same parent and must not be
// picked. The product name becomes part of the caption.
TEST_F(ComDataExportTest, ProductValuesComeFromTheLastMatchingSubkey)
{
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ0900"), QStringLiteral("Product"), QStringLiteral("旧製品"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\Riveruzuvaz10"), QStringLiteral("Product"), QStringLiteral("先の製品"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000SP"), QStringLiteral("Product"), QStringLiteral("アンブレル財務"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000SP"), QStringLiteral("Version"), QStringLiteral("10.0.2"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\OTHER10"), QStringLiteral("Product"), QStringLiteral("別製品"));

    TestExport e(0, {});
    EXPECT_EQ(e.ProductName, QStringLiteral("アンブレル財務"));
    EXPECT_EQ(e.ProductVersion, QStringLiteral("10.0.2"));
    EXPECT_EQ(e.Caption, QStringLiteral("法人税のベルカーン（平成21年度版 以降） from アンブレル財務（減価償却）"));
    // The last matching subkey has no such value: empty, no fall-back to an earlier one.
    EXPECT_EQ(TComDataExport::GetRegValue(10, 0, QStringLiteral("Path")), QString());
}

TEST_F(ComDataExportTest, NoRegistryKeyGivesEmptyProductValues)
{
    TestExport e(0, {});
    EXPECT_EQ(e.ProductName, QString());
    EXPECT_EQ(e.ProductVersion, QString());
    // The empty version counts as too old, so a machine without the registry key does not pass the
    // version check.
    EXPECT_FALSE(TComDataExport::CompareVersionStrings(e.ProductVersion, e.RequiredVersion));
}

TEST_F(ComDataExportTest, ConstantsOfThisProgram)
{
    // Function id 0 is stored as 1, as the check of FunctionId shows. Kind and prefix are left out
    // here and take the defaults HJ_G and HJ19.
    TestExport e(0, QStringLiteral("given.xml"));
    EXPECT_EQ(e.Kind, QStringLiteral("HJ_G"));
    EXPECT_EQ(e.GyoumuPrefix, QStringLiteral("HJ19"));
    EXPECT_EQ(e.FunctionId, 1);
    EXPECT_EQ(e.SelectionPattern, 1);
    EXPECT_EQ(e.DataVersionText, QStringLiteral("10.0"));
    EXPECT_EQ(e.DataVersionMajor, QStringLiteral("10"));
    EXPECT_EQ(e.TargetName, QStringLiteral("法人税のベルカーン（減価償却）"));
    // No helper has made this folder in this test, so the construction itself must have created
    // it.
    EXPECT_TRUE(QDir(e.IniFolder).exists());
    // The kind decides the selection pattern: 1 for the default HJ_G, 2 for ST_G and 0 for SY.
    EXPECT_EQ(TestExport(0, {}, QStringLiteral("ST_G")).SelectionPattern, 2);
    EXPECT_EQ(TestExport(0, {}, QStringLiteral("SY")).SelectionPattern, 0);
}

TEST_F(ComDataExportTest, SettingsFileWithoutCallerReadsAndWritesTheExportFile)
{
    {
        // The inner block ends this TIniFile before the export is constructed and reads the file.
        TIniFile ini(settingsFile());
        ini.WriteString(kSection, QStringLiteral("DATA"), QStringLiteral("/data/0001"));
        ini.WriteString(kSection, QStringLiteral("KOMONSAKI"), QStringLiteral("株式会社髙橋"));
        ini.WriteString(kSection, QStringLiteral("EXPORTFILE"), QStringLiteral("/out/old.xml"));
    }
    {
        // The empty file name says that there is no caller, so the remembered EXPORTFILE is taken
        // over and may be saved again later.
        TestExport e(0, {});
        EXPECT_EQ(e.DataSetFolder, QStringLiteral("/data/0001"));
        EXPECT_EQ(e.TradeName, QStringLiteral("株式会社髙橋"));
        EXPECT_EQ(e.ExportFileName(), QStringLiteral("/out/old.xml"));
        {
            // Another program saves its own choices while this run is open.
            TIniFile other(settingsFile());
            other.WriteString(kSection, QStringLiteral("DATA"), QStringLiteral("/data/0042"));
            other.WriteString(kSection, QStringLiteral("KOMONSAKI"), QStringLiteral("有限会社渡邊"));
        }
        // The file name is the one value that differs from what this run read, so it is the one
        // that is saved. Writing back the other two would undo the newer choices stored just
        // above.
        e.SetExportFileName(QStringLiteral("/out/new.xml"));
        e.WriteIniSettings();
    }
    const TIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("EXPORTFILE"), {}), QStringLiteral("/out/new.xml"));
    // The values this run only read are the other program's newer ones still.
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("DATA"), {}), QStringLiteral("/data/0042"));
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("KOMONSAKI"), {}), QStringLiteral("有限会社渡邊"));
}

// The settings are kept only in folders of this account's alone: in a data folder (and its ini
// folder) made with umask 002 in the account's private group they are read and written; where
// another account's group may write (setgid 2775 in daemon's group, as an office shares a data
// root) the run is refused with the reason and the way out, the planted choices are not read, the
// file is not written and a missing ini folder is not made.
TEST_F(ComDataExportTest, SettingsAreKeptOnlyInFoldersOfThisAccountsAlone)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the account daemon to give the folders daemon's group";
    const gid_t daemonGroup = *daemon;
    const QString dataFolder = m_dir.filePath(QStringLiteral("quorin/riveruzuvaz"));
    const QString iniFolder = dataFolder + QStringLiteral("/ini");
    struct Case { const char* name; mode_t mode; bool othersGroup; bool iniMade; bool refused; };
    // The order of the cases matters: the last one makes no folder itself and uses the data folder
    // left by the earlier ones.
    const Case cases[] = {
        {"umask 002 in the account's own group", 0775, false, true, false},
        {"2775 in another account's group", 02775, true, true, true},
        {"2775 in another account's group, no ini folder yet", 02775, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(iniFolder).removeRecursively();
        QByteArray planted;
        if (c.iniMade) {
            TIniFile ini(settingsFile());
            ini.WriteString(kSection, QStringLiteral("DATA"), QStringLiteral("/data/0001"));
            ini.WriteString(kSection, QStringLiteral("EXPORTFILE"), QStringLiteral("/out/old.xml"));
            // The bytes kept for the comparison are read from disk, so the planted values have to
            // be there first.
            ini.UpdateFile();
            QFile f(settingsFile());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            planted = f.readAll();
        }
        // The ini folder is listed only where it was made, since chown on a missing folder would
        // fail the assertion.
        const QStringList folders = c.iniMade ? QStringList{dataFolder, iniFolder} : QStringList{dataFolder};
        for (const QString& f : folders) {
            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), ::geteuid(), c.othersGroup ? daemonGroup : ::getegid()), 0);
            // chmod sets the exact mode, whatever umask the test process runs with.
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), c.mode), 0);
        }
        {
            TestExport e(0, {});
            if (c.refused) {
                for (const QString& part : {QStringLiteral("このデータフォルダに対する処理は行えません。"),
                                            QStringLiteral("グループ「daemon」の書き込み権限"),
                                            QStringLiteral("クライアント・サーバー形式で運用して下さい")})
                    EXPECT_TRUE(e.SettingsRefusal.contains(part)) << e.SettingsRefusal.toStdString();
                EXPECT_TRUE(e.DataSetFolder.isEmpty());
                EXPECT_TRUE(e.ExportFileName().isEmpty());
            } else {
                EXPECT_TRUE(e.SettingsRefusal.isEmpty()) << e.SettingsRefusal.toStdString();
                EXPECT_EQ(e.DataSetFolder, QStringLiteral("/data/0001"));
            }
            // A refused run is still asked to save a changed value. WriteIniSettings has to hold
            // to the refusal on its own, without the caller testing SettingsRefusal first.
            e.SetExportFileName(QStringLiteral("/out/new.xml"));
            e.WriteIniSettings();
        }
        // An ini folder that was missing must still be missing here: neither the constructor nor
        // the save may create it in a refused data folder.
        EXPECT_EQ(QFileInfo::exists(iniFolder), c.iniMade);
        if (c.iniMade) {
            QFile f(m_dir.filePath(QStringLiteral("quorin/riveruzuvaz/ini/Velkarn.ini")));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // Equal bytes are expected exactly when the run was refused; in the accepted case the
            // new EXPORTFILE has to change the file.
            EXPECT_EQ(f.readAll() == planted, c.refused);
        }
        // Puts owner, group and mode back, so the next case plants its file in private folders
        // before it opens them up.
        for (const QString& f : folders) {
            ASSERT_EQ(::chown(QFile::encodeName(f).constData(), ::geteuid(), ::getegid()), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0700), 0);
        }
    }
}

// A run that changed nothing (it never logged on) writes nothing at its close, so the file
// another program saved meanwhile stays as that program left it.
TEST_F(ComDataExportTest, ARunThatChangedNothingWritesNothing)
{
    {
        TIniFile ini(settingsFile());
        ini.WriteString(kSection, QStringLiteral("DATA"), QStringLiteral("/data/0001"));
    }
    // Constructed before the other program saves, so this run still holds /data/0001. A save
    // without a check for changes would put that old value back.
    TestExport e(0, {});
    {
        TIniFile other(settingsFile());
        other.WriteString(kSection, QStringLiteral("DATA"), QStringLiteral("/data/0042"));
        other.WriteString(kSection, QStringLiteral("EXPORTFILE"), QStringLiteral("/out/other.xml"));
    }
    // The counter runs across the whole process, so the tests compare it with an earlier reading
    // and not with a fixed number.
    const quint64 before = TIniFile::FilesWritten();
    e.WriteIniSettings();
    EXPECT_EQ(TIniFile::FilesWritten(), before);
    const TIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("DATA"), {}), QStringLiteral("/data/0042"));
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("EXPORTFILE"), {}), QStringLiteral("/out/other.xml"));
}

// Saved after an export and again when the program closes: the three values are one write
// when they changed, and the close after the export's save writes nothing.
TEST_F(ComDataExportTest, SettingsAreWrittenOncePerChangeAndNotWhenUnchanged)
{
    TestExport e(0, {});
    e.DataSetFolder = QStringLiteral("/data/0005");
    e.TradeName = QStringLiteral("株式会社髙橋");
    e.SetExportFileName(QStringLiteral("/out/hj19.xml"));
    const quint64 before = TIniFile::FilesWritten();
    e.WriteIniSettings();
    EXPECT_EQ(TIniFile::FilesWritten() - before, 1u);
    // After a save the written values become the new basis for comparison, which is why a second
    // call straight after it has nothing to write.
    e.WriteIniSettings();
    EXPECT_EQ(TIniFile::FilesWritten() - before, 1u);
    e.DataSetFolder = QStringLiteral("/data/0006");
    e.WriteIniSettings();
    EXPECT_EQ(TIniFile::FilesWritten() - before, 2u);
    const TIniFile ini(settingsFile());
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("DATA"), {}), QStringLiteral("/data/0006"));
    EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("EXPORTFILE"), {}), QStringLiteral("/out/hj19.xml"));
}

// Function id 0 is a caller's too: its file is kept, and the remembered one is left alone.
TEST_F(ComDataExportTest, WithCallerTheExportFileIsNeitherReadNorWritten)
{
    struct Case { const char* name; int functionId; int writtenId; };
    // A given file name is what marks a caller, not the function id. With id 0 and a name, the
    // name is kept and the id is stored as 1; with id 0 and no name, the remembered file would be
    // read.
    const Case cases[] = {{"function id 3", 3, 3}, {"function id 0", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TIniFile ini(settingsFile());
            ini.WriteString(kSection, QStringLiteral("EXPORTFILE"), QStringLiteral("/out/old.xml"));
        }
        {
            TestExport e(c.functionId, QStringLiteral("/caller/file.xml"));
            EXPECT_EQ(e.FunctionId, c.writtenId);
            EXPECT_EQ(e.ExportFileName(), QStringLiteral("/caller/file.xml"));
            // The data folder is saved for a caller too; the protection concerns EXPORTFILE alone.
            e.DataSetFolder = QStringLiteral("/data/0002");
            e.WriteIniSettings();
        }
        const TIniFile ini(settingsFile());
        EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("EXPORTFILE"), {}), QStringLiteral("/out/old.xml"));
        EXPECT_EQ(ini.ReadString(kSection, QStringLiteral("DATA"), {}), QStringLiteral("/data/0002"));
    }
}

// The qWarning lines of a test, kept while it runs.
QStringList g_warnings;
// Qt takes a plain function as message handler, so the lines are collected in a global list.
// Messages of other types are dropped while it is installed.
void keepWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}

// The ini folder is shared with the data root's other accounts: a link planted as the settings
// file is refused, what it names keeps its bytes, and the log tells why, once.
TEST_F(ComDataExportTest, ALinkPlantedForTheSettingsFileIsNotWrittenThrough)
{
    const PlantedLink link(settingsFile());
    ASSERT_TRUE(link.Planted());
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepWarning);
    {
        TestExport e(0, {});
        e.DataSetFolder = QStringLiteral("/data/0007");
        e.WriteIniSettings();
    }
    // The handler applies to the whole process and is put back before the assertions, since a
    // failing ASSERT would leave the test with it still installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(link.Untouched());
    EXPECT_TRUE(QFileInfo(settingsFile()).isSymLink());
    // One warning is expected for the whole run, from construction to save. ASSERT is needed
    // because the next lines index the list.
    ASSERT_EQ(g_warnings.size(), 1) << g_warnings.join(u'\n').toStdString();
    EXPECT_TRUE(g_warnings[0].contains(settingsFile())) << g_warnings[0].toStdString();
    EXPECT_TRUE(g_warnings[0].contains(QStringLiteral("ファイルがリンクになっているため、書き込めません。")))
        << g_warnings[0].toStdString();
}

// For a kind that is not known even a changed value and an explicit save leave no settings file
// behind.
TEST_F(ComDataExportTest, UnknownKindTouchesNoSettings)
{
    {
        TestExport e(0, QStringLiteral("x.xml"), QStringLiteral("ZZ"));
        e.DataSetFolder = QStringLiteral("/data/0003");
        e.WriteIniSettings();
    }
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

// The settings file is written only when asked: a program that halts while it starts
// leaves none behind.
TEST_F(ComDataExportTest, NothingIsWrittenUnlessAsked)
{
    {
        TestExport e(0, {});
        // The change is left unsaved and the object destroyed, which shows that the destructor
        // does not save by itself.
        e.DataSetFolder = QStringLiteral("/data/0004");
    }
    EXPECT_FALSE(QFile::exists(settingsFile()));
}

TEST_F(ComDataExportTest, SystemAndBasicNodes)
{
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000"), QStringLiteral("Product"), QStringLiteral("アンブレル財務"));
    Registry::WriteString(QStringLiteral("SOFTWARE\\QUORIN\\RIVERUZUVAZ1000"), QStringLiteral("Version"), QStringLiteral("10.0.0"));
    TestExport e(0, {});
    e.TradeName = QStringLiteral("A&B商事");
    e.Kishu = QDate(2019, 4, 1);
    e.Kimatu = QDate(2020, 3, 31);
    TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
    // The order counts: SetSystemNode comes first on an empty document and brings the REPORT root
    // with it. Tests that call SetBasicNode alone create the root themselves.
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);
    EXPECT_EQ(SavedText(doc), QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n"
        "<REPORT>\r\n"
        "  <SYSTEM>\r\n"
        "    <GYOUMUPREFIX>HJ19</GYOUMUPREFIX>\r\n"
        "    <VERSION>1</VERSION>\r\n"
        "    <FUNCTIONID>1</FUNCTIONID>\r\n"
        "    <CONNECTEDPROGRAMVER>10.0.0</CONNECTEDPROGRAMVER>\r\n"
        "    <PROGRAMNAME>アンブレル財務</PROGRAMNAME>\r\n"
        "    <PROGRAMVER>10.0.0</PROGRAMVER>\r\n"
        "  </SYSTEM>\r\n"
        "  <BASIC>\r\n"
        "    <KOMONSAKINAME>A&amp;B商事</KOMONSAKINAME>\r\n"
        "    <JIGYOUNENDOFROM>20190401</JIGYOUNENDOFROM>\r\n"
        "    <JIGYOUNENDOTO>20200331</JIGYOUNENDOTO>\r\n"
        "  </BASIC>\r\n"
        "</REPORT>\r\n"));
}

// BASIC of the other kinds' prefixes (after KOMONSAKINAME and the dates).
struct BasicCase { const char* name; const char* prefix; int functionId; int dataType; bool kanni; bool tsumiage;
                   int rounding; int pattern; const char* body; };
// In the expected bodies a bar ends each line and D stands for the two dates. ST14 with function 3
// puts AOSIROKUBUN before the dates, and functions 2 and 4 write the rounding setting under other
// numbers: 0 becomes 1, 1 becomes 3 and 2 stays 2. In the SY13 case the last element is still
// written, but empty.
const BasicCase kBasicCases[] = {
    {"HJ21 pattern", "HJ21", 0, 1, false, false, 0, 0,
     "D<PATTERN>|<BS>|<CA>|<Doubtful>A2</Doubtful>|</CA>|<PPE>|<DepImp>B6</DepImp>|</PPE>|<IOA>|"
     "<Doubtful>C2</Doubtful>|<DepImp>D6</DepImp>|</IOA>|</BS>|<PL>|<Sales>E3</Sales>|<Cos>F1</Cos>|<Sga>G1</Sga>|</PL>|</PATTERN>|"},
    {"SY13 individual, simplified", "SY13", 0, 2, true, true, 0, 0,
     "D<HOUJINKOJINKUBUN>2</HOUJINKOJINKUBUN>|<KAZEIKUBUN>2</KAZEIKUBUN>|<KEIKASHOCHIKAZEISHISAN>2</KEIKASHOCHIKAZEISHISAN>|"
     "<URIAGEZEIGAKUKEISAN>2</URIAGEZEIGAKUKEISAN>|<SHIIREZEIGAKUKEISAN/>|"},
    {"SY26 corporation, general", "SY26", 0, 1, false, false, 0, 0,
     "D<HOUJINKOJINKUBUN>1</HOUJINKOJINKUBUN>|<KAZEIKUBUN>1</KAZEIKUBUN>|<KEIKASHOCHIKAZEISHISAN>1</KEIKASHOCHIKAZEISHISAN>|"
     "<URIAGEZEIGAKUKEISAN>1</URIAGEZEIGAKUKEISAN>|<SHIIREZEIGAKUKEISAN>1</SHIIREZEIGAKUKEISAN>|"},
    {"ST14 function 3", "ST14", 3, 2, false, false, 0, 4,
     "<AOSIROKUBUN>1</AOSIROKUBUN>|D<SYOTOKUSYURUI>4</SYOTOKUSYURUI>|"},
    {"ST14 function 2, rounding 1", "ST14", 2, 2, false, false, 1, 0, "D<HASUU_SYOUKYAKU>3</HASUU_SYOUKYAKU>|"},
    {"ST14 function 4, rounding 2", "ST14", 4, 2, false, false, 2, 0, "D<HASUU_SYOUKYAKU>2</HASUU_SYOUKYAKU>|"},
    {"ST14 function 2, rounding 0", "ST14", 2, 2, false, false, 0, 0, "D<HASUU_SYOUKYAKU>1</HASUU_SYOUKYAKU>|"},
};

TEST_F(ComDataExportTest, BasicNodeOfOtherPrefixes)
{
    for (const auto& c : kBasicCases) {
        SCOPED_TRACE(c.name);
        // The prefix alone selects the body of BASIC; the unknown kind ZZ keeps the settings file
        // out of these cases.
        TestExport e(c.functionId, QStringLiteral("x.xml"), QStringLiteral("ZZ"), QString::fromLatin1(c.prefix));
        e.TradeName = QStringLiteral("顧問先");
        e.Kishu = QDate(2019, 1, 1);
        e.Kimatu = QDate(2019, 12, 31);
        e.DataType = c.dataType;
        e.Kanni = c.kanni;
        e.Tsumiage = c.tsumiage;
        e.RoundingSetting = c.rounding;
        e.DataPattern = c.pattern;
        TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
        doc.CreateRoot(QStringLiteral("REPORT"), {});
        e.SetBasicNode(doc);
        // Compare the children of BASIC line by line, "D" standing for the two dates.
        QStringList lines = SavedText(doc).split(QStringLiteral("\r\n"));
        // Drops the three lines before the children (declaration, REPORT, BASIC) and the three
        // after them (both closing tags and the empty text behind the last line break), hence size
        // - 6.
        lines = lines.mid(3, lines.size() - 6);
        QString body;
        for (const QString& l : lines)
            body += l.trimmed() + u'|';
        // Replaces both dates as one block, so a wrong date or a changed order leaves no D and the
        // comparison below fails.
        body.replace(QStringLiteral("<JIGYOUNENDOFROM>20190101</JIGYOUNENDOFROM>|<JIGYOUNENDOTO>20191231</JIGYOUNENDOTO>|"),
                     QStringLiteral("D"));
        EXPECT_EQ(body, QStringLiteral("<KOMONSAKINAME>顧問先</KOMONSAKINAME>|") + QString::fromUtf8(c.body));
    }
}

// The trade name is written before the prefix is examined, so the exception leaves a partly built
// BASIC in the document. A caller that catches it must not save that document.
TEST_F(ComDataExportTest, UnknownPrefixRaises256AfterTheTradeName)
{
    TestExport e(0, QStringLiteral("x.xml"), QStringLiteral("HJ_G"), QStringLiteral("XX99"));
    e.TradeName = QStringLiteral("顧問先");
    TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
    doc.CreateRoot(QStringLiteral("REPORT"), {});
    try {
        e.SetBasicNode(doc);
        FAIL() << "no error";
    } catch (const EDataExportError& err) {
        EXPECT_EQ(err.ErrorCode(), 256);
        EXPECT_EQ(err.Message(), QStringLiteral("業務Prefixが条件に加えられていません。"));
        EXPECT_EQ(err.Detail(), QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"));
    }
    EXPECT_TRUE(SavedText(doc).contains(QStringLiteral("<KOMONSAKINAME>顧問先</KOMONSAKINAME>")));
}

namespace {

// A data set connected through the data module, as after the data page.
class HendoSettingsTest : public ComDataExportTest
{
protected:
    void SetUp() override
    {
        // The base class comes first: it checks the temporary folder and sets the variables before
        // the data set is created under that folder.
        ComDataExportTest::SetUp();
        Fixture::CreateDataSet(m_dir.path(), FixtureDataSet{});
        Fixture::OpenDatabase(m_dm.IBDatabaseDAT,
                              FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(m_dir.path(), 1)));
        // QvRendo.ini is exchanged in this folder, so qvRendo() must name the same place.
        SystemDef().WINTEMPDIR = m_dir.path();
    }
    void TearDown() override
    {
        SystemDef().WINTEMPDIR.clear();
        ComDataExportTest::TearDown();
    }
    void execute(const QString& sql, const QString& text = {})
    {
        // The statement is committed before the export runs, so that the export's own transaction
        // can see the change. The text is bound to :T when it is not empty; a statement without
        // that parameter passes none.
        FbTransactionGuard tr(m_dm.IBTransactionDAT);
        FbQuery q(tr, sql);
        if (!text.isEmpty())
            q.Bind({{"T", text}});
        q.ExecQuery();
        tr.Commit();
    }
    QString xstr7()
    {
        FbTransactionGuard tr(m_dm.IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '"));
        q.Open();
        return q.Field(0).AsString();
    }
    QString qvRendo() const { return m_dir.filePath(QStringLiteral("QvRendo.ini")); }
    // It is not handed to the exports in the tests; they reach the connected data module on their
    // own, so it has to live as long as the test does.
    TDM m_dm;
};

const QString kHendoText = QStringLiteral("[HJ_株主資本等変動計算書]\r\n資本金=A1\r\n");

} // namespace

// Follows the text through its three places. ReadHendoSettings takes it from the old column XSTR7,
// empties the column, stores the text in the typed setting and writes it to QvRendo.ini in code
// page 932. WriteHendoSettings goes the other way, from the file to the typed setting.
TEST_F(HendoSettingsTest, OldCopyMovesIntoTheTypedSettingAndTheFile)
{
    execute(QStringLiteral("UPDATE SISETUMST SET XSTR7=:T WHERE SCODE=' '"), kHendoText);
    TestExport e(0, QStringLiteral("x.xml"), QStringLiteral("HJ"), QStringLiteral("HJ21"));
    ASSERT_TRUE(e.ReadHendoSettings());
    EXPECT_EQ(xstr7(), QString());
    EXPECT_EQ(GetAccRegBlob(QStringLiteral("ベルカーン連動"), QStringLiteral("設定情報"), QStringLiteral("メモ")).toString(),
              kHendoText);
    EXPECT_EQ(ReadAllBytes(qvRendo()), Cp932::FromUnicode(kHendoText));

    // After the export the file's text goes back into the typed setting.
    const QString changed = kHendoText + QStringLiteral("利益剰余金=B2\r\n");
    QFile f(qvRendo());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Cp932::FromUnicode(changed));
    // Closing flushes the new text to disk before WriteHendoSettings reads the file.
    f.close();
    ASSERT_TRUE(e.WriteHendoSettings());
    EXPECT_EQ(GetAccRegBlob(QStringLiteral("ベルカーン連動"), QStringLiteral("設定情報"), QStringLiteral("メモ")).toString(),
              changed);

    // A file that is gone leaves the stored setting alone.
    QFile::remove(qvRendo());
    // A missing file counts as success and must not be taken for an empty text, which would wipe
    // the stored setting.
    ASSERT_TRUE(e.WriteHendoSettings());
    EXPECT_EQ(GetAccRegBlob(QStringLiteral("ベルカーン連動"), QStringLiteral("設定情報"), QStringLiteral("メモ")).toString(),
              changed);
}

TEST_F(HendoSettingsTest, OtherTextInTheColumnStaysAndThisKindDoesNothing)
{
    execute(QStringLiteral("UPDATE SISETUMST SET XSTR7=:T WHERE SCODE=' '"),
            QStringLiteral("別の設定"));
    TestExport hj(0, QStringLiteral("x.xml"), QStringLiteral("RC"), QStringLiteral("RC25"));
    ASSERT_TRUE(hj.ReadHendoSettings());
    EXPECT_EQ(xstr7(), QStringLiteral("別の設定"));
    EXPECT_EQ(ReadAllBytes(qvRendo()), QByteArray());
    // Removes what the first export may have left, so the last check shows whether the second
    // export made the file itself.
    QFile::remove(qvRendo());

    TestExport own(0, QStringLiteral("x.xml"));
    // The default kind reports success without touching the file, so a caller can run this step
    // for every kind without asking first.
    EXPECT_TRUE(own.ReadHendoSettings());
    EXPECT_FALSE(QFile::exists(qvRendo()));
}
