// Giving a row its data set or folder: new data through the new-data wizard module, freeing
// a row from a shared data set, and adding a data area in the client-server catalogue.
#include <QDir>
#include <QFile>

#include <memory>

#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/TDataInfomation.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "ui/dialogs/TInputDlgBox.h"
#include "ui/dialogs/TMessageBox.h"
#include "tools/fixture/FileOpsTestRoot.h"

namespace {

// Each test opens the selection module on the catalogue fixture, selects a row, runs one operation
// and compares the catalogue, the folders and the information file with what they should be.
// Dialogs and the start of another module are answered by hooks, so no operator or wizard is
// needed, and a hook must be set before the operation that reaches it.
class NewDataTest : public SelectionCatalogueTest
{
protected:
    void TearDown() override
    {
        // The start hook and the connect mode outlive a test. The hook's lambdas hold references
        // to locals of the test body, and DataAreaAddTest switches the mode, so both are put back
        // here for the next test.
        module.reset();
        StartModuleHook = nullptr;
        ConnectMode = cmStandAlone;
        SelectionCatalogueTest::TearDown();
    }
    void open() { module = openModule({QStringLiteral("SyoriType=0")}); }
    TPerfectGrid* grid() { return gridOf(*module); }
    void selectRec(int rec) { selectRow(*module, rec); }

    std::unique_ptr<TDataSentakuBox> module;
};

TEST_F(NewDataTest, WizardGetsTheRowAndItsAnswerDecidesTheFolder)
{
    // The hook returns result as the wizard's outcome. statusAfter is compared only where
    // folderKept is true, so the 0 of the cancelled case is not checked.
    struct Case { const char* name; int result; bool folderKept; int statusAfter; };
    const Case cases[] = {
        // The refresh afterwards finds no database there: the row is free again, and the
        // information file keeps the mark of the creation that never ran.
        {"the wizard cannot be started", -1, true, 9},
        {"the wizard is cancelled", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        QString params;
        // Starts at a value the check below cannot accept, so a hook that never ran fails the
        // test.
        int statusDuring = -1;
        StartModuleHook = [&](const QString& id, int mode, const QString& p) {
            EXPECT_EQ(id, QStringLiteral("QmKihonWiz"));
            EXPECT_EQ(mode, 1);
            params = p;
            // Read while the wizard would be running, because after a cancel the folder and its
            // information file are gone.
            statusDuring = status(target);
            return c.result;
        };
        selectRec(2);
        EXPECT_TRUE(module->NewDataCreate());
        // Only the start is compared, as the handle's value differs from run to run.
        EXPECT_TRUE(params.startsWith(QStringLiteral("DataPath=%1\rDataListRec=2\rPHandle=").arg(target))) << params.toStdString();
        EXPECT_EQ(statusDuring, 9);
        EXPECT_EQ(QDir(target).exists(), c.folderKept);
        if (c.folderKept) {
            EXPECT_EQ(status(target), c.statusAfter);
        }
        // The first case leaves its folder behind with status 9; without this the second would not
        // begin from a missing folder.
        fnRemoveDirectory(target, false, false);
    }
}

// F3 on the free row 2 whose folder holds a data set at rest (copied in, its row lost): refused
// with a box naming the data set; the wizard is not started and the data set's information
// file keeps its state, so F5 and F12 still take the data set.
TEST_F(NewDataTest, NewDataOverAFolderThatHoldsADataSetIsRefused)
{
    copyDataSetFiles(source, target);
    QFile ini(target + QStringLiteral("/qxacc.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray iniBefore = ini.readAll();
    ini.close();
    QString message;
    QStringList lines;
    messages.onDialog = [&](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
            message = box->Message;
            lines = box->MemoLines;
        }
        // Every dialog is agreed to, so the refusal cannot come from an operator's no.
        return int(mrOk);
    };
    bool wizardStarted = false;
    StartModuleHook = [&](const QString&, int, const QString&) {
        wizardStarted = true;
        return 2;
    };
    open();
    selectRec(2);
    EXPECT_TRUE(module->NewDataCreate());
    EXPECT_FALSE(wizardStarted);
    EXPECT_EQ(message, QStringLiteral("このフォルダには既に会計データがあるため、新規作成は行えません。"));
    // QStringList's contains matches whole entries: the path must be a line of its own after one
    // full-width space.
    EXPECT_TRUE(lines.contains(QStringLiteral("　") + target)) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("　") + shougou(source))) << lines.join(u'|').toStdString();
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), iniBefore);
    // A creation that reaches the wizard has already marked the folder 9, so 1 shows the refusal
    // came before that mark.
    EXPECT_EQ(status(target), 1);
    EXPECT_EQ(shougou(target), shougou(source));
}

