// Enter and the arrow keys move the focus as each control's KeyStyles says.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/KeyStyles.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxComboBox.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxRadioButton.h"

namespace {

enum Control { CheckBox, RadioButton, Edit, ComboBox };
// Where the focus must be after the key: on the line edit before the control, still on the
// control, or on the line edit after it.
enum Target { Before, Self, After };
// Decides whether Left and Right may leave an edit, since inside the text they belong to the
// caret.
enum EditState { CaretEnd, CaretStart, AllSelected };

// One key press on one control with the given styles. The edit state comes last and has a default,
// so rows for the other controls can leave it out; the test applies it to a TxEdit only.
struct KeyCase
{
    const char* name;
    Control control;
    int key;
    Qt::KeyboardModifiers mods;
    TKeyStyles styles;
    Target expected;
    EditState edit = CaretEnd;
};

// With every style on, a row that still expects Self shows that something other than a missing
// style keeps the focus, such as a modifier or the caret's place.
const TKeyStyles kAll = ksEnter | ksLeft | ksUp | ksRight | ksDown;

// Down is not moved by the default styles in an edit or a combo box, yet on a check box the focus
// still goes on. In an edit, Left moves from position 0 or with all selected, while Right moves
// with all selected but not with the caret merely after the text. Shift or Ctrl with an arrow
// keeps the focus in place even with all styles on.
const KeyCase kCases[] = {
    {"check box Enter default", CheckBox, Qt::Key_Return, Qt::NoModifier, kDefaultKeyStyles, After},
    {"check box Up default", CheckBox, Qt::Key_Up, Qt::NoModifier, kDefaultKeyStyles, Before},
    {"check box Down default: the form moves on", CheckBox, Qt::Key_Down, Qt::NoModifier, kDefaultKeyStyles, After},
    {"check box Right with ksRight", CheckBox, Qt::Key_Right, Qt::NoModifier, kAll, After},
    {"check box Left with ksLeft", CheckBox, Qt::Key_Left, Qt::NoModifier, kAll, Before},
    {"check box Shift+Up never moves", CheckBox, Qt::Key_Up, Qt::ShiftModifier, kAll, Self},
    {"check box no styles: Enter stays", CheckBox, Qt::Key_Return, Qt::NoModifier, TKeyStyles(), Self},
    {"radio Enter default", RadioButton, Qt::Key_Enter, Qt::NoModifier, kDefaultKeyStyles, After},
    {"radio Up default", RadioButton, Qt::Key_Up, Qt::NoModifier, kDefaultKeyStyles, Before},
    {"radio Ctrl+Right never moves", RadioButton, Qt::Key_Right, Qt::ControlModifier, kAll, Self},
    {"edit Enter default", Edit, Qt::Key_Return, Qt::NoModifier, kDefaultKeyStyles, After},
    {"edit Up default", Edit, Qt::Key_Up, Qt::NoModifier, kDefaultKeyStyles, Before},
    {"edit Down default stays", Edit, Qt::Key_Down, Qt::NoModifier, kDefaultKeyStyles, Self},
    {"edit Down with ksDown", Edit, Qt::Key_Down, Qt::NoModifier, kAll, After},
    {"edit Right with caret after text stays", Edit, Qt::Key_Right, Qt::NoModifier, kAll, Self, CaretEnd},
    {"edit Right with all selected", Edit, Qt::Key_Right, Qt::NoModifier, kAll, After, AllSelected},
    {"edit Left with caret at 0", Edit, Qt::Key_Left, Qt::NoModifier, kAll, Before, CaretStart},
    {"edit Left with caret after text stays", Edit, Qt::Key_Left, Qt::NoModifier, kAll, Self, CaretEnd},
    {"edit Left with all selected", Edit, Qt::Key_Left, Qt::NoModifier, kAll, Before, AllSelected},
    {"edit Shift+Left never moves", Edit, Qt::Key_Left, Qt::ShiftModifier, kAll, Self, CaretStart},
    {"edit no styles: Up stays", Edit, Qt::Key_Up, Qt::NoModifier, TKeyStyles(), Self},
    {"combo Enter default", ComboBox, Qt::Key_Return, Qt::NoModifier, kDefaultKeyStyles, After},
    {"combo Up default", ComboBox, Qt::Key_Up, Qt::NoModifier, kDefaultKeyStyles, Before},
    {"combo Down default stays", ComboBox, Qt::Key_Down, Qt::NoModifier, kDefaultKeyStyles, Self},
    {"combo Right with ksRight", ComboBox, Qt::Key_Right, Qt::NoModifier, kAll, After},
    {"combo Shift+Down never moves", ComboBox, Qt::Key_Down, Qt::ShiftModifier, kAll, Self},
};

// Builds the control under test with its styles set. The parent owns it, so it goes away with the
// form of the case. SetKeyStyles is called on each concrete class, before the result is narrowed
// to QWidget.
QWidget* makeControl(Control c, TKeyStyles styles, QWidget* parent)
{
    switch (c) {
    case CheckBox: { auto* w = new TxCheckBox(QStringLiteral("確認"), parent); w->SetKeyStyles(styles); return w; }
    case RadioButton: { auto* w = new TxRadioButton(QStringLiteral("選択"), parent); w->SetKeyStyles(styles); return w; }
    // Three characters, so that position 3, which the test uses for CaretEnd, lies just after the
    // text.
    case Edit: { auto* w = new TxEdit(parent); w->setText(QStringLiteral("abc")); w->SetKeyStyles(styles); return w; }
    case ComboBox: {
        auto* w = new TxComboBox(parent);
        w->addItems({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
        w->SetKeyStyles(styles);
        return w;
    }
    }
    return nullptr;
}

} // namespace

// Keys as X11 (xcb) delivers them: their text is a control character for Delete,
// Backspace, Escape, Enter and Ctrl+letters.
TEST(KeyStyles, KeyCharOfTakesControlTextsForNoCharacter)
{
    // The key counts as well as the text: U+001B gives 27 with the Escape key but 0 with Ctrl+[.
    // U+007F and the C1 control give 0, whereas Ctrl+C keeps its 3.
    struct Case { const char* name; int key; Qt::KeyboardModifiers mods; QString text; char16_t expected; };
    const Case cases[] = {
        {"Delete with U+007F", Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)), 0},
        {"keypad Delete with U+007F", Qt::Key_Delete, Qt::KeypadModifier, QString(QChar(0x7f)), 0},
        {"an unknown key with U+007F", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x7f)), 0},
        {"a key with a C1 control", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x85)), 0},
        {"Ctrl+[ with ESC but no Escape key", Qt::Key_BracketLeft, Qt::ControlModifier, QString(QChar(0x1b)), 0},
        {"Backspace with BS", Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"), 8},
        {"Escape with ESC", Qt::Key_Escape, Qt::NoModifier, QString(QChar(0x1b)), 27},
        {"Enter with CR", Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), 13},
        {"Ctrl+C with ETX", Qt::Key_C, Qt::ControlModifier, QString(QChar(3)), 3},
        {"a digit", Qt::Key_5, Qt::NoModifier, QStringLiteral("5"), u'5'},
        {"a full-width letter", Qt::Key_unknown, Qt::NoModifier, QStringLiteral("Ａ"), u'Ａ'},
        {"Insert without text", Qt::Key_Insert, Qt::NoModifier, QString(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QKeyEvent event(QEvent::KeyPress, c.key, c.mods, c.text);
        EXPECT_EQ(KeyCharOf(&event), c.expected);
    }
}

