// The program in client-server mode when the database server goes away: during the
// export, before the close, and after the file was written. Nothing aborts, the caller is
// enabled and told a result, and no half-written file is left. Stops and restarts the
// shared loopback server, so this program runs alone (RUN_SERIAL).

#include "app/tests/WizardTestSupport.h"

#include "platform/text/TIniFile.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/ServerControl.h"
#include "tools/fixture/ServerEnv.h"

namespace {

class WizardServerLost : public WizardEndToEnd
{
protected:
    // The data place is reached through the server: in a folder its file routines reach.
    static void SetUpTestSuite() { FixturesIntoFileOpsRoot(); }
    static void TearDownTestSuite() { FixturesBackFromFileOpsRoot(); }
    void SetUp() override
    {
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        WizardEndToEnd::SetUp();
        // Client-server mode through the server's name, so that connections go over TCP.
        TIniFile ini(FixtureLayout::DataRoot(m_folder->Root()) + QStringLiteral("/qxzaimu.ini"));
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("LOCAL"), QStringLiteral("HOSTNAME"), server.NamedHost());
        const QString section = QStringLiteral("SERVER");
        ini.WriteString(section, QStringLiteral("HOSTNAME"), server.NamedHost());
        ini.WriteString(section, QStringLiteral("GOGLOBAL"), QStringLiteral("NO"));
        ini.WriteString(section, QStringLiteral("GROUP"), QStringLiteral("NO"));
        ini.WriteString(section, QStringLiteral("SYSDIR"), m_folder->SysDir());
        ini.WriteString(section, QStringLiteral("USER"), server.user);
        ini.WriteString(section, QStringLiteral("PASSWORD"), server.password);
    }
    void TearDown() override
    {
        if (!serverUp) {
            EXPECT_TRUE(StartLoopbackServer());
        }
        WizardEndToEnd::TearDown();
    }
    void stop()
    {
        serverUp = false;
        ASSERT_TRUE(StopLoopbackServer());
    }
    QString velkarnIni() const { return m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/ini/Velkarn.ini"); }

    ServerEnv server;
    bool serverUp = true;
};

TEST_F(WizardServerLost, ServerGoneDuringTheExportIsAFailure)
{
    FakeCaller caller(4301);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page5");
    o.atStop = [this] {
        stop();
        UiDriver::Click(UiDriver::Child(QStringLiteral("Form1"), QStringLiteral("Button2")));
    };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4301,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().contains(kFailed)) << qPrintable(messages().join(QLatin1Char('|')));
    EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    EXPECT_FALSE(QFile::exists(outFile()));
    EXPECT_TRUE(QDir(m_runtime->path()).entryList({QStringLiteral("hojin.xml*")}, QDir::Files).isEmpty());
}

TEST_F(WizardServerLost, ServerGoneBeforeTheCloseStillAnswersTheCaller)
{
    FakeCaller caller(4302);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page5");
    o.atStop = [this, &caller] {
        stop();
        caller.Close();
    };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4302,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
    EXPECT_FALSE(QFile::exists(outFile()));
}

// The file is complete when the server goes: the close fails, the file stays whole and
// the settings are kept.
TEST_F(WizardServerLost, ServerGoneAfterTheFileWasWrittenKeepsTheFile)
{
    recorder.onShown = [this](const TMessage& m) {
        if (m.text == kCreated && serverUp)
            stop();
    };
    UiDriver driver;
    ExportScriptOptions o;
    o.exportFile = outFile();
    AddExportSteps(driver, o);
    run(driver, {});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().first(), kCreated) << qPrintable(messages().join(QLatin1Char('|')));
    EXPECT_FALSE(serverUp);
    const QByteArray xml = readFile(outFile());
    EXPECT_TRUE(xml.startsWith("<?xml")) << xml.left(80).constData();
    EXPECT_TRUE(xml.trimmed().endsWith("</REPORT>")) << xml.right(80).constData();
    EXPECT_EQ(TIniFile(velkarnIni()).ReadString(QStringLiteral("HOJINZEI_G"), QStringLiteral("EXPORTFILE"), {}), outFile());
}

} // namespace
