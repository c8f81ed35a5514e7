// The data places of the catalogue: their first use, naming, freeing and order, through the
// dialog on the fixture's system database.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "core/TAppInfoRec.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataPlaceBox.h"
#include "selection/TDataSentakuBox.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/TInputDlgBox.h"

namespace {

// Opens the places dialog's object on an emptied place table and calls its actions directly; what
// they did is read back from the database, the folders and the key captions.
class DataPlaceBoxTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        // A place's folder name is this path with two digits added, so the folders come to lie
        // beside "sys" as sys01, sys02 and so on, inside the test's own folder.
        SystemDef().SYSDIR = folder.Root() + QStringLiteral("/places/sys");
        // The number of catalogue rows a newly named place gets; the tests compare catalogueRows()
        // with this 5.
        AppInfo().DataListCnt = 5;
        // Without any row left, Setup(1) below takes the first-use path and makes the places
        // itself. The delete therefore has to come before it.
        exec(QStringLiteral("DELETE FROM DATAPLACEMAN"));
        // Answers each name the input dialog asks for with the next of names.
        messages.onDialog = [this](QObject* dialog) {
            // The check for an empty list comes before takeFirst(), which needs an element. A name
            // asked for beyond those queued is answered with cancel.
            auto* input = qobject_cast<TInputDlgBox*>(dialog);
            if (!input || names.isEmpty())
                return int(mrCancel);
            input->Value = names.takeFirst();
            return int(mrOk);
        };
        box = std::make_unique<TDataPlaceBox>();
        box->Setup(1);
    }
    void TearDown() override
    {
        // The dialog goes first, while the database and folders of the base fixture are still
        // there.
        box.reset();
        SystemDbTest::TearDown();
    }
    TPerfectGrid* grid() { return box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")); }
    // The caption of a function key, which changes with the current row: a key that has nothing to
    // do there shows its number alone, such as "F5:".
    QString key(const char* name) { return box->findChild<QPushButton*>(QLatin1String(name))->text(); }
    int catalogueRows(int place)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=:R"), {{"R", place}}).toInt();
    }
    QString placePath(int rec) const
    {
        // For place 3 this is SYSDIR followed by "03". It does not hold for place 0, the standard
        // place, whose path is SYSDIR itself.
        return SystemDef().SYSDIR + QStringLiteral("%1").arg(rec, 2, 10, QLatin1Char('0'));
    }

    std::unique_ptr<TDataPlaceBox> box;
    QStringList names;
};

