// The suite stand-in run offscreen on fixture data: the wizard's log-on, then the module
// named on the command line with its parameter lines.

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QColor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <utility>

#include "app/tests/AppTestApp.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "linkage/THojinZeiGenkaDataExport.h"
#include "platform/xml/TXmlSaveDoc.h"
#include "dbupdate/TDbUpdateBox.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/grid/TPerfectGrid.h"
#include "platform/text/TIniFile.h"
#include "print/TImageDispForm.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSentakuPrintDlg.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/TFileOperationBox.h"
#include "selection/TLogonBox.h"
#include "selection/TUpPasswordBox.h"
#include "tools/e2e/DemoEnvironment.h"
#include "tools/e2e/ExportScript.h"
#include "tools/e2e/UiDriver.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/qxsuite/SuiteArgs.h"
#include "tools/qxsuite/SuiteSession.h"
#include "tools/testsupport/BrokenLibrary.h"
#include "tools/testsupport/MessageRecorder.h"
#include "tools/testsupport/SilentServer.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/XInputChild.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/TMessageBox.h"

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

// The log-on's attach to a server that takes the connection and never answers: the log-on
// window still takes Cancel, the run ends refused long before the attach's bound, with no box,
// and the attach left behind ends by itself once the server goes.
TEST_F(SuiteSession, ALogOnAttachThatNeverEndsStillTakesCancel)
{
    {
        SilentServer server;
        ASSERT_TRUE(server.Listening());
        TIniFile ini(m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini"));
        for (const char* section : {"SERVER", "LOCAL"}) // the start reads the server's name in LOCAL
            ini.WriteString(QLatin1String(section), QStringLiteral("HOSTNAME"), server.Host());
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("SYSDIR"), m_folder->SysDir());
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("USER"), QStringLiteral("AMBREL"));
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("1"));
        UiDriver driver;
        addLogOn(driver);
        const auto attaching = [] {
            TLogonBox* box = activeModal<TLogonBox>();
            return box && !box->findChild<QPushButton*>(QStringLiteral("OKBtn"))->isEnabled();
        };
        // Return and Space meanwhile, where the focus is: they neither cancel the log-on nor
        // press anything; Esc does cancel it.
        bool keptByReturn = false;
        driver.Step(QStringLiteral("log-on box, OK's attach waiting"), attaching, [&] {
            TLogonBox* box = activeModal<TLogonBox>();
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : box, key);
            keptByReturn = activeModal<TLogonBox>() == box && box->isVisible() && attaching();
            UiDriver::Key(box, Qt::Key_Escape);
        });
        QElapsedTimer clock;
        clock.start();
        const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_EQ(result, -1);
        EXPECT_LT(clock.elapsed(), 20000) << "the wait ran to its bound";
        EXPECT_TRUE(keptByReturn);
        EXPECT_TRUE(recorder.texts().isEmpty()) << qPrintable(recorder.texts().join(u'|'));
    }
    QElapsedTimer gone;
    gone.start();
    while (FbDatabase::AttachesLeftRunning() > 0 && gone.elapsed() < 60000)
        QThread::msleep(50);
    EXPECT_EQ(FbDatabase::AttachesLeftRunning(), 0);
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

// One statement on a fixture database, opened embedded; the first column of its first row.
QString runOn(const QString& path, const QString& sql)
{
    FbDatabase db;
    Fixture::OpenDatabase(db, path);
    FbTransaction tr(db, FbTransaction::ReadCommitted);
    FbTransactionGuard guard(tr);
    FbQuery q(guard, sql);
    q.ExecQuery();
    const QString first = q.FieldCount() > 0 && !q.Eof() ? q.Field(0).AsString() : QString();
    guard.Commit();
    return first;
}

// The system database as an old installation left it: version 0.3.0 with the operator.
void makeOldSystemDatabase(const QString& path)
{
    QFile::remove(path);
    Fixture::CreateFromScript(path, Fixture::SqlDir() + QStringLiteral("/system030.sql"));
    runOn(path, QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD) "
                               "VALUES(10000,10,'山田太郎',9,'pass')"));
}

