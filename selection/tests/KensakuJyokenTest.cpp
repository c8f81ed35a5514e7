// The operator's search conditions in KENSAKUJYOKEN and the search conditions dialog.
#include <QComboBox>
#include <QLineEdit>

#include "core/TAppInfoRec.h"
#include "selection/TDataListKensakuBox.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxPlButton.h"

namespace {

// Checks the stored search conditions, one row per operator and list type, and the dialog that
// edits such a record. SelectRecord fills a record and UpdateRecord writes it, while stored()
// reads the column by SQL, which makes the differing sort numbers visible. The dialog shows its
// Rec at Setup and changes it on OK. No test hands this operator number to the table class, so it
// must equal the one the class finds for itself.
constexpr int kOpNo = 10000 * 10000 + 10;

class KensakuJyokenTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        AppInfo().ZezuroruBlind = 0;
    }
    void TearDown() override
    {
        // AppInfo outlives the test, and one test sets this to 1; without the reset later tests
        // would see shorter dialog lists.
        AppInfo().ZezuroruBlind = 0;
        SystemDbTest::TearDown();
    }
    QString stored(const char* column, int listType = 0)
    {
        // A column name cannot be a bound parameter, so it is put into the text; that also lets
        // callers pass COUNT(*).
        return value(QStringLiteral("SELECT %1 FROM KENSAKUJYOKEN WHERE OPCODE=:O AND LISTTYPE=:L").arg(QLatin1String(column)),
                     {{"O", kOpNo}, {"L", listType}});
    }
};

TEST_F(KensakuJyokenTest, FirstReadInsertsAnEmptyRowForTheOperatorAndList)
{
    TKensakuJyokenTable table;
    table.ListType = 1;
    TDataKensakuRec rec;
    // A leftover value, to show that reading a newly inserted row clears the record.
    rec.DATANAME = QStringLiteral("前の値");
    ASSERT_EQ(table.SelectRecord(rec), 1);
    EXPECT_EQ(rec.OPCODE, kOpNo);
    EXPECT_EQ(rec.LISTTYPE, 1);
    EXPECT_EQ(rec.DATANAME, QString());
    EXPECT_EQ(rec.SORTCOL, 0);
    EXPECT_EQ(stored("COUNT(*)", 1), QStringLiteral("1"));
    EXPECT_EQ(stored("COUNT(*)", 0), QStringLiteral("0"));
    EXPECT_FALSE(table.Transaction().InTransaction());
}

// One sort column in three stages: as the grid numbers it, as the table stores it, and as the next
// read returns it. Grid column 2 is stored as 1 and comes back as 2; -1 and 7 are stored as 0, so
// the original number is lost.
struct SortCase { const char* name; int gridColumn; int storedColumn; int readBack; };
const SortCase kSortCases[] = {
    {"no column", -1, 0, 0},
    {"No", 0, 0, 0},
    {"code", 1, 6, 1},
    {"name", 2, 1, 2},
    {"version", 6, 5, 6},
    {"past the columns", 7, 0, 0},
};

TEST_F(KensakuJyokenTest, ConditionsRoundTripWithTheStoredSortNumbering)
{
    TKensakuJyokenTable table;
    // Only the first pass inserts the row; the later ones update it, so each stored value replaces
    // the one before.
    for (const SortCase& c : kSortCases) {
        SCOPED_TRACE(c.name);
        TDataKensakuRec rec;
        ASSERT_EQ(table.SelectRecord(rec), 1);
        rec.JYOKENUSE = 1;
        rec.DATATYPE = 2;
        rec.CODETYPE = 4;
        rec.DATACODE = QStringLiteral("AB");
        // 髙 is a variant form outside JIS X 0208, so a conversion through a narrow character set
        // would show here.
        rec.DATANAME = QStringLiteral("髙橋");
        rec.TANTO = 20;
        rec.DATAVER = QStringLiteral("3.0");
        rec.SEIHINNAME = QStringLiteral("11版");
        rec.SORTCOL = c.gridColumn;
        rec.SORTTYPE = 1;
        ASSERT_EQ(table.UpdateRecord(rec), 1);
        EXPECT_EQ(stored("SORTCOL"), QString::number(c.storedColumn));

        TDataKensakuRec back;
        ASSERT_EQ(table.SelectRecord(back), 1);
        EXPECT_EQ(back.SORTCOL, c.readBack);
        EXPECT_EQ(back.SORTTYPE, 1);
        EXPECT_EQ(back.DATANAME, QStringLiteral("髙橋"));
        EXPECT_EQ(back.DATACODE, QStringLiteral("AB"));
        EXPECT_EQ(back.CODETYPE, 4);
        EXPECT_EQ(back.TANTO, 20);
        EXPECT_EQ(back.SEIHINNAME, QStringLiteral("11版"));
        EXPECT_EQ(back.VERMODE, 0);
    }
}

