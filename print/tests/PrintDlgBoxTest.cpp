// The print dialog and the form-colour dialog on the fixture system database: the
// report's STYLECOLOR row, the saved choices, the start page and black-and-white mode.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "PrintTestSupport.h"
#include "core/TPrintJyokenRec.h"
#include "core/TSystemDef.h"
#include "print/TPagivent.h"
#include "print/TPrintDlgBox.h"
#include "print/TPrnColorSetBox.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxPlButton.h"

namespace {

// Four different values, so a check that reads the wrong one of the four colour fields fails.
// Colours are integers with red in the lowest byte: the picked QColor(0x12, 0x34, 0x56) is
// expected back as 0x563412 further down.
constexpr int32_t kFrame = 0x101010;
constexpr int32_t kRules = 0x202020;
constexpr int32_t kHeading = 0xC0C0C0;
constexpr int32_t kTotal = 0x808080;

// Each test starts with known environment colours in SystemDef and a record for the report
// KamokuList. The dialogs work directly on rec, so the tests look at rec for what the operator
// gets and at the STYLECOLOR row for what is kept.
class PrintDlgBoxTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.PLineColor1 = kFrame;
        sd.PLineColor2 = kRules;
        sd.NetColor1 = kHeading;
        sd.NetColor2 = kTotal;
        // The record takes its colours from SystemDef, so the four assignments have to come first.
        // InitialRecordTakesTheOperatorsColours checks the outcome.
        InitPrintJyokenRec(rec);
        rec.Name = QStringLiteral("KamokuList");
    }

    // A dialog on rec that keeps the report's colours, set up with the options given.
    std::unique_ptr<TPrintDlgBox> dialog(bool color, bool startPage, bool bothSides = false)
    {
        auto box = std::make_unique<TPrintDlgBox>();
        // The dialog holds a pointer to the fixture's rec, not a copy. Tests therefore read the
        // choices from rec after a click, and several dialogs in one test share the same record.
        box->PrintJyoken = &rec;
        box->UseStyleColor = true;
        box->Caption = QStringLiteral("科目一覧の印刷");
        box->ShowColor = color;
        box->ShowStartPage = startPage;
        box->ShowBothSides = bothSides;
        box->ShowPreview = true;
        // Setup comes after the options and the record are in place. Saved colours and choices are
        // already in rec when dialog() returns, before any button is pressed.
        box->Setup(0);
        // open() returns at once instead of waiting for the operator, which lets the test press
        // the buttons itself.
        box->open();
        return box;
    }
    static void click(TPrintDlgBox& box, const char* name)
    {
        // findChild gives null for an unknown name, and the call would then go through a null
        // pointer, so the name must be the object name of a TxPlButton in the dialog.
        box.findChild<TxPlButton*>(QLatin1String(name))->Click();
    }
    // Gives one string per matching row, the four colours joined by commas, then a bar and SSTR,
    // such as "-1,-1,-1,-1|" when no choices are kept. The operator's number is part of the key.
    QStringList row(const QString& styleName)
    {
        return column(QStringLiteral("SELECT LINECOLOR1||','||LINECOLOR2||','||NETCOLOR1||','||NETCOLOR2||'|'||SSTR "
                                     "FROM STYLECOLOR WHERE OPCODE=:O AND STYLENAME=:S"),
                      {{"O", SystemDef().OPNO}, {"S", styleName}});
    }

    TPrintJyokenRec rec;
};

TEST_F(PrintDlgBoxTest, InitialRecordTakesTheOperatorsColours)
{
    EXPECT_EQ(rec.StartPage, 1);
    EXPECT_EQ(rec.FontNumber, 0);
    EXPECT_EQ(rec.TitleFontSize, 16);
    EXPECT_EQ(rec.HeadingFontSize, 9);
    EXPECT_EQ(rec.BodyFontSize, 10);
    EXPECT_EQ(rec.LineColor1, kFrame);
    EXPECT_EQ(rec.NetColor2, kTotal);
}