QString systemVersionOf(const QString& path)
{
    return runOn(path, QStringLiteral("SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION "
                                      "ORDER BY MAJOR DESC, MINOR1 DESC, MINOR2 DESC"));
}

TEST_F(SuiteSession, AnOldSystemDatabaseIsBroughtUpToDateAfterTheLogOn)
{
    makeOldSystemDatabase(m_folder->SystemDatabase());
    // Backup and the attachment check need the databases' owner, who made the fixture.
    TIniFile(FixtureLayout::DataRoot(m_folder->Root()) + QStringLiteral("/qxzaimu.ini"))
        .WriteString(QStringLiteral("LOCAL"), QStringLiteral("USER"), Fixture::User());
    UiDriver driver;
    addLogOn(driver);
    QString title;
    int rows = 0;
    driver.Step(QStringLiteral("version-up dialog"), [] { return activeModal<TDbUpdateBox>() != nullptr; }, [&] {
        auto* box = activeModal<TDbUpdateBox>();
        title = box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text();
        rows = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"))->topLevelItemCount();
        box->findChild<TxPlButton*>(QStringLiteral("btnOk"))->Click();
    });
    bool opened = false;
    driver.Step(QStringLiteral("data selection"), [] { return activeModal<TDataSentakuBox>() != nullptr; }, [&] {
        opened = true;
        UiDriver::Key(activeModal<TDataSentakuBox>(), Qt::Key_Escape);
    }, 480000); // the whole version-up of the system database runs first: a bound against a hang only
    const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure()) << qPrintable(recorder.texts().join(QLatin1Char('|')));
    EXPECT_EQ(title, QStringLiteral("システムデータの更新を行います。"));
    EXPECT_EQ(rows, 15);
    EXPECT_TRUE(opened);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(systemVersionOf(m_folder->SystemDatabase()), QStringLiteral("9.0.4"));
}

// The grid row of the data set with this name, -1 when it is not listed.
int rowOf(TDataSentakuBox* box, const QString& name)
{
    auto* list = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    for (int r = 0; r < list->Rows(); ++r)
        if (list->Cell(r, TDataSentakuBox::colName) == name)
            return r;
    return -1;
}

QString versionMarkOf(TDataSentakuBox* box, const QString& name)
{
    const int row = rowOf(box, name);
    return row < 0 ? QStringLiteral("not listed")
                   : box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->Cell(row, TDataSentakuBox::colVersionMark);
}

// A data set chosen in the suite's data selection whose database is older than the newest
// step goes through the accounting version-up dialog, and the list opens again; a current
// one is simply chosen.
TEST_F(SuiteSession, AChosenDataSetOfAnOldVersionIsOfferedTheVersionUp)
{
    // Data set 1 becomes a corporation at 0.1.0, its catalogue row saying so.
    FixtureDataSet old;
    old.company = FixtureCompany::Corporation();
    QFile::remove(m_folder->AccountingDatabase(1));
    Fixture::CreateBaseDataSet(m_folder->AccountingDatabase(1), old);
    runOn(m_folder->SystemDatabase(), QStringLiteral("UPDATE DATALIST SET VER_MAJOR=0, VER_MINOR1=1, VER_MINOR2=0, "
                                                     "VER_TEXT='0.1.0' WHERE REC=1"));
    const QString oldName = old.company.entText;
    const QString currentName = DemoEnvironment::DemoSystem().dataSets[1].company.entText;

    UiDriver driver;
    addLogOn(driver);
    QString markBefore, markAfter, markOfCurrent, title, firstStep;
    int steps = 0;
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&] {
        auto* box = activeModal<TDataSentakuBox>();
        markBefore = versionMarkOf(box, oldName);
        ChooseDataSetRow(rowOf(box, oldName));
    });
    driver.Step(QStringLiteral("version-up dialog"), [] { return activeModal<TDbUpdateBox>() != nullptr; }, [&] {
        auto* box = activeModal<TDbUpdateBox>();
        title = box->findChild<QLabel*>(QStringLiteral("lblTitle1"))->text();
        auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        steps = list->topLevelItemCount();
        firstStep = steps ? list->topLevelItem(0)->text(0) : QString();
        box->findChild<TxPlButton*>(QStringLiteral("btnCancel"))->Click();
    });
    driver.Step(QStringLiteral("data selection again"), DataSelectionReady, [&] {
        auto* box = activeModal<TDataSentakuBox>();
        fprintf(stderr, "DEBUG again\n");
        markAfter = versionMarkOf(box, oldName);
        markOfCurrent = versionMarkOf(box, currentName);
        ChooseDataSetRow(rowOf(box, currentName));
    });
    const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure()) << qPrintable(recorder.texts().join(QLatin1Char('|')));
    EXPECT_EQ(markBefore, QStringLiteral("1"));
    EXPECT_EQ(title, QStringLiteral("会計データの更新を行います。"));
    EXPECT_EQ(firstStep, QStringLiteral("0.1.1"));
    EXPECT_EQ(steps, 50);
    EXPECT_EQ(markAfter, QStringLiteral("1")) << "cancelled: still older";
    EXPECT_EQ(markOfCurrent, QStringLiteral("0"));
    EXPECT_EQ(result, 1) << "the current data set is chosen without the dialog";
    EXPECT_EQ(runOn(m_folder->AccountingDatabase(1), QStringLiteral("SELECT COUNT(*) FROM ACCVERSION WHERE MAJOR > 0 "
                                                                     "OR MINOR1 > 1 OR MINOR2 > 0")),
              QStringLiteral("0"))
        << "a cancelled dialog changes nothing";
}

