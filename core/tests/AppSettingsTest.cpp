// The application-information file, the settings ini and the start-up environment.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/AppEnvironment.h"
#include "core/AppGlobals.h"
#include "core/ProcessState.h"
#include "core/FolderUtils.h"
#include "core/SettingsIni.h"
#include "core/TAppInfoRec.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"
#include "platform/win/SystemInfo.h"
#include "tools/testsupport/DaemonGroup.h"

namespace {

// A file that can't be opened gives the same empty array as an empty file, so a comparison with
// known bytes, such as the "x" of the unreadable-folder test, also proves that the file could be
// opened.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text goes out in code page 932, which the Japanese titles need to come back intact. A failed
// open records a failure but returns from this helper alone, so the calling test runs on. The file
// is closed on return, so the caller can load it at once.
void writeSjis(const QString& path, const QString& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Cp932::FromUnicode(text));
}

// arg() replaces %1 with the OEM under test and leaves the %d of DataInitFile alone, because its
// markers are a percent sign and digits. VerMajorDiff and DataListCnt hold letters and there is no
// DataFile key: the test of defaults depends on all three.
const QString kFullInfo = QStringLiteral(
    "[Application]\r\nOEM=%1\r\nSince=2009-2016\r\nVerMajorDiff=x\r\n"
    "[Zaimu]\r\nAppName=qxzaimu\r\nAppTitle=アンブレル財務\r\nDataListCnt=abc\r\nHomeDir=quorin\\riveruzuvaz\r\n"
    "DataInitFile=acc%d.gbk\r\nDbUser=AMBREL\r\nDbPassword=tovimu\r\n");

// Each test gets a new temporary folder. program() is only a path, as no such file is made: the
// loader is handed it and looks for AppInfo.ini beside it.
class AppInfoTest : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString program() const { return dir.filePath(QStringLiteral("qxrendo")); }
    QString file() const { return dir.filePath(QStringLiteral("AppInfo.ini")); }
};