TEST_F(PrintDlgBoxTest, ColoursLikeTheEnvironmentsAreStoredAsMinusOne)
{
    auto box = dialog(true, false);
    // The key of the row is the record's name in capitals behind "020-".
    EXPECT_EQ(box->StyleName, QStringLiteral("020-KAMOKULIST"));
    click(*box, "btnOK");
    // rec still holds the environment's four colours, so each is stored as -1 and not as its
    // value. Nothing follows the bar because black and white on one side was left chosen.
    EXPECT_EQ(row(QStringLiteral("020-KAMOKULIST")), QStringList{QStringLiteral("-1,-1,-1,-1|")});

    // A colour of the report's own is stored and comes back, after a change of the
    // environment's colours, while the others follow the environment.
    rec.NetColor1 = 0x00FFFF;
    // Cancel is pressed, yet the row must hold the new colour: keeping the report's colours does
    // not depend on OK. 0x00FFFF is 65535, so the row reads "-1,-1,65535,-1|".
    auto again = dialog(true, false);
    click(*again, "btnCancel");
    EXPECT_EQ(row(QStringLiteral("020-KAMOKULIST")),
              QStringList{QStringLiteral("-1,-1,%1,-1|").arg(0x00FFFF)});
    SystemDef().PLineColor1 = 0x303030;
    // Starting the record afresh puts the environment's colours into it, so 0x00FFFF can only come
    // back from the row. The stored -1 for the first line colour stands for the new 0x303030.
    InitPrintJyokenRec(rec);
    rec.Name = QStringLiteral("KamokuList");
    auto third = dialog(true, false);
    EXPECT_EQ(rec.NetColor1, 0x00FFFF);
    EXPECT_EQ(rec.LineColor1, 0x303030);
}

TEST_F(PrintDlgBoxTest, AnEmptyTitleKeepsNoRow)
{
    // Without a name there is no key to store under, so even a colour that differs from the
    // environment's leaves the table empty for this operator.
    rec.Name.clear();
    rec.NetColor1 = 0x00FFFF;
    auto box = dialog(true, false);
    click(*box, "btnOK");
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM STYLECOLOR WHERE OPCODE=:O"), {{"O", SystemDef().OPNO}}),
              QStringLiteral("0"));
}

TEST_F(PrintDlgBoxTest, ColourPrintIsRestoredForTheSameReport)
{
    auto box = dialog(true, false, true);
    box->findChild<QRadioButton*>(QStringLiteral("btnColor"))->setChecked(true);
    box->findChild<QCheckBox*>(QStringLiteral("chkBothSides"))->setChecked(true);
    // Preview saves the choices just as a print does. The row then ends with one line for each of
    // the two choices, closed by a carriage return and line feed.
    click(*box, "btnPreview");
    EXPECT_EQ(box->Result, TPrintDlgBox::prPreview);
    EXPECT_EQ(rec.ColorFlag, 1);
    EXPECT_TRUE(rec.BothSides);
    EXPECT_TRUE(row(QStringLiteral("020-KAMOKULIST")).value(0).endsWith(QStringLiteral("|C010=1\r\nC020=1\r\n")));

    // The fresh record has the choices off, so the values checked below can only come from the
    // saved row.
    InitPrintJyokenRec(rec);
    rec.Name = QStringLiteral("KamokuList");
    auto next = dialog(true, false, true);
    EXPECT_TRUE(next->findChild<QRadioButton*>(QStringLiteral("btnColor"))->isChecked());
    EXPECT_TRUE(next->findChild<QCheckBox*>(QStringLiteral("chkBothSides"))->isChecked());
    EXPECT_EQ(rec.ColorFlag, 1);
    EXPECT_TRUE(rec.BothSides);
    click(*next, "btnCancel");

    // Options a dialog does not show neither save nor restore.
    InitPrintJyokenRec(rec);
    rec.Name = QStringLiteral("KamokuList");
    // This dialog shows neither colour nor both sides. ColorFlag stays 0 although the row says
    // otherwise, and OK then writes the row with nothing behind the bar, so the choices saved
    // before are gone.
    auto hidden = dialog(false, false);
    EXPECT_EQ(rec.ColorFlag, 0);
    click(*hidden, "btnOK");
    EXPECT_TRUE(row(QStringLiteral("020-KAMOKULIST")).value(0).endsWith(QStringLiteral("|")));

    // Another report starts in black and white.
    InitPrintJyokenRec(rec);
    // A different name gives a different key, so nothing saved for KamokuList applies here.
    rec.Name = QStringLiteral("OtherList");
    auto other = dialog(true, false);
    EXPECT_TRUE(other->findChild<QRadioButton*>(QStringLiteral("btnMono"))->isChecked());
}

