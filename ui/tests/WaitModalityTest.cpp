// A wait under a progress window is modal from its first moment: presses made inside it at
// any moment reach no other window and are not delivered after it, while the window's own
// Cancel takes them, also over a dialog run modally; a box shown meanwhile is never under
// the progress window and takes Return, a click and Esc.

#include <QDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "UiTestApp.h"
#include "core/MessageHook.h"
#include "core/SystemUtils.h"
#include "tools/testsupport/PressTarget.h"
#include "tools/testsupport/ProgressWindowOnScreen.h"
#include "tools/testsupport/WindowClick.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"
#include "ui/dialogs/WaitModality.h"

namespace {

// Work on another thread that goes on until released, as a server's call does while the
// progress window waits (ServerWait::Call waits so).
void waitUntil(std::future<void> released)
{
    fnRunWhileWaiting([&released] { released.wait(); });
}

// A window of the program with a field and a キャンセル, counting what reaches them.
class FieldWindow : public QDialog
{
public:
    FieldWindow()
    {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit(this);
        cancel = new QPushButton(QStringLiteral("キャンセル"), this);
        layout->addWidget(field);
        layout->addWidget(cancel);
        connect(cancel, &QPushButton::clicked, this, [this] { ++cancels; });
        connect(this, &QDialog::rejected, this, [this] { ++cancels; }); // Esc
        resize(300, 200);
    }
    void ShowWithTheFocusOnTheField()
    {
        ShowActive(this);
        field->setFocus();
    }
    bool Acted() const { return cancels > 0 || !field->text().isEmpty() || !isVisible(); }

    QLineEdit* field;
    QPushButton* cancel;
    int cancels = 0;
};

void typeThroughInputMethod(FieldWindow& w)
{
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("経理"));
    QApplication::sendEvent(w.field, &commit);
}

void dropText(FieldWindow& w)
{
    QMimeData text;
    text.setText(QStringLiteral("経理"));
    const QPoint at = w.field->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.field, &enter);
    QDropEvent drop(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.field, &drop);
}

void pressCloseBox(FieldWindow& w)
{
    QCloseEvent close; // as the window system sends it: marked as the operator's
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::sendEvent(w.windowHandle(), &close);
}

void clickCancel(FieldWindow& w)
{
    ClickThroughWindow(w.cancel);
}

void tabThenReturn(FieldWindow& w)
{
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Return);
}

void escape(FieldWindow& w)
{
    QTest::keyClick(w.field, Qt::Key_Escape);
}

struct Act
{
    const char* name;
    void (*act)(FieldWindow&);
};

} // namespace

// Each act would change the window; inside the wait none reaches it, after the wait each does.
TEST(WaitModality, NothingReachesAWindowTheProgramHadAsTheWaitBegan)
{
    struct Case { Act act; bool hiddenAsTheWaitBegins; };
    const Case cases[] = {
        {{"an input method's commit", typeThroughInputMethod}, false},
        {{"a text dropped onto a field", dropText}, false},
        {{"the close box", pressCloseBox}, false},
        {{"a click on a window hidden as the wait began, shown during it", clickCancel}, true},
        {{"Tab then Return on a window hidden as the wait began, shown during it", tabThenReturn}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.act.name);
        FieldWindow window;
        window.ShowWithTheFocusOnTheField();
        if (c.hiddenAsTheWaitBegins)
            window.hide();
        {
            const WaitModality modality;
            if (c.hiddenAsTheWaitBegins)
                window.ShowWithTheFocusOnTheField();
            c.act.act(window);
            QCoreApplication::processEvents();
            EXPECT_FALSE(window.Acted());
        }
        window.ShowWithTheFocusOnTheField();
        c.act.act(window);
        EXPECT_TRUE(window.Acted()) << "the act does nothing even outside a wait";
    }
}

// A window that waits for work it started (the log-on after OK) keeps its ways out, the
// pointer's click on キャンセル and Esc; keys typed ahead move nowhere and press nothing.
TEST(WaitModality, AWindowWaitingForItsWorkTakesOnlyItsWaysOut)
{
    struct Case { Act act; bool acts; };
    const Case cases[] = {
        {{"Tab then Return", tabThenReturn}, false},
        {{"a text dropped onto a field", dropText}, false},
        {{"an input method's commit", typeThroughInputMethod}, false},
        {{"a click on キャンセル", clickCancel}, true},
        {{"Esc", escape}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.act.name);
        FieldWindow window;
        window.ShowWithTheFocusOnTheField();
        const WaitModality modality(&window, WaitWindowRole::WaitsForItsWork);
        c.act.act(window);
        EXPECT_EQ(window.Acted(), c.acts);
    }
}

