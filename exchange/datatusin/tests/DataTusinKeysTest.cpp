// The form's keys and the delete requests of the relay folders.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QPalette>
#include <QPushButton>
#include <QTest>

#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "platform/grid/TPerfectGrid.h"
#include "ui/dialogs/HtmlHelp.h"

namespace {
// These texts are compared whole against what the recorder collected, so the ideographic space,
// the CRLF pairs and the trailing blank are part of the expectation.
const QString msgNoData = QStringLiteral("　\r\n選択したフォルダには、データは存在しません。\r\n ");
const QString msgDeleteAsk = QStringLiteral("　\r\n選択した中継サーバーのデータを削除します。実行しますか？\r\n ");
const QString msgDeleted = QStringLiteral("　\r\n中継サーバーのデータを削除しました。\r\n ");
} // namespace

TEST_F(DataTusinTest, DeleteServerData)
{
    const struct
    {
        const char* name;
        int row;
        int answer;
        // Two-digit folder numbers as they appear in the request, "03" for row 2; empty when no
        // delete request may be sent.
        QStringList deleted;
        QStringList texts;
        bool rowCleared;
    } cases[] = {
        {"row with data, Yes", 2, mrYes, {"03"}, {msgDeleteAsk, msgDeleted}, true},
        {"row with data, No", 2, mrNo, {}, {msgDeleteAsk}, false},
        {"row without data", 1, mrYes, {}, {msgNoData}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folders 1 and 3 hold data and folder 2 does not. Grid rows count from zero, so row 2 is
        // the filled folder 03 and row 1 the empty folder 02.
        SetFolders({{1, StubFolder{QStringLiteral("一")}}, {3, StubFolder{QStringLiteral("三")}}});
        requestsBefore = stub.Requests().size();
        MessageRecorder recorder;
        auto form = MakeForm(1);
        // The check has to come first: it fetches the folder list that SetupFolderGrid puts into
        // the rows.
        ASSERT_EQ(form->Relay.CheckServer(form->RelaySettings, 1, 0, AccInf()), 1);
        form->SetupFolderGrid();
        form->PerfectGrid1->SetCurrentCell(c.row, 0);
        // Queued before the click, because the question comes up inside F1Click.
        recorder.answer(c.answer);
        form->F1Click(form->KeyButton(TfmDataTusin::kF5));
        EXPECT_EQ(DeletedFolders(), c.deleted);
        if (!c.deleted.isEmpty()) {
            EXPECT_TRUE(stub.Requests().back().contains("sFName=QX0001&fSname=03")); // the communication ID
        }
        EXPECT_EQ(recorder.texts(), c.texts);
        // Column 1 ends up empty for two reasons: the deletion cleared it, or the row had no data
        // from the start, as row 1.
        EXPECT_EQ(form->PerfectGrid1->Cell(c.row, 1).isEmpty(), c.rowCleared || c.row == 1);
        // Column 0 keeps the folder number, row + 1, even when the data beside it is cleared.
        EXPECT_EQ(form->PerfectGrid1->Cell(c.row, 0), QString::number(c.row + 1));
        // The folder entries stay as the folder list gave them.
        EXPECT_EQ(form->Relay.Folders[2].DataName, QStringLiteral("三"));
    }
}

// The argument is a zero-based folder index, so 1 means relay folder "02". Mode 8 consults the
// grid and reports in boxes; mode 5 sends its request without either.
TEST_F(DataTusinTest, DeleteCashBookFolder)
{
    SetFolders({{2, StubFolder{QStringLiteral("出納帳")}}});
    {
        // Server check: asked from the grid's row, reported on the form.
        MessageRecorder recorder;
        auto form = MakeForm(8);
        ASSERT_EQ(form->Relay.CheckServer(form->RelaySettings, 8, 0, AccInf()), 1);
        form->SetupFolderGrid();
        // Folder 01 is empty: the call returns false with a message, and no request for it shows
        // up in DeletedFolders below.
        EXPECT_FALSE(form->DeleteCashBookFolder(0));
        EXPECT_TRUE(form->DeleteCashBookFolder(1));
        EXPECT_EQ(recorder.texts(), (QStringList{msgNoData, msgDeleted}));
        EXPECT_TRUE(form->PerfectGrid1->Cell(1, 1).isEmpty());
        EXPECT_EQ(DeletedFolders(), QStringList{QStringLiteral("02")});
    }
    {
        // The other modes delete silently, with the cash-book ID.
        requestsBefore = stub.Requests().size();
        MessageRecorder recorder;
        auto form = MakeForm(5);
        // Folder 03 was never filled and no server check ran on this form, yet the request goes
        // out and the call succeeds.
        EXPECT_TRUE(form->DeleteCashBookFolder(2));
        EXPECT_TRUE(recorder.texts().isEmpty());
        EXPECT_EQ(DeletedFolders(), QStringList{QStringLiteral("03")});
        EXPECT_TRUE(stub.Requests().back().contains("sFName=CB0001&fSname=03"));
    }
    {
        // A status other than 000 and a server that cannot be reached.
        MessageRecorder recorder;
        auto form = MakeForm(5);
        AccInf().TUSIN_HOLDER[1] = QStringLiteral("UNKNOWN");
        form->DeleteCashBookFolder(0);
        form->RelaySettings.Port = 1;
        form->DeleteCashBookFolder(0);
        EXPECT_EQ(recorder.texts(), (QStringList{QStringLiteral("　\r\nサーバーエラー(920)\r\n "),
                                                 QStringLiteral("　\r\nサーバーに接続出来ません。\r\n ")}));
    }
}

TEST_F(DataTusinTest, Keys)
{
    MessageRecorder recorder;
    QStringList opened;
    const THtmlHelpOpener saved = HtmlHelpOpener;
    // The lambda holds a reference to the local list, so the saved opener has to be put back
    // before this test returns.
    HtmlHelpOpener = [&opened](const QUrl& url) {
        opened << url.fileName();
        return 0;
    };
    {
        auto form = MakeForm(8);
        form->HelpFile = QStringLiteral("tsusin09.html");
        form->SetFunctionKeyCaptions();
        EXPECT_EQ(form->KeyButton(TfmDataTusin::kF12)->text(), QStringLiteral("F12:実  行"));
        form->show();
        QTest::keyClick(form.get(), Qt::Key_F1);
        EXPECT_EQ(opened, QStringList{QStringLiteral("tsusin09.html")});
        QTest::keyClick(form.get(), Qt::Key_F12); // ignored in the server check
        EXPECT_TRUE(form->isVisible());
        // With nothing after the colon the key counts as unassigned. Setting the captions again
        // gives Esc its function back, and the same key then closes the form as Rejected.
        form->KeyButton(TfmDataTusin::kEsc)->setText(QStringLiteral("ESC:"));
        QTest::keyClick(form.get(), Qt::Key_Escape); // a bare caption does nothing
        EXPECT_TRUE(form->isVisible());
        form->SetFunctionKeyCaptions();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), int(QDialog::Rejected));
    }
    for (const bool keepOpen : {true, false}) {
        int sent = 0;
        // The transfer's return value decides whether the form stays: true keeps it open after
        // F12, false closes it.
        DataTusinTransfers().SendData = [&sent, keepOpen](TfmDataTusin&) {
            ++sent;
            return keepOpen;
        };
        auto form = MakeForm(1);
        form->show();
        QTest::keyClick(form.get(), Qt::Key_F12);
        EXPECT_EQ(sent, 1);
        EXPECT_EQ(form->isVisible(), keepOpen);
    }
    {
        // A receive that raises is reported as a failed receive and closes the form.
        DataTusinTransfers().ReceiveData = [](TfmDataTusin&) -> bool { throw ETransferNotBuilt(); };
        auto form = MakeForm(2);
        form->show();
        QTest::keyClick(form.get(), Qt::Key_F12);
        EXPECT_FALSE(form->isVisible());
        EXPECT_TRUE(recorder.contains(QStringLiteral("受信処理中にエラーになりました。\r\nETransferNotBuilt error , with message : ")));
    }
    HtmlHelpOpener = saved;
}

// The hint under the grid takes no click, yet is read as the operator's guide: its text
// stands out from its background as an enabled box's does, in every processing type.
TEST_F(DataTusinTest, TheHintIsReadable)
{
    for (const int type : {1, 2, 4, 8}) {
        SCOPED_TRACE(type);
        auto form = MakeForm(type);
        form->show();
        auto* hint = form->findChild<QWidget*>(QStringLiteral("HintArea"));
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(hint->isEnabled());
        const QPalette& shown = hint->palette();
        // The box is disabled, so the Disabled colours are the ones drawn; the Active text colour
        // serves as the yardstick.
        const QColor text = shown.color(QPalette::Disabled, QPalette::Text);
        const QColor base = shown.color(QPalette::Disabled, QPalette::Base);
        EXPECT_EQ(text, shown.color(QPalette::Active, QPalette::Text));
        // Lightness runs from 0 to 255. Black on white differs by 255 and passes; a grey of 160 on
        // white differs by 95 and fails.
        EXPECT_GT(std::abs(text.lightness() - base.lightness()), 128) << qPrintable(text.name()) << " on "
                                                                    << qPrintable(base.name());
    }
}
