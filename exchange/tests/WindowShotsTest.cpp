// Every window of the module, filled as in use, grabbed to a picture with the Japanese
// font: no text of a label, check box or button is cut off or runs out of its window.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "core/AppGlobals.h"
#include "exchange/datatusin/TfmHikakuMess2.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "exchange/webmenu/TfmWebMenuL.h"

namespace {

// The visible texts that do not fit their control or their window.
QStringList clippedTexts(QWidget* window)
{
    // Collects texts instead of stopping at the first, so a failing comparison in shoot() names
    // all the clipped ones of a window at once.
    QStringList out;
    const QRect area = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Judged relative to the window: a button hidden on purpose, such as ESC and F1 of
        // TfmWebMenuL, is left out.
        if (!w->isVisibleTo(window))
            continue;
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            const QFontMetrics fm(memo->font());
            // The document margin takes room on both sides of the text, so it is subtracted twice
            // before a line's width is compared.
            const int room = memo->viewport()->width() - 2 * int(memo->document()->documentMargin());
            const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
            for (const QString& line : lines)
                if (fm.horizontalAdvance(line) > room)
                    out << line;
            // Each line break counts as one row, which matches the display only while the memo
            // does not wrap.
            if (lines.size() * fm.lineSpacing() > memo->viewport()->height())
                out << QStringLiteral("(lines below the memo's end)");
            continue;
        }
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text();
        else
            continue;
        if (text.isEmpty())
            continue;
        // Nested controls are brought into the window's coordinates first. F12 of TfmWebMenuL lies
        // at y 93 in a panel at y 224, so it spans 317 to 343 of the window's 361.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (w->sizeHint().width() > w->width() || !area.contains(r))
            out << text;
    }
    return out;
}

void shoot(QWidget* window, const QString& folder, const QString& name)
{
    // Measuring waits for the show and its pending events, because a form may fill itself only
    // then, as TfmWebMenuL does in showEvent.
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(clippedTexts(window), QStringList{}) << qPrintable(name);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(window->grab().save(file)) << qPrintable(file);
}

} // namespace

TEST_F(DataTusinTest, EveryWindowFitsItsTexts)
{
    // The folder is deleted with this object, so the pictures last only as long as the test.
    QTemporaryDir shots;
    MessageRecorder recorder;
    // The operator's colours as a fresh log-on sets them.
    TSystemDef& sd = SystemDef();
    // These must be set before a form is made: TfmWebMenuL, for one, reads its grid colours in its
    // constructor.
    sd.ColHeaderColor = DefColHeaderColor;
    sd.ClientColor = DefClientColor;
    sd.ClientColor1 = DefClientColor1;
    sd.ClientColor2 = DefClientColor2;
    sd.ActiveColor = DefActiveColor;
    SetFolders({{1, StubFolder{QStringLiteral("株式会社髙橋商店")}}, {2, StubFolder{QStringLiteral("出納帳の会社")}}});
    for (const int mode : {1, 2, 8}) {
        auto form = MakeForm(mode);
        // A failed check ends the whole test here, and the windows further down are not measured.
        ASSERT_EQ(form->Relay.CheckServer(form->RelaySettings, mode, 0, AccInf()), 1);
        form->SetupFolderGrid();
        form->SetFunctionKeyCaptions();
        shoot(form.get(), shots.path(), QStringLiteral("datatusin-%1").arg(mode));
    }
    TfmHikakuMess2 compare;
    compare.Label(5)->setText(QStringLiteral("現在利用中の商号　：　株式会社髙橋商店"));
    compare.Label(6)->setText(QStringLiteral("中継サーバーの商号：　出納帳の会社"));
    compare.Label(9)->setText(QStringLiteral("中継サーバーの会計期間：　2018/04/01 ～ 2019/03/31"));
    compare.Arrange({{1, 16}, {2, 35}, {3, 63}, {4, 87}, {5, 108}, {6, 124}, {7, 151}, {8, 172}, {9, 188}}, 226, 302);
    shoot(&compare, shots.path(), QStringLiteral("hikakumess2"));

    TfmWaitMess steps;
    steps.SetDesignSize(206, 435, 96);
    steps.SetDone(1, QStringLiteral("送信用データ保存"));
    steps.SetDone(2, QStringLiteral("送信用データ圧縮"));
    steps.SetDone(3, QStringLiteral("送信用データ暗号化"));
    steps.SetDone(4, QStringLiteral("中継サーバーへデータ送信"));
    steps.SetRunning(5, QStringLiteral("経営ミロベインクラウドへデータ送信"));
    shoot(&steps, shots.path(), QStringLiteral("waitmess"));

    // Both rows must exist before the form is made, since its constructor reads them. The log-on
    // OPCODE is 10000 * 10000 + 12, while OPERATOR is matched by the group 10000 and the short
    // number 12. With no other log-on the form would queue its own closing.
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME) VALUES (10000,12,'佐藤花子')"));
    exec(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (100000012,10000,12,'PC02')"));
    TfmWebMenuL users;
    shoot(&users, shots.path(), QStringLiteral("webmenul"));
}
