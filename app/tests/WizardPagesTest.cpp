// The checks of the data page and the file page as an operator meets them: a data set
// the program cannot use is questioned, an empty choice and a missing or misplaced file
// are refused, and the wizard stays where it was.

#include "app/tests/WizardTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/testsupport/DaemonGroup.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

const QString kVersionQuestion = QStringLiteral("このプログラムで処理できるデータバージョンに達していません。\rデータバージョン:"
                                                "10.0.0以降のデータを選択して下さい。\r\rデータ選択画面を開き、別のデータを選択しますか？\r");
const QString kRightsQuestion = QStringLiteral("このデータを扱う権限がありません。\rデータ選択画面を開き、別のデータを選択しますか？\r");
const QString kNoData = QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。");
const QString kCancelQuestion = QStringLiteral("[キャンセル]ボタンが押されました。\r連動データの作成ウィザードを終了してもよろしいですか？\r");
const QString kNoFile = QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
const QString kRootFolder = QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                                           "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r");

class WizardPages : public WizardEndToEnd
{
protected:
    // Changes the first data set's accounting database behind the catalogue's back.
    void changeDataSet(const char* sql)
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, m_folder->AccountingDatabase(1));
        FbTransaction t(db, FbTransaction::ReadCommitted);
        FbTransactionGuard tr(t);
        FbQuery q(tr, QString::fromLatin1(sql));
        q.ExecQuery();
        tr.Commit();
    }
    static int dataRows()
    {
        auto* list = qobject_cast<QTableWidget*>(FormChild("listDataInfo"));
        return list ? list->rowCount() : -1;
    }
};

// A data set of version 9.x, or one the operator has no rights to, is questioned. OK opens
// the data selection again, Cancel leaves the data page empty; leaving it then is refused.
TEST_F(WizardPages, UnusableDataSetIsQuestionedAndTheEmptyPageRefused)
{
    struct Case { const char* name; const char* change; QString question; bool chooseAgain; };
    const Case cases[] = {
        {"data version 9.5, choose again", "UPDATE ACCVERSION SET MAJOR=9, MINOR1=5, MINOR2=0 WHERE REC=1",
         kVersionQuestion, true},
        {"data version 9.5, cancelled", "UPDATE ACCVERSION SET MAJOR=9, MINOR1=5, MINOR2=0 WHERE REC=1",
         kVersionQuestion, false},
        {"no default facility", "DELETE FROM OPDEFSISETU", kRightsQuestion, false},
    };
    qint64 handle = 4310;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setUpWith(FixtureSystem{});
        changeDataSet(c.change);
        recorder.answer(c.chooseAgain ? mrOk : mrCancel); // the question; the others take their first button
        int selections = 0;
        FakeCaller caller(++handle);
        UiDriver driver;
        ExportScriptOptions o;
        o.stopAt = QStringLiteral("page2");
        o.atStop = [] { UiDriver::Click(FormChild("btnDataSentaku")); };
        AddExportSteps(driver, o);
        driver.Step(QStringLiteral("data selection"), [] { return DataSelectionReady(); }, [&selections] {
            ++selections;
            ChooseDataSetRow(0);
        });
        if (c.chooseAgain) {
            // The catalogue now records the data set's version, so the list may leave it out.
            const auto selectionOnTop = [] {
                QWidget* modal = QApplication::activeModalWidget();
                return modal && QLatin1String(modal->metaObject()->className()) == QLatin1String("TDataSentakuBox");
            };
            driver.Step(QStringLiteral("data selection again"), selectionOnTop, [&selections] {
                ++selections;
                UiDriver::Key(QApplication::activeModalWidget(), Qt::Key_Escape);
            });
        }
        driver.Step(QStringLiteral("data page, nothing chosen"), [this] { return OnWizardPage("page2") && !messages().isEmpty(); },
                    [] { UiDriver::Click(FormChild("Button2")); });
        driver.Step(QStringLiteral("still on the data page"),
                    [this] { return OnWizardPage("page2") && messages().contains(kNoData); },
                    [] { UiDriver::Click(FormChild("btnCancel")); });
        run(driver, {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())});
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_EQ(messages(), (QStringList{c.question, kNoData, kCancelQuestion}));
        EXPECT_EQ(selections, c.chooseAgain ? 2 : 1);
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
        EXPECT_FALSE(QFile::exists(outFile()));
        recorder.shown.clear();
    }
}

