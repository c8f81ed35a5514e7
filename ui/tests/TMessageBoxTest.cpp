// The message box with detail lines and agree box: buttons per kind, the agree
// box gating OK, the height without detail lines, the first focus and the results.

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "ui/controls/TxCheckBox.h"
#include "ui/controls/TxPlButton.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

// Finds a button by its object name and gives null when there is none. The tests use the result
// unchecked, so a renamed button ends in a crash and not in a failed check.
TxPlButton* button(TMessageBox& box, const char* name)
{
    return box.findChild<TxPlButton*>(QLatin1String(name));
}

TxCheckBox* agree(TMessageBox& box)
{
    return box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"));
}

// The fields have to be filled before SetupControls, which builds the look from them. It may be
// called again on the same box. FocusButton is left alone, so a test that needs it sets it before
// calling this.
void setUp(TMessageBox& box, int kind, const QStringList& memo)
{
    box.Kind = kind;
    box.CaptionText = QStringLiteral("データの削除");
    box.Message = QStringLiteral("選択したデータを削除します。");
    box.SetMemoLines(memo);
    box.AgreeCaption = QStringLiteral("データの削除に同意します");
    box.SetupControls(true);
}

// Runs the box modally and presses what `act` presses once it shows.
int runModal(TMessageBox& box, const std::function<void(TMessageBox&)>& act)
{
    // exec() blocks until the box closes, so the action is queued first and runs once exec() has
    // started its event loop. act has to close the box, otherwise exec() never returns.
    QTimer::singleShot(0, &box, [&box, act] {
        // QApplication::focusWidget() is null while no window of the program is active, and some
        // of the actions depend on it.
        QApplication::setActiveWindow(&box);
        act(box);
    });
    return box.exec();
}

const QStringList kMemo = {QStringLiteral("【データ名】"), QStringLiteral("　株式会社サンプル")};

} // namespace

TEST(TMessageBox, ButtonsAndAgreeBoxByKind)
{
    struct Case {
        const char* name;
        int kind;
        bool okShown;
        QString rightCaption;
        int rightResult;
        bool agreeShown;
        bool okEnabledAtStart;
    };
    // In kind 1 the button named btnCancel is the only one shown: it takes the caption OK and the
    // result 1, while btnOK is hidden. Code that goes by the button names would read this kind
    // wrongly. Kind 7 stands for values outside 0 to 3.
    const Case cases[] = {
        {"kind 0", 0, true, QStringLiteral("キャンセル"), 2, false, true},
        {"kind 1: a single OK on the right", 1, false, QStringLiteral("OK"), 1, false, true},
        {"kind 2: OK waits for the agree box", 2, true, QStringLiteral("キャンセル"), 2, true, false},
        {"kind 3: agree box without effect", 3, true, QStringLiteral("キャンセル"), 2, true, true},
        {"other kinds as 0", 7, true, QStringLiteral("キャンセル"), 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageBox box;
        setUp(box, c.kind, kMemo);
        EXPECT_EQ(button(box, "btnOK")->isVisibleTo(&box), c.okShown);
        EXPECT_EQ(button(box, "btnCancel")->CaptionA().Caption(), c.rightCaption);
        EXPECT_EQ(button(box, "btnCancel")->ModalResult(), c.rightResult);
        EXPECT_EQ(agree(box)->isVisibleTo(&box), c.agreeShown);
        // The public field has to agree with what is really on screen, also for the kinds without
        // an agree box.
        EXPECT_EQ(box.AgreeVisible, c.agreeShown);
        EXPECT_EQ(button(box, "btnOK")->isEnabled(), c.okEnabledAtStart);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("データの削除"));
    }
}

TEST(TMessageBox, KindTwoEnablesOkOnlyWhileTicked)
{
    TMessageBox box;
    setUp(box, 2, kMemo);
    ShowActive(&box);
    TxPlButton* ok = button(box, "btnOK");
    // Tick, clear, tick again: OK has to follow each change and not just the first. The last state
    // is ticked so that the button can be pressed afterwards.
    const bool steps[] = {true, false, true};
    for (bool ticked : steps) {
        // The click lands 6 pixels from the left edge at half height, where the check mark is
        // drawn, and not in the middle of the widget, which may lie beyond the caption.
        QTest::mouseClick(agree(box), Qt::LeftButton, {}, QPoint(6, agree(box)->height() / 2));
        EXPECT_EQ(agree(box)->isChecked(), ticked);
        EXPECT_EQ(ok->isEnabled(), ticked);
    }
    ok->Click();
    EXPECT_EQ(box.result(), 1);
}

TEST(TMessageBox, WithoutDetailLinesTheMemoGoesAndTheBoxIs130Lower)
{
    TMessageBox box;
    setUp(box, 2, kMemo);
    const int withMemo = box.height();
    const int agreeWithMemo = agree(box)->y();
    EXPECT_EQ(withMemo, 267);
    // An empty list removes the memo, and the height drops from 267 to 137.
    setUp(box, 2, {});
    EXPECT_EQ(box.height(), withMemo - 130);
    EXPECT_FALSE(box.findChild<QPlainTextEdit*>(QStringLiteral("MessageArea"))->isVisibleTo(&box));
    EXPECT_EQ(agree(box)->y(), agreeWithMemo - 130); // it keeps its place above the bottom edge
    // The way back matters as much: a setup that only ever took 130 off the current height would
    // stay at 137 or shrink further.
    setUp(box, 2, kMemo); // the same instance set up again
    EXPECT_EQ(box.height(), withMemo);
}