// 情報 of the suite's data selection: the details of the data set under the cursor.
TEST_F(SuiteSession, DetailsOfTheDataSelectionShowTheDataSet)
{
    QStringList shown;
    recorder.onDialog = [&shown](QObject* dialog) {
        if (auto* details = qobject_cast<TDataSyosaiInfoBox*>(dialog)) {
            details->open();
            shown << details->windowTitle() + QLatin1Char('|') + details->findChild<QLabel*>(QStringLiteral("lblName"))->text();
            details->findChild<TxPlButton*>(QStringLiteral("btnCancel"))->Click();
            return details->result();
        }
        return int(mrOk);
    };
    UiDriver driver;
    addLogOn(driver);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [] {
        auto* box = activeModal<TDataSentakuBox>();
        auto* list = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        for (int r = list->Rows() - 1; r >= 0; --r)
            if (!list->Cell(r, TDataSentakuBox::colName).isEmpty())
                list->SetCurrentCell(r, 0); // the first named row
        box->findChild<QPushButton*>(QStringLiteral("btnDataInfo"))->click();
        UiDriver::Key(box, Qt::Key_Escape);
    });
    run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("データの詳細情報|"))) << qPrintable(shown[0]);
    EXPECT_NE(shown[0], QStringLiteral("データの詳細情報|設定なし")) << "the data set under the cursor is read";
}

// F3 on a free row starts the new-data wizard module, which this system does not register:
// the launcher's message, and the row stays free.
TEST_F(SuiteSession, F3OnAFreeRowMeetsTheLaunchersMessageForTheWizard)
{
    UiDriver driver;
    addLogOn(driver);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [] {
        auto* box = activeModal<TDataSentakuBox>();
        auto* list = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        for (int r = list->Rows() - 1; r >= 0; --r)
            if (list->Cell(r, TDataSentakuBox::colName).isEmpty())
                list->SetCurrentCell(r, 0); // the first free row
        list->setFocus();
        UiDriver::Key(list, Qt::Key_F3);
        UiDriver::Key(box, Qt::Key_Escape);
    });
    run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(recorder.contains(QStringLiteral("処理を起動するためのインターフェースが実装されていません。")));
}

// F5 on a data set that is not in use asks for the agreement; without it nothing goes.
TEST_F(SuiteSession, F5OfTheDataSelectionAsksForTheAgreement)
{
    QStringList shown;
    recorder.onDialog = [&shown](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            shown << box->CaptionText + QLatin1Char('|') + box->AgreeCaption;
        return int(mrCancel);
    };
    QString chosen;
    UiDriver driver;
    addLogOn(driver);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&chosen] {
        auto* box = activeModal<TDataSentakuBox>();
        auto* list = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        for (int r = list->Rows() - 1; r >= 0; --r) {
            const QString folder = box->GetRowDataPath(r);
            if (!list->Cell(r, TDataSentakuBox::colName).isEmpty() && folder != SystemDef().DataDir) {
                list->SetCurrentCell(r, 0);
                chosen = folder;
            }
        }
        list->setFocus();
        UiDriver::Key(list, Qt::Key_F5);
        UiDriver::Key(box, Qt::Key_Escape);
    });
    run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(shown, QStringList{QStringLiteral("データの削除|データの削除に同意します")});
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral("/qxacc.fdb"))) << qPrintable(chosen);
}

