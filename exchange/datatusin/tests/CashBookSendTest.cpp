// Cash-book and master send: the stamping of the cash journal in both modes on the
// office's cash-book data set, and the send of each processing type end to end on the
// relay stand-ins: the folder it goes to, the completion request byte for byte, when
// the stamps are written, and the stops that leave the journal unlinked.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TBackupRestoreThread.h"
#include "exchange/cashbook/TCashBookSender.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/datatusin/tests/CashBookFixture.h"
#include "exchange/relay/TRelaySettings.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/TArchiver.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"

namespace {

// Checks cash-book sending at two levels. The first tests call TCashBookSender alone and compare
// the journal's stamps, its Count and its log; the later ones run the form against the relay stub
// and look at boxes, relay folders, requests and stamps together. The order under test is that a
// master send stamps before its data set is saved, while the link stamps wait until the completion
// request has succeeded. The fixture's office database, message list and stub are shared by the
// cases inside a test, so loops clear the messages or count from a mark before they compare.
const QString msgSent = QStringLiteral("　\r\n送信処理が終了しました。\r\n　");
// Differs from msgSent only in its last character, an ASCII space where msgSent has a full-width
// one. The texts are compared whole, so the two cannot be merged.
const QString msgMastersSent = QStringLiteral("　\r\n送信処理が終了しました。\r\n ");
// Error 1 is expected when the stamping before a master send fails, error 2 when the link stamping
// after a cash-book send's completion request fails.
const QString msgSenderError1 = QStringLiteral("　\r\nデータセンダーエラー1\r\n ");
const QString msgSenderError2 = QStringLiteral("　\r\nデータセンダーエラー2\r\n ");
// Only the fixed start of the box; the cause follows it, so the tests match it with startsWith.
const QString msgStampingFailed = QStringLiteral("出納帳データの送信処理中にエラーが発生しました。\r\r原因: ");

class CashBookSendTest : public CashBookTest
{
protected:
    // The stamps of the data set that a relay file carries: deciphered with the
    // cash-book key, extracted and restored into a scratch database.
    Stamps uploadedStamps(const QString& relayFile)
    {
        // The work folder and the file names are fixed, so a second call in the same test meets
        // the files of the first.
        const QString work = folder.Root() + QStringLiteral("/uploaded");
        QDir().mkpath(work);
        const QString archive = JoinPath(work, QStringLiteral("qxacc.lzh"));
        const QString backup = JoinPath(work, QStringLiteral("qxacc.fbk"));
        const QString database = JoinPath(work, QStringLiteral("qxacc.fdb"));
        // The key text is the one the completion request announces as fPa.
        EXPECT_TRUE(DecryptFile(relayFile, archive, TFileCipherKey(QStringLiteral("cbpass")).Bytes()));
        EXPECT_EQ(TArchiver(QStringLiteral("qxacc.fbk"), TRelaySettings().MaxDataBytes())
                      .Unlha(nullptr, QStringLiteral("e \"%1\" \"%2/\"").arg(archive, work), nullptr, 0),
                  0);
        TBackupRestoreThread w(true);
        w.Mode = 1;
        w.ServerName = QStringLiteral("127.0.0.1");
        w.DatabaseFile = database;
        w.BackupFile = backup;
        w.RestoreIndexes = 1;
        w.MyNumberCheck = 0;
        w.RunToEnd();
        EXPECT_EQ(w.Success, 1) << w.MessageText.toStdString();
        FbDatabase db;
        db.SetDatabaseName(database);
        db.SetParams(Fixture::Params());
        db.Open();
        Stamps out;
        {
            // The inner scope ends the transaction before the database is closed.
            FbTransaction tr(db);
            FbTransactionGuard guard(tr);
            out = readStamps(tr);
        }
        db.Close();
        return out;
    }

