// The module's run by mode: the checks and questions before each cash-book and master
// transfer, which routine runs, whether the relay folder is deleted, and the result.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "core/AccReg.h"
#include "core/Hooks.h"
#include "exchange/datatusin/TfmHikakuMess2.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"

namespace {

const QString kRunOwnName = QStringLiteral("株式会社髙橋商店"); // the fixture company's trade name
// This and the next text differ only in the blank after the last line break, ideographic here and
// ASCII there, so the two cannot share a constant.
const QString msgSent3 = QStringLiteral("　\r\n送信処理が終了しました。\r\n　");
const QString msgSent5 = QStringLiteral("　\r\n送信処理が終了しました。\r\n ");
const QString msgRunReceiveAsk = QStringLiteral("　\r\nこれよりデータを受信します。\r\n ");
const QString msgNoReceiveData = QStringLiteral("　\r\n受信データがありません。\r\n ");
const QString msgRunNotFinished = QStringLiteral("　\r\n受信処理が正常に終了していません。\r\n ");
const QString msgMastersWaiting = QStringLiteral("　\r\n中継サーバーに未受信の全データが存在しますので送信できません。\r\n ");
const QString msgReceiveFirst = QStringLiteral("　\r\n受信処理を行ってから、マスター送信して下さい。\r\n ");
const QString msgCashBookThere = QStringLiteral("中継サーバーに現金出納帳データが存在します。\r\n"
                                                "このままマスター送信をすると、削除されます。続行しますか？");
const QString msgWrongPassword = QStringLiteral("　\r\nパスワードが違います。\r\n ");
const QString msgRefused = QStringLiteral("中継サーバーのデータと下記相違点があるため受信出来ません。");
const QString msgNameQuestion = QStringLiteral("商号が違いますが、受信を続行しますか？");

// The folder that matches the open data set. The helpers below each depart from it in one respect,
// so a refusal can be traced to that one difference.
StubFolder own() { return StubFolder{kRunOwnName}; }
StubFolder otherName() { return StubFolder{QStringLiteral("別会社")}; }
// Same trade name but the period one year earlier: masters like this do not block a cash-book
// send, and a master receive refuses them.
StubFolder otherYear()
{
    StubFolder f = own();
    f.start = QStringLiteral("2018-04-01 00:00:00");
    f.end = QStringLiteral("2019-03-31 00:00:00");
    return f;
}
StubFolder wrongPassword()
{
    StubFolder f = own();
    f.password = QStringLiteral("other");
    return f;
}

// One run of the module: what the relay holds and the operator answers on one side, and on the
// other the return value, the routines called, the folders deleted and the texts shown.
struct RunCase
{
    const char* name;
    int mode;
    std::map<int, StubFolder> folders; // relay folder number -> contents
    std::vector<int> answers;          // in the order the boxes come
    bool transferResult;               // what the send or receive answers
    bool throws;
    // Sends give 1 once the transfer was attempted, even if it failed or raised. Receives give 1,
    // or 2 for masters. 0 means nothing was received, -1 that the run was stopped or refused.
    int result;
    // One entry per routine called: "send" with the mode, or "receive" with the source, 0 for
    // folder 01, 1 for folder 02 and 2 for folder 03.
    QStringList calls;
    QStringList deleted;
    QStringList shown; // texts that must have been shown (in part)
    QStringList notShown;
};


// Esc in the step window once the relay has the request (the stand-in records it before it
// takes its one-shot fault), so that the cancel meets a silent relay and leaves no fault behind.
class CancelWhenAsked
{
public:
    CancelWhenAsked(TfmDataTusin& form, const RelayStub& stub)
        : m_before(stub.Requests().size())
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &form, &stub] {
            // Three conditions hold the key back: it was sent already, no step window is up, or
            // the relay has no new request yet. An Esc before the request would leave the fault
            // waiting for a later test.
            if (m_pressed || !form.WaitMess() || stub.Requests().size() <= m_before)
                return;
            m_pressed = true;
            QTest::keyClick(form.WaitMess(), Qt::Key_Escape);
        });
        // A zero interval fires whenever the event loop is idle, so the key arrives only if the
        // code under test keeps processing events while it waits.
        m_timer.start(0);
    }
    // Lets the test tell a real cancel from a run that ended by itself before the key was sent.
    bool Pressed() const { return m_pressed; }