TEST_F(NewDataTest, UnassigningATakenSharedDataSetFreesTheRowAndTheSharedCopy)
{
    const QString area = folder.Root() + QStringLiteral("/share/QXSHARE/sv0001");
    QDir().mkpath(area);
    TDataInfomation().WriteShareStatus(area, 2);
    // Row 1 now points at the shared area, while its own numbered folder stays on disk as the
    // working copy. Share status 2 and these columns are what the release has to undo.
    exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=1, PASNAME=:P WHERE REC=1"), {{"P", area}});
    QStringList captions;
    messages.onDialog = [&](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            captions << box->CaptionText;
        return int(mrOk);
    };
    open();
    selectRec(1);
    EXPECT_TRUE(module->KyoyuDataKaijo());
    // Comparing the whole list also proves that no second message box appeared.
    EXPECT_EQ(captions, QStringList{QStringLiteral("共有データの割当解除")});
    EXPECT_FALSE(QDir(folder.DataSetFolder(1)).exists()); // the working copy
    TDataInfomationRec shared;
    TDataInfomation().ReadDataInfo(area, shared);
    EXPECT_EQ(shared.SHARE_STATUS, 1);
    EXPECT_EQ(value(QStringLiteral("SELECT NETDRIVE FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
    // The row gets its own folder's path back although that folder was just removed.
    EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=1")), folder.DataSetFolder(1));
}

class DataAreaAddTest : public NewDataTest
{
protected:
    // Client-server mode: the data place is one the server's file routines reach.
    static void SetUpTestSuite() { FixturesIntoFileOpsRoot(); }
    static void TearDownTestSuite() { FixturesBackFromFileOpsRoot(); }
    void SetUp() override
    {
        NewDataTest::SetUp();
        // Set before open(), so the module is created in client-server mode.
        ConnectMode = cmClientServer;
        SystemDef().HOSTNAME = QStringLiteral("127.0.0.1");
        open();
        module->FDataPlacePath = folder.SysDir();
        messages.onDialog = [this](QObject* dialog) {
            auto* box = qobject_cast<TInputDlgBox*>(dialog);
            if (!box)
                return int(mrOk);
            ++asked;
            // The proposed name is kept before the typed one replaces it. A test sets typed before
            // calling DataAreaAdd.
            proposed = box->Value;
            box->Value = typed;
            return int(mrOk);
        };
    }
    QString typed, proposed;
    int asked = 0;
};

TEST_F(DataAreaAddTest, FullListNamesTheLimitAndAsksNothing)
{
    // Fills only the list in memory up to the limit; the catalogue table keeps its rows.
    module->FDataList.resize(2000);
    EXPECT_TRUE(module->DataAreaAdd());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("これ以上の領域追加は行えません。(最大2000件)")});
    EXPECT_EQ(asked, 0);
}

TEST_F(DataAreaAddTest, NamesInTheCatalogueOrOutsideTheDataPlaceAreRefused)
{
    struct Case { const char* typed; QString message; };
    const Case cases[] = {
        {"0001", QStringLiteral("\"%1/0001\"は既にデータリスト上に作成されています。\r").arg(folder.SysDir())},
        {"..", QStringLiteral("\"..\"はフォルダ名に使えません。\r")},
    };
    const QString before = value(QStringLiteral("SELECT COUNT(*) FROM DATALIST"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case compares the complete list of messages, so those of the case before must go.
        messages.shown.clear();
        typed = QString::fromUtf8(c.typed);
        EXPECT_TRUE(module->DataAreaAdd());
        EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("データの領域追加"), c.message}));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST")), before);
}

TEST_F(DataAreaAddTest, NewAreaBecomesAFreeRowOfTheCatalogue)
{
    typed = QStringLiteral("kyoto");
    EXPECT_TRUE(module->DataAreaAdd());
    EXPECT_EQ(asked, 1);
    // The proposal is only a default: the typed kyoto becomes the folder name under the data
    // place.
    EXPECT_EQ(proposed.size(), 4); // the next folder number, four digits
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE PASNAME=:P"), {{"P", folder.SysDir() + QStringLiteral("/kyoto")}}),
              QStringLiteral("1"));
    // The new row must also be the grid's current one, so the lookup goes through the cursor.
    const TDataListRec* row = module->GetRowRecord(grid()->CurrentRow());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->PASNAME, folder.SysDir() + QStringLiteral("/kyoto"));
}

} // namespace