    // The folder number is the one part that varies between the sends tested. The rest must match
    // exactly, including the percent-encoded "==" at the end of fSg and the one CRLF more than the
    // blank line that ends an HTTP header.
    static QByteArray completionRequest(const char* folderNo)
    {
        return QByteArray("GET /request.php?Scode=1810&sSno=SN123&sFName=CB0001&fSname=") + folderNo
            + "&fSg=ipSOronvjtD7/Iu0j6STWA%3d%3d&fNe=2019&fKis=201904010000&fKie=202003310000&fPa=cbpass&fYobi=0000"
              " HTTP/1.0\r\nHost: localhost\r\nUser-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n";
    }
};

TEST_F(CashBookSendTest, StampingModesOnTheOfficesCashBook)
{
    const struct
    {
        const char* name;
        quint8 mode;
        bool forceLink;
        const Stamps& expected;
        // Halving drops a remainder, so 3 stands for six or seven lines and 2 for four or five.
        int count; // lines read, halved
    } cases[] = {
        {"full stamping", 0, false, kFull, 3},
        {"link stamping", 1, false, kLinked, 2},
        {"ForceLink overrides mode 0", 0, true, kLinked, 2},
        {"another mode does no database work", 2, false, kBefore, 0},
    };
    // Every case is judged against this starting state, so the test ends here if the data set
    // differs.
    ASSERT_EQ(stamps(), kBefore) << describe(stamps());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A transaction that the caller started: the stamping neither commits nor ends it.
        FbTransactionGuard outer(d->IBTransactionDAT);
        TCashBookSender sender;
        sender.Mode = c.mode;
        sender.ForceLink = c.forceLink;
        sender.Execute();
        EXPECT_EQ(sender.GetSyoriResult(), 1);
        EXPECT_EQ(sender.Count, c.count);
        ASSERT_EQ(sender.SyoriLog.size(), 1u);
        EXPECT_EQ(sender.SyoriLog[0].Kind, 1);
        EXPECT_EQ(sender.SyoriLog[0].Message, QStringLiteral("出納帳データの送信処理が成功しました。"));
        EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
        // Has to be read while the guard is open: nothing is committed, and after the rollback the
        // journal is back at kBefore for the next case.
        EXPECT_EQ(stamps(), c.expected) << describe(stamps());
    } // each case rolls back
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

// Integer division is pinned at its edges: 11 lines give 5, a single line gives 0, and an empty
// journal is still a success with result 1.
TEST_F(CashBookSendTest, CountIsHalvedAndTruncated)
{
    const struct
    {
        int lines;
        int count;
    } cases[] = {{10, 5}, {11, 5}, {1, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        FbTransactionGuard outer(d->IBTransactionDAT);
        // Removes the fixture's entries so that the inserted lines alone are counted. The guard's
        // rollback brings them back before the next case.
        FbQuery(outer, QStringLiteral("DELETE FROM SIWAKE")).ExecQuery();
        // The single bound REC fills both REC and SWKREC, which gives each line an entry number of
        // its own.
        FbQuery add(outer, QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, DELFLG, TAISHAKU, KCODE, R_KCODE, LINKKUB, "
                                          "LINKREC) VALUES (:REC, :REC, 0, 1, '5201', '1101', 0, 0)"));
        for (int rec = 1; rec <= c.lines; ++rec) {
            add.Bind({{"REC", rec}});
            add.ExecQuery();
        }
        TCashBookSender sender;
        sender.Execute();
        EXPECT_EQ(sender.GetSyoriResult(), 1);
        EXPECT_EQ(sender.Count, c.count);
    }
}

// Unlike the stamping tests above, no transaction is open when Execute starts, so the sender has
// to end the one it uses itself. Because the refusal comes at a late entry, unchanged stamps show
// that earlier updates were undone too.
TEST_F(CashBookSendTest, AStampingErrorIsLoggedShownAndRolledBack)
{
    refuseUpdatesOf(11); // entry 6, the last one both modes reach
    for (const quint8 mode : {0, 1}) {
        // Without the cast the quint8 would be printed as a character, not as a number.
        SCOPED_TRACE(int(mode));
        messages.shown.clear();
        TCashBookSender sender;
        sender.Mode = mode;
        sender.Execute();
        EXPECT_EQ(sender.GetSyoriResult(), -100);
        EXPECT_EQ(sender.SyoriResult, -100);
        ASSERT_EQ(sender.SyoriLog.size(), 1u);
        EXPECT_EQ(sender.SyoriLog[0].Kind, 3);
        // The log's fixed start and the cause are checked apart, so the database may put its own
        // text around the cause.
        EXPECT_TRUE(sender.SyoriLog[0].Message.startsWith(QStringLiteral("出納帳データの送信処理に失敗しました。 原因: ")));
        EXPECT_TRUE(sender.SyoriLog[0].Message.contains(QStringLiteral("stamping refused")));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].first.startsWith(msgStampingFailed));
        EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
        EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
        EXPECT_EQ(stamps(), kBefore) << describe(stamps());
    }
}

