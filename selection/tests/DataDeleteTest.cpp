// Deleting a data set from the data-selection module (F5) and adding distributed data sets
// to a consolidated set (F3), on the fixture catalogue.
#include <QDir>
#include <QFile>

#include <memory>

#include "core/AccReg.h"
#include "core/GassanReg.h"
#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

class DataDeleteTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        SystemDef().DataDir.clear(); // no data set in use
        messages.onDialog = [this](QObject* dialog) {
            if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
                boxes << QStringLiteral("%1|%2|%3").arg(box->Kind).arg(box->CaptionText, box->AgreeCaption);
                boxLines << box->MemoLines;
            }
            return boxAnswer;
        };
        module = openModule({QStringLiteral("SyoriType=0")});
    }
    void TearDown() override
    {
        module.reset();
        SelectionCatalogueTest::TearDown();
    }
    void reload() { reloadList(*module); }
    TPerfectGrid* grid() { return gridOf(*module); }
    void selectRow(int rec, int child = 0) { SelectionCatalogueTest::selectRow(*module, rec, child); }
    QString accReg(const QString& dataFolder, const QString& key)
    {
        EXPECT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
        const QString text = GetAccReg(QStringLiteral("基本設定"), key, QStringLiteral("整数"), QStringLiteral("-1")).toString();
        d->AccDatDisconnect(dataFolder, false, false);
        return text;
    }
    // Data set 1 as a consolidated set with one distributed set added through F3.
    void addFirstDistributedSet()
    {
        ASSERT_TRUE(WriteGassanReg(QString(), source, 1, 0));
        exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
        reload();
        selectRow(1);
        module->BunsanDataAdd();
        reload();
    }

    std::unique_ptr<TDataSentakuBox> module;
    QStringList boxes, boxLines;
    int boxAnswer = mrOk;
};

TEST_F(DataDeleteTest, DataSetInUseIsRefusedAndKept)
{
    struct Case { const char* type; const char* refusal; };
    const Case cases[] = {
        {"SyoriType=0", "このデータは前回起動データのため削除は行えません。"},
        {"SyoriType=2", "このデータは現在選択中のデータのため削除は行えません。"},
    };
    SystemDef().DataDir = source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        messages.shown.clear();
        module->SetParams({QLatin1String(c.type)});
        selectRow(1);
        EXPECT_TRUE(module->DataDelete(true));
        EXPECT_TRUE(messages.contains(QString::fromUtf8(c.refusal)));
        EXPECT_TRUE(boxes.isEmpty()); // never asked
        EXPECT_TRUE(QFile::exists(source + QStringLiteral("/qxacc.fdb")));
    }
}

