// The program's road end to end, run offscreen on fixture data: the real start-up, log-on,
// data selection, pages and export, with a fake calling program on the caller link.

#include "app/tests/WizardTestSupport.h"
#include "core/AppGlobals.h"
#include "tools/testsupport/FileIfMissing.h"

#include <sys/stat.h>

#include <tuple>

namespace {

// The demo's corporation, whose assets cover every depreciation method.
TEST_F(WizardOnDemoData, WithoutCallerTheFilePageNamesTheFileAndSuccessIsAnnounced)
{
    UiDriver driver;
    ExportScriptOptions o;
    o.exportFile = outFile();
    AddExportSteps(driver, o);
    run(driver, {});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(messages(), QStringList{kCreated});
    const QByteArray xml = readFile(o.exportFile);
    ASSERT_FALSE(xml.isEmpty());
    // QX_UPDATE_GOLDEN=1 rewrites the file for a new review.
    const QString golden = QStringLiteral(QX_APP_GOLDEN_DIR "/e2e-demo.xml");
    if (qEnvironmentVariableIntValue("QX_UPDATE_GOLDEN") == 1) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(xml);
    }
    EXPECT_EQ(xml, readFile(golden));
}

TEST_F(WizardEndToEnd, CallerIsDisabledDuringTheRunAndToldTheResult)
{
    FakeCaller caller(4242);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{}); // no file page with a caller
    run(driver, {QStringLiteral("4242,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(messages().isEmpty()); // a successful run with a caller is silent
    EXPECT_TRUE(QFile::exists(outFile()));
    const QStringList lines = caller.Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("disable"));
    EXPECT_TRUE(lines.contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0"));
}

// Cancelling a second choice keeps the data set chosen first: it is connected again and
// the export reads it.
TEST_F(WizardEndToEnd, CancellingASecondChoiceKeepsTheFirstDataSet)
{
    FakeCaller caller(4247);
    UiDriver driver;
    ExportScriptOptions o;
    o.chooseAgainAndCancel = true;
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4247,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFile::exists(outFile()));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0"));
}

TEST_F(WizardEndToEnd, CloseFromTheCallerEndsWithResultOne)
{
    FakeCaller caller(4243);
    UiDriver driver;
    ExportScriptOptions o;
    o.pressFinish = false;
    AddExportSteps(driver, o);
    driver.Step(QStringLiteral("caller closes"), [] { return true; }, [&] { caller.Close(); });
    run(driver, {QStringLiteral("4243,32768,9,%1").arg(outFile())});
    EXPECT_FALSE(QFile::exists(outFile()));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 9 1"));
}

TEST_F(WizardEndToEnd, ASaveFailureIsAFailureNeverASuccess)
{
    FakeCaller caller(4244);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    const QString unwritable = QDir(m_runtime->path()).filePath(QStringLiteral("missing/folder/hojin.xml"));
    run(driver, {QStringLiteral("4244,32768,5,%1").arg(unwritable)});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_FALSE(messages().contains(kCreated));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(), kFailed);
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
}

TEST_F(WizardEndToEnd, SecondInstanceIsRefused)
{
    OtherProcessHolds running(QStringLiteral("VELKARN_RENDO"));
    EXPECT_EQ(RunProgram(app(), {}), 0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("アプリケーションは既に起動しています。")});
}