// Puts the control between two line edits, presses the key and looks at which of the three has the
// focus. Each case has its own form, so no focus or caret is left over from the one before.
TEST(KeyStyles, KeyMovesFocusByStyleAndControl)
{
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        QWidget form;
        auto* layout = new QVBoxLayout(&form);
        auto* before = new QLineEdit(&form);
        // Has to be made between the two line edits: Qt's tab chain follows the order of creation,
        // not the layout, and Before and After rely on it.
        QWidget* control = makeControl(c.control, c.styles, &form);
        auto* after = new QLineEdit(&form);
        layout->addWidget(before);
        layout->addWidget(control);
        layout->addWidget(after);
        ShowActive(&form);
        control->setFocus();
        if (auto* edit = qobject_cast<TxEdit*>(control)) {
            if (c.edit == CaretEnd) edit->setCursorPosition(3);
            if (c.edit == CaretStart) edit->setCursorPosition(0);
            if (c.edit == AllSelected) edit->selectAll();
        }
        // If the control never got the focus, the key would prove nothing. ASSERT ends the whole
        // test here, so the remaining cases do not run either.
        ASSERT_EQ(QApplication::focusWidget(), control);
        QTest::keyClick(control, Qt::Key(c.key), c.mods);
        QWidget* expected = c.expected == Before ? before : c.expected == After ? after : control;
        EXPECT_EQ(QApplication::focusWidget(), expected);
    }
}