TEST_F(DataDeleteTest, DeleteNeedsTheAgreementAndThenFreesTheRow)
{
    selectRow(1);
    boxAnswer = mrCancel;
    module->DataDelete(true);
    ASSERT_EQ(boxes, QStringList{QStringLiteral("2|データの削除|データの削除に同意します")});
    EXPECT_EQ(boxLines.value(0), QStringLiteral("【データ名】"));
    EXPECT_EQ(boxLines.value(6), QStringLiteral("【データフォルダ】"));
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/qxacc.fdb")));

    boxAnswer = mrOk;
    selectRow(1);
    EXPECT_TRUE(module->DataDelete(true));
    EXPECT_FALSE(QDir(source).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=1")), QString());
}

TEST_F(DataDeleteTest, SharedParentRowIsRefusedWithThePointerToF4)
{
    // Taken out of a shared area: the row's path is the area, its working copy data set 1.
    exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, KYOYULOCK=1, PASNAME=:P WHERE REC=1"),
         {{"P", folder.Root() + QStringLiteral("/share/QXSHARE/sv0001")}});
    reload();
    selectRow(1);
    module->DataDelete(true);
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データの削除は行えません。")));
    EXPECT_TRUE(messages.contains(QStringLiteral("[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。")));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(DataDeleteTest, DistributedSetIsAddedAndItsDeleteLowersTheCount)
{
    addFirstDistributedSet();
    EXPECT_TRUE(messages.contains(QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？")));
    const QString child = source + QStringLiteral("/001");
    ASSERT_TRUE(QFile::exists(child + QStringLiteral("/qxacc.fdb")));
    EXPECT_EQ(accReg(source, QStringLiteral("合算データ数")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), QStringLiteral("1"));
    int childRows = 0;
    for (int r = 0; r < grid()->Rows(); ++r)
        childRows += grid()->Cell(r, TDataSentakuBox::colKind) == QLatin1String("10");
    EXPECT_EQ(childRows, 1);

    selectRow(1, 1);
    EXPECT_TRUE(module->DataDelete(true));
    EXPECT_FALSE(QDir(child).exists());
    EXPECT_EQ(accReg(source, QStringLiteral("合算データ数")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), QStringLiteral("0"));
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/qxacc.fdb"))); // the consolidated set stays
}

// Two windows whose lists were read before either added a distributed set: the count written
// is the sets there are, not one more than a window's list.
TEST_F(DataDeleteTest, TwoWindowsAddingCountTheSetsThereAre)
{
    ASSERT_TRUE(WriteGassanReg(QString(), source, 1, 0));
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
    reload();
    auto other = openModule({QStringLiteral("SyoriType=0")});
    for (TDataSentakuBox* window : {module.get(), other.get()}) {
        SelectionCatalogueTest::selectRow(*window, 1);
        window->BunsanDataAdd();
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), QStringLiteral("2"));
    EXPECT_EQ(accReg(source, QStringLiteral("合算データ数")), QStringLiteral("2"));
}

// F3 copies the consolidated set's database under the engine's hold: while another program
// has it open (and may be writing in it) nothing is copied, and the operator is told why.
TEST_F(DataDeleteTest, ADistributedSetIsNotCopiedFromAConsolidatedSetInUse)
{
    ASSERT_TRUE(WriteGassanReg(QString(), source, 1, 0));
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
    reload();
    AttachmentHolder other(source + QStringLiteral("/qxacc.fdb"), QString());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    selectRow(1);
    module->BunsanDataAdd();
    EXPECT_TRUE(messages.contains(QStringLiteral("合算データが他のオペレータまたはプログラムで使用中のため、分散データの追加は行えません。")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_FALSE(QDir(source + QStringLiteral("/001")).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=1")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
}

TEST_F(DataDeleteTest, HundredthDistributedSetIsRefusedWithoutAsking)
{
    ASSERT_TRUE(WriteGassanReg(QString(), source, 1, 99));
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=1"));
    for (int n = 1; n <= 99; ++n)
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, :N, :P, 10)"),
             {{"N", n}, {"P", source + QStringLiteral("/%1").arg(n, 3, 10, QLatin1Char('0'))}});
    reload();
    selectRow(1);
    messages.shown.clear();
    module->BunsanDataAdd();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("これ以上の分散データの追加は行えません。(最大99件)\r")});
    EXPECT_FALSE(QDir(source + QStringLiteral("/100")).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringLiteral("99"));
}

// F5 on a data set another program has open (isql attached in an open transaction): refused
// after the consent, the folder and its files as they were, the catalogue row kept.
TEST_F(DataDeleteTest, ADataSetAnotherProgramHasOpenIsNotDeleted)
{
    AttachmentHolder other(source + QStringLiteral("/qxacc.fdb"), QString());
    ASSERT_TRUE(other.Holding()) << other.Output().toStdString();
    // The database's header changes with every attach: its company stands for it.
    const auto filesBesideTheDatabase = [this] {
        return FolderHashes(source).filter(QRegularExpression(QStringLiteral("^(?!qxacc\\.fdb )")));
    };
    const QStringList before = filesBesideTheDatabase();
    const QString company = shougou(source);
    selectRow(1);
    EXPECT_TRUE(module->DataDelete(true));
    EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のオペレータが使用中のため削除は行えません。")))
        << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(filesBesideTheDatabase(), before);
    EXPECT_TRUE(QFile::exists(source + QStringLiteral("/qxacc.fdb")));
    EXPECT_EQ(shougou(source), company);
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE REC=1 AND ENTTEXT<>''")), QStringLiteral("1"));
}

} // namespace