// The window a wait's window is shown over: the one active as the wait began, but never a
// greyed one (a window owned by it would be greyed too, its キャンセル taking no press).
TEST(WaitModality, TheOwnerIsTheActiveWindowUnlessItIsGreyed)
{
    for (const bool greyed : {false, true}) {
        SCOPED_TRACE(greyed ? "greyed" : "taking input");
        FieldWindow active;
        active.ShowWithTheFocusOnTheField();
        active.setEnabled(!greyed);
        const WaitModality modality;
        EXPECT_EQ(modality.Owner(), greyed ? nullptr : &active);
    }
}

TEST(WaitModality, PressesInsideAWaitReachOnlyTheProgressWindow)
{
    for (const WaitMoment& m : kWaitMoments) {
        SCOPED_TRACE(m.name);
        PressTarget other;
        QWidget owner;
        owner.resize(600, 400);
        ShowActive(&owner);
        TxAnimeProgressDialog progress;
        int cancels = 0;
        QObject::connect(&progress, &TxAnimeProgressDialog::CancelRequested, [&] { ++cancels; });
        progress.Show(&owner);
        std::promise<void> release;
        QTimer::singleShot(m.ms, [&] {
            other.Press();
            ClickThroughWindow(progress.CancelButton());
            release.set_value();
        });
        waitUntil(release.get_future());
        QCoreApplication::processEvents(); // anything kept back would act now
        EXPECT_EQ(other.Acted(), 0);
        EXPECT_EQ(cancels, 1);
        progress.Close();
        other.Press(); // the same presses after the wait: they do reach it
        EXPECT_GT(other.Acted(), 0);
    }
}

TEST(WaitModality, ANewWindowOfTheProgramTakesItsInputInsideTheWait)
{
    PressTarget before;
    const WaitModality modality;
    PressTarget opened; // opened by the program during the wait, as a box is
    opened.Press();
    EXPECT_GT(opened.Acted(), 0);
    before.Press();
    EXPECT_EQ(before.Acted(), 0);
}

// The module runs under exec(), as the launcher runs it: the progress window shown over it
// takes the click on its Cancel all the same.
TEST(WaitModality, TheProgressWindowsCancelTakesAClickOverAModalDialog)
{
    QDialog module;
    module.resize(600, 400);
    int cancels = 0;
    QTimer::singleShot(0, &module, [&] {
        TxAnimeProgressDialog progress;
        progress.SetCancelBtnShow(true);
        QObject::connect(&progress, &TxAnimeProgressDialog::CancelRequested, [&] { ++cancels; });
        progress.Show(&module);
        std::promise<void> release;
        QTimer::singleShot(200, [&] {
            ClickThroughWindow(progress.CancelButton());
            release.set_value();
        });
        waitUntil(release.get_future());
        progress.Close();
        module.accept();
    });
    module.exec();
    EXPECT_EQ(cancels, 1);
}

// A box shown through the message route while the progress window is up: the window steps
// aside (its owner takes input again, so the box owned by it is not greyed) and comes back.
TEST(WaitModality, ABoxIsNeverUnderTheProgressWindowAndTakesEveryAnswer)
{
    struct Answer
    {
        const char* name;
        std::function<void(QMessageBox&)> press;
    };
    const Answer answers[] = {
        {"Return", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }},
        {"a click on OK", [](QMessageBox& box) { ClickThroughWindow(box.buttons().first()); }},
        {"Esc", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        QWidget owner;
        owner.resize(600, 400);
        ShowActive(&owner);
        TxAnimeProgressDialog progress;
        progress.Show(&owner);
        bool progressOnScreen = true;
        bool ownerEnabled = false;
        bool boxEnabled = false;
        const MessageHookFn outer = std::exchange(MessageHook, [&](const TMessage& message) {
            // Owned by the window the work runs from, as a box of the list is.
            QMessageBox box(QMessageBox::Information, QString(), message.text, QMessageBox::Ok, &owner);
            QTimer::singleShot(0, &box, [&] {
                progressOnScreen = ProgressWindowOnScreen() != nullptr;
                ownerEnabled = owner.isEnabled();
                boxEnabled = box.isEnabled();
                a.press(box);
            });
            // Far past what the test waits for: a box that takes no answer fails instead of hanging.
            QTimer::singleShot(60000, &box, [&box] { box.done(-1); });
            return box.exec();
        });
        const int answered = RouteMessage({TMsgDlgType::mtInformation, QStringLiteral("共有データは現在使用されています。"), {mrOk}});
        MessageHook = outer;
        EXPECT_NE(answered, -1) << "the box took no answer";
        EXPECT_FALSE(progressOnScreen);
        EXPECT_TRUE(ownerEnabled);
        EXPECT_TRUE(boxEnabled);
        // Back for the work that goes on.
        EXPECT_NE(ProgressWindowOnScreen(), nullptr);
        EXPECT_FALSE(owner.isEnabled());
        progress.Close();
        EXPECT_TRUE(owner.isEnabled());
    }
}