TEST(TMessageBox, FirstFocusIsTheRightHandButtonUnlessAsked)
{
    struct Case { const char* name; int kind; uint8_t focusButton; const char* focused; };
    const Case cases[] = {
        {"two buttons: キャンセル", 0, 3, "btnCancel"},
        {"kind 1: the only OK", 1, 3, "btnCancel"},
        {"focus button 2: OK", 0, 2, "btnOK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageBox box;
        // Set before setUp, so that the value is in place when SetupControls runs.
        box.FocusButton = c.focusButton;
        setUp(box, c.kind, kMemo);
        QString focused;
        runModal(box, [&focused](TMessageBox& b) {
            // Read while the box is still open, since closing it moves the focus. Without a
            // focused widget the name stays empty and the comparison fails instead of crashing.
            focused = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
            b.reject();
        });
        EXPECT_EQ(focused, QLatin1String(c.focused));
    }
}

TEST(TMessageBox, ResultsOfButtonsEscAndCloseBox)
{
    struct Case { const char* name; int kind; std::function<void(TMessageBox&)> act; int result; };
    // Kind 1 has no button with result 2, yet Esc and the close box must still give 2, so a caller
    // can tell leaving the box from pressing its OK. In the last row the key goes to whatever has
    // the focus, which is btnCancel, and so Enter gives 2 and not 1.
    const Case cases[] = {
        {"OK", 0, [](TMessageBox& b) { button(b, "btnOK")->Click(); }, 1},
        {"キャンセル", 0, [](TMessageBox& b) { button(b, "btnCancel")->Click(); }, 2},
        {"kind 1 OK", 1, [](TMessageBox& b) { button(b, "btnCancel")->Click(); }, 1},
        {"kind 1 Esc", 1, [](TMessageBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, 2},
        {"kind 1 close box", 1, [](TMessageBox& b) { b.close(); }, 2},
        {"Enter on the first focus cancels", 0,
         [](TMessageBox&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageBox box;
        setUp(box, c.kind, kMemo);
        EXPECT_EQ(runModal(box, c.act), c.result);
    }
}

TEST(TMessageBox, ShowMessageBoxCopiesTheRecordAndLeavesItsLines)
{
    TMessageBoxRec rec;
    InitMessageBoxRec(rec);
    EXPECT_EQ(rec.Kind, 0);
    EXPECT_EQ(rec.Position, poOwnerFormCenter);
    EXPECT_EQ(rec.MessageColor, 255u);
    rec.Kind = 2;
    rec.Caption = QStringLiteral("データベースの更新");
    rec.Message = QStringLiteral("他のオペレータがログインしています。");
    rec.MemoLines = {QStringLiteral("10 山田"), QStringLiteral("11 鈴木")};
    rec.AgreeCaption = QStringLiteral("更新を続けることに同意します");
    QString message, memo, agreeCaption;
    QColor colour;
    // Starts as true so that the check for false at the end can pass only if the handler really
    // ran and read the button.
    bool okEnabled = true;
    MessageRecorder messages;
    // Everything is copied into locals while the dialog is there, because the test has no box to
    // look at once ShowMessageBox has returned. Capturing by reference works as the call happens
    // within this same function.
    messages.onDialog = [&](QObject* dialog) {
        auto* box = qobject_cast<TMessageBox*>(dialog);
        EXPECT_NE(box, nullptr);
        if (!box)
            return int(mrOk);
        box->open();
        message = box->findChild<QLabel*>(QStringLiteral("lblMain"))->text();
        colour = box->findChild<QLabel*>(QStringLiteral("lblMain"))->palette().color(QPalette::WindowText);
        memo = box->findChild<QPlainTextEdit*>(QStringLiteral("MessageArea"))->toPlainText();
        agreeCaption = agree(*box)->text();
        okEnabled = button(*box, "btnOK")->isEnabled();
        SaveScreenshot(box, QStringLiteral("TMessageBox"));
        box->reject();
        return box->result();
    };
    EXPECT_EQ(TMessageBox::ShowMessageBox(rec), 2);
    EXPECT_EQ(message, rec.Message);
    // 255 comes out as pure red, so red is the lowest byte of MessageColor. Read in Qt's own QRgb
    // order the same number would be blue.
    EXPECT_EQ(colour, QColor(255, 0, 0));
    EXPECT_EQ(memo, QStringLiteral("10 山田\n11 鈴木"));
    EXPECT_EQ(agreeCaption, rec.AgreeCaption);
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(rec.MemoLines.size(), 2); // still the caller's
    // The route gets the message and then the detail lines, all joined by carriage returns,
    // whereas the memo itself separates its lines by line feeds.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("他のオペレータがログインしています。\r10 山田\r11 鈴木")});
}