private:
    qsizetype m_before;
    QTimer m_timer;
    bool m_pressed = false;
};

} // namespace

// Modes 3, 5, 7 and 9 send and modes 4, 6 and 10 receive. The table follows each through the
// folder checks, the questions, the transfer and the deletion that comes after a successful
// receive.
TEST_F(DataTusinTest, RunByModeFolderContentsAndAnswers)
{
    // Two traces: mode 10 with folders 02 and 03 filled takes 03, calls "receive 2", deletes "03"
    // and returns 2. Mode 5 with folder 02 filled asks a second question; Yes deletes "02" and
    // sends, No ends with -1 and deletes nothing.
    const RunCase cases[] = {
        {"cash-book send to an empty folder 02", 3, {}, {mrYes}, true, false, 1, {"send 3"}, {}, {msgSendAsk, msgSent3}, {}},
        {"cash-book send declined", 3, {}, {mrNo}, true, false, -1, {}, {}, {msgSendAsk}, {msgSent3}},
        {"cash-book send blocked by masters of the same year", 3, {{3, own()}}, {mrYes}, true, false, -1, {}, {},
         {msgMastersWaiting}, {}},
        {"masters of another year do not block", 3, {{3, otherYear()}}, {mrYes}, true, false, 1, {"send 3"}, {}, {msgSent3}, {}},
        {"cash-book send over the same data asks nothing more", 3, {{2, own()}}, {mrYes}, true, false, 1, {"send 3"}, {},
         {msgSent3}, {}},
        {"unattended send: no completion message", 7, {}, {mrYes}, true, false, 1, {"send 7"}, {}, {msgSendAsk}, {msgSent3}},
        {"send that raises still counts as attempted", 9, {}, {mrYes}, true, true, 1, {"send 9"}, {},
         {"送信処理中にエラーになりました。\r\n"}, {msgSent3}},
        {"cash-book send that did not complete: no completion message", 3, {}, {mrYes}, false, false, 1, {"send 3"}, {},
         {}, {msgSent3}},
        {"master send that did not complete: no completion message", 5, {}, {mrYes}, false, false, 1, {"send 5"}, {}, {},
         {msgSent5}},
        {"master send deletes folder 02 after Yes", 5, {{2, own()}}, {mrYes, mrYes}, true, false, 1, {"send 5"}, {"02"},
         {msgCashBookThere, msgSent5}, {}},
        {"master send stops on No to the deletion", 5, {{2, own()}}, {mrYes, mrNo}, true, false, -1, {}, {}, {msgCashBookThere}, {}},
        {"master send blocked by folder 01", 5, {{1, own()}}, {mrYes}, true, false, -1, {}, {}, {msgReceiveFirst}, {}},
        {"cash-book receive with nothing in folder 01", 4, {{2, own()}}, {}, true, false, 0, {}, {}, {msgNoReceiveData}, {}},
        {"cash-book receive taken over deletes folder 01", 4, {{1, own()}}, {mrYes}, true, false, 1, {"receive 0"}, {"01"},
         {msgRunReceiveAsk}, {}},
        {"cash-book receive question answered No", 4, {{1, own()}}, {mrNo}, true, false, 0, {}, {}, {msgRunReceiveAsk}, {}},
        {"cash-book receive with another password", 4, {{1, wrongPassword()}}, {}, true, false, -1, {}, {}, {msgWrongPassword}, {}},
        {"cash-book receive refused for another trade name", 4, {{1, otherName()}}, {}, true, false, -1, {}, {}, {msgRefused},
         {msgRunReceiveAsk}},
        {"receive prefers the masters of folder 03", 10, {{2, own()}, {3, own()}}, {mrYes}, true, false, 2, {"receive 2"},
         {"03"}, {}, {}},
        {"receive takes folder 02 without masters", 10, {{2, own()}}, {mrYes}, true, false, 1, {"receive 1"}, {"02"}, {}, {}},
        {"unattended receive of empty folders says nothing", 6, {}, {}, true, false, 0, {}, {}, {}, {msgNoReceiveData}},
        {"unattended receive that returns false", 6, {{2, own()}}, {}, false, false, 0, {"receive 1"}, {}, {msgRunNotFinished},
         {msgRunReceiveAsk}},
        {"attended receive that returns false", 10, {{2, own()}}, {mrYes}, false, false, -1, {"receive 1"}, {}, {msgRunNotFinished}, {}},
        {"receive that raises", 4, {{1, own()}}, {mrYes}, true, true, -1, {"receive 0"}, {}, {"受信処理中にエラーになりました。\r\n"}, {}},
        {"masters of another name: Yes then No to the receive", 10, {{3, otherName()}}, {mrYes, mrNo}, true, false, 0, {}, {},
         {msgNameQuestion, msgRunReceiveAsk}, {}},
        {"masters of another period are refused", 10, {{3, otherYear()}}, {}, true, false, -1, {}, {}, {msgRefused}, {}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetFolders(c.folders);
        // Marked after the folders are set, so that the deletions compared below belong to this
        // case's run.
        requestsBefore = stub.Requests().size();
        calls.clear();
        // Set for both directions, as the mode alone decides which one the run uses.
        sendResult = receiveResult = c.transferResult;
        transferThrows = c.throws;
        MessageRecorder recorder;
        for (int a : c.answers)
            recorder.answer(a);
        auto form = MakeForm(c.mode);
        // The same failed receive gives different results by mode: 0 in the unattended mode 6, -1
        // in the attended modes 4 and 10.
        EXPECT_EQ(form->Run(1), c.result);
        EXPECT_EQ(calls, c.calls);
        // A receive that returns false or raises must leave its folder on the relay, or the data
        // would be lost with nothing taken over.
        EXPECT_EQ(DeletedFolders(), c.deleted);
        // Looked for as parts of the boxes, because several expected texts are only the beginning
        // or the core of a longer message.
        for (const QString& text : c.shown)
            EXPECT_TRUE(recorder.contains(text)) << qPrintable(text) << "\n" << qPrintable(recorder.texts().join("|"));
        for (const QString& text : c.notShown)
            EXPECT_FALSE(recorder.contains(text)) << qPrintable(text);
        EXPECT_EQ(form->WaitMess(), nullptr); // the step window is gone in every case
    }
}

// The box is built from a fixed heading, the type name of the exception and its own message.
// Catching the error does not change the result: an attempted send still returns 1.
TEST_F(DataTusinTest, ErrorsOfATransferNameTheErrorAndItsMessage)
{
    transferThrows = true;
    MessageRecorder recorder;
    recorder.answer(mrYes);
    auto form = MakeForm(3);
    EXPECT_EQ(form->Run(1), 1);
    EXPECT_TRUE(recorder.contains(QStringLiteral("送信処理中にエラーになりました。\r\nstd::runtime_error error , with message : broken pipe")))
        << qPrintable(recorder.texts().join("|"));
}

// The data modes 1 and 2 read WEB_HOLDER and PASWORD; the cash-book modes read entry 1 of
// TUSIN_HOLDER and TUSIN_PASWORD. Each case spoils one of the four and leaves the others usable.
TEST_F(DataTusinTest, MissingIdsAndPasswords)
{
    const struct
    {
        const char* name;
        int mode;
        // In the data modes blanks count as missing, the ideographic space included. The result of
        // a missing value is -1, but 0 in the unattended mode 6.
        QString webHolder, password, cashHolder, cashPassword;
        int result;
        QString message;
    } cases[] = {
        {"blank ID in a data mode", 1, QStringLiteral("   "), QStringLiteral("pw"), QStringLiteral("CB0001"),
         QStringLiteral("cbpass"), -1, QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ")},
        {"blank password in a data mode", 2, QStringLiteral("QX0001"), QStringLiteral("　"), QStringLiteral("CB0001"),
         QStringLiteral("cbpass"), -1, QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ")},
        {"empty cash-book ID", 4, QStringLiteral("QX0001"), QStringLiteral("pw"), QString(), QStringLiteral("cbpass"), -1,
         QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ")},
        {"empty cash-book ID, unattended receive", 6, QStringLiteral("QX0001"), QStringLiteral("pw"), QString(),
         QStringLiteral("cbpass"), 0, QStringLiteral("　\r\n通信IDが設定されてません。通信設定で設定して下さい。\r\n ")},
        {"empty cash-book password, unattended receive", 6, QStringLiteral("QX0001"), QStringLiteral("pw"),
         QStringLiteral("CB0001"), QString(), 0,
         QStringLiteral("　\r\nパスワードが設定されてません。通信設定で設定して下さい。\r\n ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A reference to the shared settings that the form reads as well. All four values are
        // written in each case, so none carries over from the one before.
        TACCINF& acc = AccInf();
        acc.WEB_HOLDER = c.webHolder;
        acc.PASWORD = c.password;
        acc.TUSIN_HOLDER[1] = c.cashHolder;
        acc.TUSIN_PASWORD[1] = c.cashPassword;
        MessageRecorder recorder;
        auto form = MakeForm(c.mode);
        EXPECT_EQ(form->Run(1), c.result);
        // Comparing the whole list shows that the run ended at this one message, without a further
        // question.
        EXPECT_EQ(recorder.texts(), QStringList{c.message});
    }
}

// Unlike the data modes, the cash-book check rejects only an empty ID: three spaces get through
// and the run goes on to its first question.
TEST_F(DataTusinTest, BlankCashBookIdPassesItsCheck)
{
    AccInf().TUSIN_HOLDER[1] = QStringLiteral("   ");
    MessageRecorder recorder;
    // No ends the run with -1 before any transfer, so the blank ID is not used for a send.
    recorder.answer(mrNo);
    auto form = MakeForm(3);
    EXPECT_EQ(form->Run(1), -1);
    // Past the ID check: the send question is the first box.
    ASSERT_FALSE(recorder.texts().isEmpty());
    EXPECT_EQ(recorder.texts().first(), msgSendAsk);
}

// Three reasons to stop, each met before the relay is asked anything; the request count taken here
// must be unchanged at the end.
TEST_F(DataTusinTest, OtherScreensAndCombinedDataStopBeforeTheServer)
{
    const qsizetype before = stub.Requests().size();
    {
        // A count of 1 stands for another screen being open besides the menu.
        OpenSyoriCountHook = [](int, int) { return 1; };
        MessageRecorder recorder;
        EXPECT_EQ(MakeForm(4)->Run(1), -1);
        EXPECT_EQ(recorder.texts(),
                  QStringList{QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、データ通信処理は行えません。\r\n ")});
        // The unattended send does not look at other screens.
        MessageRecorder second;
        // Opened while the first recorder is still in scope; the question of mode 7 is expected
        // here, apart from the refusal of mode 4.
        second.answer(mrNo);
        EXPECT_EQ(MakeForm(7)->Run(1), -1);
        EXPECT_EQ(second.texts(), QStringList{msgSendAsk});
        OpenSyoriCountHook = nullptr;
    }
    {
        // Kind 1 is combined data. The send and the receive are both refused, each with its own
        // wording.
        AccInf().合算データ区分 = 1;
        MessageRecorder recorder;
        EXPECT_EQ(MakeForm(5)->Run(1), -1);
        EXPECT_EQ(MakeForm(4)->Run(1), -1);
        EXPECT_EQ(recorder.texts(),
                  (QStringList{QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の送信処理は行えません。\r\n "),
                               QStringLiteral("現在選択中のデータは合算データのため、現金出納帳の受信処理は行えません。\r\n ")}));
    }
    {
        // Back to normal data, so that the next stop can come only from the hook set below.
        AccInf().合算データ区分 = 0;
        DataTusinTransfers().CashBookVersionUpOpen = [] { return true; };
        MessageRecorder recorder;
        EXPECT_EQ(MakeForm(3)->Run(1), -1);
        EXPECT_TRUE(recorder.texts().isEmpty()); // stops without a word
    }
    // Checked once for the whole test: none of the stops above may have sent a request.
    EXPECT_EQ(stub.Requests().size(), before);
}

// The relay answers here, but with an error status. The run returns 0, whereas an operator's
// cancel of the same check gives -1, and no transfer routine is called.
TEST_F(DataTusinTest, ServerCheckFailureReturnsZero)
{
    AccInf().TUSIN_HOLDER[1] = QStringLiteral("UNKNOWN"); // the stand-in answers 920
    MessageRecorder recorder;
    recorder.answer(mrYes);
    EXPECT_EQ(MakeForm(3)->Run(1), 0);
    EXPECT_TRUE(recorder.contains(QStringLiteral("サーバーに接続出来ません、通信IDを確認して下さい。")));
    EXPECT_TRUE(calls.isEmpty());
}

// A relay that has read the folder-list request and stays silent: the step window goes on
// answering meanwhile, and its Esc ends the check at once, told as the operator's stop of a
// send or a receive, never as a server that cannot be reached.
TEST_F(DataTusinTest, TheServerCheckAnswersItsStepWindowAndStopsOnItsCancel)
{
    struct Case { const char* name; int mode; QString told; };
    const Case cases[] = {
        {"cash-book send", 3, msgSendCancelled},
        {"cash-book receive", 4, msgReceiveCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.Write(QStringLiteral("control-silence"), "1");
        MessageRecorder recorder;
        recorder.answer(mrYes);
        auto form = MakeForm(c.mode);
        form->RelaySettings.ReadTimeoutMs = 120000; // only the cancel ends the wait soon
        // Placed between MakeForm and Run: it needs the form, and it has to be polling before the
        // check begins to wait.
        const CancelWhenAsked cancel(*form, stub);
        // A cancel gives -1, not the 0 of a check that failed.
        EXPECT_EQ(form->Run(1), -1);
        EXPECT_TRUE(cancel.Pressed());
        // The send asks its question before the check, so the word about the cancel is looked for
        // as the last box, not the only one.
        EXPECT_EQ(recorder.texts().constLast(), c.told) << recorder.texts().join(u'|').toStdString();
        EXPECT_FALSE(recorder.contains(QStringLiteral("サーバーに接続出来ません")));
        EXPECT_TRUE(calls.isEmpty());
        EXPECT_FALSE(QFile::exists(stub.root + QStringLiteral("/control-silence"))); // it met the silence
    }
}

// The data modes' server check, cancelled the same way, needs no word: the form is left
// without its transfer keys, as after a check that failed, and says nothing of the server.
TEST_F(DataTusinTest, ACancelledServerCheckOfTheDataModesLeavesTheFormWithoutItsTransferKeys)
{
    // The relay will read the next request and not answer it, which holds the check open until Esc
    // arrives.
    stub.Write(QStringLiteral("control-silence"), "1");
    MessageRecorder recorder;
    auto form = MakeForm(1);
    form->RelaySettings.ReadTimeoutMs = 120000;
    const CancelWhenAsked cancel(*form, stub);
    // Called directly rather than through Run, so that the keys can be examined on the form as the
    // cancelled check left it.
    EXPECT_EQ(form->StartSyori(), 0);
    EXPECT_TRUE(cancel.Pressed());
    EXPECT_TRUE(recorder.texts().isEmpty()) << recorder.texts().join(u'|').toStdString();
    EXPECT_FALSE(form->KeyButton(TfmDataTusin::kF12)->isEnabled());
    EXPECT_FALSE(form->KeyButton(TfmDataTusin::kF5)->isEnabled());
    // The step window must be gone after a cancel too, or it would stay in front of a form that is
    // still in use.
    EXPECT_EQ(form->WaitMess(), nullptr);
    EXPECT_FALSE(QFile::exists(stub.root + QStringLiteral("/control-silence")));
}

// Run mode 2 overrides the mode the form was made with: 4 becomes 2, the receive. The cloud
// setting stays 0 there although the stored value is 1.
TEST_F(DataTusinTest, RunModeTwoReceivesAndReadsNoCloudSetting)
{
    // Stored once for both halves, so the 1 and the 0 expected for CloudKubun can differ only
    // through the run mode.
    PutAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"), QStringLiteral("整数"), 1);
    {
        MessageRecorder recorder;
        auto form = MakeForm(1);
        EXPECT_EQ(form->Run(0), 0); // modeless: shown at once
        EXPECT_EQ(form->SyoriType, 1);
        EXPECT_EQ(form->CloudKubun, 1);
    }
    RunMode = 2;
    MessageRecorder recorder;
    auto form = MakeForm(4);
    EXPECT_EQ(form->Run(0), 0);
    EXPECT_EQ(form->SyoriType, 2);
    EXPECT_EQ(form->CloudKubun, 0);
}

// Mode 0 matches no transfer: the run still checks the server, then returns -1 without showing the
// form.
TEST_F(DataTusinTest, ModalServerCheckFillsTheGridWithoutShowingForAnUnknownMode)
{
    SetFolders({{1, own()}});
    MessageRecorder recorder;
    auto form = MakeForm(0);
    EXPECT_EQ(form->Run(1), -1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Relay.Folders[0].DataName, kRunOwnName); // the server check ran
}

// Parameters come as "name=value" lines. A negative or non-numeric SyoriType leaves the earlier
// value, while FormStyle has no such fallback: anything but 0, 1 or 2, even text, becomes
// stay-on-top.
TEST(DataTusinParams, SetParams)
{
    const struct
    {
        const char* name;
        QStringList lines;
        int syoriType;
        TfmDataTusin::TFormStyle style;
    } cases[] = {
        {"no lines", {}, 0, TfmDataTusin::fsMDIChild},
        {"negative type kept", {QStringLiteral("SyoriType=-1")}, 0, TfmDataTusin::fsMDIChild},
        {"non-numeric type kept", {QStringLiteral("SyoriType=abc")}, 0, TfmDataTusin::fsMDIChild},
        {"type and normal window", {QStringLiteral("SyoriType=3"), QStringLiteral("FormStyle=2")}, 3, TfmDataTusin::fsNormal},
        {"zero", {QStringLiteral("SyoriType=0"), QStringLiteral("FormStyle=0")}, 0, TfmDataTusin::fsMDIChild},
        {"frame", {QStringLiteral("FormStyle=1")}, 0, TfmDataTusin::fsMDIForm},
        {"other number", {QStringLiteral("FormStyle=3")}, 0, TfmDataTusin::fsStayOnTop},
        {"not a number", {QStringLiteral("FormStyle=x")}, 0, TfmDataTusin::fsStayOnTop},
    };
    MessageRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new form for each case, so a parameter that is absent or ignored shows the form's
        // initial values, type 0 and MDI child.
        TfmDataTusin form;
        form.SetParams(c.lines);
        EXPECT_EQ(form.SyoriType, c.syoriType);
        EXPECT_EQ(form.FormStyle, c.style);
        EXPECT_EQ(bool(form.windowFlags() & Qt::WindowStaysOnTopHint), c.style == TfmDataTusin::fsStayOnTop);
        // The lines are kept as given, including those whose value was not accepted.
        EXPECT_EQ(form.ParamList, c.lines);
    }
    // The cases above cannot tell a kept type from one reset to 0, as both are 0. Here 4 is set
    // first, and -2 must leave it at 4.
    TfmDataTusin form;
    form.SetParams({QStringLiteral("SyoriType=4")});
    form.SetParams({QStringLiteral("SyoriType=-2")});
    EXPECT_EQ(form.SyoriType, 4);
}

// A second attachment makes the data set count as in use. The attended receive leaves the decision
// to the operator; the unattended one has nobody to ask and refuses.
TEST_F(DataTusinTest, DataSetInUseByAnother)
{
    // Declared outside both blocks, so that the attachment stays open for the two runs.
    FbDatabase other; // another attachment to the open data set
    other.SetDatabaseName(folder.AccountingDatabase(1));
    other.SetParams(Fixture::Params());
    other.Open();
    {
        MessageRecorder recorder;
        recorder.answer(mrNo);
        // No to the question ends the run with -1, the same result as the outright refusal below.
        EXPECT_EQ(MakeForm(4)->Run(1), -1);
        EXPECT_EQ(recorder.texts(),
                  QStringList{QStringLiteral("　\r\nこのデータは他の人が利用中です。現金出納帳受信を開始しますか？\r\n ")});
    }
    {
        RunMode = 3; // unattended: refused without a question
        MessageRecorder recorder;
        EXPECT_EQ(MakeForm(6)->Run(1), -1);
        EXPECT_EQ(recorder.texts(),
                  QStringList{QStringLiteral("　\r\nこのデータは他の人が利用中なので、データ受信は行えません。\r\n ")});
    }
    EXPECT_TRUE(calls.isEmpty());
}

// Each run writes at most one history row. A receive that finds nothing still counts as a normal
// end, and the unattended receive is recorded only in run mode 3.
TEST_F(DataTusinTest, ProcessHistoryOfTheModesWithoutTheirForm)
{
    const struct
    {
        const char* name;
        int runMode;
        int mode;
        QStringList rows; // JOBNAME and STATE of the process-history rows written
    } cases[] = {
        {"cash-book send", 0, 3, {QStringLiteral("現金出納帳送信 正常終了")}},
        {"cash-book receive with nothing to take", 0, 4, {QStringLiteral("現金出納帳受信 正常終了")}},
        {"unattended receive outside run mode 3", 0, 6, {}},
        {"unattended receive in run mode 3", 3, 6, {QStringLiteral("自動受信 正常終了")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Earlier rows are removed and committed in a block of their own, so that this
            // transaction is over before the run begins and the rows read later belong to this
            // case.
            FbTransactionGuard tr(d->IBTransactionDAT);
            FbQuery(tr, QStringLiteral("DELETE FROM OPINF")).ExecQuery();
            tr.Commit();
        }
        RunMode = uint8_t(c.runMode);
        MessageRecorder recorder;
        // Answers the send question; without a Yes the cash-book send would stop before its
        // transfer.
        recorder.answer(mrYes);
        MakeForm(c.mode)->Run(1);
        QStringList rows;
        FbTransactionGuard tr(d->IBTransactionDAT);
        // Read in order of opening time, so a case that wrote several rows would compare them in a
        // fixed sequence.
        FbQuery q(tr, QStringLiteral("SELECT JOBNAME, STATE FROM OPINF ORDER BY OPENTIME"));
        for (q.Open(); !q.Eof(); q.Next())
            rows << q.Field(0).AsString() + QLatin1Char(' ') + q.Field(1).AsString();
        q.Close();
        tr.Commit();
        EXPECT_EQ(rows, c.rows);
    }
    // The run mode is global and the last case left it at 3, so it is put back to 0.
    RunMode = 0;
}