// F6 saves the demo's corporation into the documents folder and the restore of F7 puts that
// backup into a free row, both through the folder box, as the suite's account that owns the
// demo's databases (an installation's account, not the administrator).
TEST_F(SuiteSession, F6AndF7OfTheDataSelectionSaveAndRestoreTheDemoData)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    QStringList shown;
    recorder.onDialog = [&shown](QObject* dialog) {
        if (auto* box = qobject_cast<TFileOperationBox*>(dialog)) {
            box->open();
            shown << box->windowTitle();
            box->findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click();
            return box->result();
        }
        if (auto* message = qobject_cast<TMessageBox*>(dialog))
            shown << message->CaptionText;
        return int(mrOk);
    };
    QString saved, restored, documents;
    UiDriver driver;
    addLogOn(driver);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&] {
        auto* box = activeModal<TDataSentakuBox>();
        auto* list = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        documents = SystemDef().DOCDIR; // the operator's documents folder, which the folder box proposes
        QDir().mkpath(documents);
        int named = -1, free = -1;
        for (int r = 0; r < list->Rows(); ++r) {
            if (named < 0 && list->Cell(r, TDataSentakuBox::colName) == QStringLiteral("テスト法人データ"))
                named = r;
            if (free < 0 && list->Cell(r, TDataSentakuBox::colName).isEmpty())
                free = r;
        }
        ASSERT_GE(named, 0);
        ASSERT_GE(free, 0);
        saved = box->GetRowDataPath(named);
        restored = box->GetRowDataPath(free);
        list->setFocus();
        list->SetCurrentCell(named, 0);
        box->RefreshKeyCaptions(); // the keys follow the row, as a click on it does
        UiDriver::Key(list, Qt::Key_F6);
        list->setFocus();
        list->SetCurrentCell(free, 0);
        box->RefreshKeyCaptions();
        box->DataFukugen(QString()); // what F7 runs: the folder box, then the restore
        UiDriver::Key(box, Qt::Key_Escape);
    });
    run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(SystemDef().USER, QStringLiteral("AMBREL"));
    EXPECT_TRUE(QFile::exists(documents + QStringLiteral("/qxacc.fbk"))) << qPrintable(shown.join(QLatin1Char('|')));
    ASSERT_FALSE(restored.isEmpty());
    const QString restoredDb = restored + QStringLiteral("/qxacc.fdb");
    ASSERT_TRUE(QFile::exists(restoredDb)) << qPrintable(shown.join(QLatin1Char('|')));
    const QString name = QStringLiteral("SELECT SHOUGOU FROM ACCDEF1");
    EXPECT_EQ(runOn(restoredDb, name), runOn(saved + QStringLiteral("/qxacc.fdb"), name));
    EXPECT_EQ(runOn(restoredDb, QStringLiteral("SELECT COUNT(*) FROM KS_SISAN")),
              runOn(saved + QStringLiteral("/qxacc.fdb"), QStringLiteral("SELECT COUNT(*) FROM KS_SISAN")));
    EXPECT_EQ(runOn(restoredDb, QStringLiteral("SELECT TRIM(RDB$OWNER_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME='RDB$DATABASE'")),
              QStringLiteral("AMBREL"));
}

} // namespace