TEST_F(WizardEndToEnd, SuiteRunningIsRefusedBeforeAnythingElse)
{
    OtherProcessHolds suite(QStringLiteral("TALVINE000"));
    EXPECT_EQ(RunProgram(app(), {}), 0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Corvana財務が起動しています。同時に起動することは出来ません。")});
    EXPECT_FALSE(NamedMutex::Exists(QStringLiteral("VELKARN_RENDO")));
}

// No settings ini: the start-up opens the database-server settings; cancelled, the program
// refuses to start, naming itself.
TEST_F(WizardEndToEnd, ACancelledSettingsDialogRefusesTheStartNamingTheProgram)
{
    ASSERT_TRUE(QFile::remove(QDir(FixtureLayout::DataRoot(m_folder->Root())).filePath(QStringLiteral("qxzaimu.ini"))));
    UiDriver driver;
    driver.Step(QStringLiteral("settings dialog"), [] { return UiDriver::Window(QStringLiteral("TAppIniCreateBox")) != nullptr; },
                [] { UiDriver::Click(UiDriver::Child(QStringLiteral("TAppIniCreateBox"), QStringLiteral("btnCancel"))); });
    run(driver, {});
    EXPECT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(messages(), QStringList{QStringLiteral(
                              "アプリケーションの初期設定がおこなわれていないため\rベルカーン連動コンポーネントを終了します。")});
}

TEST_F(WizardEndToEnd, TwoArgumentsAreRefused)
{
    EXPECT_NE(RunProgram(app(), {QStringLiteral("1,2,3,a.xml"), QStringLiteral("x")}), 0);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。")});
}

TEST_F(WizardEndToEnd, AnEarlyHaltStillReleasesTheCallerWithResultTwo)
{
    // An installed suite older than 10.0.0 ends the program while the form is made.
    DemoEnvironment::Write(m_folder->Root(), m_folder->SysDir(), QStringLiteral("9.5.0"));
    FakeCaller caller(4245);
    EXPECT_NE(RunProgram(app(), {QStringLiteral("4245,32768,5,%1").arg(outFile())}), 0);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(QStringLiteral("このアプリケーションはインストールされている「")));
    const QStringList lines = caller.Lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
}

// The file named for the export is never a data set's own file: named by the caller or typed
// on the file page, the chosen set's database or information file, or a database under a name
// of its own, is refused before anything is written over it, and the run ends as a failure.
class DataSetFileAsExport : public WizardEndToEnd, public ::testing::WithParamInterface<std::tuple<bool, const char*>>
{
};

TEST_P(DataSetFileAsExport, IsRefusedAndTheFileStays)
{
    const auto [byCaller, name] = GetParam();
    const QString target = QDir(m_folder->DataSetFolder()).filePath(QString::fromLatin1(name));
    // A database under a name of its own (a rebuild's safety copy) is known by its content.
    if (QString::fromLatin1(name).endsWith(QLatin1String(".fd_"))) {
        ASSERT_TRUE(QFile::copy(m_folder->AccountingDatabase(1), target));
    }
    ASSERT_TRUE(MakeFileIfMissing(target));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &before), 0);
    FakeCaller caller(4250);
    UiDriver driver;
    ExportScriptOptions o;
    if (!byCaller)
        o.exportFile = target;
    AddExportSteps(driver, o);
    run(driver, byCaller ? QStringList{QStringLiteral("4250,32768,5,%1").arg(target)} : QStringList{});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_FALSE(messages().contains(kCreated));
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_EQ(messages().last(), kFailed);
    EXPECT_TRUE(messages().contains(QStringLiteral("指定されたファイルは会計データのファイルのため、出力先にできません。\r%1\r"
                                                   "別のファイル名を指定して、もう一度実行して下さい。")
                                        .arg(target)))
        << qPrintable(messages().join(u'|'));
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &after), 0);
    // The information file the program itself writes anew as it uses the set; the database is
    // the very file it was.
    if (QString::fromLatin1(name) != DataIniFileName) {
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_FALSE(readFile(target).startsWith("<?xml"));
    if (byCaller) {
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    }
}

INSTANTIATE_TEST_SUITE_P(CallerOrOperator, DataSetFileAsExport,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("qxacc.fdb", "qxacc.ini", "qxacc.fd_")));

class WizardWithoutAssets : public WizardEndToEnd
{
protected:
    void SetUp() override
    {
        FixtureSystem sys;
        sys.dataSets.front().assets.clear();
        setUpWith(sys);
    }
};

TEST_F(WizardWithoutAssets, NoAssetIsInformationAndTheWizardStaysOpen)
{
    FakeCaller caller(4246);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    // Still on the summary after Finish: the operator cancels.
    driver.Step(QStringLiteral("cancel"), [&] { return messages().size() == 1; },
                [] { UiDriver::Click(UiDriver::Child(QStringLiteral("Form1"), QStringLiteral("btnCancel"))); });
    run(driver, {QStringLiteral("4246,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_GE(messages().size(), 1);
    EXPECT_EQ(messages().first(), QStringLiteral("対象の減価償却資産が登録されていません。\r\r"));
    EXPECT_FALSE(QFile::exists(outFile()));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
}

} // namespace
