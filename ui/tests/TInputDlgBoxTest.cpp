// The input dialog: what each kind shows and returns, the refusals of an empty
// entry, the key filters, paste by input-method mode, the unmask box and the hint.

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <memory>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TAmbrelEdit.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxComboBox.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/TInputDlgBox.h"

namespace {

// Types text character by character, as the keyboard would (also non-Latin-1).
void typeText(QWidget* w, const QString& text)
{
    // The unknown key code leaves the text as the one clue to the character. All events go to w,
    // even if the focus moves meanwhile.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Runs the modal dialog from a test and records the messages it raises. GoogleTest builds a new
// fixture for each test, but the rows looped over inside one test share the same recorder.
class InputDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
    }

    // Shows the dialog modally; act runs once it is up and must end it.
    int run(TInputDlgBox& box, const std::function<void(TInputDlgBox&)>& act)
    {
        // exec() blocks, so act is queued first and runs from the dialog's own event loop. If act
        // neither accepts nor rejects the box, run() does not return. Test locals captured by
        // reference stay valid because run() waits for the dialog to end.
        QTimer::singleShot(0, &box, [&box, act] {
            // Qt reports a focus widget for the active window alone, and the tests look up the
            // focused control from here on.
            QApplication::setActiveWindow(&box);
            act(box);
        });
        return box.exec();
    }
    // The button and the input are found by object name, so renaming them in the dialog breaks
    // these helpers.
    static void pressOk(TInputDlgBox& box) { box.findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click(); }
    static TxEdit* input(TInputDlgBox& box) { return box.findChild<TxEdit*>(QStringLiteral("txtInput")); }

    MessageRecorder messages;
};

} // namespace

