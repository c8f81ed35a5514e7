// The numeric and reading edit driven by keys offscreen: filters, zero keys, the
// minus key, separators while typing and on leaving, limits, focus moves, moving
// on by itself, and the captured reading. Also the number pictures it formats with.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/FormatFloat.h"
#include "ui/controls/TAmbrelEdit.h"

namespace {

// Type and Key act on whichever widget has the focus at that moment, so once the focus has moved,
// later steps land in another edit. Leave and Enter name their widget and bypass the keyboard, so
// they work whatever KeyStyles a case has set.
enum Op { Type, Key, Leave, Enter };
struct Step
{
    // The op decides which of the other fields run() reads: text for Type, key and mods for Key,
    // none for Leave and Enter. The defaults let kLeave and kEnter be written with the op alone.
    Op op;
    QString text = {};
    int key = 0;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
Step type(const char* text) { return {Type, QString::fromUtf8(text)}; }
Step key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Key, {}, k, m}; }
const Step kLeave{Leave};
const Step kEnter{Enter};

// Where the focus has to be after the steps, relative to the edit under test; EditForm::widgetOf
// turns it into the widget.
enum Focus { InBefore, InSelf, InAfter };

using Setup = std::function<void(TAmbrelEdit&)>;

// One row of the key table: settings, the steps, then the state expected after the last step. The
// fields are filled by position in the table, so a new field belongs at the end, with a default.
struct EditCase
{
    const char* name;
    // Runs on an edit that is already shown and focused. A null setup leaves the control as
    // constructed, which is how the "by default" rows test the defaults.
    Setup setup;
    std::vector<Step> steps;
    QString text;
    int cursor = -1;            // -1: not checked
    Focus focus = InSelf;
    // Null skips the check, while "" would demand that nothing is selected.
    const char* selected = nullptr; // checked when set
};

// A dialog with an edit before and after the control under test.
struct EditForm
{
    // Qt's tab order follows the order in which the widgets are created, so before, edit, after
    // must be created in this sequence for InBefore and InAfter to mean what Tab and Shift+Tab
    // reach.
    EditForm()
    {
        auto* layout = new QVBoxLayout(&dialog);
        before = new QLineEdit(&dialog);
        edit = new TAmbrelEdit(&dialog);
        after = new QLineEdit(&dialog);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        ShowActive(&dialog);
        edit->setFocus(Qt::TabFocusReason);
    }
    // Plays the steps in order. The focused widget is looked up again for each character and key,
    // so if a field moves on in the middle of a text, the rest of that text goes to the next edit.
    void run(const std::vector<Step>& steps)
    {
        for (const Step& s : steps) {
            switch (s.op) {
            case Type:
                // The character travels as the event's text with an unknown key code. Filters,
                // zero keys and the minus key therefore have to recognise it by its text, and
                // characters outside Latin-1 can be sent as well.
                for (const QChar c : s.text)
                    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
                break;
            // Keys that move or delete have no printable character to send, so they go by key
            // code.
            case Key: QTest::keyClick(QApplication::focusWidget(), Qt::Key(s.key), s.mods); break;
            case Leave: after->setFocus(Qt::TabFocusReason); break;
            case Enter: edit->setFocus(Qt::TabFocusReason); break;
            }
        }
    }
    // InSelf is the fall-through: anything other than InBefore and InAfter gives the edit under
    // test.
    QWidget* widgetOf(Focus f) const { return f == InBefore ? before : f == InAfter ? after : edit; }

    // Held by value and parent of the three edits, so they are deleted with it; the pointers below
    // must not be deleted separately.
    QDialog dialog;
    QLineEdit* before;
    TAmbrelEdit* edit;
    QLineEdit* after;
};

// Shared setup for signed whole amounts. SetComma makes the separators appear while typing, as in
// 1234 shown as 1,234 with the focus still in the edit; the rows that set the output format alone
// get them on leaving.
void amounts(TAmbrelEdit& e)
{
    e.SetEditStyle(TAmbrelEdit::esNumericMinus);
    e.SetOutputFormat(QStringLiteral("#,##0"));
    e.SetComma(true);
}

} // namespace

