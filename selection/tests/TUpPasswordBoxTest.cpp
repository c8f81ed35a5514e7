/*
 * Drives the password box through its child widgets, found by object name, and checks what it
 * shows, accepts and hands back. Setup comes first in each test and chooses between changing a
 * stored password and setting a first one. The OK checks answer the question about the current
 * password through CurrentPasswordCheck and catch warnings in a MessageRecorder, then read the
 * outcome from the box's result and its password getters.
 */
#include "selection/TUpPasswordBox.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TxEdit.h"

namespace {

void ensureApp()
{
    if (!qApp) {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // must be static and not locals that end with this call.
        static int argc = 1;
        static char name[] = "selection_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

TxEdit* edit(TUpPasswordBox& box, const char* name)
{
    return box.findChild<TxEdit*>(QLatin1String(name));
}

TEST(TUpPasswordBox, ModesByWhetherAPasswordIsStored)
{
    ensureApp();
    TUpPasswordBox box;
    box.Setup(true);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの変更"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("パスワードを変更します。"));
    EXPECT_FALSE(edit(box, "txtPasswordNow")->isHidden());
    // The same box is set up a second time, so this mode must also hide what the first call left
    // showing.
    box.Setup(false);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("パスワードの設定"));
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("パスワードを設定します。"));
    // isHidden works here although the box was never shown; isVisible would be false for every
    // child.
    EXPECT_TRUE(edit(box, "txtPasswordNow")->isHidden());
    EXPECT_TRUE(box.findChild<QLabel*>(QStringLiteral("Label2"))->isHidden());
    for (const char* name : {"txtPasswordNow", "txtPasswordNew1", "txtPasswordNew2"}) {
        EXPECT_EQ(edit(box, name)->echoMode(), QLineEdit::Password) << name; // never shown as typed
        EXPECT_EQ(edit(box, name)->maxLength(), 10) << name;
    }
}

TEST(TUpPasswordBox, OnlyLettersAndDigitsCanBeTyped)
{
    ensureApp();
    TUpPasswordBox box;
    box.Setup(false);
    box.show();
    // Of these only a, B and 3 stay; the z typed last gives aB3z and proves that a refused
    // character does not block later ones.
    QTest::keyClicks(edit(box, "txtPasswordNew1"), QStringLiteral("aB!-3 _"));
    QTest::sendKeyEvent(QTest::Click, edit(box, "txtPasswordNew1"), Qt::Key_unknown, QStringLiteral("あ"), Qt::NoModifier);
    QTest::keyClicks(edit(box, "txtPasswordNew1"), QStringLiteral("z"));
    EXPECT_EQ(edit(box, "txtPasswordNew1")->text(), QStringLiteral("aB3z"));
}

TEST(TUpPasswordBox, OkChecks)
{
    ensureApp();
    const QString noCurrent = QStringLiteral("現在のパスワードが入力されていません。");
    const QString wrongCurrent = QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。");
    const QString noNew = QStringLiteral("新しいパスワードが入力されていません。両方のボックスに入力して下さい。");
    const QString differ = QStringLiteral("入力されたパスワードは一致しません。");
    struct Case {
        const char* name;
        bool change;
        const char* now;
        const char* new1;
        const char* new2;
        QString message; // empty: accepted
        const char* focus;
    };
    // The rows also fix the order of the checks: "abc" with an empty second box is reported as
    // missing, not as differing, and equal blanks still count as missing.
    const Case cases[] = {
        {"set", false, "", "abc", "abc", QString(), nullptr},
        {"set, one box empty", false, "", "abc", "", noNew, "txtPasswordNew1"},
        {"set, blanks only", false, "", "   ", "   ", noNew, "txtPasswordNew1"},
        {"set, letter case differs", false, "", "abc", "ABC", differ, "txtPasswordNew1"},
        {"change", true, "old1", "new1", "new1", QString(), nullptr},
        {"change, no current", true, "", "new1", "new1", noCurrent, "txtPasswordNow"},
        {"change, current wrong", true, "old2", "new1", "new1", wrongCurrent, "txtPasswordNow"},
        {"change, current in other case", true, "OLD1", "new1", "new1", wrongCurrent, "txtPasswordNow"},
        {"change, new ones differ", true, "old1", "new1", "new2", differ, "txtPasswordNew1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRecorder messages;
        TUpPasswordBox box;
        box.Setup(c.change);
        QStringList checked;
        box.CurrentPasswordCheck = [&checked](const QString& typed) { // the database's answer
            checked << typed;
            return typed == QLatin1String("old1");
        };
        box.show();
        // focusWidget is null while no window of the application is active, so the focus check
        // below needs this.
        QApplication::setActiveWindow(&box);
        edit(box, "txtPasswordNow")->setText(QString::fromUtf8(c.now));
        edit(box, "txtPasswordNew1")->setText(QString::fromUtf8(c.new1));
        edit(box, "txtPasswordNew2")->setText(QString::fromUtf8(c.new2));
        box.btnOkClick();
        if (c.message.isEmpty()) {
            EXPECT_EQ(box.result(), 1);
            EXPECT_EQ(box.NewPassword(), QString::fromUtf8(c.new1));
            EXPECT_EQ(box.CurrentPassword(), c.change ? QString::fromUtf8(c.now) : QString());
            EXPECT_TRUE(messages.shown.empty());
        } else {
            // A refusal leaves the result at its initial 0, distinct from 1 for accepted and 2 for
            // cancelled.
            EXPECT_EQ(box.result(), 0);
            EXPECT_TRUE(box.NewPassword().isEmpty());
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].first, c.message);
            EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtWarning);
            EXPECT_EQ(QApplication::focusWidget(), edit(box, c.focus));
        }
        // The check is asked only in change mode with something typed: "old2" reaches it, an empty
        // current password is refused before it.
        EXPECT_EQ(!checked.isEmpty(), c.change && QByteArray(c.now).size() > 0);
    }
}

TEST(TUpPasswordBox, CancelLeavesNothingChosen)
{
    ensureApp();
    TUpPasswordBox box;
    box.Setup(false);
    // Both boxes hold a matching password, so an empty NewPassword after the cancel shows it is
    // not simply read from the edits.
    edit(box, "txtPasswordNew1")->setText(QStringLiteral("abc"));
    edit(box, "txtPasswordNew2")->setText(QStringLiteral("abc"));
    box.reject();
    EXPECT_EQ(box.result(), 2);
    EXPECT_TRUE(box.NewPassword().isEmpty());
}

} // namespace
