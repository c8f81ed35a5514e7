// The margin dialog, its key filter and the engine's edit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "PrintTestSupport.h"
#include "print/TEditPgv.h"
#include "print/Tfmyohaku.h"

namespace {

// Pins down CheckNumKey as a table: it returns the key itself to let it through and 0 to swallow
// it. The modes differ by character: a backspace is swallowed in mode 0 but passes in 1 and 4, a
// point passes after digits in 2 and 4 but not in 3, and a leading minus passes in 3 and 4 but not
// in 2.
TEST(CheckNumKey, ModesLetThroughTheirCharacters)
{
    // all tells the filter that the whole text is selected, so the key would replace it: in mode 3
    // a second zero after "0" is refused, but a zero over a selected "0" passes.
    struct Case { const char* name; const char* text; char16_t key; int mode; bool all; bool passes; };
    const Case cases[] = {
        {"digit, mode 0", "12", u'5', 0, false, true},
        {"backspace, mode 0", "12", 8, 0, false, false},
        {"backspace, mode 1", "12", 8, 1, false, true},
        {"zero after zero, mode 0", "0", u'0', 0, false, false},
        {"zero after a number, mode 1", "10", u'0', 1, false, true},
        {"zero into empty, mode 1", "", u'0', 1, false, true},
        {"letter, mode 4", "1", u'a', 4, false, false},
        {"point after digits, mode 2", "12", u'.', 2, false, true},
        {"second point, mode 2", "1.2", u'.', 2, false, false},
        {"point into empty, mode 2", "", u'.', 2, true, false},
        {"zero after a point, mode 2", ".", u'0', 2, false, false},
        {"zero over selected zero, mode 2", "0", u'0', 2, true, true},
        {"minus, mode 2", "", u'-', 2, true, false},
        {"minus into empty, mode 3", "", u'-', 3, false, true},
        {"minus after a digit, mode 3", "0", u'-', 3, false, false},
        {"minus over the selection, mode 3", "0", u'-', 3, true, true},
        {"zero after zero, mode 3", "0", u'0', 3, false, false},
        {"zero over selected zero, mode 3", "0", u'0', 3, true, true},
        {"zero after minus, mode 3", "-", u'0', 3, false, false},
        {"point, mode 3", "1", u'.', 3, false, false},
        {"point after digits, mode 4", "1", u'.', 4, false, true},
        {"minus into empty, mode 4", "", u'-', 4, false, true},
        {"zero after a point, mode 4", ".", u'0', 4, false, false},
        {"zero after minus, mode 4", "-", u'0', 4, false, false},
        {"backspace, mode 4", "1", 8, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckNumKey(QString::fromLatin1(c.text), c.key, c.mode, c.all), c.passes ? c.key : 0);
    }
}

// Finds an edit by its Qt object name. findChild gives null when no child matches and the tests
// dereference the result at once, so these names must stay in step with the dialog's. The dialog
// owns the edit.
QLineEdit* field(Tfmyohaku& dialog, const char* name)
{
    return dialog.findChild<QLineEdit*>(QLatin1String(name));
}

// A ratio is in thousandths and its field shows the difference from 1000: 1020 shows as 20 and 950
// as -50. 900 would be -100, past the lowest correction of -50, and shows as 0.
TEST(MarginDialog, RatiosShowAsCorrections)
{
    struct Case { const char* name; int ratio; const char* shown; };
    const Case cases[] = {
        {"inside the range", 1020, "20"},
        {"lowest", 950, "-50"},
        {"outside the range", 900, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, so that no row sees a value left by the one before.
        Tfmyohaku dialog;
        dialog.SetVRatio(c.ratio);
        dialog.SetHRatio(c.ratio);
        EXPECT_EQ(field(dialog, "edtVertical")->text(), QLatin1String(c.shown));
        EXPECT_EQ(field(dialog, "edtHorizontal")->text(), QLatin1String(c.shown));
    }
}

TEST(MarginDialog, OkTakesTheFields)
{
    Tfmyohaku dialog;
    // The field falls back to 0 for this ratio, and OK computes the result from the field: 1000 +
    // 0 gives 1000, not the 900 passed in.
    dialog.SetVRatio(900);
    dialog.SetTopMargin(250); // limited by its up-down
    EXPECT_EQ(field(dialog, "edtTop")->text(), QStringLiteral("100"));
    dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.VRatio(), 1000);
    EXPECT_EQ(dialog.HRatio(), 1000);
    EXPECT_EQ(dialog.TopMargin(), 100);
    EXPECT_EQ(dialog.LeftMargin(), 0);
}

TEST(MarginDialog, TypedValuesAreLimitedOnLeavingTheField)
{
    Tfmyohaku dialog;
    dialog.show();
    // Focus changes reach the fields only in an active window; without this the limits applied on
    // leaving a field would not run.
    QApplication::setActiveWindow(&dialog);
    struct Case { const char* name; const char* field; const char* typed; const char* left; };
    const Case cases[] = {
        {"margin above its range", "edtLeft", "150", "100"},
        {"margin below its range", "edtTop", "-99", "-99"},
        {"correction above its range", "edtVertical", "75", "50"},
        {"correction below its range", "edtHorizontal", "-70", "-50"},
        {"letters refused", "edtVertical", "a7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* edit = field(dialog, c.field);
        edit->setFocus();
        // With the old text selected, the first accepted key replaces it. This also lets a minus
        // into a field that shows 0.
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        // The focus must go to a different field for the edit to lose it, so edtLeft hands over to
        // edtTop and the others to edtLeft. Comparing with a QLatin1String compares the
        // characters, not the pointers.
        field(dialog, c.field == QLatin1String("edtLeft") ? "edtTop" : "edtLeft")->setFocus();
        EXPECT_EQ(edit->text(), QLatin1String(c.left));
    }
    // One dialog serves all rows, so OK takes what they left behind: 100 in edtLeft, and -50 in
    // edtHorizontal, which gives 1000 - 50 = 950.
    dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    EXPECT_EQ(dialog.LeftMargin(), 100);
    EXPECT_EQ(dialog.HRatio(), 950);
}

// X11 delivers Delete with the text U+007F: the fields delete as any edit does.
TEST(MarginDialog, DeleteWithItsX11TextDeletesInEveryField)
{
    Tfmyohaku dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    for (const char* name : {"edtLeft", "edtTop", "edtVertical", "edtHorizontal"}) {
        SCOPED_TRACE(name);
        QLineEdit* edit = field(dialog, name);
        edit->setFocus();
        edit->setText(QStringLiteral("12"));
        edit->setCursorPosition(0);
        // The key's text is passed explicitly because the test depends on the field receiving
        // U+007F along with Key_Delete. With the cursor at 0, "12" becomes "2".
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("2"));
    }
}

TEST(MarginDialog, ACorrectionShowingZeroTakesZeroOrMinusOnlyOverTheSelection)
{
    Tfmyohaku dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QLineEdit* edit = field(dialog, "edtVertical");
    edit->setFocus();
    // Placing the cursor after the 0 also drops any selection, so both keys are judged as
    // additions to "0" and refused.
    edit->setCursorPosition(1);
    QTest::keyClicks(edit, QStringLiteral("0-"));
    EXPECT_EQ(edit->text(), QStringLiteral("0"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("-"));
    // A lone minus may stand while the field still has the focus, since a negative number starts
    // with it.
    EXPECT_EQ(edit->text(), QStringLiteral("-"));
}

// The text must be a number as a whole: "12a" reads as 0, not 12. A result of 0 therefore does not
// tell an empty or unreadable text from a typed zero.
TEST(EditPgv, LongReadsOnlyANumber)
{
    TEditPgv edit;
    struct Case { const char* text; int value; };
    const Case cases[] = {{"12", 12}, {"-40", -40}, {"12a", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(QLatin1String(c.text));
        EXPECT_EQ(edit.Long(), c.value);
    }
    edit.setText(QStringLiteral("7"));
    edit.SetLong(0); // 0 leaves the text
    EXPECT_EQ(edit.text(), QStringLiteral("7"));
}

TEST(EditPgv, PasteIsRefusedOnlyWhileFocusedWithTheInputMethodOff)
{
    QWidget form;
    auto* edit = new TEditPgv(&form);
    new QLineEdit(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::clipboard()->setText(QStringLiteral("99"));
    struct Case { const char* name; bool imeOff; const char* text; };
    const Case cases[] = {
        {"input method off", true, ""},
        {"input method on", false, "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the row before may have pasted, so the text checked comes from this row's
        // paste alone.
        edit->clear();
        edit->SetImeDisabled(c.imeOff);
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
        EXPECT_EQ(edit->text(), QLatin1String(c.text));
    }
}

TEST(EditPgv, TheReadingComesFromWhatTheInputMethodCommits)
{
    QWidget form;
    auto* edit = new TEditPgv(&form);
    form.show();
    QApplication::setActiveWindow(&form);
    // The reading is gathered only from commits that arrive later, so the switch is set before the
    // event is sent.
    edit->SetKanaSw(true);
    edit->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("やまだ"));
    QApplication::sendEvent(edit, &commit);
    EXPECT_EQ(edit->text(), QStringLiteral("やまだ"));
    // The reading is in half-width katakana, where the voicing mark is a character of its own:
    // three committed characters give four here.
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾔﾏﾀﾞ"));
}

TEST(EditPgv, AlignmentSetsTheTextAlignment)
{
    TEditPgv edit;
    EXPECT_EQ(edit.Alignment(), TEditPgv::taLeftJustify);
    edit.SetAlignment(TEditPgv::taRightJustify);
    // Qt's alignment() also carries vertical flags, so the horizontal one is tested as a bit
    // rather than by equality.
    EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
    edit.SetAlignment(TEditPgv::taCenter);
    EXPECT_TRUE(edit.alignment() & Qt::AlignHCenter);
}

} // namespace