namespace {

// The intermediate file of the data set's assets as the wizard's Finish writes it.
QByteArray exportedFile(const QString& database, const QString& file)
{
    // A suite run earlier in the process left its data module, which lives until the program ends.
    std::unique_ptr<TDM> own;
    if (!dmExists())
        own = std::make_unique<TDM>();
    TDM& dataModule = dm();
    dataModule.IBDatabaseDAT.Close();
    Fixture::OpenDatabase(dataModule.IBDatabaseDAT, database);
    EXPECT_TRUE(dataModule.fnGetAccInfo());
    THojinZeiGenkaDataExport e(0, file);
    e.TradeName = AccInf().SHOUGOU;
    e.Kishu = AccInf().KISHU;
    e.Kimatu = AccInf().KIMATU;
    TXmlSaveDoc doc(QStringLiteral("1.0"), {}, QStringLiteral("Shift_JIS"));
    doc.StreamTo(file);
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);
    e.Export(doc);
    doc.SaveToFile(file);
    dataModule.IBDatabaseDAT.Close();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The old chart and the fixture's small one number some asset accounts differently; the
// data set made from the current schema takes the chained one's names for the accounts
// the assets use, so that both exports describe the same books.
void useChartOf(const QString& from, const QString& to, const std::vector<FixtureAsset>& assets)
{
    FbDatabase source, target;
    Fixture::OpenDatabase(source, from);
    Fixture::OpenDatabase(target, to);
    FbTransaction read(source), write(target);
    read.StartTransaction();
    write.StartTransaction();
    FbQuery name(read, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE = :KCODE"));
    FbQuery rename(write, QStringLiteral("UPDATE KAMOKUMST SET KNAME = :KNAME WHERE KCODE = :KCODE"));
    for (const FixtureAsset& a : assets) {
        name.Bind({{"KCODE", a.kcode}});
        name.Open();
        ASSERT_FALSE(name.Eof()) << qPrintable(a.kcode);
        const QString kname = name.FieldByName(QStringLiteral("KNAME")).AsString();
        name.Close();
        rename.Bind({{"KCODE", a.kcode}, {"KNAME", kname}});
        rename.ExecQuery();
    }
    read.Commit();
    write.Commit();
}

} // namespace

// The demo's old data set: grey in the suite's data selection; choosing it (F12) runs the
// version-up dialog through the whole chain with the real backup and isql, and the list
// opens again with the row current. Assets written into it then export byte for byte what
// the same assets export from a data set made from the current schema.
TEST_F(SuiteSession, TheOldDemoDataSetGoesThroughTheVersionUpAndExports)
{
    const QString oldName = DemoEnvironment::AddOldDataSet(m_folder->SysDir());
    // Backup and the attachment check need the databases' owner, who made the fixture.
    TIniFile(FixtureLayout::DataRoot(m_folder->Root()) + QStringLiteral("/qxzaimu.ini"))
        .WriteString(QStringLiteral("LOCAL"), QStringLiteral("USER"), Fixture::User());
    const QString oldFolder = FixtureLayout::DataSetFolder(m_folder->SysDir(), 3);
    UiDriver driver;
    addLogOn(driver);
    QString markBefore, markAfter;
    QColor colourBefore, colourAfter;
    QStringList statuses;
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [&] {
        auto* box = activeModal<TDataSentakuBox>();
        const int row = rowOf(box, oldName);
        markBefore = versionMarkOf(box, oldName);
        colourBefore = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->RowTextColor(row);
        ChooseDataSetRow(row);
    });
    driver.Step(QStringLiteral("version-up dialog"), [] { return activeModal<TDbUpdateBox>() != nullptr; }, [&] {
        auto* box = activeModal<TDbUpdateBox>();
        box->findChild<QCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
        box->findChild<TxPlButton*>(QStringLiteral("btnOk"))->Click();
        auto* list = box->findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            statuses << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
    });
    // The chain runs inside the dialog's OK: the list comes back when it is done.
    driver.Step(QStringLiteral("data selection again"), DataSelectionReady, [&] {
        auto* box = activeModal<TDataSentakuBox>();
        markAfter = versionMarkOf(box, oldName);
        colourAfter = box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->RowTextColor(rowOf(box, oldName));
        ChooseDataSetRow(rowOf(box, oldName));
    }, 1800000);
    const int result = run(driver, {QStringLiteral("QmDataSenkaku"), QStringLiteral("SyoriType=0")});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure()) << qPrintable(recorder.texts().join(QLatin1Char('|')));
    EXPECT_EQ(markBefore, QStringLiteral("1"));
    EXPECT_EQ(colourBefore, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(statuses.size(), 50);
    EXPECT_EQ(statuses.filter(QStringLiteral(" 完了")), statuses) << qPrintable(statuses.join(QLatin1Char('|')));
    EXPECT_EQ(markAfter, QStringLiteral("0"));
    EXPECT_NE(colourAfter, colourBefore);
    EXPECT_EQ(result, 1);

    FixtureDataSet same;
    same.company = FixtureCompany::Corporation();
    same.assets = Fixture::MakeAssets(12, same.company);
    const QString chained = FixtureLayout::AccountingDatabase(oldFolder);
    Fixture::AddAssets(chained, same);
    QTemporaryDir current;
    Fixture::CreateDataSet(current.path(), same);
    const QString currentDb = FixtureLayout::AccountingDatabase(FixtureLayout::DataSetFolder(current.path(), 1));
    useChartOf(chained, currentDb, same.assets);
    const QByteArray fromChain = exportedFile(chained, current.filePath(QStringLiteral("chained.xml")));
    const QByteArray fromSchema = exportedFile(currentDb, current.filePath(QStringLiteral("current.xml")));
    EXPECT_GT(fromSchema.size(), 1000);
    EXPECT_EQ(fromChain, fromSchema);
}