TEST_F(KensakuJyokenTest, StoredSortValuesOutsideTheTableReadAsColumnZero)
{
    // Written by SQL because UpdateRecord would not store such a number: a column past the end
    // becomes 0.
    exec(QStringLiteral("INSERT INTO KENSAKUJYOKEN (OPCODE, LISTTYPE, SORTCOL) VALUES (:O, 0, 9)"), {{"O", kOpNo}});
    TKensakuJyokenTable table;
    TDataKensakuRec rec;
    ASSERT_EQ(table.SelectRecord(rec), 1);
    EXPECT_EQ(rec.SORTCOL, 0);
}

TEST_F(KensakuJyokenTest, SortWriteLeavesTheConditions)
{
    TKensakuJyokenTable table;
    TDataKensakuRec rec;
    table.SelectRecord(rec);
    rec.DATANAME = QStringLiteral("残る");
    table.UpdateRecord(rec);
    // Memory and row now differ in the name, so a sort write that saved the whole record would be
    // caught.
    rec.DATANAME = QStringLiteral("書かれない");
    rec.SORTCOL = 3;
    rec.SORTTYPE = 1;
    ASSERT_EQ(table.UpdateRecordSortField(rec), 1);
    EXPECT_EQ(stored("DATANAME"), QStringLiteral("残る"));
    // Grid column 3 is stored as 2.
    EXPECT_EQ(stored("SORTCOL"), QStringLiteral("2"));
    EXPECT_EQ(stored("SORTTYPE"), QStringLiteral("1"));
}

TEST_F(KensakuJyokenTest, FailureIsReportedWhenTheRoutineOwnsTheTransaction)
{
    // Without the table every statement fails, which reaches the error path of both read and
    // write.
    exec(QStringLiteral("DROP TABLE KENSAKUJYOKEN"));
    TKensakuJyokenTable table;
    TDataKensakuRec rec;
    EXPECT_EQ(table.SelectRecord(rec), 0);
    EXPECT_EQ(table.UpdateRecord(rec), 0);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("検索条件レコードの参照に失敗しました。")));
    EXPECT_TRUE(messages.shown[1].first.startsWith(QStringLiteral("検索条件レコードの更新に失敗しました。")));
    EXPECT_FALSE(table.Transaction().InTransaction());

    // Inside a caller's transaction the failure is silent and the transaction stays.
    table.Transaction().StartTransaction();
    EXPECT_EQ(table.UpdateRecordSortField(rec), 0);
    EXPECT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(table.Transaction().InTransaction());
    // The failed call left the transaction open, so ending it is up to the caller.
    table.Transaction().Rollback();
}

