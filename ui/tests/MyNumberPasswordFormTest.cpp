// The personal-number administration password prompt with its real form, driven offscreen
// through the message route: the prompts of the three showings, Cancel, and an entry with
// blanks around it.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "core/MyNumberAdminPassword.h"
#include "core/ProcessState.h"
#include "core/TMyNumberPassword.h"
#include "core/TSystemDef.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/MyNumberPasswordForm.h"
#include "ui/dialogs/TInputDlgBox.h"

namespace {

// Runs the password check with its real dialog and no user. The fixture hooks the form in through
// MyNumberPasswordForm; a handler in messages.onDialog then opens each dialog, notes its state in
// a Showing, enters the next answer and hands the dialog's result back.
// fnInputMyNumberAdminPassword decides whether to ask again, so the number of recorded showings
// tells how many tries it gave. The handler has to be set before that function is called.
struct Showing
{
    QString caption, prompt, entryAtStart, hint;
    bool red = false;
    bool masked = false;
    int maxLength = 0;
};

class MyNumberPasswordFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test left in the process-wide state before this test's settings
        // go in. TearDown resets it again and takes the form hook out.
        ResetProcessState();
        SystemDef().MYNUMBER_ADM = true;
        MyNumberPasswordForm = ShowMyNumberPasswordForm;
    }
    void TearDown() override
    {
        MyNumberPasswordForm = nullptr;
        ResetProcessState();
    }

    // Each showing of the form is recorded and answered with the next entry (nullopt: Cancel).
    void answerWith(std::vector<std::optional<QString>> entries)
    {
        // The entries are captured by copy, because the handler runs after answerWith has
        // returned. A dialog of another class is answered with cancel.
        messages.onDialog = [this, entries](QObject* dialog) {
            auto* box = qobject_cast<TInputDlgBox*>(dialog);
            if (!box)
                return int(mrCancel);
            // open() returns at once, where exec() would wait for a user, so the fields can be
            // read and filled right here.
            box->open();
            auto* input = box->findChild<TxEdit*>(QStringLiteral("txtInput"));
            auto* prompt = box->findChild<QLabel*>(QStringLiteral("lblMain"));
            Showing s;
            s.caption = box->windowTitle();
            s.prompt = prompt->text();
            s.red = prompt->palette().color(QPalette::WindowText) == QColor(Qt::red);
            s.entryAtStart = input->text();
            s.hint = input->toolTip();
            s.masked = input->echoMode() == QLineEdit::Password;
            s.maxLength = input->maxLength();
            // The number of showings so far is the index of the entry, so it is read before
            // push_back: the second showing finds 1 and takes entries[1]. at() throws if the form
            // comes up more often than the test planned.
            const std::optional<QString> entry = entries.at(showings.size());
            showings.push_back(s);
            if (entry) {
                input->setText(*entry);
                box->findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click();
            } else {
                box->reject();
            }
            return box->result();
        };
    }

    MessageRecorder messages;
    std::vector<Showing> showings;
    const TMyNumberPassword stored = TMyNumberPassword::Hashed(QStringLiteral("abc123"));
};

TEST_F(MyNumberPasswordFormTest, ThreeWrongEntriesAskAgainInRedThenRefuse)
{
    // One character short, the wrong case, and one character too many: a match needs the whole
    // entry, with its case.
    answerWith({QStringLiteral("abc12"), QStringLiteral("ABC123"), QStringLiteral("abc1234")});
    EXPECT_FALSE(fnInputMyNumberAdminPassword(stored));
    ASSERT_EQ(showings.size(), 3u);
    const QString first = QStringLiteral("マイナンバー管理パスワードを入力して下さい。");
    const QString again = QStringLiteral("正しいパスワードを入力して下さい。");
    for (size_t i = 0; i < showings.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const Showing& s = showings[i];
        EXPECT_EQ(s.caption, QStringLiteral("マイナンバー管理パスワードの確認"));
        EXPECT_EQ(s.prompt, i == 0 ? first : again);
        EXPECT_EQ(s.red, i > 0);
        EXPECT_TRUE(s.entryAtStart.isEmpty());
        EXPECT_TRUE(s.masked);
        EXPECT_EQ(s.maxLength, 8);
        EXPECT_EQ(s.hint, QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。"
                                         "3回続けて失敗すると呼出し元の画面に戻ります。"));
    }
}

TEST_F(MyNumberPasswordFormTest, CancelEndsAtOnce)
{
    // The second entry is right and would be accepted if the form came up again, so false after
    // one showing proves that Cancel stops the asking.
    answerWith({std::nullopt, QStringLiteral("abc123")});
    EXPECT_FALSE(fnInputMyNumberAdminPassword(stored));
    EXPECT_EQ(showings.size(), 1u);
}

TEST_F(MyNumberPasswordFormTest, RightEntryWithBlanksAroundItIsAccepted)
{
    // The leading blank is full-width and the trailing one ordinary. With the six characters
    // between them the entry is exactly 8 long, the most the field takes.
    answerWith({QStringLiteral("wrong"), QStringLiteral("　abc123 ")});
    EXPECT_TRUE(fnInputMyNumberAdminPassword(stored));
    EXPECT_EQ(showings.size(), 2u);
}

TEST_F(MyNumberPasswordFormTest, TheFormFiltersTypedKeysToLettersAndDigits)
{
    QString typed;
    messages.onDialog = [&](QObject* dialog) {
        auto* box = qobject_cast<TInputDlgBox*>(dialog);
        box->open();
        QApplication::setActiveWindow(box);
        auto* input = box->findChild<TxEdit*>(QStringLiteral("txtInput"));
        // Typed as key events, unlike the setText in answerWith, so the field can filter them: of
        // nine characters the hyphen, the blank and the underscore drop out and six are left.
        QTest::keyClicks(input, QStringLiteral("ab-c 1_23"));
        typed = input->text();
        box->findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click();
        return box->result();
    };
    EXPECT_TRUE(fnInputMyNumberAdminPassword(stored));
    EXPECT_EQ(typed, QStringLiteral("abc123"));
}

} // namespace
