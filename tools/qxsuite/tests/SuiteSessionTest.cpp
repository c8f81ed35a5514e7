// The suite stand-in run offscreen on fixture data: the wizard's log-on, then the module
// named on the command line with its parameter lines.

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/tests/AppTestApp.h"
#include "core/TSystemDef.h"
#include "print/TImageDispForm.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TLogonBox.h"
#include "selection/TUpPasswordBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TxPlButton.h"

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

TEST_F(SuiteSession, OpensTheExchangeModules)
{
    {
        // Nobody else is logged on: the list closes unseen and answers 0.
        UiDriver driver;
        addLogOn(driver);
        EXPECT_EQ(run(driver, {QStringLiteral("WebMenuL")}), 0);
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_TRUE(recorder.texts().isEmpty());
        ResetSystemDef();
    }
    {
        // No data set: the data send finds no communication ID.
        UiDriver driver;
        addLogOn(driver);
        EXPECT_EQ(run(driver, {QStringLiteral("QmDataTusin"), QStringLiteral("SyoriType=1")}), -1);
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_EQ(recorder.texts(),
                  QStringList{QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ")});
    }
}

// The suite's management-analysis application (run mode 2) confirms the fixed operator's
// password instead of an operator log-on; without a stored password one is set first.
TEST_F(SuiteSession, RunModeTwoConfirmsThePasswordOfTheFixedOperator)
{
    recorder.onDialog = [](QObject* dialog) {
        auto* box = qobject_cast<TUpPasswordBox*>(dialog);
        if (!box)
            return int(mrOk);
        box->findChild<QLineEdit*>(QStringLiteral("txtPasswordNew1"))->setText(QStringLiteral("abc1"));
        box->findChild<QLineEdit*>(QStringLiteral("txtPasswordNew2"))->setText(QStringLiteral("abc1"));
        box->btnOkClick();
        return box->result();
    };
    UiDriver driver;
    driver.Step(QStringLiteral("password confirmation"),
                [] { return activeModal<TLogonBox>() && activeModal<TLogonBox>()->findChild<QWidget*>(QStringLiteral("OKBtn"))->isEnabled(); },
                [] {
                    TLogonBox* box = activeModal<TLogonBox>();
                    UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("abc1"));
                    UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
                });
    QString operatorName;
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&] {
        operatorName = SystemDef().OPNAME;
        UiDriver::Key(activeModal<TDataSentakuBox>(), Qt::Key_Escape);
    });
    const int result = run(driver, {QStringLiteral("--run-mode"), QStringLiteral("2"), QStringLiteral("QmDataSenkaku"),
                                    QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(operatorName, QStringLiteral("経営ミロベイン"));
    EXPECT_EQ(result, 2);
    RunMode = 0;
}

// F8 of the suite's data selection: the list's print dialog, then the preview of the list.
TEST_F(SuiteSession, F8OfTheDataSelectionPreviewsTheList)
{
    QStringList shown;
    recorder.onDialog = [&shown](QObject* dialog) {
        if (auto* print = qobject_cast<TDataSentakuPrintDlg*>(dialog)) {
            print->open();
            shown << print->windowTitle();
            print->findChild<TxPlButton*>(QStringLiteral("btnPreview"))->Click();
            return print->result();
        }
        if (auto* preview = qobject_cast<TImageDispForm*>(dialog)) {
            preview->show();
            QApplication::setActiveWindow(preview);
            shown << preview->windowTitle() + QLatin1Char('|') + preview->findChild<QLabel*>(QStringLiteral("lblPage"))->text();
            preview->close();
            return int(mrOk);
        }
        return int(mrOk);
    };
    UiDriver driver;
    addLogOn(driver);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [] {
        auto* box = activeModal<TDataSentakuBox>();
        UiDriver::Key(box->findChild<QWidget*>(QStringLiteral("PerfectGrid1")), Qt::Key_F8);
        UiDriver::Key(box, Qt::Key_Escape);
    });
    run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("データリストの印刷"));
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("印刷プレビュー|1 / "))) << qPrintable(shown[1]);
}

} // namespace