TEST_F(DataPlaceBoxTest, FirstUseMakesTheHundredPlaces)
{
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN")), QStringLiteral("100"));
    EXPECT_EQ(grid()->Rows(), 100);
    EXPECT_EQ(value(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC=7")), placePath(7));
    // Record numbers run from 0 to 99 but the order counts from 1, so record 7 has order 8.
    EXPECT_EQ(value(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=7")), QStringLiteral("8"));
    // Only the standard place has a name at first; the other 99 rows are free to be named.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN WHERE NAME<>''")), QStringLiteral("1"));

    struct Case { const char* name; QString sysDir; QString standardName; };
    // The first path has 7 characters and serves as the name itself. The second has 5 + 40 = 45,
    // over the limit of 40, and the fixed name is used. The path is stored in full either way.
    const Case cases[] = {
        {"a short folder names the standard place", QStringLiteral("/srv/qx"), QStringLiteral("/srv/qx")},
        {"a folder over 40 characters does not", QStringLiteral("/srv/") + QString(40, QLatin1Char('x')),
         QStringLiteral("標準の場所")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied in each case, so that Setup() makes the places again from the
        // changed SYSDIR.
        exec(QStringLiteral("DELETE FROM DATAPLACEMAN"));
        SystemDef().SYSDIR = c.sysDir;
        box->Setup(1);
        EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=0")), c.standardName);
        EXPECT_EQ(value(QStringLiteral("SELECT PATH FROM DATAPLACEMAN WHERE REC=0")), c.sysDir);
    }
}

TEST_F(DataPlaceBoxTest, NamingAPlaceMakesItsFolderAndCatalogueBlock)
{
    // Right after first use the grid row equals the record number, so row 3 is place 3. It has no
    // name yet, which is why F2 offers to create and F5 is blank.
    grid()->SetCurrentCell(3, 0);
    EXPECT_EQ(key("F2"), QStringLiteral("F2:新規作成"));
    EXPECT_EQ(key("F5"), QStringLiteral("F5:"));
    names << QStringLiteral("東京事務所");
    box->NewPlace();
    EXPECT_TRUE(QDir(placePath(3)).exists());
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=3")), QStringLiteral("東京事務所"));
    EXPECT_EQ(catalogueRows(3), 5);
    EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC=3 AND REC=2")).trimmed(),
              placePath(3) + QStringLiteral("/0002"));
    EXPECT_EQ(key("F3"), QStringLiteral("F3:名称変更"));
    EXPECT_EQ(key("F5"), QStringLiteral("F5:削除"));

    grid()->SetCurrentCell(4, 0); // an empty name names nothing
    // A full-width and an ordinary space: a name of blanks counts as empty. That names is used up
    // afterwards proves the input dialog did ask.
    names << QStringLiteral("　 ");
    ASSERT_EQ(key("F2"), QStringLiteral("F2:新規作成"));
    box->NewPlace();
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("名称が入力されていません。")));
    EXPECT_EQ(catalogueRows(4), 0);

    // The services of the data selection: the named places in their order (the standard place's
    // name is its folder, or a fixed name when the folder is long).
    EXPECT_EQ(box->Table().GetPlaceNames(),
              value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=0")) + QStringLiteral("\r東京事務所\r"));
    // The index counts named places only: 0 is the standard place and 1 is record 3. Place 4 was
    // never named, so it has no index and -1 comes back.
    EXPECT_EQ(box->Table().GetPlaceRec(1), 3);
    EXPECT_EQ(box->Table().FindPlacePath(3), placePath(3));
    EXPECT_EQ(box->Table().FindPlaceIndex(4), -1);
}

TEST_F(DataPlaceBoxTest, APlaceIsFreedOnlyWhenNoneOfItsFoldersHoldsData)
{
    grid()->SetCurrentCell(2, 0);
    names << QStringLiteral("支店");
    box->NewPlace();
    ASSERT_EQ(catalogueRows(2), 5);
    // An empty folder is enough: its existence alone blocks the freeing, whatever is in it.
    QDir().mkpath(placePath(2) + QStringLiteral("/0004")); // a data set's folder

    box->FreePlace();
    EXPECT_TRUE(messages.contains(QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。")));
    EXPECT_EQ(catalogueRows(2), 5);

    QDir(placePath(2) + QStringLiteral("/0004")).removeRecursively();
    // The answer is set before the call, because FreePlace() asks for confirmation once it finds
    // no data folder.
    messages.answer(mrYes);
    box->FreePlace();
    EXPECT_TRUE(messages.contains(QStringLiteral("[支店]を削除します。よろしいですか？")));
    EXPECT_EQ(catalogueRows(2), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=2")), QString());
    EXPECT_TRUE(QDir(placePath(2)).exists()); // the folder stays on the server
}

TEST_F(DataPlaceBoxTest, TheStandardPlaceCanBeRenamedButNeverFreed)
{
    grid()->SetCurrentCell(0, 0);
    EXPECT_EQ(key("F5"), QStringLiteral("F5:"));
    // Called directly although its key is blank: the action itself must refuse, without even
    // asking.
    box->FreePlace();
    EXPECT_TRUE(messages.shown.empty());
    names << QStringLiteral("本部");
    box->RenamePlace();
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=0")), QStringLiteral("本部"));
}

TEST_F(DataPlaceBoxTest, UpAndDownReorderAndStopAtTheEnds)
{
    const auto order = [this](int rec) {
        return value(QStringLiteral("SELECT ORDERKBN FROM DATAPLACEMAN WHERE REC=:R"), {{"R", rec}}).toInt();
    };
    grid()->SetCurrentCell(0, 0);
    box->MoveUp(); // the first row stays
    EXPECT_EQ(order(0), 1);
    // The move swaps the order values of two neighbours: record 0 goes from 1 to 2 and record 1
    // from 2 to 1. The current row follows the moved place.
    box->MoveDown();
    EXPECT_EQ(order(0), 2);
    EXPECT_EQ(order(1), 1);
    EXPECT_EQ(grid()->CurrentRow(), 1);
    EXPECT_EQ(grid()->Cell(0, 0), QStringLiteral("1"));

    grid()->SetCurrentCell(99, 0);
    box->MoveDown(); // the last row stays
    EXPECT_EQ(order(99), 100);
}

// In the server connection modes the data selection lists the chosen place's catalogue
// block, and falls back to the standard place when the chosen one is freed.
TEST_F(DataPlaceBoxTest, DataSelectionListsTheChosenPlace)
{
    grid()->SetCurrentCell(3, 0);
    names << QStringLiteral("東京事務所");
    box->NewPlace();
    ASSERT_EQ(catalogueRows(3), 5);
    // Switched only after the place was made, since in stand-alone mode NewPlace() makes the
    // folder on this machine.
    ConnectMode = cmClientServer;
    TDataSentakuBox module;
    module.SetParams({QStringLiteral("SyoriType=0")});
    bool freeIt = false;
    // Replaces the fixture's handler. The places dialog is answered with OK without being shown;
    // with freeIt set, the name of place 3 is emptied meanwhile, which is how a freed place looks
    // in the table.
    messages.onDialog = [&](QObject* dialog) {
        if (!qobject_cast<TDataPlaceBox*>(dialog))
            return int(mrCancel);
        if (freeIt)
            exec(QStringLiteral("UPDATE DATAPLACEMAN SET NAME='' WHERE REC=3"));
        return int(mrOk);
    };
    module.btnDataManClick();
    auto* places = module.findChild<QComboBox*>(QStringLiteral("cmbDataMan"));
    ASSERT_EQ(places->count(), 2);
    EXPECT_EQ(places->itemText(1), QStringLiteral("東京事務所"));

    // The choice takes two steps: the change locks the list, and leaving the combo box loads the
    // chosen place and unlocks it. FDataPlace then holds the record number 3, not the combo index
    // 1.
    places->setCurrentIndex(1);
    module.cmbDataManChange();
    auto* list = module.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    EXPECT_FALSE(list->isEnabled());
    module.cmbDataManExit();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(module.FDataPlace, 3);
    EXPECT_EQ(module.FDataPlacePath, placePath(3));
    EXPECT_EQ(list->Rows(), 5);

    freeIt = true;
    // The place in use has vanished from the rebuilt list, so the module returns to place 0, whose
    // rows come from DATALIST instead of DATALIST_EX.
    module.btnDataManClick();
    EXPECT_EQ(module.FDataPlace, 0);
    EXPECT_EQ(places->count(), 1);
    EXPECT_EQ(list->Rows(), value(QStringLiteral("SELECT COUNT(*) FROM DATALIST")).toInt());
    // ConnectMode is not part of the fixture, so it is put back here for the tests that follow.
    ConnectMode = cmStandAlone;
}

// The operator leaves the places dialog with its 閉じる button, pressed with the mouse: the
// button has its size, the dialog answers 1, and the place list of the data selection is
// built again with the place named meanwhile.
TEST_F(DataPlaceBoxTest, CloseButtonIsThereAndRebuildsThePlaceList)
{
    TDataSentakuBox module; // the folder of a new place is made here, not on a server
    module.SetParams({QStringLiteral("SyoriType=0")});
    auto* places = module.findChild<QComboBox*>(QStringLiteral("cmbDataMan"));
    QSize buttonSize;
    int result = 0;
    // Called again from within itself: NewPlace() below opens the input dialog, which arrives here
    // as a second call and gets the name.
    messages.onDialog = [&](QObject* dialog) {
        if (auto* input = qobject_cast<TInputDlgBox*>(dialog)) {
            input->Value = QStringLiteral("大阪事務所");
            return int(mrOk);
        }
        auto* placeBox = qobject_cast<TDataPlaceBox*>(dialog);
        if (!placeBox)
            return int(mrCancel);
        // The dialog must really be shown, so that the button has its laid-out size and can take a
        // mouse click.
        placeBox->open();
        placeBox->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->SetCurrentCell(4, 0);
        placeBox->NewPlace();
        auto* close = placeBox->findChild<TxPlButton*>(QStringLiteral("btnOK"));
        buttonSize = close->size();
        QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
        result = placeBox->result();
        // The result the click produced is passed on as the dialog's answer, so the module acts on
        // the button's own value and not on one made up by the test.
        return result;
    };
    module.btnDataManClick();
    EXPECT_GT(buttonSize.width(), 40);
    EXPECT_GT(buttonSize.height(), 15);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(places->count(), 2) << messages.texts().join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(places->itemText(1), QStringLiteral("大阪事務所"));
}

} // namespace