class KensakuBoxTest : public KensakuJyokenTest
{
protected:
    void SetUp() override
    {
        KensakuJyokenTest::SetUp();
        // Inserted before any dialog exists, because the operator list is already filled when the
        // constructor returns.
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 20, '鈴木', 1)"));
    }
    template <class W> W* child(QWidget& box, const char* name)
    {
        W* w = box.findChild<W*>(QLatin1String(name));
        // ASSERT cannot be used in a function that returns a value; a missing control is named
        // here before the caller uses the null pointer.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(KensakuBoxTest, SetupShowsTheRecordAndOkWritesTheControlsBack)
{
    TDataListKensakuBox box;
    auto* kbn = child<QComboBox>(box, "cmbDataKbn");
    auto* tanto = child<QComboBox>(box, "cmbTanto");
    auto* ver = child<QComboBox>(box, "cmbDataVer");
    ASSERT_EQ(kbn->count(), 7);
    EXPECT_EQ(tanto->itemText(0), QStringLiteral("選択なし"));
    EXPECT_EQ(tanto->itemText(2), QStringLiteral("20:鈴木"));
    EXPECT_EQ(ver->itemText(0), QStringLiteral("選択なし"));
    EXPECT_EQ(ver->itemText(1), QStringLiteral("11版")); // newest first

    // The entry is chosen by both types together: 2 with 4 is the farming entry.
    box.Rec.DATATYPE = 2;
    box.Rec.CODETYPE = 4;
    box.Rec.DATACODE = QStringLiteral("A1");
    box.Rec.TANTO = 20;
    box.Rec.SEIHINNAME = QStringLiteral("10版");
    box.Rec.JYOKENUSE = 1;
    box.Setup(0);
    EXPECT_EQ(kbn->currentText(), QStringLiteral("個人(農業)"));
    EXPECT_EQ(tanto->currentIndex(), 2);
    EXPECT_EQ(ver->currentText(), QStringLiteral("10版"));
    EXPECT_EQ(child<QLineEdit>(box, "txtCode")->text(), QStringLiteral("A1"));
    EXPECT_TRUE(child<TxCheckBox>(box, "cboxYukou")->isChecked());

    kbn->setCurrentIndex(4); // 医療法人
    tanto->setCurrentIndex(0);
    ver->setCurrentIndex(1);
    child<QLineEdit>(box, "txtListName")->setText(QStringLiteral("病院"));
    child<TxCheckBox>(box, "cboxYukou")->setChecked(false);
    // Set after Setup and given no control to change them, these two show that OK clears them.
    box.Rec.DATAVER2 = QStringLiteral("x");
    box.Rec.VERMODE = 2;
    box.open();
    child<TxPlButton>(box, "btnOK")->Click();
    EXPECT_EQ(box.result(), 1);
    EXPECT_EQ(box.Rec.DATATYPE, 3);
    EXPECT_EQ(box.Rec.CODETYPE, 1);
    EXPECT_EQ(box.Rec.TANTO, 0);
    // One version entry fills two fields: the number here and the product name below.
    EXPECT_EQ(box.Rec.DATAVER, QStringLiteral("3.0"));
    EXPECT_EQ(box.Rec.DATAVER2, QString());
    EXPECT_EQ(box.Rec.VERMODE, 0);
    EXPECT_EQ(box.Rec.SEIHINNAME, QStringLiteral("11版"));
    EXPECT_EQ(box.Rec.DATANAME, QStringLiteral("病院"));
    EXPECT_EQ(box.Rec.JYOKENUSE, 0);
}

TEST_F(KensakuBoxTest, CancelLeavesTheRecord)
{
    TDataListKensakuBox box;
    box.Rec.DATANAME = QStringLiteral("元");
    box.Setup(0);
    // The typed text stays in the control; Rec changes only on OK.
    child<QLineEdit>(box, "txtListName")->setText(QStringLiteral("変更"));
    box.open();
    child<TxPlButton>(box, "btnCancel")->Click();
    EXPECT_EQ(box.result(), 2);
    EXPECT_EQ(box.Rec.DATANAME, QStringLiteral("元"));
}

TEST_F(KensakuBoxTest, WithoutMedicalEntriesFarmingIsEntryFour)
{
    // Set before the dialog is built, since the constructor fills the list by this flag.
    AppInfo().ZezuroruBlind = 1;
    TDataListKensakuBox box;
    auto* kbn = child<QComboBox>(box, "cmbDataKbn");
    ASSERT_EQ(kbn->count(), 5);
    EXPECT_EQ(kbn->itemText(4), QStringLiteral("個人(農業)"));
    box.Rec.DATATYPE = 2;
    box.Rec.CODETYPE = 4;
    box.Setup(0);
    EXPECT_EQ(kbn->currentIndex(), 4);
    int dataType = 0, codeType = 0;
    // The same index means different types under the flag: entry 4 gives 2 and 4 here, but 3 and 1
    // in the full list of seven.
    TDataListKensakuBox::EntryTypes(4, dataType, codeType);
    EXPECT_EQ(dataType, 2);
    EXPECT_EQ(codeType, 4);
}

} // namespace
