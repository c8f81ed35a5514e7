// The suite stand-in run offscreen on fixture data: the wizard's log-on, then the module
// named on the command line with its parameter lines.

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/tests/AppTestApp.h"
#include "core/TSystemDef.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TLogonBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

template <class T>
T* activeModal()
{
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

void addLogOn(UiDriver& driver, const QString& password = QStringLiteral("pass"))
{
    driver.Step(QStringLiteral("log-on box"), [] { return activeModal<TLogonBox>() != nullptr; }, [password] {
        TLogonBox* box = activeModal<TLogonBox>();
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), QStringLiteral("10"));
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), password);
        UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
    });
}

class SuiteSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        m_runtime = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
        m_folder = std::make_unique<FixtureTestFolder>(DemoEnvironment::DemoSystem());
        DemoEnvironment::Write(m_folder->Root(), m_folder->SysDir());
        ResetSystemDef();
    }

    int run(UiDriver& driver, const QStringList& args)
    {
        const SuiteArgs parsed = ParseSuiteArgs(args);
        EXPECT_TRUE(parsed.Valid) << qPrintable(parsed.Error);
        driver.Start();
        return RunSuite(TestApp(), parsed);
    }

    std::unique_ptr<QTemporaryDir> m_runtime;
    std::unique_ptr<FixtureTestFolder> m_folder;
    MessageRecorder recorder;
};

TEST_F(SuiteSession, OpensTheDataSelectionWithItsParameterLinesAfterTheLogOn)
{
    const std::pair<const char*, TSyoriType> cases[] = {{"SyoriType=0", syoriSelect}, {"SyoriType=4", syoriTarget}};
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        UiDriver driver;
        addLogOn(driver);
        TSyoriType type = syoriSelectOnly;
        bool loggedOnWhileOpen = false;
        driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&] {
            auto* box = activeModal<TDataSentakuBox>();
            type = box->FSyoriType;
            loggedOnWhileOpen = SystemDef().OPNO != 0;
            UiDriver::Key(box, Qt::Key_Escape);
        });
        const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QLatin1String(line)});
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_TRUE(loggedOnWhileOpen);
        EXPECT_EQ(type, expected);
        EXPECT_EQ(result, 2); // closed with Esc
        EXPECT_TRUE(recorder.texts().isEmpty());
        ResetSystemDef();
    }
}

TEST_F(SuiteSession, RefusedLogOnOpensNothing)
{
    UiDriver driver;
    driver.Step(QStringLiteral("log-on box"), [] { return activeModal<TLogonBox>() != nullptr; },
                [] { activeModal<TLogonBox>()->reject(); });
    const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(result, -1);
}

TEST_F(SuiteSession, AnUnregisteredModuleGetsTheLaunchersMessage)
{
    UiDriver driver;
    addLogOn(driver);
    const int result = run(driver, {QStringLiteral("QmKihonWiz")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(recorder.contains(QStringLiteral("処理を起動するためのインターフェースが実装されていません。")));
}

} // namespace