TEST(TAmbrelEdit, KeySequences)
{
    // Caret positions count characters of the shown text, separators included: after typing 1234
    // the text is 1,234 and the caret stands at 5, not 4. Rows that name no focus expect it to
    // stay in the edit.
    const EditCase cases[] = {
        {"numeric, formatted on leaving", [](TAmbrelEdit& e) {
             // No SetComma here, so the picture takes effect when the focus leaves: 1234567
             // becomes 1,234,567.
             e.SetEditStyle(TAmbrelEdit::esNumeric);
             e.SetOutputFormat(QStringLiteral("#,##0"));
         }, {type("1234567"), kLeave}, QStringLiteral("1,234,567"), -1, InAfter},
        {"numeric, plain and all selected on entering again", [](TAmbrelEdit& e) {
             // Entering again has to take the separators out and select the whole text, so that
             // the next digit typed replaces the old amount.
             e.SetEditStyle(TAmbrelEdit::esNumeric);
             e.SetOutputFormat(QStringLiteral("#,##0"));
         }, {type("1234567"), kLeave, kEnter}, QStringLiteral("1234567"), -1, InSelf, "1234567"},
        {"numeric refuses letters and signs", [](TAmbrelEdit& e) { e.SetEditStyle(TAmbrelEdit::esNumeric); },
         {type("1a-2.3")}, QStringLiteral("123")},
        {"separators while typing, caret after the 4", amounts, {type("1234")}, QStringLiteral("1,234"), 5},
        {"deleting every digit leaves 0", amounts,
         {type("1234"), key(Qt::Key_Backspace), key(Qt::Key_Backspace), key(Qt::Key_Backspace),
          key(Qt::Key_Backspace)}, QStringLiteral("0"), 1},
        {"deleting every digit with AllowBlank leaves it empty", [](TAmbrelEdit& e) {
             // Differs from the row before in AllowBlank: the last Backspace leaves an empty text
             // with the caret at 0, where the other row gets a 0 with the caret behind it.
             amounts(e);
             e.SetAllowBlank(true);
         }, {type("12"), key(Qt::Key_Backspace), key(Qt::Key_Backspace)}, QString(), 0},
        {"zero key . types 000", [](TAmbrelEdit& e) {
             // The point is replaced by three zeros at the caret: 5 becomes 5000, and the caret
             // ends behind them at 4.
             e.SetEditStyle(TAmbrelEdit::esNumericMinus);
             e.SetZero3Key(TAmbrelEdit::zkDot);
         }, {type("5.")}, QStringLiteral("5000"), 4},
        {"zero key . with separators", [](TAmbrelEdit& e) {
             // Each point adds three zeros and the text is grouped again: 12, then 12,000, then
             // 12,000,000. Eight digits and two separators put the caret at 10.
             amounts(e);
             e.SetZero3Key(TAmbrelEdit::zkDot);
         }, {type("12..")}, QStringLiteral("12,000,000"), 10},
        {"zero key + types 00", [](TAmbrelEdit& e) {
             // The plus is not a digit, yet it has to get through a digits-only style because it
             // is the zero key: 3 becomes 300.
             e.SetEditStyle(TAmbrelEdit::esNumeric);
             e.SetZero2Key(TAmbrelEdit::zkPlus);
         }, {type("3+")}, QStringLiteral("300")},
        {"with decimals . stays the point", [](TAmbrelEdit& e) {
             // The zero key is set but must give way in a style with decimals; otherwise 5.2 would
             // come out as 50002.
             e.SetEditStyle(TAmbrelEdit::esFloat);
             e.SetZero3Key(TAmbrelEdit::zkDot);
         }, {type("5.2")}, QStringLiteral("5.2")},
        {"minus on 1,234 gives -1,234", amounts, {type("1234-")}, QStringLiteral("-1,234"), 6},
        {"minus on -5 gives 5", [](TAmbrelEdit& e) {
             // The minus key toggles the sign instead of inserting a character. End puts the caret
             // at 2, behind the 5; it has to end at 1 because the sign in front of it is gone.
             e.SetEditStyle(TAmbrelEdit::esNumericMinus);
             e.setText(QStringLiteral("-5"));
         }, {key(Qt::Key_End), type("-")}, QStringLiteral("5"), 1},
        {"minus on an empty text types a minus", [](TAmbrelEdit& e) { e.SetEditStyle(TAmbrelEdit::esNumericMinus); },
         {type("-")}, QStringLiteral("-")},
        {"minus on 0 types a minus", [](TAmbrelEdit& e) {
             // Zero has no sign to toggle, so the minus goes in at the caret like an ordinary
             // character, here behind the 0.
             e.SetEditStyle(TAmbrelEdit::esNumericMinus);
             e.setText(QStringLiteral("0"));
         }, {key(Qt::Key_End), type("-")}, QStringLiteral("0-")},
        {"numeric without minus refuses it", [](TAmbrelEdit& e) { e.SetEditStyle(TAmbrelEdit::esNumeric); },
         {type("7-")}, QStringLiteral("7")},
        {"decimals: second point refused", [](TAmbrelEdit& e) { e.SetEditStyle(TAmbrelEdit::esFloat); },
         {type("1.2.3")}, QStringLiteral("1.23")},
        {"decimals: leading point refused", [](TAmbrelEdit& e) { e.SetEditStyle(TAmbrelEdit::esFloat); },
         {type(".5")}, QStringLiteral("5")},
        {"MaxLength 11 with separators: 11 digits", [](TAmbrelEdit& e) {
             // The limit counts digits, not separators. The twelfth digit is refused, while the
             // shown text is 14 characters long: 11 digits and three separators.
             amounts(e);
             e.SetMaxLength(11);
         }, {type("123456789012")}, QStringLiteral("12,345,678,901")},
        {"MaxLength 3 without separators", [](TAmbrelEdit& e) {
             // Digits past the limit are dropped: 12345 leaves 123. The expected focus is still
             // InSelf, so a full field does not move on unless AutoNextCtls asks for it.
             e.SetEditStyle(TAmbrelEdit::esNumeric);
             e.SetMaxLength(3);
         }, {type("12345")}, QStringLiteral("123")},
        {"Escape stays in the edit", amounts, {type("9"), key(Qt::Key_Escape)}, QStringLiteral("9"), -1, InSelf},
        {"Tab moves on with no KeyStyles", [](TAmbrelEdit& e) { e.SetKeyStyles({}); }, {key(Qt::Key_Tab)}, QString(),
         -1, InAfter},
        {"Shift+Tab moves back", nullptr, {key(Qt::Key_Backtab, Qt::ShiftModifier)}, QString(), -1, InBefore},
        {"Enter moves on by default", nullptr, {type("1"), key(Qt::Key_Return)}, QStringLiteral("1"), -1, InAfter},
        {"Up stays by default", nullptr, {key(Qt::Key_Up)}, QString(), -1, InSelf},
        {"Down stays by default", nullptr, {key(Qt::Key_Down)}, QString(), -1, InSelf},
        {"Left at 0 stays by default", nullptr, {type("1"), key(Qt::Key_Home), key(Qt::Key_Left)},
         QStringLiteral("1"), 0, InSelf},
        {"Right at the end stays by default", nullptr, {type("1"), key(Qt::Key_Right)}, QStringLiteral("1"), 1, InSelf},
        {"ksLeft: Left at 0 moves back", [](TAmbrelEdit& e) { e.SetKeyStyles(ksEnter | ksLeft); },
         {type("12"), key(Qt::Key_Home), key(Qt::Key_Left)}, QStringLiteral("12"), -1, InBefore},
        {"ksLeft: Left inside the text moves the caret", [](TAmbrelEdit& e) { e.SetKeyStyles(ksEnter | ksLeft); },
         {type("12"), key(Qt::Key_Left)}, QStringLiteral("12"), 1, InSelf},
        {"ksLeft: Left with the text selected stays", [](TAmbrelEdit& e) { e.SetKeyStyles(ksEnter | ksLeft); },
         {type("12"), key(Qt::Key_Home), key(Qt::Key_End, Qt::ShiftModifier), key(Qt::Key_Left)},
         QStringLiteral("12"), -1, InSelf},
        {"ksRight: Right at the end moves on", [](TAmbrelEdit& e) { e.SetKeyStyles(ksEnter | ksRight); },
         {type("12"), key(Qt::Key_Right)}, QStringLiteral("12"), -1, InAfter},
        {"ksUp moves back", [](TAmbrelEdit& e) { e.SetKeyStyles(ksEnter | ksUp); }, {key(Qt::Key_Up)}, QString(), -1,
         InBefore},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each row, so no text, style or focus carries over from the row before.
        EditForm form;
        if (c.setup)
            c.setup(*form.edit);
        form.run(c.steps);
        EXPECT_EQ(form.edit->text(), c.text);
        if (c.cursor >= 0) {
            EXPECT_EQ(form.edit->cursorPosition(), c.cursor);
        }
        EXPECT_EQ(QApplication::focusWidget(), form.widgetOf(c.focus));
        // QDialog closes itself on an Escape that reaches it, so this fails if the edit lets that
        // key through.
        EXPECT_TRUE(form.dialog.isVisible());
        if (c.selected) {
            EXPECT_EQ(form.edit->selectedText(), QString::fromUtf8(c.selected));
        }
    }
}