TEST_F(InputDlgTest, EachKindShowsItsControlAndReturnsItsValue)
{
    // start is the Value handed in, value the one read back after OK; focused is the object name
    // of the control that must have the focus on opening.
    struct Case {
        const char* name;
        int kind;
        QString start;
        QString typed;
        const char* focused;
        QString value;
    };
    // The list row types nothing: the start value picks the entry and comes back unchanged. An
    // amount comes back with its separators, and one left empty comes back as 0, not as an empty
    // text.
    const Case cases[] = {
        {"text", 0, QStringLiteral("既定"), QStringLiteral("新しい領域"), "txtInput", QStringLiteral("新しい領域")},
        {"password", 1, QString(), QStringLiteral("secret"), "txtInput", QStringLiteral("secret")},
        {"list choice", 2, QStringLiteral("データ2"), QString(), "cmbInput", QStringLiteral("データ2")},
        {"amount with separators", 3, QString(), QStringLiteral("1234567"), "txtKingaku",
         QStringLiteral("1,234,567")},
        {"empty amount", 3, QString(), QString(), "txtKingaku", QStringLiteral("0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInputDlgBox box;
        box.Kind = c.kind;
        box.CaptionText = QStringLiteral("データ領域の追加");
        box.Prompt = QStringLiteral("フォルダ名を入力して下さい。");
        box.Value = c.start;
        box.ListItems = {QStringLiteral("データ1"), QStringLiteral("データ2")};
        // Called once the properties are set and before the dialog runs, an order that the tests
        // here keep throughout.
        box.SetupControls(true);
        QString focused;
        const int result = run(box, [&](TInputDlgBox& b) {
            // Taken while the dialog is up, since the focus is gone from it once exec() has
            // returned.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            if (!c.typed.isEmpty()) {
                QWidget* target = QApplication::focusWidget();
                // Selecting the start value lets the typed text replace it; without this 新しい領域
                // would be added to 既定.
                if (auto* line = qobject_cast<QLineEdit*>(target))
                    line->selectAll();
                typeText(target, c.typed);
            }
            pressOk(b);
        });
        EXPECT_EQ(result, 1);
        EXPECT_EQ(focused, QLatin1String(c.focused));
        EXPECT_EQ(box.Value, c.value);
        EXPECT_TRUE(messages.shown.empty());
    }
}

TEST_F(InputDlgTest, EmptyEntryIsRefusedWhenRequiredAndAlwaysForPasswords)
{
    struct Case { const char* name; int kind; bool required; QString text; QString message; };
    // A password is refused when empty even with Required off. Half-width and full-width spaces
    // count as no entry. The list has a message of its own, and an empty text that is not required
    // goes through.
    const Case cases[] = {
        {"password, required left False", 1, false, QString(), QStringLiteral("入力してから[OK]ボタンを押して下さい。")},
        {"text of spaces, required", 0, true, QStringLiteral(" 　 "), QStringLiteral("入力してから[OK]ボタンを押して下さい。")},
        {"list, required", 2, true, QString(), QStringLiteral("入力または選択してから[OK]ボタンを押して下さい。")},
        {"text, not required", 0, false, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder lives for the whole test, so messages of the row before have to go before
        // this one is compared.
        messages.shown.clear();
        TInputDlgBox box;
        box.Kind = c.kind;
        box.Required = c.required;
        box.Value = c.text;
        box.SetupControls(true);
        bool stayed = false;
        const int result = run(box, [&](TInputDlgBox& b) {
            pressOk(b);
            // A refusal leaves the dialog open, and then it has to be ended here or run() would
            // wait forever. An accepted entry has already closed it, and a reject would spoil its
            // result.
            stayed = b.isVisible();
            if (stayed)
                b.reject();
        });
        if (c.message.isEmpty()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(messages.shown.empty());
        } else {
            EXPECT_TRUE(stayed);
            // The dialog returns 2 for reject() and 1 for OK, unlike QDialog's usual 0 for a
            // rejection.
            EXPECT_EQ(result, 2);
            EXPECT_EQ(messages.texts(), QStringList{c.message});
        }
    }
}

TEST_F(InputDlgTest, KeyFiltersKeepOnlyTheirCharacters)
{
    struct Case { const char* name; int filter; QString typed; QString kept; };
    const Case cases[] = {
        {"none", 0, QStringLiteral("a1-/x"), QStringLiteral("a1-/x")},
        {"10 digits, minus, point", 10, QStringLiteral("12a-3.4 b"), QStringLiteral("12-3.4")},
        {"20 letters", 20, QStringLiteral("ab1C-d"), QStringLiteral("abCd")},
        {"30 letters and digits", 30, QStringLiteral("a1 B2-"), QStringLiteral("a1B2")},
        {"40 folder names: no slash or backslash, spaces and full-width slash pass", 40,
         QStringLiteral("a/b\\c d／e*f:g?h|i\"j<k>l,m;n"), QStringLiteral("abc d／efghijklmn")},
        {"other values: everything", 50, QStringLiteral("a/1"), QStringLiteral("a/1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInputDlgBox box;
        box.SetInputFilter(c.filter);
        box.SetupControls(true);
        QString text;
        run(box, [&](TInputDlgBox& b) {
            typeText(input(b), c.typed);
            // Read before the reject, because the test is about what the input holds and not about
            // the returned Value.
            text = input(b)->text();
            b.reject();
        });
        EXPECT_EQ(text, c.kept);
    }
}

// X11 delivers Delete with the text U+007F; no filter may take that for a character.
TEST_F(InputDlgTest, DeleteWithItsX11TextPassesEveryFilter)
{
    struct Case { const char* name; int filter; QString typed; QString left; };
    const Case cases[] = {
        {"10 digits", 10, QStringLiteral("123"), QStringLiteral("23")},
        {"20 letters", 20, QStringLiteral("abc"), QStringLiteral("bc")},
        {"30 letters and digits", 30, QStringLiteral("a1b"), QStringLiteral("1b")},
        {"40 folder names", 40, QStringLiteral("x y"), QStringLiteral(" y")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TInputDlgBox box;
        box.SetInputFilter(c.filter);
        box.SetupControls(true);
        QString text;
        run(box, [&](TInputDlgBox& b) {
            typeText(input(b), c.typed);
            // At the end of the text Delete would have nothing to remove; from the front it takes
            // the first character, so 123 leaves 23.
            input(b)->setCursorPosition(0);
            QTest::sendKeyEvent(QTest::Click, input(b), Qt::Key_Delete, QString(QChar(0x7f)), Qt::NoModifier);
            text = input(b)->text();
            b.reject();
        });
        EXPECT_EQ(text, c.left);
    }
}

TEST_F(InputDlgTest, FilterAlsoAppliesToComposedTextAndKeepsBackspaceAndEnter)
{
    TInputDlgBox box;
    box.SetInputFilter(30);
    box.SetupControls(true);
    QString afterCompose, afterBackspace;
    int result = run(box, [&](TInputDlgBox& b) {
        // Composed text arrives in one piece and without key presses, so a filter on keys alone
        // would miss it. Filter 30 has to take 漢字 out of ab漢字1 and keep ab1.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ab漢字1"));
        QApplication::sendEvent(input(b), &commit);
        afterCompose = input(b)->text();
        QTest::keyClick(input(b), Qt::Key_Backspace);
        afterBackspace = input(b)->text();
        QTest::keyClick(input(b), Qt::Key_Return); // moves on to OK
        // Sent to whatever has the focus now: the first Return moved it to OK, and this one
        // presses the button and ends the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(afterCompose, QStringLiteral("ab1"));
    EXPECT_EQ(afterBackspace, QStringLiteral("ab"));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(box.Value, QStringLiteral("ab"));
}

TEST_F(InputDlgTest, PasteAndContextMenuOnlyWithTheInputMethodOn)
{
    struct Case { const char* name; TImeMode mode; bool allowed; };
    // The input method mode alone decides both: with imDisable neither the paste nor the menu gets
    // through, with imHira both do.
    const Case cases[] = {{"mode 0 refuses both", imDisable, false}, {"mode 6 allows both", imHira, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QApplication::clipboard()->setText(QStringLiteral("貼付"));
        TInputDlgBox box;
        box.ImeMode = c.mode;
        box.SetupControls(true);
        QString text;
        bool menuOpened = false;
        run(box, [&](TInputDlgBox& b) {
            QTest::keyClick(input(b), Qt::Key_V, Qt::ControlModifier);
            text = input(b)->text();
            // A menu run modally is closed from its own loop once it is up; a refused menu
            // never comes, and the look gives up once the event has returned.
            auto returned = std::make_shared<bool>(false);
            // Both flags are shared pointers because the waiting check may still run after this
            // function has returned; references to locals would then dangle.
            auto opened = std::make_shared<bool>(false);
            const auto closeMenu = [opened] {
                if (QWidget* popup = QApplication::activePopupWidget()) {
                    *opened = true;
                    popup->close();
                }
            };
            // Set up before the event is sent, since a menu run modally keeps sendEvent from
            // returning until it is closed. Once the event has returned the condition is true as
            // well, so the wait also ends when no menu comes.
            ActWhen([returned] { return *returned || QApplication::activePopupWidget() != nullptr; }, closeMenu);
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), input(b)->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(input(b), &menu);
            *returned = true;
            // Catches a menu that was opened without blocking and is still up after the event; if
            // there is none, this does nothing.
            closeMenu();
            menuOpened = *opened;
            b.reject();
        });
        EXPECT_EQ(text, c.allowed ? QStringLiteral("貼付") : QString());
        EXPECT_EQ(menuOpened, c.allowed);
    }
}

TEST_F(InputDlgTest, UnmaskBoxShowsThePasswordAndTheHintExplainsIt)
{
    TInputDlgBox box;
    box.Kind = 1;
    box.CaptionText = QStringLiteral("パスワードの確認");
    box.Prompt = QStringLiteral("管理者のパスワードを入力して下さい。");
    box.SetupControls(true);
    // Echo modes in the order they are read: before the box is ticked, after ticking it, and after
    // clearing it again.
    QList<QLineEdit::EchoMode> modes;
    QString hint;
    run(box, [&](TInputDlgBox& b) {
        auto* unmask = b.findChild<TxCheckBox*>(QStringLiteral("btnFuseji"));
        typeText(input(b), QStringLiteral("pw"));
        modes << input(b)->echoMode();
        QTest::mouseClick(unmask, Qt::LeftButton);
        modes << input(b)->echoMode();
        // Read after the click on the box, so the hint area has to show the text for that box and
        // not the one for the input.
        hint = b.findChild<QPlainTextEdit*>(QStringLiteral("HintArea"))->toPlainText();
        QTest::mouseClick(unmask, Qt::LeftButton);
        modes << input(b)->echoMode();
        // Taken after the box is cleared again, so the picture shows the typed password masked.
        SaveScreenshot(&b, QStringLiteral("TInputDlgBox"));
        b.reject();
    });
    EXPECT_EQ(modes, (QList<QLineEdit::EchoMode>{QLineEdit::Password, QLineEdit::Normal, QLineEdit::Password}));
    EXPECT_EQ(hint, QStringLiteral("チェックを入れるとパスワードを伏字にしないで入力が行えます。"));
}