// In a data folder another account's group may write (setgid 2775 in daemon's group, as an office
// shares a data root) the wizard keeps no settings there: it stops at its start with the folder,
// the reason and the way out, the caller hears the failure, and no settings file is made.
TEST_F(WizardPages, ADataFolderAnotherAccountsGroupMayWriteStopsTheWizardAtItsStart)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the account daemon to give the folder daemon's group";
    const gid_t daemonGroup = *daemon;
    const QString dataFolder = QFileInfo(m_folder->SysDir()).absolutePath();
    const QString settings = dataFolder + QStringLiteral("/ini/Velkarn.ini");
    QDir(dataFolder + QStringLiteral("/ini")).removeRecursively();
    const QByteArray name = QFile::encodeName(dataFolder);
    struct stat was {};
    ASSERT_EQ(::stat(name.constData(), &was), 0);
    ASSERT_EQ(::chown(name.constData(), ::geteuid(), daemonGroup), 0);
    ASSERT_EQ(::chmod(name.constData(), 02775), 0);
    FakeCaller caller(4390);
    UiDriver driver;
    run(driver, {QStringLiteral("4390,32768,5,%1").arg(outFile())});
    const QString told = messages().join(u'|');
    for (const QString& part : {QStringLiteral("このデータフォルダに対する処理は行えません。"), dataFolder,
                                QStringLiteral("グループ「daemon」の書き込み権限"),
                                QStringLiteral("クライアント・サーバー形式で運用して下さい")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    EXPECT_FALSE(QFileInfo::exists(settings));
    EXPECT_FALSE(QFile::exists(outFile()));
    ASSERT_EQ(::chown(name.constData(), was.st_uid, was.st_gid), 0);
    ASSERT_EQ(::chmod(name.constData(), was.st_mode & 07777), 0);
}

// A data set whose folder another account's group may write is not taken for the export: its
// choice in the data selection (F12) is refused with the folder, the reason and the way out before
// the data set is attached or marked, and nothing in its folder changes.
TEST_F(WizardPages, ADataSetInAFolderAnotherAccountsGroupMayWriteIsNotTaken)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the account daemon to give the folder daemon's group";
    const gid_t daemonGroup = *daemon;
    const QString dataSet = m_folder->DataSetFolder(1);
    const QByteArray name = QFile::encodeName(dataSet);
    struct stat was {};
    ASSERT_EQ(::stat(name.constData(), &was), 0);
    ASSERT_EQ(::chown(name.constData(), ::geteuid(), daemonGroup), 0);
    ASSERT_EQ(::chmod(name.constData(), 02775), 0);
    const QString refusal = QStringLiteral("このデータフォルダに対する処理は行えません。");
    const QStringList before = TreeHashes({dataSet});
    FakeCaller caller(4391);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page2");
    o.atStop = [] { UiDriver::Click(FormChild("btnDataSentaku")); };
    AddExportSteps(driver, o);
    driver.Step(QStringLiteral("data selection"), [] { return DataSelectionReady(); }, [] { ChooseDataSetRow(0); });
    driver.Step(QStringLiteral("the choice refused, the selection still open"),
                [this, refusal] {
                    QWidget* modal = QApplication::activeModalWidget();
                    return modal && QLatin1String(modal->metaObject()->className()) == QLatin1String("TDataSentakuBox")
                           && messages().join(u'|').contains(refusal);
                },
                [] { UiDriver::Key(QApplication::activeModalWidget(), Qt::Key_Escape); });
    driver.Step(QStringLiteral("data page without a data set"), [] { return OnWizardPage("page2") && dataRows() == 0; },
                [] { UiDriver::Click(FormChild("btnCancel")); });
    run(driver, {QStringLiteral("4391,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(TreeHashes({dataSet}), before);
    const QString told = messages().join(u'|');
    for (const QString& part : {dataSet, QStringLiteral("グループ「daemon」の書き込み権限"),
                                QStringLiteral("クライアント・サーバー形式で運用して下さい")})
        EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
    EXPECT_FALSE(QFile::exists(outFile()));
    ASSERT_EQ(::chown(name.constData(), was.st_uid, was.st_gid), 0);
    ASSERT_EQ(::chmod(name.constData(), was.st_mode & 07777), 0);
}

// The file page refuses an empty name and a file directly in the root folder, and goes on
// with a good name.
TEST_F(WizardPages, FilePageRefusesAMissingOrRootFile)
{
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page4");
    const auto nextWith = [](const QString& name) {
        qobject_cast<QLineEdit*>(FormChild("Edit4a"))->setText(name);
        UiDriver::Click(FormChild("Button2"));
    };
    // The pages built when the wizard first turns to them show their controls and texts.
    const auto expectShown = [](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            SCOPED_TRACE(name);
            QWidget* w = FormChild(name);
            EXPECT_TRUE(w && w->isVisible());
        }
    };
    o.atStop = [nextWith, expectShown] {
        expectShown({"Label4a", "Edit4a", "BitBtn4a"});
        nextWith(QString());
    };
    AddExportSteps(driver, o);
    driver.Step(QStringLiteral("empty name refused"), [this] { return OnWizardPage("page4") && messages().size() == 1; },
                [nextWith] { nextWith(QStringLiteral("/hojin.xml")); });
    driver.Step(QStringLiteral("root folder refused"), [this] { return OnWizardPage("page4") && messages().size() == 2; },
                [nextWith, this] { nextWith(outFile()); });
    QString summary;
    driver.Step(QStringLiteral("summary"), [] { return OnWizardPage("page5"); }, [&summary, expectShown] {
        expectShown({"Memo5a", "Memo5b"});
        summary = qobject_cast<QPlainTextEdit*>(FormChild("Memo5b"))->toPlainText();
        UiDriver::Click(FormChild("btnCancel"));
    });
    run(driver, {});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(summary.contains(outFile())) << qPrintable(summary);
    EXPECT_EQ(messages(), (QStringList{kNoFile, kRootFolder, kCancelQuestion}));
    EXPECT_FALSE(QFile::exists(outFile()));
}

} // namespace