// X11 delivers Delete with the text U+007F: numeric edits delete like any other.
TEST(TAmbrelEdit, DeleteWithItsX11TextDeletesInEveryStyle)
{
    // The same steps run for the four numeric styles and for plain text, which has to behave no
    // differently.
    struct Case { const char* name; TAmbrelEdit::TEditStyle style; };
    const Case cases[] = {
        {"numeric", TAmbrelEdit::esNumeric},
        {"numeric with minus", TAmbrelEdit::esNumericMinus},
        {"decimal", TAmbrelEdit::esFloat},
        {"decimal with minus", TAmbrelEdit::esFloatMinus},
        {"plain text", TAmbrelEdit::esNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditForm form;
        form.edit->SetEditStyle(c.style);
        form.run({type("123")});
        // Delete removes the character behind the caret, so the caret goes to the front first: 123
        // becomes 23.
        form.edit->setCursorPosition(0);
        // U+007F is neither a digit nor a sign, so a filter judging by the event's text alone
        // would swallow the key. The key code has to decide.
        QTest::sendKeyEvent(QTest::Click, form.edit, Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
        EXPECT_EQ(form.edit->text(), QStringLiteral("23"));
    }
}

TEST(TAmbrelEdit, MovesOnByItselfAndTellsWhy)
{
    using R = TAmbrelEdit::TAutoNextCtls;
    // autoNext is what the edit is told to react to; result is what it reports afterwards through
    // AutoNextCtls_Result().
    struct Case {
        const char* name;
        R autoNext;
        std::vector<Step> steps;
        QString text;
        Focus focus;
        R result;
    };
    // Two outcomes are told apart. With acMaxLength alone the focus moves on and the result stays
    // empty. With acSendEnter the focus stays and the result names the reason. Tab and Down report
    // acSendEnter too, although those rows set just acTabKey or acDownKey.
    const Case cases[] = {
        {"full field moves on", R(TAmbrelEdit::acMaxLength), {type("123")}, QStringLiteral("123"), InAfter, R()},
        {"full field with acSendEnter stays and says so", R(TAmbrelEdit::acMaxLength | TAmbrelEdit::acSendEnter),
         {type("123")}, QStringLiteral("123"), InSelf, R(TAmbrelEdit::acMaxLength | TAmbrelEdit::acSendEnter)},
        {"not yet full", R(TAmbrelEdit::acMaxLength), {type("12")}, QStringLiteral("12"), InSelf, R()},
        {"Backspace forgets the reason", R(TAmbrelEdit::acMaxLength | TAmbrelEdit::acSendEnter),
         {type("123"), key(Qt::Key_Backspace)}, QStringLiteral("12"), InSelf, R()},
        {"Tab with acTabKey stays and says so", R(TAmbrelEdit::acTabKey), {key(Qt::Key_Tab)}, QString(), InSelf,
         R(TAmbrelEdit::acTabKey | TAmbrelEdit::acSendEnter)},
        {"Shift+Tab with acTabKey moves back", R(TAmbrelEdit::acTabKey), {key(Qt::Key_Backtab, Qt::ShiftModifier)},
         QString(), InBefore, R()},
        {"Down with acDownKey stays and says so", R(TAmbrelEdit::acDownKey), {key(Qt::Key_Down)}, QString(), InSelf,
         R(TAmbrelEdit::acDownKey | TAmbrelEdit::acSendEnter)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditForm form;
        form.edit->SetEditStyle(TAmbrelEdit::esNumeric);
        // Three digits fill the field, so typing 123 triggers the move and 12 does not.
        form.edit->SetMaxLength(3);
        form.edit->SetAutoNextCtls(c.autoNext);
        form.run(c.steps);
        EXPECT_EQ(form.edit->text(), c.text);
        EXPECT_EQ(QApplication::focusWidget(), form.widgetOf(c.focus));
        EXPECT_EQ(form.edit->AutoNextCtls_Result(), c.result);
    }
}

TEST(TAmbrelEdit, ReadingIsCapturedAndNeverShortened)
{
    struct Case { const char* name; TAmbrelEdit::TKanaMode mode; QString kana; };
    // The hiragana is expected as katakana in the width of the mode, followed by the 1 that was
    // typed directly. In half width だ takes two characters, ﾀ and its voicing mark, so the reading
    // can be longer than the text.
    const Case cases[] = {
        {"half-width", TAmbrelEdit::kmHankaku, QStringLiteral("ﾔﾏﾀﾞﾀﾛｳ1")},
        {"full-width", TAmbrelEdit::kmZenkaku, QStringLiteral("ヤマダタロウ1")},
        {"none", TAmbrelEdit::kmNone, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditForm form;
        form.edit->SetKanaMode(c.mode);
        QSignalSpy imeChanges(form.edit, &TAmbrelEdit::ImeStatusChange);
        for (const char* word : {"やまだ", "たろう"}) {
            // An event with preedit text and no commit string is a composition in progress;
            // ImeOnFlg() has to be true until the commit arrives.
            QInputMethodEvent composing(QString::fromUtf8(word), {});
            QApplication::sendEvent(form.edit, &composing);
            EXPECT_TRUE(form.edit->ImeOnFlg());
            // The preedit text is empty here, so this event both ends the composition and inserts
            // the word.
            QInputMethodEvent commit;
            commit.setCommitString(QString::fromUtf8(word));
            QApplication::sendEvent(form.edit, &commit);
            EXPECT_FALSE(form.edit->ImeOnFlg());
        }
        // The two Backspaces remove the 1 and then う from the text. The reading keeps both, since
        // it grows with input but does not follow deletions.
        form.run({type("1"), key(Qt::Key_Backspace), key(Qt::Key_Backspace)});
        EXPECT_EQ(form.edit->text(), QStringLiteral("やまだたろ"));
        EXPECT_EQ(form.edit->Kana(), c.kana);
        // On and off for each of the two words; the typed 1 and the Backspaces must not add to the
        // count.
        EXPECT_EQ(imeChanges.count(), 4);
    }
}

TEST(TAmbrelEdit, PasteRefusedOnlyWithKillPasteAndTheInputMethodOff)
{
    struct Case { const char* name; bool killPaste; bool imeOff; bool pastes; };
    // Both settings have to be on to refuse the paste; with either one off, Ctrl+V inserts the
    // clipboard text.
    const Case cases[] = {
        {"KillPaste, input method off", true, true, false},
        {"KillPaste, input method on", true, false, true},
        {"no KillPaste", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clipboard is shared by the whole application, so it is filled anew for each row.
        QApplication::clipboard()->setText(QStringLiteral("12"));
        EditForm form;
        form.edit->SetKillPaste(c.killPaste);
        form.edit->SetImeDisabled(c.imeOff);
        QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(form.edit->text(), c.pastes ? QStringLiteral("12") : QString());
    }
}

TEST(FormatFloat, Pictures)
{
    struct Case { const char* format; double value; const char* text; };
    // Sections split by semicolons serve positive, negative and zero values. A negative section
    // supplies its own sign, so -1234 gives (1,234). A 0 forces a digit and a # drops a needless
    // one: 2 in 0.## is 2, 12 in 0000 is 0012. Halves round away from zero, 1234.5 to 1,235, and
    // -0.4 rounds to 0 without a minus.
    const Case cases[] = {
        {"#,##0", 0, "0"},
        {"#,##0", 1234567, "1,234,567"},
        {"#,##0", -1234, "-1,234"},
        {"#,##0", 999, "999"},
        {"#,##0", 1234.5, "1,235"},
        {"#,##0", -0.4, "0"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"0.##", 0.5, "0.5"},
        {"0.##", 2, "2"},
        {"0000", 12, "0012"},
        {"#,##0円", 1000, "1,000円"},
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0;-#,##0;ゼロ", 0, "ゼロ"},
        {"\"¥\"#,##0", 5000, "¥5,000"},
    };
    for (const Case& c : cases) {
        // Several rows share the picture #,##0, so in a failure the compared texts tell which
        // value it was.
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text));
    }
}