// The stand-in in a process of its own: each termination signal while the first-start
// settings dialog waits for a person ends it at once (it takes no signal of its own, and
// nothing is open yet to close), and no settings are written.
TEST_F(SuiteSession, ASignalWhileTheSettingsDialogWaitsEndsTheStandInAtOnce)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const QString settingsIni = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini");
    ASSERT_TRUE(QFile::remove(settingsIni));
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(s);
        QProcess suite;
        suite.setProcessEnvironment(xserver.Environment());
        suite.start(QStringLiteral(QX_SUITE_PROGRAM), {QStringLiteral("QmDataSenkaku")});
        ASSERT_TRUE(suite.waitForStarted(30000));
        // The signal goes once the dialog, the only window before the log-on, is shown.
        ASSERT_TRUE(xserver.WaitForWindowOf(suite.processId(), 120000));
        ASSERT_EQ(suite.state(), QProcess::Running);
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(suite.processId()), s);
        ASSERT_TRUE(suite.waitForFinished(60000));
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_FALSE(suite.readAllStandardOutput().contains("result="));
        EXPECT_FALSE(QFile::exists(settingsIni));
    }
}

// The stand-in in a process of its own with a database client that cannot be loaded (a file
// of its name that is no library, first on the library path): the log-on, in either of its
// forms, ends with a box; the error log names the library and the loader's reason; once the
// box is answered the stand-in ends by itself with no module opened (result -1, status 1),
// without a crash or a core.
TEST_F(SuiteSession, AClientThatCannotBeLoadedEndsTheLogOnWithABox)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const QString soname = SonameIn(QStringLiteral(QX_ON_DEMAND_SONAMES), QStringLiteral("libfbclient."));
    const BrokenLibrary client(soname);
    const QString errorLog = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/log/ErrFbAccess.log");
    for (const char* runMode : {"0", "2"}) { // the operator's log-on, the password confirmation
        SCOPED_TRACE(runMode);
        QFile::remove(errorLog);
        QProcess suite;
        suite.setProcessEnvironment(client.Environment(xserver.Environment()));
        suite.start(QStringLiteral(QX_SUITE_PROGRAM),
                    {QStringLiteral("--run-mode"), QLatin1String(runMode), QStringLiteral("QmDataSenkaku")});
        ASSERT_TRUE(suite.waitForStarted(30000));
        const QString log = WaitForLogText(errorLog, client.Path());
        EXPECT_TRUE(log.contains(QStringLiteral("ライブラリ %1 を読み込めませんでした（%2: ").arg(soname, client.Path())))
            << qPrintable(log);
        xserver.PressReturnWhile([&suite] {
            suite.waitForFinished(0); // takes note of an end
            return suite.state() != QProcess::NotRunning;
        });
        ASSERT_EQ(suite.state(), QProcess::NotRunning);
        EXPECT_EQ(suite.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(suite.exitCode(), 1);
        EXPECT_EQ(suite.readAllStandardOutput().trimmed(), QByteArray("result=-1"));
    }
}