TEST_F(CashBookSendTest, EachTypeSendsToItsFolderAndStampsAtItsTime)
{
    const struct
    {
        const char* name;
        int type;
        int runMode;
        const char* folderNo;
        const Stamps& expected;
        // The boxes in the order shown. The unattended send expects the question alone, with no
        // closing box.
        QStringList messages;
    } cases[] = {
        {"cash-book send", 3, 0, "02", kLinked, {msgSendAsk, msgSent}},
        {"master send", 5, 0, "03", kFull, {msgSendAsk, msgMastersSent}},
        {"unattended send", 7, 3, "01", kLinked, {msgSendAsk}},
        {"cash-book send of run mode 3", 9, 3, "01", kLinked, {msgSendAsk, msgSent}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A successful send leaves its stamps in the journal, so each case needs the office's data
        // set afresh; otherwise the uploaded copy could not be expected at kBefore.
        useOffice();
        messages.shown.clear();
        RunMode = uint8_t(c.runMode);
        EXPECT_EQ(run(c.type), 1);
        EXPECT_EQ(messages.texts(), c.messages) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(foldersWithFile(), QStringList{QLatin1String(c.folderNo)});
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(lastRequest().toStdString(), completionRequest(c.folderNo).toStdString());
        EXPECT_EQ(stamps(), c.expected) << describe(stamps());
        EXPECT_TRUE(workFolders().isEmpty());
        // The folder number for the other types is worked out from the type: type 3 gives 1 + 1 =
        // 2, folder 02, while types 7 and 9 give 1 + 0 = 1, folder 01.
        if (c.type == 5) // the masters carry the stamps they were sent with
            EXPECT_EQ(uploadedStamps(remote(QStringLiteral("qxacc.wen"), 3, "CB0001")), kFull);
        else // the link stamps come after the file went
            EXPECT_EQ(uploadedStamps(remote(QStringLiteral("qxacc.wen"), 1 + (c.type == 3), "CB0001")), kBefore);
    }
}

// Calls SendCashBook directly, without the question and server check of a full run, so the test
// makes the server check itself. The link stamps depend on a good answer to the completion
// request, so a failure at the upload or at that answer must leave the journal at kBefore.
TEST_F(CashBookSendTest, StopsBeforeACompletedRequestLeaveTheJournalUnlinked)
{
    const struct
    {
        const char* name;
        // An empty text means no fault. It must not be null, since the loop reads its first
        // character.
        const char* ftpFault;
        // An empty array leaves the stub's own reply in place. In the 950 case HTTP itself says
        // 200, and the error comes from the Status line in the body; the last case has a bare
        // status line with no Status at all, which gives the general send error.
        QByteArray controlReply;
        QString message;
    } cases[] = {
        {"a folder the server refuses", "cwd-refused", {}, QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n ")},
        {"a STOR cut off", "cut-stor 100", {}, QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ")},
        {"the relay server's error code", "",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nServer: relaystub\r\n\r\nStamp: 202005011000\r\n"
         "Status  : 950\r\n",
         QStringLiteral("　\r\nサーバーエラー(950)\r\n ")},
        {"no reply to the completed request", "", "HTTP/1.0 200 OK\r\n", QStringLiteral("　\r\n送信エラー\r\n ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = MakeForm(3);
        // Comes before the fault and the reply are set up, so that they meet the send and not this
        // check.
        ASSERT_EQ(form->Relay.CheckServer(form->RelaySettings, 3, 0, AccInf()), 1);
        messages.shown.clear();
        if (*c.ftpFault)
            fault(c.ftpFault);
        if (!c.controlReply.isEmpty())
            stub.Write(QStringLiteral("control-reply"), c.controlReply);
        EXPECT_FALSE(form->SendCashBook());
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(stamps(), kBefore) << describe(stamps());
        EXPECT_TRUE(workFolders().isEmpty());
        // A stopped send has to hand the form back, or the operator could not try again.
        EXPECT_TRUE(form->isEnabled());
    }
}

// The operator's cancel in the step window at each step of a cash-book send, the server
// check included: no file reaches the relay folder, the journal stays unlinked, and the box
// says the send was stopped.
TEST_F(CashBookSendTest, ACancelAtEachStepLeavesTheRelayFolderAndTheJournalAsTheyWere)
{
    const char* const steps[] = {"中継サーバー情報確認", "送信用データ保存", "送信用データ圧縮", "送信用データ暗号化",
                                 "中継サーバーへデータ送信"};
    for (const char* step : steps) {
        SCOPED_TRACE(step);
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = MakeForm(3);
        // Must exist before Run, because the step it waits for comes and goes during that call.
        const CancelAtStep cancel(*form, QString::fromUtf8(step));
        form->Run(1);
        // Shows that the step was really reached, so the checks below speak of a cancel at that
        // step.
        EXPECT_TRUE(cancel.Pressed());
        // The last box is compared because the question before the send is in the list too.
        EXPECT_EQ(messages.texts().constLast(), msgSendCancelled) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(messages.texts().contains(msgSent));
        EXPECT_EQ(foldersWithFile(), QStringList());
        EXPECT_EQ(stamps(), kBefore) << describe(stamps());
        EXPECT_TRUE(workFolders().isEmpty());
    }
}

// The same refusal hits the two types at different points. The master send stamps first, so no
// file leaves; the cash-book send has its file and completion request out already, and the
// rollback touches the journal alone. That rollback also lets the second case start from kBefore
// without a new data set.
TEST_F(CashBookSendTest, AStampingErrorStopsTheSend)
{
    refuseUpdatesOf(11);
    const struct
    {
        const char* name;
        int type;
        QStringList folders;    // where the file went
        bool completed;         // the completion request was sent
        QString senderError;
    } cases[] = {
        {"master send: nothing goes out", 5, {}, false, msgSenderError1},
        {"cash-book send: sent, then not completed", 3, {QStringLiteral("02")}, true, msgSenderError2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The stub keeps the requests of earlier cases, so this mark separates those of the
        // present run.
        const qsizetype requests = stub.Requests().size();
        // The result is 1 although the stamping fails; the failure shows in the boxes, not here.
        EXPECT_EQ(run(c.type), 1);
        const QStringList texts = messages.texts();
        ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(texts[0], msgSendAsk);
        EXPECT_TRUE(texts[1].startsWith(msgStampingFailed));
        EXPECT_EQ(texts[2], c.senderError);
        EXPECT_EQ(foldersWithFile(), c.folders);
        const QList<QByteArray> sent = stub.Requests().mid(requests);
        // The completion request is known by Scode=1810 and must be the last one. The empty check
        // comes first because constLast needs an element.
        EXPECT_EQ(!sent.isEmpty() && sent.constLast().contains("Scode=1810"), c.completed);
        EXPECT_EQ(stamps(), kBefore) << describe(stamps());
        EXPECT_TRUE(workFolders().isEmpty());
    }
}

} // namespace