TEST_F(PrintDlgBoxTest, StartPageReadsANumber)
{
    struct Case { const char* typed; int page; };
    // A zero, letters and an empty field all give page 1.
    const Case cases[] = {{"5", 5}, {"0", 1}, {"abc", 1}, {"", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // rec is not started afresh between the cases, so the second one begins after a 5 was
        // stored and must still end with 1.
        auto box = dialog(false, true);
        box->findChild<QLineEdit*>(QStringLiteral("txtStartPage"))->setText(QLatin1String(c.typed));
        click(*box, "btnOK");
        EXPECT_EQ(box->Result, TPrintDlgBox::prPrint);
        EXPECT_EQ(rec.StartPage, c.page);
    }
}

TEST_F(PrintDlgBoxTest, CancelChoosesNothing)
{
    auto box = dialog(true, true);
    click(*box, "btnCancel");
    EXPECT_EQ(box->Result, TPrintDlgBox::prCancel);
    // The choice is reported twice: Result has the dialog's own value, result() the modal one.
    // Both have to agree on a cancel.
    EXPECT_EQ(box->result(), mrCancel);
}

TEST_F(PrintDlgBoxTest, BlackAndWhiteTurnsTheEnginesColoursGreyAndBlack)
{
    TPagivent pgv;
    pgv.SetNetColor1(0xC0C0C0);
    pgv.SetNetColor2(0x0000FF);
    pgv.SetUserColor1(0x00FF00);
    pgv.SetOcrBlue(0xFF0000);
    // Mode 1 leaves the colours as they were set. Mode 0 below turns the two net colours into
    // greys and the user and OCR colours into black.
    SetPrintColorMode(1, pgv);
    EXPECT_EQ(pgv.UserColor1(), 0x00FF00);
    SetPrintColorMode(0, pgv);
    // The rounded mean of an existing grey is the same grey: (192 + 192 + 192 + 1) / 3 = 192.
    EXPECT_EQ(pgv.NetColor1(), 0xC0C0C0);
    EXPECT_EQ(pgv.NetColor2(), 0x555555); // (255 + 0 + 0 + 1) / 3
    EXPECT_EQ(pgv.UserColor1(), 0);
    EXPECT_EQ(pgv.OcrBlue(), 0);
}

TEST_F(PrintDlgBoxTest, ColourDialogBackToTheEnvironmentAndItsPalette)
{
    TPrnColorSetBox box;
    // Mode 1 works on a report's colours, which ResetToEnvironment can replace. Mode 0, in the
    // next test, edits the environment's own.
    box.Mode = 1;
    box.SetColor(TPrnColorSetBox::kFrameLine, 0x0000FF);
    box.Refresh();
    box.open();
    // With no palette saved yet, the custom colours start out white, each entry closed by a
    // carriage return.
    EXPECT_TRUE(box.CustomColors.startsWith(QStringLiteral("ColorA=FFFFFF\rColorB=FFFFFF\r")));
    // Stands in for the colour chooser: it sets the colour and returns true as if the operator had
    // accepted it. The button btnChange3 belongs to the total colour.
    box.PickColor = [](QColor& c) {
        c = QColor(0x12, 0x34, 0x56);
        return true;
    };
    box.findChild<TxPlButton*>(QStringLiteral("btnChange3"))->Click();
    EXPECT_EQ(box.Color(TPrnColorSetBox::kTotal), 0x563412);

    // Answering No leaves the colours alone. Yes replaces them together, the picked total colour
    // included.
    messages.answer(mrNo);
    box.ResetToEnvironment();
    EXPECT_EQ(box.Color(TPrnColorSetBox::kFrameLine), 0x0000FF);
    messages.answer(mrYes);
    box.ResetToEnvironment();
    EXPECT_TRUE(messages.contains(QStringLiteral("帳票の色を環境設定の色に戻します。\r\nよろしいですか？")));
    EXPECT_EQ(box.Color(TPrnColorSetBox::kFrameLine), kFrame);
    EXPECT_EQ(box.Color(TPrnColorSetBox::kTotal), kTotal);

    // The palette is saved even when the dialog is cancelled. It lies in the same table under a
    // style name of its own, in SSTR, with entries from ColorA to ColorP.
    box.findChild<TxPlButton*>(QStringLiteral("btnCancel"))->Click();
    const QString palette = row(QStringLiteral("Pallet_CustomColor")).value(0);
    EXPECT_TRUE(palette.contains(QStringLiteral("|ColorA=FFFFFF\r")));
    EXPECT_TRUE(palette.endsWith(QStringLiteral("ColorP=FFFFFF\r")));
}

TEST_F(PrintDlgBoxTest, ColourDialogOfTheEnvironmentSavesItsColours)
{
    TPrnColorSetBox box;
    box.Mode = 0;
    box.Refresh();
    box.open();
    // Only the heading colour is changed, so after OK the frame colour in SystemDef must still be
    // kFrame.
    box.SetColor(TPrnColorSetBox::kHeading, 0x00AA00);
    box.findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click();
    EXPECT_EQ(box.result(), mrOk);
    EXPECT_EQ(SystemDef().NetColor1, 0x00AA00);
    EXPECT_EQ(SystemDef().PLineColor1, kFrame);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