// An edit's Enter would move on to next by its default styles, but in a dialog with a default
// button it must click that button and must not move the focus there.
TEST(KeyStyles, EditEnterGoesToTheDefaultButtonFirst)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new TxEdit(&dialog);
    auto* next = new QLineEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    layout->addWidget(edit);
    layout->addWidget(next);
    layout->addWidget(ok);
    bool clicked = false;
    QObject::connect(ok, &QPushButton::clicked, [&] { clicked = true; });
    ShowActive(&dialog);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(clicked);
    EXPECT_NE(QApplication::focusWidget(), next);
}

TEST(KeyStyles, ComboDeleteAtStartChoosesFirstItem)
{
    QWidget form;
    auto* combo = new TxComboBox(&form);
    combo->addItems({QStringLiteral("01:現金"), QStringLiteral("02:預金")});
    // Starts on the second item, so that a Delete that did nothing would be noticed. The
    // remembered index has to follow the current one to 0.
    combo->setCurrentIndex(1);
    ShowActive(&form);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Delete);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->RememberedIndex(), 0);
}

// The reading is built from committed text and from keys typed directly. だ takes two half-width
// characters, ﾀ and ﾞ, so やまだ followed by a becomes the five characters ﾔﾏﾀﾞa, while the text
// itself stays as entered.
TEST(TxEdit, CapturesCommittedInputMethodTextAsHalfWidthKatakana)
{
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* edit = new TxEdit(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->SetKanaSw(true);
    ShowActive(&form);
    edit->setFocus();
    // Only a composition in progress, with nothing committed yet. If it were captured too, the
    // reading would hold the name twice.
    QInputMethodEvent compose(QStringLiteral("やまだ"), {});
    QApplication::sendEvent(edit, &compose);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("やまだ"));
    QApplication::sendEvent(edit, &commit);
    QTest::keyClick(edit, Qt::Key_A, Qt::NoModifier); // typed without the input method
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾔﾏﾀﾞa"));
    EXPECT_EQ(edit->text(), QStringLiteral("やまだa"));
    edit->SetKana(QString()); // an empty value leaves the reading
    EXPECT_EQ(edit->kana(), QStringLiteral("ﾔﾏﾀﾞa"));
    other->setFocus();
    edit->setFocus(); // every entry starts a new reading
    EXPECT_EQ(edit->kana(), QString());
}

// SetKanaSw is not called, so this also fixes that capturing is off by default.
TEST(TxEdit, WithoutKanaSwNothingIsCaptured)
{
    QWidget form;
    auto* edit = new TxEdit(&form);
    ShowActive(&form);
    edit->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("かな"));
    QApplication::sendEvent(edit, &commit);
    EXPECT_EQ(edit->kana(), QString());
}

// Curr is a whole number of ten-thousandths: 12.5 reads as 125000, and -12345 is written as
// -1.2345. Text that does not convert reads as 0, which for Long includes 12.5.
TEST(TxEdit, NumberAccessorsLeaveTextOnZero)
{
    TxEdit edit;
    edit.setText(QStringLiteral("12.5"));
    EXPECT_EQ(edit.Curr(), 125000);
    EXPECT_EQ(edit.Long(), 0);
    // Setting zero writes nothing, so the old text survives both calls; a caller cannot use these
    // setters to show a 0 or to clear the edit.
    edit.SetLong(0);
    edit.SetCurr(0);
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    edit.SetLong(42);
    EXPECT_EQ(edit.text(), QStringLiteral("42"));
    edit.SetCurr(-12345);
    EXPECT_EQ(edit.text(), QStringLiteral("-1.2345"));
    edit.setText(QStringLiteral("abc"));
    EXPECT_EQ(edit.Curr(), 0);
}

// The same Ctrl+V is pressed twice with the same clipboard, so only SetImeDisabled can explain why
// the first is dropped and the second pastes.
TEST(TxEdit, KillPasteOnlyWhileTheInputMethodIsOff)
{
    QWidget form;
    auto* edit = new TxEdit(&form);
    ShowActive(&form);
    edit->setFocus();
    QGuiApplication::clipboard()->setText(QStringLiteral("XYZ"));
    edit->SetImeDisabled(true);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QString());
    edit->SetImeDisabled(false);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("XYZ"));
}