TEST_F(AppInfoTest, ReturnCodes)
{
    struct Case { const char* name; bool exists; QByteArray content; int expected; };
    // The garbled case gives its length, 12, because the bytes include a zero, at which a plain C
    // string would end. The rows separate a file that isn't there from one that was read but has
    // no OEM value; an empty OEM counts as none.
    const Case cases[] = {
        {"no file", false, {}, appInfoMissing},
        {"empty file", true, {}, appInfoNoOem},
        {"OEM missing though other keys are there", true, "[Application]\r\nSince=x\r\n[Zaimu]\r\nAppName=a\r\n", appInfoNoOem},
        {"OEM empty", true, "[Application]\r\nOEM=\r\n", appInfoNoOem},
        {"garbled bytes", true, QByteArray("\x01\xFF\xFE\x00\x81\r\n\x9F[Appl", 12), appInfoNoOem},
        {"OEM present", true, "[Application]\r\nOEM=-\r\n", appInfoLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file());
        if (c.exists) {
            QFile f(file());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        TAppInfoRec rec;
        // The marker tells two failures apart: without a file the record must be left as it was,
        // while a file without an OEM must replace the marker with the built-in title.
        rec.AppTitle = QStringLiteral("untouched");
        EXPECT_EQ(fnLoadAppInfo(program(), rec), c.expected);
        if (c.expected == appInfoMissing) {
            EXPECT_EQ(rec.AppTitle, QStringLiteral("untouched"));
        }
        if (c.expected == appInfoNoOem) {
            EXPECT_EQ(rec.AppTitle, QStringLiteral("アンブレル財務")); // built-in values
        }
        // Fails when a result other than appInfoLoaded has no message. For appInfoLoaded it
        // demands nothing, whether the text is empty or not.
        EXPECT_FALSE(AppInfoLoadMessage(c.expected).isEmpty() && c.expected != appInfoLoaded);
    }
}

// Gives up every capability, root's power to read past file permissions among them; the
// process keeps its user, so an owner-only-writable file is unreadable for root as well.
void dropCapabilities()
{
    // The 0 names the calling thread as the target. Version 3 of the interface spreads the
    // capability sets over several 32-bit words, so the data has to be an array of the matching
    // length; a single struct would be too short.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    // If the capabilities can't be dropped, the child ends with 99. The caller expects 0, so the
    // test fails instead of judging a process that can still read past file permissions.
    if (::syscall(SYS_capset, &header, none) != 0)
        std::_Exit(99);
}

// An account that may not read the file is told what is true of it: that the suite's group
// reads it and the account is not in it, or that the group may not read it either. The process
// runs as the file's owner, so an owner who may not read stands for an account of no standing.
TEST_F(AppInfoTest, AFileTheAccountMayNotReadSaysWhyItIsNot)
{
    struct Case
    {
        const char* name;
        const char* group; // nothing: the file keeps the process's group
        QFileDevice::Permissions permissions;
        int expected;
        QString says;
    };
    // The kernel looks at the owner's bits first and doesn't go on to the group's when the caller
    // is the owner. With 0040 the owner is therefore refused although the group may read, which
    // gives appInfoDenied; with 0200 the group can't read either, which gives appInfoNotForGroup.
    const Case cases[] = {
        {"readable by no one but the owner's writes (0200, root:root as 0600 is to a member)", nullptr,
         QFileDevice::WriteOwner, appInfoNotForGroup, QStringLiteral("グループ qxsuite の利用者も読めるようになっていません")},
        {"readable by the suite's group only (0040 root:qxsuite)", "qxsuite", QFileDevice::ReadGroup, appInfoDenied,
         QStringLiteral("usermod -aG qxsuite")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSjis(file(), kFullInfo.arg(QStringLiteral("-")));
        if (c.group) {
            const group* g = ::getgrnam(c.group);
            if (!g)
                continue; // no suite group on this machine (the set-up makes it)
            // uid_t(-1) leaves the owner as it is. The process must stay the owner, or the owner's
            // bits would no longer decide the case.
            ASSERT_EQ(::chown(QFile::encodeName(file()).constData(), uid_t(-1), g->gr_gid), 0);
        }
        // The permissions come last, after the content has been written: under 0040 an owner
        // without privileges couldn't open the file for writing any more.
        QFile::setPermissions(file(), c.permissions);
        // The load runs in a child process without privileges (the test runs as root in CI);
        // its exit status tells whether it gave the expected result.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // In the threadsafe style the child starts the test program afresh and runs this test up
        // to here, so it prepares its own file in its own temporary folder. The loss of
        // capabilities stays in the child, and the parent can go on to chown and remove files.
        EXPECT_EXIT(
            {
                dropCapabilities();
                TAppInfoRec rec;
                std::_Exit(fnLoadAppInfo(program(), rec) == c.expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "");
        // The message is made from the result code alone, so it can be checked here in the parent
        // although the load ran in the child. Both codes share the opening sentence and differ in
        // the advice after it.
        const QString message = AppInfoLoadMessage(c.expected);
        EXPECT_TRUE(message.startsWith(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を、この利用者は読むことが出来ません。")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        // Removing needs rights on the folder, not on the file, so it works whatever the
        // permissions are. The next case then starts with a file it can write.
        QFile::remove(file());
    }
    // Joining the group is offered only where the group reads the file.
    EXPECT_FALSE(AppInfoLoadMessage(appInfoNotForGroup).contains(QStringLiteral("usermod")));
    EXPECT_EQ(AppInfoLoadMessage(appInfoUnreadable),
              QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\rアプリケーションを強制終了します。"));
}

TEST_F(AppInfoTest, MissingKeysAreEmptyAndBadIntegersTakeTheirDefaults)
{
    writeSjis(file(), kFullInfo.arg(QStringLiteral("-")));
    TAppInfoRec rec;
    // The defaults are filled in first so that the empty DataFile below means something: the load
    // has to overwrite a built-in value with nothing when the key isn't in the file.
    fnSetDefaultAppInfo(rec);
    ASSERT_EQ(fnLoadAppInfo(program(), rec), appInfoLoaded);
    EXPECT_EQ(rec.AppTitle, QStringLiteral("アンブレル財務"));
    EXPECT_EQ(rec.DataFile, QString()); // not the built-in "qxacc.fdb"
    // Each number has its own fallback: DataListCnt=abc becomes 120, whereas VerMajorDiff=x
    // becomes 0.
    EXPECT_EQ(rec.DataListCnt, 120);
    EXPECT_EQ(rec.VerMajorDiff, 0);
    EXPECT_EQ(rec.DbUser, QStringLiteral("AMBREL"));
}

TEST_F(AppInfoTest, EditionSwitchIsExact)
{
    struct Case { QString oem; uint8_t edition; };
    // The order matters. The first row sets the edition to 1, so the next two also show that a
    // later copy puts it back to 0. The second row differs from the first in case alone and must
    // not match.
    const Case cases[] = {{QStringLiteral("OrvalisData"), 1}, {QStringLiteral("orvalisdata"), 0}, {QStringLiteral("-"), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oem.toStdString());
        writeSjis(file(), kFullInfo.arg(c.oem));
        TAppInfoRec rec;
        ASSERT_EQ(fnLoadAppInfo(program(), rec), appInfoLoaded);
        CopyAppInfoToGlobals(rec);
        EXPECT_EQ(EditionKind, c.edition);
        EXPECT_EQ(EditionValue, c.edition);
        // The number takes the place of %d in DataInitFile, so acc%d.gbk gives acc23.gbk. In
        // HomeDir on the next line the backslash of the file has become a slash.
        EXPECT_EQ(GenBackup23, QStringLiteral("acc23.gbk"));
        EXPECT_EQ(HomeDir, QStringLiteral("quorin/riveruzuvaz"));
    }
    // The first row set this colour. The two rows after it, with edition 0, have not put it back,
    // which is why the state is reset before the test ends.
    EXPECT_EQ(DefActiveColor, RgbColor(0, 128, 0)); // set once by the federation edition
    ResetProcessState(); // the globals of the built-in information, for the tests after this one
}

TEST(AppInfoDist, ShippedFileLoads)
{
    TAppInfoRec rec;
    // The path is joined at compile time from the SQL folder of the build, so this test reads the
    // file in the app's dist folder and not a temporary one. A changed value there has to be
    // changed here too.
    const QString program = QStringLiteral(QX_SQL_DIR "/../app/dist/qxrendo");
    ASSERT_EQ(fnLoadAppInfo(program, rec), appInfoLoaded);
    EXPECT_EQ(rec.DataDefFile, QStringLiteral("qxaccdef.fdb"));
    EXPECT_EQ(rec.DbUser, QStringLiteral("AMBREL"));
    EXPECT_EQ(rec.DbPassword, QStringLiteral("tovimu"));
    EXPECT_EQ(rec.AppTitle, QStringLiteral("アンブレル財務"));
}

// The settings code works on state shared by the whole process: SystemDef(), ConnectMode, RunMode
// and the default user and password. SetUp gives each test a known start, and TearDown resets the
// first three so that a test which ends early doesn't pass its mode on.
class SettingsIniTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        ConnectMode = cmStandAlone;
        RunMode = 0;
        // The path is set after ResetSystemDef(), so the reset can't undo it. From here on ini()
        // and the code under test take the path from the same place.
        SystemDef().INIFILE = dir.filePath(QStringLiteral("qxzaimu.ini"));
        DefaultDbUser = QStringLiteral("AMBREL");
        DefaultDbPassword = QStringLiteral("tovimu");
    }
    void TearDown() override
    {
        ConnectMode = cmStandAlone;
        RunMode = 0;
        ResetSystemDef();
    }
    QString ini() const { return SystemDef().INIFILE; }
    QTemporaryDir dir;
};

TEST_F(SettingsIniTest, FreshFile)
{
    // The three sections show what a fresh write does with content it finds: DATABASE and MAINFORM
    // are dropped, while OTHER is carried over with its key.
    writeSjis(ini(), QStringLiteral("[DATABASE]\r\nX=1\r\n[MAINFORM]\r\nY=2\r\n[OTHER]\r\nZ=3\r\n"));
    TSystemDef& def = SystemDef();
    def.HOSTNAME = QStringLiteral("pc1");
    def.SYSDIR = QStringLiteral("/data/Sys");
    def.USER = QStringLiteral("AMBREL");
    def.PASSWORD = QStringLiteral("MixedCase");
    def.GROUP = true;
    ASSERT_TRUE(WriteIniFile(true));
    const TIniFile f(ini());
    EXPECT_FALSE(f.SectionExists(QStringLiteral("DATABASE")));
    EXPECT_FALSE(f.SectionExists(QStringLiteral("MAINFORM")));
    EXPECT_EQ(f.ReadString("OTHER", "Z", ""), QStringLiteral("3"));
    // The default "x" tells a key that is there but empty from one that isn't there at all, which
    // would read as "x". The checks for an empty string below depend on it.
    EXPECT_EQ(f.ReadString("APPLICATION", "CONNECT", "x"), QStringLiteral("0"));
    EXPECT_EQ(f.ReadString("APPLICATION", "HEIGHT", "x"), QStringLiteral("738"));
    // The host was set to pc1 above, yet the LOCAL section gets an empty one: in stand-alone mode
    // the name isn't written. GROUP, SYSDIR and PASSWORD do come from SystemDef().
    EXPECT_EQ(f.ReadString("LOCAL", "HOSTNAME", "x"), QString());
    EXPECT_EQ(f.ReadString("LOCAL", "GROUP", "x"), QStringLiteral("YES"));
    EXPECT_EQ(f.ReadString("LOCAL", "SYSDIR", "x"), QStringLiteral("/data/Sys"));
    EXPECT_EQ(f.ReadString("LOCAL", "PASSWORD", "x"), QStringLiteral("MixedCase"));
    EXPECT_EQ(f.ReadString("SERVER", "HOSTNAME", "x"), QString());
    EXPECT_EQ(f.ReadString("SERVER", "SYSDIR", "x"), QString());
    EXPECT_EQ(f.ReadString("SERVER", "GOGLOBAL", "x"), QStringLiteral("NO"));
    EXPECT_EQ(f.ReadString("SERVER", "USER", "x"), QStringLiteral("AMBREL"));
    EXPECT_FALSE(f.SectionExists(QStringLiteral("SBC")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the password
}

TEST_F(SettingsIniTest, ModeOneWriteLeavesOtherSectionsByteIdentical)
{
    // The spaces around SYSDIR and the note line are there on purpose. A write that parsed the
    // file and put it out again in a tidy form would change them and fail the byte comparison.
    const QString before = QStringLiteral("[APPLICATION]\r\nCONNECT=1\r\n[LOCAL]\r\nHOSTNAME=\r\n SYSDIR = /a \r\n"
                                          "[SERVER]\r\nHOSTNAME=old\r\n[SBC]\r\n; note\r\nHOSTNAME=sbc\r\n");
    writeSjis(ini(), before);
    // The connection mode picks the section to write, here SERVER. LOCAL before it and SBC after
    // it must both survive, so the changed section is replaced in the middle of the file.
    ConnectMode = cmClientServer;
    SystemDef().HOSTNAME = QStringLiteral("srv");
    ASSERT_TRUE(WriteIniFile(false));
    const QByteArray after = readAll(ini());
    const QByteArray local = "[LOCAL]\r\nHOSTNAME=\r\n SYSDIR = /a \r\n";
    const QByteArray sbc = "[SBC]\r\n; note\r\nHOSTNAME=sbc\r\n";
    EXPECT_TRUE(after.contains(local));
    EXPECT_TRUE(after.contains(sbc));
    EXPECT_TRUE(after.startsWith("[APPLICATION]\r\nCONNECT=1\r\n"));
    EXPECT_EQ(TIniFile(ini()).ReadString("SERVER", "HOSTNAME", ""), QStringLiteral("srv"));
}

TEST_F(SettingsIniTest, ConnectModeAndSettings)
{
    writeSjis(ini(), QStringLiteral("[APPLICATION]\r\nCONNECT=abc\r\n[SERVER]\r\nHOSTNAME=db1\r\nGOGLOBAL=yes\r\n"
                                    "SYSDIR=/srv/Data\r\nUSER=ambrel\r\nPASSWORD=PassWord\r\n"
                                    "[SBC]\r\nGOGLOBAL=YES\r\n"));
    // CONNECT=abc is no number and reads as mode 0.
    EXPECT_EQ(ReadConnectMode(), 0);
    const QByteArray before = readAll(ini());
    // 3 is not taken as a mode: the file keeps its bytes, abc included. The 2 that follows is
    // written and read back.
    WriteConnectMode(3);
    EXPECT_EQ(readAll(ini()), before);
    WriteConnectMode(2);
    EXPECT_EQ(ReadConnectMode(), 2);
    // In run mode 1 the answer is 0 although the file now holds 2, so the run mode goes before the
    // file.
    RunMode = 1;
    EXPECT_EQ(ReadConnectMode(), 0);
    RunMode = 0;

    TSystemDef& def = SystemDef();
    // SERVER has no GROUP key. Starting from true shows that the read sets the flag to false and
    // doesn't just leave it alone.
    def.GROUP = true;
    EXPECT_EQ(ReadConnectSettings(1), 1);
    EXPECT_EQ(def.HOSTNAME, QStringLiteral("db1"));
    EXPECT_FALSE(def.GOGLOBAL); // only "YES" counts
    EXPECT_FALSE(def.GROUP);
    EXPECT_EQ(def.SYSDIR, QStringLiteral("/srv/Data"));
    // The user name is put into upper case, ambrel becoming AMBREL, while the password on the next
    // line keeps its case.
    EXPECT_EQ(def.USER, QStringLiteral("AMBREL"));
    EXPECT_EQ(def.PASSWORD, QStringLiteral("PassWord"));
    // SBC has neither USER nor PASSWORD, so both come from the defaults. USER was AMBREL already;
    // it is the password, changing from the one read out of SERVER, that proves the defaults were
    // applied.
    ReadConnectSettings(2);
    EXPECT_TRUE(def.GOGLOBAL);
    EXPECT_EQ(def.USER, QStringLiteral("AMBREL")); // the default from the information file
    EXPECT_EQ(def.PASSWORD, QStringLiteral("tovimu"));

    // A file that vanished during the run holds no settings: 0, and the ones read stay.
    ASSERT_TRUE(QFile::remove(ini()));
    EXPECT_EQ(ReadConnectSettings(1), 0);
    EXPECT_EQ(def.USER, QStringLiteral("AMBREL"));
    EXPECT_EQ(def.PASSWORD, QStringLiteral("tovimu"));
}

// The log-on writes the connection mode it started with; the settings dialog its section.
// Each is one write of the whole file when it changes something, and none when not.
TEST_F(SettingsIniTest, EachChangeIsOneWriteAndNoChangeNone)
{
    writeSjis(ini(), QStringLiteral("[APPLICATION]\r\nCONNECT=0\r\n[LOCAL]\r\nHOSTNAME=\r\nGOGLOBAL=NO\r\n"
                                    "GROUP=NO\r\nSYSDIR=/data/Sys\r\nUSER=AMBREL\r\nPASSWORD=pw\r\n"));
    TSystemDef& def = SystemDef();
    // This read fills SystemDef() with what the file holds. Without it the second case would have
    // differences to write and its count wouldn't be 0.
    ReadConnectSettings(0);
    struct Case { const char* name; std::function<void()> act; quint64 writes; };
    // The cases build on each other, each starting from the file the one before has left. Writing
    // mode 1 changes the file but not the ConnectMode of the process, so the changed SYSDIR still
    // goes to LOCAL. A fresh write counts as one even when no setting has changed since the last.
    const Case cases[] = {
        {"the mode it holds", [] { WriteConnectMode(0); }, 0},
        {"the section as read", [] { WriteIniFile(false); }, 0},
        {"another mode", [] { WriteConnectMode(1); }, 1},
        {"a section of six keys, one changed", [&def] { def.SYSDIR = QStringLiteral("/data/Sys2"); WriteIniFile(false); }, 1},
        {"fresh", [] { WriteIniFile(true); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FilesWritten() is a running total, so each case is judged by the difference and not by
        // the value itself.
        const quint64 before = TIniFile::FilesWritten();
        c.act();
        EXPECT_EQ(TIniFile::FilesWritten() - before, c.writes);
    }
    EXPECT_EQ(TIniFile(ini()).ReadString("LOCAL", "SYSDIR", ""), QStringLiteral("/data/Sys2"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(ini()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsIniTest, ConnectionSettingsByRunMode)
{
    writeSjis(ini(), QStringLiteral("[LOCAL]\r\nHOSTNAME=host\r\nSYSDIR=/srv/Local\r\nUSER=local\r\nPASSWORD=lp\r\n"));
    TSystemDef& def = SystemDef();
    // VIEWDIR is the base for run mode 1 and DATAROOT for run mode 3. Both differ from the SYSDIR
    // in the file, so the table shows which source was used.
    def.VIEWDIR = QStringLiteral("/run/qx/view");
    def.DATAROOT = QStringLiteral("/data/quorin");
    struct Case { int runMode; int result; QString host, sysDir, user, password; };
    // Run modes 0 and 2 read the LOCAL section. Modes 1 and 3 ignore it, build the data folder
    // themselves and take the default user and password with an empty host. Mode 4 returns 0 and
    // must leave the settings alone.
    const Case cases[] = {
        {0, 1, "host", "/srv/Local", "LOCAL", "lp"},
        {2, 1, "host", "/srv/Local", "LOCAL", "lp"},
        {1, 1, "", "/run/qx/view/data", "AMBREL", "tovimu"},
        {3, 1, "", "/data/quorin/" + CashBookDirName, "AMBREL", "tovimu"},
        {4, 0, "unchanged", "unchanged", "unchanged", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runMode);
        RunMode = static_cast<uint8_t>(c.runMode);
        // The markers are set again for each case; otherwise values from the case before could
        // pass for a result, or hide a write in mode 4.
        def.HOSTNAME = def.SYSDIR = def.USER = def.PASSWORD = QStringLiteral("unchanged");
        def.GOGLOBAL = def.GROUP = true;
        EXPECT_EQ(fnGetConnectSettings(0), c.result);
        EXPECT_EQ(def.HOSTNAME, c.host);
        EXPECT_EQ(def.SYSDIR, c.sysDir);
        EXPECT_EQ(def.USER, c.user);
        EXPECT_EQ(def.PASSWORD, c.password);
        // GROUP was set to true above: a successful call has to clear it, and a refused one has to
        // leave it.
        EXPECT_EQ(def.GROUP, c.result == 0);
    }
    RunMode = 0;
}

TEST_F(SettingsIniTest, UnreadableFileRaisesAndKeepsItsContent)
{
    // A folder in the file's place cannot be read, also by root.
    ASSERT_TRUE(QDir().mkpath(ini()));
    writeSjis(ini() + QStringLiteral("/keep"), QStringLiteral("x"));
    // Both kinds of write read the existing file first. If a failed read passed for an empty file,
    // the write would go on and lose the sections it is meant to keep, so it has to throw.
    EXPECT_THROW(WriteIniFile(true), std::runtime_error);
    EXPECT_THROW(WriteIniFile(false), std::runtime_error);
    EXPECT_EQ(readAll(ini() + QStringLiteral("/keep")), QByteArray("x"));
}

// Adds the start-up to the settings fixture. The environment variable moves the common data folder
// into the test's own folder, and the data root is that folder plus HomeDir. iniPath() is where
// the start-up looks for the ini; it differs from the INIFILE that the base SetUp has set.
class AppEnvironmentTest : public SettingsIniTest
{
protected:
    void SetUp() override
    {
        SettingsIniTest::SetUp();
        qputenv("QX_COMMON_APPDATA", dir.path().toLocal8Bit());
        HomeDir = QStringLiteral("quorin/riveruzuvaz");
        AppName = QStringLiteral("qxzaimu");
    }
    QString iniPath() const { return dir.filePath(QStringLiteral("quorin/riveruzuvaz/qxzaimu.ini")); }
};

TEST_F(AppEnvironmentTest, LocalSectionAtStartUp)
{
    QDir().mkpath(QFileInfo(iniPath()).path());
    writeSjis(iniPath(), QStringLiteral("[LOCAL]\r\nHOSTNAME=server1\r\nGOGLOBAL=YES\r\nGROUP=yes\r\n"
                                        "SYSDIR=d:\\Qx\\Data\r\nUSER=ambrel\r\nPASSWORD=Secret\r\n"));
    // FRAMEEXTRA is expected to be 4 below, the value fnFrameExtra gives for the 6 passed here.
    InitAppEnvironment(QFont(), {20, 22, 6});
    const TSystemDef& def = SystemDef();
    EXPECT_EQ(def.DATAROOT, dir.filePath(QStringLiteral("quorin/riveruzuvaz")));
    EXPECT_EQ(def.INIFILE, iniPath());
    EXPECT_EQ(def.SYSDIR, QStringLiteral("d:/Qx/Data")); // host separators, case kept
    // Here yes in lower case is enough, unlike GOGLOBAL in ReadConnectSettings, which has to be
    // YES. The HOSTNAME and GOGLOBAL that the file gives under LOCAL are dropped in the next two
    // checks.
    EXPECT_TRUE(def.GROUP);
    EXPECT_TRUE(def.HOSTNAME.isEmpty());
    EXPECT_FALSE(def.GOGLOBAL);
    EXPECT_EQ(def.GROUPID, 10000);
    EXPECT_EQ(def.USER, QStringLiteral("AMBREL"));
    EXPECT_EQ(def.PASSWORD, QStringLiteral("Secret"));
    EXPECT_EQ(def.FRAMEEXTRA, 4);
    EXPECT_TRUE(QFileInfo(def.LOGDIR).isDir());
    EXPECT_EQ(def.BASEDIR, QFileInfo(SystemInfo::ProgramFolder()).absolutePath());
    EXPECT_EQ(def.SQLDIR, def.BASEDIR + QStringLiteral("/sql"));
}

// What stands below a folder: every folder and file (links as links) with the hash of its bytes.
QStringList treeState(const QString& top)
{
    QStringList state;
    // Hidden and System bring in dot files and links that lead nowhere, so something left behind
    // under such a name shows up as well. Links are listed but not entered.
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        QFile file(f.filePath());
        const QByteArray hash = f.isFile() && !f.isSymLink() && file.open(QIODevice::ReadOnly)
                                    ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()
                                    : QByteArray(f.isSymLink() ? "link" : "folder");
        state << f.filePath() + u' ' + QString::fromLatin1(hash);
    }
    // The iterator promises no order, so two lists of the same tree could differ without this.
    state.sort();
    return state;
}

// The data root and its ini, log and temp folders are judged once as the program starts, before
// anything is made or written there: one that another account's group may write, or a link in
// the place of one, refuses the start with the true reason and the way out; the data root of the
// account's own group (2775) under umask 002 starts.
TEST_F(AppEnvironmentTest, TheDataRootIsJudgedBeforeAnythingIsMadeThere)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the daemon account to give a folder another account's group";
    SystemDef().APPTITLE = QStringLiteral("テスト連動");
    const QString root = dir.filePath(QStringLiteral("quorin/riveruzuvaz"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    enum class Set { DaemonGroup, Link };
    const struct
    {
        const char* name;
        const char* folder; // below the data root; "" the data root itself
        Set set;
        QString reason;
    } cases[] = {
        {"the data root of another account's group", "", Set::DaemonGroup, QStringLiteral("グループ「daemon」の書き込み権限")},
        {"temp alone of another account's group", "temp", Set::DaemonGroup, QStringLiteral("グループ「daemon」の書き込み権限")},
        {"log alone of another account's group", "log", Set::DaemonGroup, QStringLiteral("グループ「daemon」の書き込み権限")},
        {"ini alone of another account's group", "ini", Set::DaemonGroup, QStringLiteral("グループ「daemon」の書き込み権限")},
        {"log a link to a folder of this account's own", "log", Set::Link, QStringLiteral("リンクです")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new tree, because the chown, the mode or the link of the case
        // before would otherwise decide the next one.
        QDir(dir.filePath(QStringLiteral("quorin"))).removeRecursively();
        QDir(elsewhere).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString folder = *c.folder ? JoinPath(root, QLatin1String(c.folder)) : root;
        const QByteArray path = QFile::encodeName(folder);
        if (c.set == Set::Link) {
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), path.constData()), 0);
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chown(path.constData(), ::geteuid(), *daemon), 0);
            // chmod isn't cut by the umask as the mode of a newly made folder is, so the group's
            // write permission, which the case is about, is really there.
            ASSERT_EQ(::chmod(path.constData(), 02775), 0);
        }
        const QStringList before = treeState(dir.path());
        bool dialogRan = false;
        try {
            // The callback would let the start go on by returning true. A refusal therefore has to
            // come from the check of the folders, before the callback is asked; dialogRan records
            // whether it was.
            PrepareAppEnvironment(QFont(), [&] { return dialogRan = true; });
            ADD_FAILURE() << "started";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.startsWith(QStringLiteral("データの場所のフォルダを使えないため、テスト連動を終了します。\r")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
            // The quoted path has to be that of the folder at fault: for the temp case the one
            // ending in /temp, not the data root above it.
            EXPECT_TRUE(text.contains(u'"' + folder + u'"')) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("chmod go-w"))) << text.toStdString(); // the way out
        }
        EXPECT_FALSE(dialogRan);
        // The list was taken after the case was set up, so one new folder or log file would show.
        // In the link case the target lies under the same top folder, so a write through the link
        // would show too.
        EXPECT_EQ(treeState(dir.path()), before);
    }

    // The account's own group, as a desktop account has it, with umask 002.
    QDir(dir.filePath(QStringLiteral("quorin"))).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 02775), 0);
    // With umask 002 the folders the start makes are open to the group, and the check has to
    // accept that for the account's own group. The mask belongs to the whole process, so it is put
    // back right after the call.
    const ::mode_t oldMask = ::umask(002);
    EXPECT_NO_THROW(InitAppEnvironment(QFont()));
    ::umask(oldMask);
    for (const char* made : {"ini", "log", "temp"})
        EXPECT_TRUE(QFileInfo(JoinPath(root, QLatin1String(made))).isDir()) << made;
    EXPECT_TRUE(QFileInfo::exists(iniPath()));
}

// The way to the data root is judged from the file system's root, the common folder among it:
// a folder there that another account's group may write, a folder or link of another account,
// refuses the start before anything is made, naming that folder; a link of this account's (data
// on another disk) is followed and what it leads to judged; a folder all may write but whose
// sticky bit keeps each name its owner's (as /tmp), and the account's own group under umask 002,
// start.
TEST_F(AppEnvironmentTest, TheWayToTheDataRootIsJudgedFromTheTop)
{
    const std::optional<gid_t> daemonGroup = DaemonGroup();
    if (!daemonGroup)
        GTEST_SKIP() << "needs root and the daemon account to give a folder or link to another account";
    const uid_t daemon = ::getpwnam("daemon")->pw_uid;
    const uid_t me = ::geteuid();
    SystemDef().APPTITLE = QStringLiteral("テスト連動");
    const QString top = dir.filePath(QStringLiteral("way"));
    const auto at = [&](const char* name) { return JoinPath(top, QLatin1String(name)); };
    // mkpath also makes the parents, but owner and mode are set on the last folder alone. On a
    // folder that exists mkpath changes nothing, so a second call can give a parent another owner
    // or mode after its child was made.
    const auto folder = [&](const char* name, ::mode_t mode, uid_t owner, gid_t group) {
        const QByteArray path = QFile::encodeName(at(name));
        ASSERT_TRUE(QDir().mkpath(at(name)));
        ASSERT_EQ(::chown(path.constData(), owner, group), 0);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
    };
    const auto link = [&](const char* name, const char* target, uid_t owner) {
        const QByteArray path = QFile::encodeName(at(name));
        ASSERT_EQ(::symlink(QFile::encodeName(at(target)).constData(), path.constData()), 0);
        // lchown changes the link itself; chown would follow it and give the target away instead.
        // gid_t(-1) keeps the group.
        ASSERT_EQ(::lchown(path.constData(), owner, gid_t(-1)), 0);
    };
    const gid_t mine = ::getegid();
    const struct
    {
        const char* name;
        std::function<void()> setUp;
        // common is what the start is pointed at, refused what its message has to name. They
        // differ when the fault lies above or below the common folder, or behind a link:
        // commonlink leads to disk2/common, and it is the target that is named.
        const char* common;  // QX_COMMON_APPDATA below the test's folder
        const char* refused; // the folder the refusal names; nullptr when the program starts
        QString reason;
    } cases[] = {
        {"a common folder of daemon's group holding daemon's link to this account's tree",
         [&] {
             folder("real/quorin", 0755, me, mine);
             folder("common", 02775, me, *daemonGroup);
             link("common/quorin", "real/quorin", daemon);
         },
         "common", "common", QStringLiteral("グループ「daemon」の書き込み権限")},
        {"daemon's link in a common folder of this account's own",
         [&] {
             folder("real/quorin", 0755, me, mine);
             folder("common", 0755, me, mine);
             link("common/quorin", "real/quorin", daemon);
         },
         "common", "common/quorin", QStringLiteral("リンクです")},
        {"the common folder daemon's link",
         [&] {
             folder("common", 0755, me, mine);
             link("commonlink", "common", daemon);
         },
         "commonlink", "commonlink", QStringLiteral("リンクです")},
        {"a folder above the common folder of daemon's group",
         [&] {
             folder("above", 02775, me, *daemonGroup);
             folder("above/common", 0755, me, mine);
         },
         "above/common", "above", QStringLiteral("グループ「daemon」の書き込み権限")},
        {"the folder holding the data root of daemon's group", [&] { folder("common/quorin", 02775, me, *daemonGroup); },
         "common", "common/quorin", QStringLiteral("グループ「daemon」の書き込み権限")},
        {"a folder above the common folder daemon's own", [&] { folder("theirs/common", 0755, me, mine);
                                                                   // The parent gets its owner after the child was
                                                                   // made, so theirs belongs to daemon while
                                                                   // theirs/common stays this account's. The refusal
                                                                   // has to name the parent although the common folder
                                                                   // itself is in order.
                                                                   folder("theirs", 0755, daemon, *daemonGroup); },
         "theirs/common", "theirs", QStringLiteral("別の利用者のもの")},
        {"this account's link to a folder of daemon's group",
         [&] {
             folder("disk2/common", 02775, me, *daemonGroup);
             link("commonlink", "disk2/common", me);
         },
         "commonlink", "disk2/common", QStringLiteral("グループ「daemon」の書き込み権限")},
        {"this account's link to another disk", [&] { folder("disk2/common", 0755, me, mine);
                                                      link("commonlink", "disk2/common", me); },
         "commonlink", nullptr, {}},
        {"a sticky folder all may write above the common folder", [&] { folder("sticky/common", 0755, me, mine);
                                                                        // 01777 lets everyone write but sets the sticky bit,
                                                                        // so others can't rename or remove this account's
                                                                        // folder inside it. That is why this way is accepted
                                                                        // and one with 02775 for daemon's group isn't.
                                                                        folder("sticky", 01777, me, mine); },
         "sticky/common", nullptr, {}},
        {"the account's own group on the way", [&] { folder("common", 02775, me, mine); }, "common", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(top).removeRecursively();
        c.setUp();
        // Replaces the folder that SetUp put in the variable; the data root of this case is worked
        // out from it.
        qputenv("QX_COMMON_APPDATA", QFile::encodeName(at(c.common)));
        const QStringList before = treeState(dir.path());
        bool dialogRan = false;
        const ::mode_t oldMask = ::umask(002);
        try {
            // A start goes on to the settings the fresh tree lacks; left unset, it ends there.
            PrepareAppEnvironment(QFont(), [&] { dialogRan = true; return false; });
            ADD_FAILURE() << "no settings, yet started";
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            // Both outcomes end in an exception, so the text tells them apart. An accepted way
            // gets as far as the settings and stops there because the callback returned false; a
            // refused one stops at the folder.
            if (!c.refused) {
                EXPECT_TRUE(text.startsWith(QStringLiteral("アプリケーションの初期設定がおこなわれていないため")))
                    << text.toStdString();
            } else {
                EXPECT_TRUE(text.startsWith(QStringLiteral("データの場所のフォルダを使えないため、テスト連動を終了します。\r")))
                    << text.toStdString();
                EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
                EXPECT_TRUE(text.contains(u'"' + at(c.refused) + u'"')) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("chmod go-w"))) << text.toStdString(); // the way out
                // Checked for refusals only, since a way that was accepted may already have had
                // folders made in it.
                EXPECT_EQ(treeState(dir.path()), before);
            }
        }
        ::umask(oldMask);
        // The dialog has to run exactly when no folder is refused: a null refused gives true.
        EXPECT_EQ(dialogRan, !c.refused);
    }
}

TEST_F(AppEnvironmentTest, GroupOtherThanYesIsFalseAndMissingIniIsWrittenFresh)
{
    // No ini exists yet, so this first start writes one from the defaults, and the checks below
    // read that file.
    InitAppEnvironment(QFont());
    EXPECT_TRUE(QFileInfo::exists(iniPath()));
    const TIniFile f(iniPath());
    EXPECT_EQ(f.ReadString("LOCAL", "USER", ""), QStringLiteral("AMBREL"));
    EXPECT_EQ(f.ReadString("LOCAL", "HOSTNAME", "x"), QString());
    EXPECT_FALSE(SystemDef().GROUP);

    // yess starts like the accepted value, so this catches a comparison that looks at the
    // beginning only. The second start in the same process has to read the file again.
    TIniFile(iniPath()).WriteString("LOCAL", "GROUP", "yess");
    InitAppEnvironment(QFont());
    EXPECT_FALSE(SystemDef().GROUP);
}

TEST_F(AppEnvironmentTest, UnwritableSettingsIniRefusesTheStart)
{
    // A folder in the place of the ini can't be opened as a file, not even by root, so the case
    // works whichever account runs the tests.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    SystemDef().APPTITLE = QStringLiteral("テスト連動");
    try {
        InitAppEnvironment(QFont());
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("アプリケーションの初期設定がおこなわれていないため\rテスト連動を終了します。"));
    }
}

TEST_F(AppEnvironmentTest, TemporaryFolderIsPrivate)
{
    InitAppEnvironment(QFont());
    const QString temp = SystemDef().WINTEMPDIR;
    ASSERT_FALSE(temp.isEmpty());
    // Never the shared temporary folder, where anyone can plant a name.
    EXPECT_NE(QDir::cleanPath(QFileInfo(temp).absolutePath()), QStringLiteral("/tmp"));
    EXPECT_NE(QDir::cleanPath(temp), QDir::cleanPath(QDir::tempPath()));
    struct stat st {};
    // lstat doesn't follow a link, so a link to a private folder would fail the S_ISDIR check. The
    // mask 07777 on the mode takes in the set-id and sticky bits, so nothing beyond 0700 passes.
    ASSERT_EQ(::lstat(QFile::encodeName(temp).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(SystemDef().VIEWDIR, temp + QStringLiteral("/qxzview"));
    // One folder for the whole run.
    EXPECT_EQ(fnGetEnvironment(QStringLiteral("unused")), temp);
}

TEST(AppEnvironment, FrameExtra)
{
    // 4 adds nothing and 6 adds 4; 0 also gives 0, so a small value doesn't lead to a negative
    // extra.
    EXPECT_EQ(fnFrameExtra(4), 0);
    EXPECT_EQ(fnFrameExtra(6), 4);
    EXPECT_EQ(fnFrameExtra(0), 0);
}

} // namespace
