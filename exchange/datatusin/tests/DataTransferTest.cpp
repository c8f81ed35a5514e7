// Data send and receive end to end on the relay stand-ins and fixture data sets: a
// send from one data set received into another of the same company, the relay
// folder's files, the completion requests byte for byte, the checks and questions
// before a receive, the comparison report, the combined-data carry-over, and the
// stops that must leave the relay folder, the data set and the work folders as they
// were.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

#include "core/FolderUtils.h"
#include "core/ServerRowWork.h"
#include "core/SystemUtils.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TAppInfoRec.h"
#include "core/TBackupRestoreThread.h"
#include "exchange/datatusin/TFileCipherKey.h"
#include "exchange/datatusin/TfmWaitMess.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"
#include "platform/archive/FileCipher.h"
#include "platform/archive/LhaArchive.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/WorkFolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/testsupport/BrokenLibrary.h"
#include "tools/testsupport/GatedChild.h"
#include "tools/testsupport/DatabaseOpens.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/dialogs/TMessageBox.h"
#include "tools/testsupport/DaemonGroup.h"

namespace {

const QString msgDataSent = QStringLiteral("　\r\nデータ送信処理が終了しました。\r\n ");
const QString msgReceived = QStringLiteral("　\r\nデータ受信処理が終了しました。\r\n ");
const QString msgSendFailed = QStringLiteral("　\r\nデータの送信に失敗しました。\r\n ");
const QString msgAntivirus = QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、"
                                            "終了してから再度送信を行ってください。");
const QString msgDataReceiveAsk = QStringLiteral("　\r\n受信処理を開始します。現在利用中のデータが中継サーバーのデータで上書きされます。"
                                             "実行しますか？\r\n ");
const QString kEntText = QStringLiteral("テスト法人データ"); // the fixture data set's name
const QRegularExpression kTimeText(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d$"));

class DataTransferTest : public RelayTransferTest
{
protected:
    QString sender; // data set 1, open at the start

    void SetUp() override
    {
        RelayTransferTest::SetUp();
        sender = SystemDef().DataDir;
    }

    // The module in mode 1 or 2 after its server check, on a row of the grid.
    std::unique_ptr<TfmDataTusin> openForm(int type, int row = 0)
    {
        auto form = MakeForm(type);
        EXPECT_EQ(form->Relay.CheckServer(form->RelaySettings, type, 0, AccInf()), 1);
        form->SetupFolderGrid();
        form->PerfectGrid1->SetCurrentCell(row, 0);
        return form;
    }

    // A cancel case: the step it comes at, by the button or Esc, whether it waits for bytes to
    // move, and the relay's fault that makes them move slowly.
    struct CancelCase { const char* step; bool byButton; bool moving; const char* fault; };

    // The form of mode 1 or 2 for a cancel case, its question to be answered Yes.
    std::unique_ptr<TfmDataTusin> openForCancel(int type, const CancelCase& c)
    {
        if (*c.fault)
            fault(c.fault);
        messages.shown.clear();
        messages.answer(mrYes);
        return openForm(type);
    }

    // Sends the open data set into folder 01 and checks that it went.
    void send()
    {
        messages.answer(mrYes);
        auto form = openForm(1);
        ASSERT_FALSE(form->SendData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    }

    // Receives folder 01 into the open data set and checks that it came.
    void receive()
    {
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = openForm(2);
        EXPECT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.texts().constLast(), msgReceived);
    }

    void setCombined(const char* kind, const char* count)
    {
        for (const auto& [key, text] : {std::pair{"合算データ区分", kind}, std::pair{"合算データ数", count}})
            execDat(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                   "('基本設定', '%1', '整数', '%2') MATCHING (AGROUP, ACODE)")
                        .arg(QString::fromUtf8(key), QString::fromUtf8(text)));
    }

    // The company record read again from the open data set, with the IDs set.
    void refreshAccInf()
    {
        ASSERT_TRUE(d->fnGetAccInfo());
        AccInf().WEB_HOLDER = QStringLiteral("QX0001");
        AccInf().PASWORD = QStringLiteral("pw");
    }

    // Makes the data module's open data set the one in `dataDir`.
    void openDataSet(const QString& dataDir)
    {
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        SystemDef().DataDir = dataDir;
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataDir, false));
        refreshAccInf();
    }

    // Data set 2: a copy of data set 1 as it was at the start.
    QString makeReceiver()
    {
        const QString receiver = folder.DataSetFolder(2);
        d->AccDatDisconnect(sender, false, false);
        QDir().mkpath(receiver);
        EXPECT_TRUE(QFile::copy(folder.AccountingDatabase(1), folder.AccountingDatabase(2)));
        EXPECT_TRUE(d->fnAccDatConnected(QString(), sender, false));
        return receiver;
    }

    // Sends data set 1 with fewer journal lines than the receiver counts (so the comparison box
    // comes), then opens the receiver: what was sent, as contents() reads it.
    QStringList sendFewerJournalsTo(const QString& receiver)
    {
        execDat(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=5 WHERE SCODE='01'"));
        const QStringList sent = sendChangedTo(receiver);
        execDat(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=1200 WHERE SCODE='01'"));
        return sent;
    }

    // Sends data set 1 with an asset renamed, then opens the receiver: what was sent.
    QStringList sendChangedTo(const QString& receiver)
    {
        execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='送信した車両'"));
        send();
        const QStringList sent = contents(sender);
        openDataSet(receiver);
        return sent;
    }

    // What a data set holds, as text: its company record, assets, facilities and settings.
    static QStringList contents(const QString& dataDir)
    {
        QStringList out;
        FbDatabase db;
        db.SetDatabaseName(JoinPath(dataDir, QStringLiteral("qxacc.fdb")));
        db.SetParams(Fixture::Params());
        db.Open();
        {
            FbTransaction tr(db);
            FbTransactionGuard guard(tr);
            for (const char* table : {"ACCDEF1 ORDER BY REC", "KS_SISAN ORDER BY REC", "SISETUMST ORDER BY SCODE",
                                      "ACCREG ORDER BY AGROUP, ACODE"}) {
                FbQuery q(guard, QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table));
                for (q.Open(); !q.Eof(); q.Next()) {
                    QStringList row;
                    for (int i = 0; i < q.FieldCount(); ++i)
                        row << q.Field(i).AsString();
                    out << QString::fromLatin1(table) + QLatin1Char(':') + row.join(QLatin1Char('|'));
                }
                q.Close();
            }
        }
        db.Close();
        return out;
    }

    static ino_t inode(const QString& file)
    {
        struct stat st{};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_ino : 0;
    }

    QString accReg(const QString& dataDir, const char* key) const
    {
        for (const QString& row : contents(dataDir))
            if (row.startsWith(QStringLiteral("ACCREG")) && row.contains(QStringLiteral("|") + QString::fromUtf8(key) + QLatin1Char('|')))
                return row.section(QLatin1Char('|'), 3, 3).trimmed(); // AGROUP|ACODE|ATYPE|ATEXT|...
        return {};
    }
};

TEST_F(DataTransferTest, SendThenReceiveIntoAnotherDataSetOfTheSameCompany)
{
    const QString receiver = makeReceiver();
    execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='送信した車両'"));
    execDat(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=5"));
    putRemote(QStringLiteral("qxacc.wen"), "the previous send");

    // F12 in mode 1.
    messages.answer(mrYes);
    auto sendForm = openForm(1);
    sendForm->F1Click(sendForm->KeyButton(TfmDataTusin::kF12));
    ASSERT_EQ(messages.texts().constLast(), msgDataSent) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.texts().constFirst(),
              QStringLiteral("　\r\n中継サーバーの No.1 フォルダに、現在利用中のデータを送信します。実行しますか？\r\n "));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wenbak")), QByteArray("the previous send"));
    const QByteArray sent = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen"));
    EXPECT_TRUE(sent.startsWith("QXWF")) << sent.left(16).toStdString();
    EXPECT_TRUE(uploadsLeft().isEmpty()) << uploadsLeft().join(u' ').toStdString();
    EXPECT_EQ(lastRequest(), QByteArray("GET /request.php?Scode=1820&sSno=SN123&sFName=QX0001&fSname=01"
                                        "&fSg=g2WDWINnlkCQbINmgVuDXg%3d%3d&fNe=2019&fKis=201904010000"
                                        "&fKie=202003310000&fPa=pw&fYobi=0000 HTTP/1.0\r\nHost: localhost\r\n"
                                        "User-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n"));
    EXPECT_EQ(sendForm->fYobi, QStringLiteral("0000")); // the module keeps the version text it sent
    const TPerfectGrid* grid = sendForm->PerfectGrid1;
    EXPECT_EQ(grid->Cell(0, 1), kEntText);
    EXPECT_EQ(grid->Cell(0, 2), QStringLiteral("2019期"));
    EXPECT_EQ(grid->Cell(0, 3), QStringLiteral("2019/04/01 ～ 2020/03/31"));
    EXPECT_TRUE(kTimeText.match(grid->Cell(0, 4)).hasMatch()) << grid->Cell(0, 4).toStdString();
    EXPECT_EQ(grid->Cell(0, 5), QStringLiteral("-"));
    EXPECT_EQ(grid->Cell(0, 6), QStringLiteral("8版")); // version code 0000
    EXPECT_EQ(sendForm->Relay.Folders[0].ReceivedAt, QStringLiteral("-"));
    EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
    const QStringList senderContents = contents(sender);

    openDataSet(receiver);
    ASSERT_NE(contents(receiver), senderContents);
    messages.shown.clear();
    messages.answer(mrYes);
    auto receiveForm = openForm(2);
    EXPECT_EQ(receiveForm->PerfectGrid1->Cell(0, 1), kEntText);
    const QString sentColumn = receiveForm->PerfectGrid1->Cell(0, 4);
    ASSERT_FALSE(receiveForm->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.texts(), (QStringList{msgDataReceiveAsk, msgReceived}));
    EXPECT_EQ(contents(receiver), senderContents);
    EXPECT_EQ(lastRequest(), QByteArray("GET /request.php?Scode=1830&sSno=SN123&sFName=QX0001&fSname=01 HTTP/1.0\r\n"
                                        "Host: localhost\r\nUser-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n"));
    EXPECT_TRUE(kTimeText.match(receiveForm->PerfectGrid1->Cell(0, 5)).hasMatch());
    EXPECT_EQ(receiveForm->PerfectGrid1->Cell(0, 4), sentColumn);
    EXPECT_TRUE(receiveForm->DataRestored);
    EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), kEntText);
    EXPECT_EQ(value(QStringLiteral("SELECT NENDO FROM DATALIST WHERE REC=2")), QStringLiteral("2019"));
    // The relay folder keeps its file after a receive.
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), sent);
}

// A data set in a data place that another account's group may write into (mode 2775 in daemon's
// group, as an office shares a folder): its send, with the cloud upload after it, and its receive
// are refused before the question, before anything is saved, downloaded or sent, with the folder,
// the reason and the way out; the data set, the relay folder and the work folders are as they were.
TEST_F(DataTransferTest, SendAndReceiveInAFolderAnotherAccountsGroupMayWriteAreRefusedFirst)
{
    const std::optional<gid_t> daemon = DaemonGroup();
    if (!daemon)
        GTEST_SKIP() << "needs root and the account daemon to give the folders daemon's group";
    const gid_t daemonGroup = *daemon;
    send();
    const QString receiver = makeReceiver();
    openDataSet(receiver);
    const QString place = QFileInfo(receiver).absolutePath();
    struct stat was {};
    ASSERT_EQ(::stat(QFile::encodeName(place).constData(), &was), 0);
    for (const QString& f : {place, receiver}) {
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), ::geteuid(), daemonGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 02775), 0);
    }
    const QStringList before = FolderHashes(receiver);
    const QByteArray relayed = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen"));
    struct Road { const char* name; int type; bool (TfmDataTusin::*run)(); };
    const Road roads[] = {{"send", 1, &TfmDataTusin::SendData}, {"receive", 2, &TfmDataTusin::ReceiveData}};
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto form = openForm(road.type);
        const qsizetype checked = stub.Requests().size();
        messages.shown.clear();
        messages.answer(mrYes);
        EXPECT_TRUE(((*form).*road.run)());
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(u'|').toStdString();
        const QString told = messages.texts().constFirst();
        for (const QString& part : {QStringLiteral("このデータフォルダに対する処理は行えません。"), place,
                                    QStringLiteral("グループ「daemon」の書き込み権限"),
                                    QStringLiteral("クライアント・サーバー形式で運用して下さい")})
            EXPECT_TRUE(told.contains(part)) << part.toStdString() << "\n" << told.toStdString();
        EXPECT_EQ(stub.Requests().size(), checked); // nothing asked of the relay server past the form's check
        EXPECT_EQ(FolderHashes(receiver), before);
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), relayed);
        EXPECT_TRUE(workFolders().isEmpty());
        EXPECT_TRUE(workFolders().isEmpty());
    }
    for (const QString& f : {place, receiver}) {
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), ::geteuid(), ::getegid()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), was.st_mode & 07777), 0);
    }
}

// A data set's name of 40 half-width characters fills its Shift_JIS VARCHAR(20) as the
// accounting program stores it: the send and the receive write it into the catalogue rows
// and neither reports a failed update of the data list.
TEST_F(DataTransferTest, ANameOfFortyHalfWidthCharactersReachesTheCatalogue)
{
    const QString receiver = makeReceiver();
    const QString name(40, QChar(0xFF76)); // ｶ
    execDat(QStringLiteral("UPDATE ACCDEF1 SET ENTTEXT='%1'").arg(name));
    refreshAccInf();
    send();
    EXPECT_FALSE(messages.contains(QStringLiteral("データリストの更新に失敗しました。")));

    openDataSet(receiver);
    messages.shown.clear();
    messages.answer(mrYes);
    auto receiveForm = openForm(2);
    ASSERT_FALSE(receiveForm->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.texts(), (QStringList{msgDataReceiveAsk, msgReceived}));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), name);
}

TEST_F(DataTransferTest, CloudSendFollowsTheRelaySendOutsideRunModeTwo)
{
    struct Case { const char* name; int runMode; bool cloudSucceeds; bool called; bool stopped; };
    const Case cases[] = {
        {"the cloud send follows", 0, true, true, false},
        {"a failed cloud send keeps the form open without the final message", 0, false, true, true},
        {"run mode 2 has no cloud step", 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunMode = uint8_t(c.runMode);
        QFile::remove(remote(QStringLiteral("qxacc.wen")));
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = openForm(1);
        form->CloudKubun = 1;
        bool called = false;
        int height = 0;
        QString caption;
        QStringList boxes;
        DataTusinTransfers().SendToCloud = [&](TfmDataTusin& f) {
            called = true;
            height = f.WaitMess()->height();
            for (int n = 1; n <= 5; ++n)
                boxes << f.WaitMess()->Box(n)->text();
            return c.cloudSucceeds;
        };
        EXPECT_EQ(form->SendData(), c.stopped);
        EXPECT_EQ(called, c.called);
        if (c.called) {
            EXPECT_EQ(height, fnScaleByDpi(206, form->logicalDpiY(), 96));
            EXPECT_EQ(boxes, (QStringList{QStringLiteral("送信用データ保存　終了"), QStringLiteral("送信用データ圧縮　終了"),
                                          QStringLiteral("送信用データ暗号化　終了"),
                                          QStringLiteral("中継サーバーへデータ送信　終了"),
                                          QStringLiteral("経営ミロベインクラウドへデータ送信　実行中")}));
        }
        EXPECT_EQ(messages.texts().contains(msgDataSent), !c.stopped);
        // The relay folder and the server's records show the send in every case.
        EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("qxacc.wen"))));
        EXPECT_TRUE(form->PerfectGrid1->Cell(0, 1) == kEntText);
        EXPECT_TRUE(workFolders().isEmpty());
    }
    RunMode = 0;
}

TEST_F(DataTransferTest, SendStopsLeaveTheRelayFolderAndTheWorkFolderAsTheyWere)
{
    struct Case { const char* name; const char* fault; QString message; };
    const Case cases[] = {
        {"a STOR cut off", "cut-stor 100", msgSendFailed},
        {"a size that differs after the upload", "wrong-size 7", msgAntivirus},
        {"a folder the server refuses", "cwd-refused", QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n ")},
        {"a relay that refuses SIZE", "size-refused",
         QStringLiteral("　\r\n中継サーバーがファイルのサイズを報告しないため、送信したデータを確認できません。\r\n"
                        "中継サーバーのデータは変更されていません。\r\n ")},
    };
    putRemote(QStringLiteral("qxacc.wen"), "the live file");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fault(c.fault);
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = openForm(1);
        EXPECT_TRUE(form->SendData());
        EXPECT_EQ(messages.texts().constLast(), c.message) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), QByteArray("the live file"));
        EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("qxacc.wenbak"))));
        EXPECT_TRUE(uploadsLeft().isEmpty()) << uploadsLeft().join(u' ').toStdString();
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->PerfectGrid1->Cell(0, 1).isEmpty());
    }
}

// The operator's cancel at each step of a send, by Esc or the step window's キャンセル, and
// in the middle of an upload that a slow server reads at a steady rate: the send stops there,
// the relay folder keeps its file (no new file, nothing set aside, no part left), the work
// folder is empty, the form is usable and the box says the send was stopped, never that it
// ended.
TEST_F(DataTransferTest, ACancelAtEachStepOfASendLeavesTheRelayFolderAsItWas)
{
    const CancelCase cases[] = {
        {"送信用データ保存", false, false, ""},
        {"送信用データ圧縮", false, false, ""},
        {"送信用データ暗号化", true, false, ""},
        {"中継サーバーへデータ送信", false, false, ""},
        {"中継サーバーへデータ送信", false, true, "steady-stor 2048"},
    };
    putRemote(QStringLiteral("qxacc.wen"), "the live file");
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.moving ? " while bytes move" : ""));
        auto form = openForCancel(1, c);
        const CancelAtStep cancel(*form, QString::fromUtf8(c.step), c.byButton, c.moving);
        EXPECT_TRUE(form->SendData());
        EXPECT_TRUE(cancel.Pressed());
        EXPECT_EQ(messages.texts().constLast(), msgSendCancelled) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(messages.texts().contains(msgDataSent));
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), QByteArray("the live file"));
        EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("qxacc.wenbak"))));
        EXPECT_TRUE(QTest::qWaitFor([this] { return uploadsLeft().isEmpty(); }, 10000));
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->WaitMess(), nullptr);
        EXPECT_TRUE(form->PerfectGrid1->Cell(0, 1).isEmpty());
        QFile::remove(stub.root + QStringLiteral("/ftp-fault"));
    }
}

// The same for a receive: at each step up to the restore, and in the middle of a download at
// a steady rate (the window shows its bytes meanwhile), the open data set stays as it was,
// file and all, and the box says so.
TEST_F(DataTransferTest, ACancelAtEachStepOfAReceiveLeavesTheDataSetAsItWas)
{
    const QString receiver = makeReceiver();
    execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='送信した車両'"));
    send();
    openDataSet(receiver);
    const QStringList before = contents(receiver);
    const ino_t file = inode(folder.AccountingDatabase(2));
    const CancelCase cases[] = {
        {"中継サーバーからデータ受信", false, false, ""},
        {"中継サーバーからデータ受信", false, true, "steady-retr 2048"},
        {"受信データ暗号解読", true, false, ""},
        {"受信データ圧縮解凍", false, false, ""},
        {"受信データ復元・照合", false, false, ""},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.moving ? " while bytes move" : ""));
        auto form = openForCancel(2, c);
        const CancelAtStep cancel(*form, QString::fromUtf8(c.step), c.byButton, c.moving);
        EXPECT_TRUE(form->ReceiveData());
        EXPECT_TRUE(cancel.Pressed());
        EXPECT_EQ(messages.texts(), (QStringList{msgDataReceiveAsk, msgReceiveCancelled}));
        EXPECT_FALSE(form->DataRestored);
        EXPECT_EQ(contents(receiver), before);
        EXPECT_EQ(inode(folder.AccountingDatabase(2)), file);
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(form->KeyButton(TfmDataTusin::kF12)->isEnabled());
        QFile::remove(stub.root + QStringLiteral("/ftp-fault"));
    }
}

// A relay whose FTP server refuses SIZE: the file it holds is received all the same (no
// "not found" for a file that is there), and a file it does not hold is still told as missing.
TEST_F(DataTransferTest, ARelayWithoutSizeStillGivesItsFile)
{
    const QString receiver = makeReceiver();
    const QStringList senderContents = sendChangedTo(receiver);
    fault("size-refused");
    messages.shown.clear();
    messages.answer(mrYes);
    auto form = openForm(2);
    EXPECT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.texts(), (QStringList{msgDataReceiveAsk, msgReceived}));
    EXPECT_EQ(contents(receiver), senderContents);

    QFile::remove(remote(QStringLiteral("qxacc.wen")));
    fault("size-refused");
    messages.shown.clear();
    messages.answer(mrYes);
    auto again = openForm(2);
    EXPECT_TRUE(again->ReceiveData());
    EXPECT_EQ(messages.texts().constLast(), QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "));
    EXPECT_TRUE(workFolders().isEmpty());
}

// A relay without SIZE that sends the first 100 bytes of the file and says the transfer is
// done: the receive cannot tell the cut while it runs, and says so once the file does not
// decipher, rather than that a deciphered file is missing. The open data set stays.
TEST_F(DataTransferTest, ACutDownloadWithoutSizeIsToldAsCutShort)
{
    const QString receiver = makeReceiver();
    send();
    openDataSet(receiver);
    const QStringList before = contents(receiver);
    fault("no-size-cut-retr 100");
    messages.shown.clear();
    messages.answer(mrYes);
    auto form = openForm(2);
    EXPECT_TRUE(form->ReceiveData());
    EXPECT_EQ(messages.texts().constLast(),
              QStringLiteral("　\r\n受信データが途中で途切れているか、壊れています。\r\n"
                             "(中継サーバーがファイルのサイズを報告しないため、受信中には確かめられません)\r\n "));
    EXPECT_FALSE(form->DataRestored);
    EXPECT_EQ(contents(receiver), before);
    EXPECT_TRUE(workFolders().isEmpty());
}

// In the child of the test below, started with a libcurl that cannot be loaded first on its
// library path: the send stops at its FTP log-in with the library named, in the box and in
// the error log, and the relay folder is left as it was.
TEST_F(DataTransferTest, BrokenTransferLibraryChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the broken-libcurl test";
    const QString named = BrokenLibraryNamed();
    putRemote(QStringLiteral("qxacc.wen"), "the live file");
    messages.answer(mrYes);
    auto form = openForm(1);
    EXPECT_TRUE(form->SendData());
    const QString last = messages.texts().value(messages.texts().size() - 1);
    EXPECT_TRUE(last.startsWith(QStringLiteral("　\r\n") + named)) << qPrintable(last);
    const QString log = logLines(logFile("log")).join(u'\n');
    EXPECT_TRUE(log.contains(QStringLiteral("TfmDataTusin.uploadSendFile")) && log.contains(named)) << qPrintable(log);
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), QByteArray("the live file"));
    EXPECT_TRUE(workFolders().isEmpty());
}

// A data send whose transfer library cannot be loaded says so, not "サーバーの接続に失敗しました。".
TEST_F(DataTransferTest, ALibcurlThatCannotBeLoadedIsNamedBySend)
{
    const QString soname = SonameIn(QStringLiteral(QX_ON_DEMAND_SONAMES), QStringLiteral("libcurl."));
    ASSERT_FALSE(soname.isEmpty());
    EXPECT_TRUE(RunChildTest(BrokenLibrary(soname), QStringLiteral("DataTransferTest.BrokenTransferLibraryChild")));
}

TEST_F(DataTransferTest, DeclinedQuestionsChangeNothing)
{
    messages.answer(mrNo);
    auto sendForm = openForm(1);
    EXPECT_TRUE(sendForm->SendData());
    EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("qxacc.wen"))));
    EXPECT_TRUE(workFolders().isEmpty());

    send();
    const QStringList before = contents(sender);
    messages.shown.clear();
    messages.answer(mrNo);
    auto form = openForm(2);
    EXPECT_TRUE(form->ReceiveData());
    EXPECT_EQ(messages.texts(), QStringList{msgDataReceiveAsk});
    EXPECT_TRUE(form->KeyButton(TfmDataTusin::kF12)->isEnabled());
    EXPECT_TRUE(form->KeyButton(TfmDataTusin::kF5)->isEnabled());
    EXPECT_TRUE(workFolders().isEmpty());
    EXPECT_EQ(contents(sender), before);
    EXPECT_FALSE(form->DataRestored);
}

TEST_F(DataTransferTest, ReceiveRefusesBeforeAnyQuestionOrDownload)
{
    send();
    struct Case { const char* name; int row; const char* password; QString message; TMsgDlgType type; };
    const Case cases[] = {
        {"a row without data", 1, "pw", QStringLiteral("　\r\n選択したフォルダには、データは存在しません。\r\n "),
         TMsgDlgType::mtInformation},
        {"a password differing only in letter case", 0, "PW",
         QStringLiteral("　\r\n選択したデータと現在利用中のデータではパスワードが一致しません。\r\n "), TMsgDlgType::mtWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccInf().PASWORD = QString::fromLatin1(c.password);
        messages.shown.clear();
        auto form = openForm(2, c.row);
        const qsizetype requests = stub.Requests().size();
        EXPECT_TRUE(form->ReceiveData());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, c.message);
        EXPECT_EQ(messages.shown[0].second, c.type);
        EXPECT_EQ(stub.Requests().size(), requests);
        EXPECT_TRUE(workFolders().isEmpty());
    }
}

TEST_F(DataTransferTest, ReceiveStopsLeaveTheDataSetAndTheNextReceiveSucceeds)
{
    const QString receiver = makeReceiver();
    execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='送信した車両'"));
    send();
    const QStringList senderContents = contents(sender);
    const QByteArray sent = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen"));
    openDataSet(receiver);
    const QStringList before = contents(receiver);
    const ino_t file = inode(folder.AccountingDatabase(2));

    // An archive of another file than the backup, sealed with the folder's key: it deciphers,
    // and the archiver refuses it with its reason.
    QByteArray otherMember;
    {
        QTemporaryDir work;
        const QString notBackup = work.filePath(QStringLiteral("other.fbk"));
        const QString archive = work.filePath(QStringLiteral("qxacc.lzh"));
        const QString sealed = work.filePath(QStringLiteral("qxacc.wen"));
        QFile f(notBackup);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("not the backup") > 0);
        f.close();
        ASSERT_TRUE(WriteLhaArchive(archive, notBackup));
        ASSERT_TRUE(EncryptFile(archive, sealed, TFileCipherKey(AccInf().PASWORD).Bytes()));
        QFile in(sealed);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        otherMember = in.readAll();
    }

    struct Case { const char* name; const char* fault; QByteArray remoteFile; QString message; TMsgDlgType type; };
    const Case cases[] = {
        {"a RETR cut off", "cut-retr 100", sent, QStringLiteral("　\r\n受信データが途中で途切れました。\r\n "),
         TMsgDlgType::mtError},
        {"an empty remote file", "", QByteArray(), QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "),
         TMsgDlgType::mtWarning},
        {"10^12 bytes announced", "wrong-size 1000000000000", sent,
         QStringLiteral("　\r\n受信データのサイズが上限(1024MB)を超えています。\r\n "), TMsgDlgType::mtError},
        {"a file that does not decipher", "", QByteArray("QXWF not a sealed file at all, cut short"),
         QStringLiteral("　\r\n受信データを解読できませんでした。受信データが壊れています。\r\n"
                        "送信元で、もう一度送信して下さい。\r\n "),
         TMsgDlgType::mtError},
        {"an archive the archiver refuses", "", otherMember, QString::fromUtf8(kLhaWrongMember), TMsgDlgType::mtError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putRemote(QStringLiteral("qxacc.wen"), c.remoteFile);
        if (*c.fault)
            fault(c.fault);
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = openForm(2);
        EXPECT_TRUE(form->ReceiveData());
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(messages.shown.back().first, c.message) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.shown.back().second, c.type);
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(form->KeyButton(TfmDataTusin::kF12)->isEnabled());
        EXPECT_FALSE(form->DataRestored);
        EXPECT_EQ(contents(receiver), before);
        EXPECT_EQ(inode(folder.AccountingDatabase(2)), file);
    }

    putRemote(QStringLiteral("qxacc.wen"), sent);
    messages.shown.clear();
    messages.answer(mrYes);
    auto form = openForm(2);
    EXPECT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(contents(receiver), senderContents);
}

// A work folder that the disk will not fill (a full temporary folder) at the decipher, at the
// backup, the compress and the encipher of a send, and a data folder the engine cannot write the
// send's backup into: each is told as the lack of space it is, with the folder, never as a damaged
// or missing file, and neither the data set nor the relay folder changes.
TEST_F(DataTransferTest, AFullWorkFolderIsToldAsFullAndChangesNothing)
{
    const QString receiver = makeReceiver();
    send();
    const QByteArray sent = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen"));
    const QString full = QStringLiteral("　\r\n作業フォルダの空き容量が不足しています。\r\n【フォルダ】");
    const QString workFolder = SystemDef().TEMPDIR + QStringLiteral("/qxwork-"); // the run's own, named at random
    const auto unset = qScopeGuard([] { qunsetenv("QX_FAULT_ENOSPC"); });
    const struct
    {
        const char* name;
        const char* fullAt; // the file whose write the disk refuses
        bool receive;
        QString folder; // told: the start of its path
    } cases[] = {
        {"the decipher of a receive", "/qxacc.lzh", true, workFolder},
        {"the backup of a send", "/qxacc.fbk", false, workFolder},
        {"the engine's backup of a send beside the database", "/qxacc.fb_", false, sender + QStringLiteral("\r\n")},
        {"the compress of a send", "/qxacc.lzh", false, workFolder},
        {"the encipher of a send", "/qxacc.wen", false, workFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openDataSet(c.receive ? receiver : sender);
        const QStringList before = contents(c.receive ? receiver : sender);
        qputenv("QX_FAULT_ENOSPC", c.fullAt);
        messages.shown.clear();
        messages.answer(mrYes);
        auto form = openForm(c.receive ? 2 : 1);
        EXPECT_TRUE(c.receive ? form->ReceiveData() : form->SendData());
        qunsetenv("QX_FAULT_ENOSPC");
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown.back().first.startsWith(full + c.folder))
            << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(messages.shown.back().second, TMsgDlgType::mtError);
        EXPECT_EQ(contents(c.receive ? receiver : sender), before);
        EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")), sent);
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(DataTransferTest, SmallerJournalCountIsReportedAndNeedsConsent)
{
    const QString receiver = makeReceiver();
    const QStringList senderContents = sendFewerJournalsTo(receiver);
    const QStringList before = contents(receiver);

    for (const int answer : {mrCancel, mrOk}) {
        SCOPED_TRACE(answer);
        TMessageBox* shown = nullptr;
        QStringList memo;
        messages.onDialog = [&](QObject* dialog) {
            shown = qobject_cast<TMessageBox*>(dialog);
            if (shown) {
                memo = shown->MemoLines;
                EXPECT_TRUE(shown->isEnabled()) << "the operator can tick the box and press its buttons";
            }
            return answer;
        };
        messages.answer(mrYes);
        auto form = openForm(2);
        const bool stopped = form->ReceiveData();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->Kind, 2);
        EXPECT_EQ(shown->CaptionText, QStringLiteral("データ照合チェックの結果"));
        EXPECT_EQ(shown->Message, QStringLiteral("以下の項目に違いが検出されました。"));
        EXPECT_EQ(shown->MessageColor, QColor(255, 0, 0));
        EXPECT_EQ(shown->AgreeCaption, QStringLiteral("データ復元処理の続行に同意します。"));
        EXPECT_EQ(memo.join(QLatin1Char('|')).toStdString(), (QStringList{QStringLiteral("仕訳件数(修正・削除仕訳含む)が減っています。"),
                                     QStringLiteral("　【復元元】：5 件"), QStringLiteral("　【復元先】：1,200 件"),
                                     QString()}.join(QLatin1Char('|')).toStdString()));
        EXPECT_EQ(stopped, answer == mrCancel);
        EXPECT_EQ(contents(receiver), answer == mrCancel ? before : senderContents);
        EXPECT_TRUE(workFolders().isEmpty());
        messages.onDialog = nullptr;
    }
}

// The receive keeps what it writes and reads back in a work folder of its own: files another
// account (or this operator's second window) puts at the work names of the shared temporary
// folder while the comparison box is up are neither restored nor removed, and the data set ends
// as the data this run received.
TEST_F(DataTransferTest, NamesPlantedInTheTemporaryFolderDuringTheComparisonAreNeverTaken)
{
    const QString receiver = makeReceiver();
    const QStringList senderContents = sendFewerJournalsTo(receiver);

    const QString temp = SystemDef().TEMPDIR;
    const QStringList names{QStringLiteral("qxacc.fbk"), QStringLiteral("qxacc.fdb"), QStringLiteral("qxacc.ini")};
    QStringList planted;
    messages.onDialog = [&](QObject* dialog) {
        if (!qobject_cast<TMessageBox*>(dialog))
            return int(mrOk);
        for (const QString& name : names) {
            QFile f(JoinPath(temp, name));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("another account's file under the work name");
        }
        planted = FolderHashes(temp);
        return int(mrOk);
    };
    messages.answer(mrYes);
    auto form = openForm(2);
    EXPECT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    messages.onDialog = nullptr;
    ASSERT_EQ(planted.size(), names.size()) << "the comparison box came";
    EXPECT_EQ(contents(receiver), senderContents);
    EXPECT_EQ(FolderHashes(temp), planted); // left as they were, none removed
    EXPECT_TRUE(QDir(temp).entryList({QStringLiteral("qxwork-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// Two runs at once never meet. A receive is held between its extract and its restore (its last
// step shown running) while every name its work files once had in a shared folder (ComR and ComS
// below either temporary folder) is filled with another run's file, and meanwhile a second window
// sends and a third one's receive stops at its download, each clearing up after itself. The held
// receive ends as the data it received, the files at the old names are as they were, and no run,
// nor the one killed before them all, leaves a work folder behind.
TEST_F(DataTransferTest, TwoRunsAtOnceNeverMeet)
{
    const QString receiver = makeReceiver();
    const QStringList senderContents = sendChangedTo(receiver);

    plantKilledWorkFolder("qxacc.fbk", "left by a killed run");
    QStringList oldFolders;
    for (const QString& base : {SystemDef().WINTEMPDIR, SystemDef().TEMPDIR})
        for (const char* name : {"ComS", "ComR"})
            oldFolders << JoinPath(base, QLatin1String(name));

    auto form = openForm(2);
    QStringList planted, secondRuns;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        TfmWaitMess* steps = form->WaitMess();
        if (!planted.isEmpty() || !steps || steps->Box(4)->text() != QStringLiteral("受信データ復元・照合　実行中"))
            return;
        for (const QString& old : oldFolders) {
            QDir().mkpath(old);
            for (const char* name : {"qxacc.fbk", "qxacc.lzh", "qxacc.wen"}) {
                QFile f(JoinPath(old, QLatin1String(name)));
                EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write("another run's file under the work name");
            }
        }
        planted = TreeHashes(oldFolders);

        messages.answer(mrYes);
        auto sendForm = openForm(1, 1);
        secondRuns << (sendForm->SendData() ? QStringLiteral("send stopped") : QStringLiteral("sent"));
        fault("cut-retr 100");
        messages.answer(mrYes);
        auto receiveForm = openForm(2);
        secondRuns << (receiveForm->ReceiveData() ? QStringLiteral("receive stopped") : QStringLiteral("received"));
        QFile::remove(stub.root + QStringLiteral("/ftp-fault"));
    });
    meanwhile.start();
    messages.shown.clear();
    messages.answer(mrYes);
    EXPECT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    meanwhile.stop();

    ASSERT_FALSE(planted.isEmpty()) << "the receive was held between its steps";
    EXPECT_EQ(secondRuns, (QStringList{QStringLiteral("sent"), QStringLiteral("receive stopped")}));
    EXPECT_TRUE(messages.contains(QStringLiteral("　\r\n受信データが途中で途切れました。\r\n ")));
    EXPECT_EQ(messages.texts().constLast(), msgReceived);
    EXPECT_TRUE(form->DataRestored);
    EXPECT_EQ(contents(receiver).join(u'\n').toStdString(), senderContents.join(u'\n').toStdString());
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("qxacc.wen"), 2))); // the second window's send went
    EXPECT_EQ(TreeHashes(oldFolders).join(u'\n').toStdString(), planted.join(u'\n').toStdString());
    EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(QLatin1Char(' ')).toStdString();
}

// A send cut between its two renames leaves the relay folder's file set aside and none in its
// place: the next receive puts it back and receives it, and the next send puts its own in place.
TEST_F(DataTransferTest, ASendCutBetweenItsRenamesIsPutRightByTheNextReceiveOrSend)
{
    const QString receiver = makeReceiver();
    const QStringList senderContents = sendChangedTo(receiver);
    const auto cutBetweenRenames = [this] {
        QFile::remove(remote(QStringLiteral("qxacc.wenbak")));
        ASSERT_TRUE(QFile::rename(remote(QStringLiteral("qxacc.wen")), remote(QStringLiteral("qxacc.wenbak"))));
    };
    cutBetweenRenames();
    receive();
    EXPECT_EQ(contents(receiver), senderContents);
    EXPECT_TRUE(QFileInfo::exists(remote(QStringLiteral("qxacc.wen"))));

    cutBetweenRenames();
    const QByteArray setAside = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wenbak"));
    openDataSet(sender);
    messages.shown.clear();
    send();
    EXPECT_EQ(messages.texts().constLast(), msgDataSent);
    EXPECT_TRUE(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")).startsWith("QXWF"));
    EXPECT_TRUE(uploadsLeft().isEmpty()) << uploadsLeft().join(u' ').toStdString();
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wenbak")), setAside); // the older file, untouched
}

// Two sends to one relay folder at once, the second while the first's upload is on its way (two
// computers under one communication ID): each is told it went, the relay folder holds the last
// one's file whole and the other's set aside whole, no upload is left, and a receive reads it.
TEST_F(DataTransferTest, TwoSendsToOneRelayFolderAtOnceAreEachToldTruly)
{
    const QString receiver = makeReceiver();
    execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='送信した車両'"));
    const QStringList senderContents = contents(sender);
    fault("steady-stor 32768");
    messages.shown.clear();
    messages.answer(mrYes);
    auto first = openForm(1);
    QString secondTold;
    QByteArray secondSent;
    QTimer meanwhile;
    meanwhile.setInterval(0);
    QObject::connect(&meanwhile, &QTimer::timeout, [&] {
        TfmWaitMess* steps = first->WaitMess();
        if (!secondTold.isEmpty() || !steps || steps->Box(4)->text() != QStringLiteral("中継サーバーへデータ送信　実行中")
            || uploadsLeft().isEmpty())
            return;
        messages.answer(mrYes);
        auto second = openForm(1);
        secondTold = second->SendData() ? QStringLiteral("stopped") : messages.texts().constLast();
        secondSent = stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen"));
    });
    meanwhile.start();
    EXPECT_FALSE(first->SendData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    meanwhile.stop();

    ASSERT_FALSE(secondTold.isEmpty()) << "the second send ran while the first's upload was on its way";
    EXPECT_EQ(secondTold, msgDataSent);
    EXPECT_EQ(messages.texts().constLast(), msgDataSent);
    EXPECT_FALSE(messages.texts().contains(msgAntivirus));
    EXPECT_TRUE(secondSent.startsWith("QXWF"));
    EXPECT_EQ(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wenbak")), secondSent);
    EXPECT_TRUE(stub.Read(QStringLiteral("ftp/QX0001/01/qxacc.wen")).startsWith("QXWF"));
    EXPECT_TRUE(uploadsLeft().isEmpty()) << uploadsLeft().join(u' ').toStdString();

    openDataSet(receiver);
    receive();
    EXPECT_EQ(contents(receiver), senderContents);
}

// Uploads that killed sends left in a relay folder under their own names are removed by the next
// send or receive once they stand unchanged a day before the folder's file, by the relay's own
// clock; an upload written since (a live send's) is kept.
TEST_F(DataTransferTest, UploadsOfKilledSendsAreRemovedByTheNextSendOrReceive)
{
    const QString receiver = makeReceiver();
    const QString gone = QStringLiteral("qxacc.wen.part-0123456789ab");
    const QString live = QStringLiteral("qxacc.wen.part-fedcba987654");
    const auto plant = [this](const QString& name, int daysAgo) {
        putRemote(name, "an upload under its own name");
        QFile f(remote(name));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysAgo), QFileDevice::FileModificationTime));
    };
    const struct
    {
        const char* name;
        bool receive;
    } cases[] = {{"the next send", false}, {"the next receive", true}};
    send(); // the folder's file, for the receive
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        plant(gone, 2);
        plant(live, 0);
        messages.shown.clear();
        if (c.receive) {
            openDataSet(receiver);
            receive();
        } else {
            send();
            EXPECT_EQ(messages.texts().constLast(), msgDataSent);
        }
        EXPECT_EQ(uploadsLeft(), QStringList{live});
        QFile::remove(remote(live));
    }
}

TEST_F(DataTransferTest, CombinedDataRulesOfAReceive)
{
    const QString receiver = makeReceiver();
    setCombined("1", "5");
    refreshAccInf();
    send();
    openDataSet(receiver);

    // Combined data keeps its own count across the receive.
    setCombined("1", "3");
    refreshAccInf();
    messages.answer(mrYes);
    auto form = openForm(2);
    ASSERT_FALSE(form->ReceiveData()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(accReg(receiver, "合算データ区分"), QStringLiteral("1"));
    EXPECT_EQ(accReg(receiver, "合算データ数"), QStringLiteral("3"));

    // Combined data with branches refuses combined data.
    openDataSet(receiver);
    setCombined("2", "3");
    refreshAccInf();
    const QStringList before = contents(receiver);
    messages.shown.clear();
    messages.answer(mrYes);
    form = openForm(2);
    EXPECT_TRUE(form->ReceiveData());
    EXPECT_EQ(messages.texts().constLast(),
              QStringLiteral("現在の処理データは、合算本支店データですが、受信したデータは、合算データなので、復元出来ません。"));
    EXPECT_EQ(contents(receiver), before);
}

TEST_F(DataTransferTest, CombinedDataSettingsRollBackOnAnErrorAndAlwaysCloseTheConnection)
{
    setCombined("1", "3");
    auto form = MakeForm(2);
    form->ReadCombinedDataSettings();
    EXPECT_EQ(form->GassanKubunText, QStringLiteral("1"));
    EXPECT_EQ(form->GassanCountText, QStringLiteral("3"));
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());

    // The count does not fit (ATEXT is a VARCHAR(1024), 2,048 bytes): the kind written before
    // it is rolled back too.
    form->GassanKubunText = QStringLiteral("2");
    form->GassanCountText = QString(2049, QLatin1Char('9'));
    EXPECT_TRUE(form->WriteCombinedDataSettings());
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.contains(QStringLiteral("基本情報の取得に失敗しました。\r"))) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(accReg(sender, "合算データ区分"), QStringLiteral("1"));
    EXPECT_EQ(accReg(sender, "合算データ数"), QStringLiteral("3"));
    EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QStringLiteral("ACCREG")));

    // A data set that cannot be opened: its message, and nothing read.
    messages.shown.clear();
    SystemDef().DataDir = folder.Root() + QStringLiteral("/missing");
    form->GassanKubunText.clear();
    EXPECT_TRUE(form->ReadCombinedDataSettings());
    EXPECT_TRUE(form->GassanKubunText.isEmpty());
    EXPECT_FALSE(form->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.contains(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\r")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(logLines(logFile("log")).join(QLatin1Char('\n')).contains(QStringLiteral("Bunsan DatConnected")));
    SystemDef().DataDir = sender;
}

// RestoreReceivedData on its own, with a backup put into a receive's work folder as the receive
// leaves it there.
class RestoreTest : public DataTransferTest
{
protected:
    std::optional<WorkFolder> work;
    QString received;

    void SetUp() override
    {
        DataTransferTest::SetUp();
        work.emplace();
        received = work->FilePath(QStringLiteral("qxacc.fbk"));
    }

    void TearDown() override
    {
        work.reset();
        DataTransferTest::TearDown();
    }

    // A backup of data set 1 with a zone naming `company` (none when empty).
    void makeBackup(const QString& company, bool cutInHalf = false)
    {
        TBackupRestoreThread w(true);
        w.Mode = 0;
        w.MyNumberCheck = 0;
        w.DatabaseFile = folder.AccountingDatabase(1);
        w.BackupFile = received;
        w.RunToEnd();
        ASSERT_EQ(w.Success, 1);
        if (cutInHalf) {
            QFile f(received);
            ASSERT_TRUE(f.resize(f.size() / 2));
        }
        w.SHOUGOU = company;
        w.KISHU = QStringLiteral("2019/04/01");
        w.KIMATU = QStringLiteral("2020/03/31");
        ASSERT_TRUE(w.WriteZoneInfo(received));
    }

    std::unique_ptr<TfmDataTusin> restoreForm()
    {
        auto form = MakeForm(2);
        form->SetupFolderGrid();
        form->PerfectGrid1->SetCurrentCell(0, 0);
        return form;
    }
};

TEST_F(RestoreTest, RefusalsLeaveTheDataSetAsItWas)
{
    const QString receiver = makeReceiver();
    openDataSet(receiver);
    struct Case { const char* name; bool myNumbers; bool cut; QString message; };
    const Case cases[] = {
        {"the data set manages personal numbers, the backup carries none", true, false,
         QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。\rデータベースの復元処理を中止しました。")},
        {"a corrupted backup", false, true, QStringLiteral("データベースの復元処理を中止しました。\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.myNumbers)
            execDat(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                                   "('基本設定', '＃USE', '整数', '1') MATCHING (AGROUP, ACODE)"));
        else
            execDat(QStringLiteral("UPDATE ACCREG SET ATEXT='0' WHERE AGROUP='基本設定' AND ACODE='＃USE'"));
        makeBackup(FixtureCompany().shougou, c.cut);
        const QStringList before = contents(receiver);
        const ino_t file = inode(folder.AccountingDatabase(2));
        messages.shown.clear();
        auto form = restoreForm();
        EXPECT_FALSE(form->RestoreReceivedData(true, *work));
        EXPECT_EQ(messages.texts().constLast(), c.message) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(contents(receiver).join(QLatin1Char('\n')).toStdString(), before.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(inode(folder.AccountingDatabase(2)), file);
        EXPECT_EQ(QDir(receiver).entryList({QStringLiteral("*.fr_")}, QDir::Files).join(QLatin1Char(' ')).toStdString(), "");
        EXPECT_FALSE(form->DataRestored);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), receiver, false));
    }
}

TEST_F(RestoreTest, NoDatabaseFileMeansNoCheck)
{
    makeBackup(QStringLiteral("別会社"));
    const QString fresh = folder.DataSetFolder(3);
    d->AccDatDisconnect(sender, false, false);
    SystemDef().DataDir = fresh;
    auto form = restoreForm();
    EXPECT_TRUE(form->RestoreReceivedData(true, *work)) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(contents(fresh), contents(sender));
    EXPECT_TRUE(form->DataRestored);
}

TEST_F(RestoreTest, BackupMissingFromTheReceiveFolder)
{
    auto form = restoreForm();
    EXPECT_FALSE(form->RestoreReceivedData(true, *work));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("この場所には、バックアップファイル(qxacc.fbk)がありませんでした。\r")});
}

// What a receive's restore holds: the open set's row (a lock of the operator's own stays theirs)
// and the engine's hold it records before the restore shuts the database down.
class RestoreGateTest : public RestoreTest
{
protected:
    QString receiver;

    void SetUp() override
    {
        RestoreTest::SetUp();
        receiver = makeReceiver();
        openDataSet(receiver);
        execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='受信前の車両'"));
        makeBackup(FixtureCompany().shougou);
    }

    // Data set 2's row: its lock and the runs' records (their locks and their holds).
    QString rowState() { return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")) + u'|' + runRecords(); }
    QString runRecords() { return value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")); }

    // The status the information file holds, as it is on the disk.
    QString storedStatus() const
    {
        QFile file(JoinPath(receiver, QStringLiteral("qxacc.ini")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^STATUS=(\\d+)"), QRegularExpression::MultilineOption)
                                              .match(QString::fromLatin1(file.readAll()));
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // The receive's refusal while another program has the set open, up to the engine's words:
    // what, that nothing changed, the way out and the folder.
    static QString inUseTold(const QString& dataDir)
    {
        return QStringLiteral("このデータは他のプログラムで使用中のため受信は行えません。データは元のままです。\r"
                              "使用中のプログラムを終了してから、もう一度受信を行って下さい。\r")
               + dataDir + u'\r';
    }

    // Data set 2's catalogue row in full, and the runs' records.
    QString wholeRow()
    {
        return value(QStringLiteral("SELECT ENTTEXT || '|' || PASNAME || '|' || DATALOCK || '|' || COALESCE(DATA_STATUS, '') "
                                    "FROM DATALIST WHERE REC=2"))
               + u'|' + runRecords();
    }

    // In a child: the parent's catalogue, data set and received backup, as childEnvironment
    // names them.
    void useParentsDataSet()
    {
        TSystemDef& sd = SystemDef();
        d->AccDatDisconnect(sd.DataDir, false, false);
        sd.SYSDIR = qEnvironmentVariable("QX_KILL_SYSDIR");
        sd.DATAROOT = qEnvironmentVariable("QX_KILL_ROOT");
        sd.TEMPDIR = qEnvironmentVariable("QX_KILL_TEMP");
        sd.DataDir = qEnvironmentVariable("QX_KILL_DATADIR");
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), sd.DataDir, false));
        ASSERT_TRUE(QFile::remove(received));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QX_KILL_BACKUP"), received));
    }

    // For a child that restores into data set 2, paused at `pausePoint` (none when empty).
    QProcessEnvironment childEnvironment(const char* pausePoint = "") const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_KILL_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_KILL_ROOT"), SystemDef().DATAROOT);
        env.insert(QStringLiteral("QX_KILL_TEMP"), SystemDef().TEMPDIR);
        env.insert(QStringLiteral("QX_KILL_DATADIR"), receiver);
        env.insert(QStringLiteral("QX_KILL_BACKUP"), received);
        if (*pausePoint)
            env.insert(QStringLiteral("QX_FAULT_PAUSE"), QString::fromLatin1(pausePoint));
        return env;
    }

    // What a cut restore may leave beside the database.
    QStringList leftovers() const
    {
        return QDir(receiver).entryList({QStringLiteral(".qxtmp-*"), QStringLiteral("qxacc.fr_"), QStringLiteral("qxacc.fv_"),
                                         QStringLiteral("qxacc.fvr")},
                                        QDir::Files | QDir::Hidden);
    }
};

// Another program attached to the open set refuses the restore before the set changes: the
// set's database stays the very file it was with its data, its row and records are as they
// were, the received backup stays for the next try, and once the program has gone the
// receive restores. Whether the row was free or held by the operator's own lock.
TEST_F(RestoreGateTest, AnotherProgramOnTheSetRefusesTheRestoreAndTheNextTryRestores)
{
    const struct
    {
        const char* name;
        const char* lock; // the row's DATALOCK
    } cases[] = {
        {"a free row", "0"},
        {"the operator's own lock", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=%1 WHERE REC=2").arg(QLatin1String(c.lock)));
        SystemDef().LOGINCODE = 1;
        const QStringList before = contents(receiver);
        const ino_t file = inode(folder.AccountingDatabase(2));
        const QString rowBefore = rowState();
        FbDatabase other;
        other.SetDatabaseName(folder.AccountingDatabase(2));
        other.SetParams(Fixture::Params());
        other.Open();
        messages.shown.clear();
        auto form = restoreForm();
        EXPECT_FALSE(form->RestoreReceivedData(true, *work));
        other.Close();
        EXPECT_FALSE(form->DataRestored);
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_EQ(contents(receiver), before);
        EXPECT_EQ(inode(folder.AccountingDatabase(2)), file);
        EXPECT_EQ(rowState(), rowBefore);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(QFileInfo::exists(received));
        EXPECT_TRUE(DatabaseOpens(folder.AccountingDatabase(2)));
        const QString told = messages.texts().constLast();
        EXPECT_TRUE(told.startsWith(inUseTold(receiver)) && told.contains(QStringLiteral("shutdown unsuccessful")))
            << told.toStdString();

        messages.shown.clear();
        auto again = restoreForm();
        EXPECT_TRUE(again->RestoreReceivedData(true, *work)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(contents(receiver), contents(sender));
        EXPECT_EQ(rowState(), rowBefore);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), receiver, false));
        execDat(QStringLiteral("UPDATE KS_SISAN SET MEISYOU='受信前の車両'"));
    }
}

// The receive from the relay server, as the operator starts it, while another program has the
// open set attached: refused before anything of the set changes (its data and database file,
// its information file byte for byte, its catalogue row and the runs' records), told with the folder,
// the engine's words and the way out; once the program has gone the same receive restores.
TEST_F(RestoreGateTest, TheReceiveRoadNamesTheFolderInUseAndChangesNothing)
{
    openDataSet(sender);
    const QStringList sent = sendChangedTo(receiver);
    // Its information file, as the set's closing writes it.
    ASSERT_TRUE(d->AccDatDisconnect(receiver, true, false));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), receiver, false));
    FbDatabase other;
    other.SetDatabaseName(folder.AccountingDatabase(2));
    other.SetParams(Fixture::Params());
    other.Open();
    const QString rowBefore = wholeRow();
    const QString rowStateBefore = rowState();
    // The database's header moves with every reading transaction: its data and its file are
    // compared, every other file byte for byte.
    const QString database = folder.AccountingDatabase(2);
    const QStringList filesBefore = TreeHashes({receiver}, database);
    const QStringList dataBefore = contents(receiver);
    const ino_t fileBefore = inode(database);

    messages.shown.clear();
    messages.answer(mrYes);
    auto form = openForm(2);
    form->ReceiveData();
    ASSERT_FALSE(messages.shown.empty());
    const QStringList told = messages.texts();
    const auto refusal = std::find_if(told.begin(), told.end(), [&](const QString& t) { return t.startsWith(inUseTold(receiver)); });
    ASSERT_NE(refusal, told.end()) << told.join(u'|').toStdString();
    EXPECT_TRUE(refusal->contains(QStringLiteral("shutdown unsuccessful"))) << refusal->toStdString();
    EXPECT_FALSE(told.contains(msgReceived));
    EXPECT_EQ(TreeHashes({receiver}, database), filesBefore);
    EXPECT_EQ(contents(receiver), dataBefore);
    EXPECT_EQ(inode(database), fileBefore);
    EXPECT_EQ(leftovers(), QStringList());
    EXPECT_EQ(wholeRow(), rowBefore);
    other.Close();

    form.reset();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), receiver, false));
    receive();
    EXPECT_EQ(contents(receiver), sent);
    EXPECT_EQ(rowState(), rowStateBefore);
}

// In the child: the restore of the parent's received backup over its open data set, paused at
// the point QX_FAULT_PAUSE names while the parent attaches another program to it: the restore's
// own check, or the engine refusing the restore's shutdown, finds that program, told as the
// gate tells it and in no other box.
TEST_F(RestoreGateTest, ProgramAttachingAfterTheGateChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    useParentsDataSet();
    messages.onDialog = [](QObject*) { return int(mrOk); };
    messages.shown.clear();
    EXPECT_FALSE(restoreForm()->RestoreReceivedData(true, *work));
    ASSERT_FALSE(messages.shown.empty());
    const QStringList told = messages.texts();
    EXPECT_TRUE(told.constLast().startsWith(inUseTold(SystemDef().DataDir))
                && told.constLast().contains(QStringLiteral("shutdown unsuccessful")))
        << told.join(u'|').toStdString();
    EXPECT_EQ(told.filter(QStringLiteral("データベースのリストアに失敗しました。")), QStringList()) << told.join(u'|').toStdString();
}

// A program that attaches after the gate took the set stops the receive with the same words as
// one attached before it, and the set stays as it was: before the restore begins, the restore's
// own check finds it; once the received data is restored beside the set, the engine's refusal
// of the shutdown before the swap does.
TEST_F(RestoreGateTest, AProgramAttachingAfterTheGateIsToldAsTheGateTellsIt)
{
    const struct
    {
        const char* name;
        const char* point; // where the child waits while the program attaches
    } cases[] = {
        {"held, before the restore", "receive-held"},
        {"the received data restored beside the set, before its shutdown", "restore-written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = contents(receiver);
        const QString rowBefore = rowState();
        const ino_t file = inode(folder.AccountingDatabase(2));
        d->IBDatabaseDAT.Close(); // this program's own attachment is another program's to the child
        GatedChild child(QStringLiteral("RestoreGateTest.ProgramAttachingAfterTheGateChild"), childEnvironment(c.point));
        ASSERT_TRUE(child.PausedAt(c.point)) << child.Output().constData();
        EXPECT_EQ(runRecords(), QStringLiteral("2")); // the child's run lock and its hold record
        AttachmentHolder other(folder.AccountingDatabase(2), QString());
        ASSERT_TRUE(other.Holding()) << other.Output().constData();
        ASSERT_TRUE(child.Release());
        const ChildEnd end = child.Finished();
        EXPECT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
        other.Kill();

        EXPECT_EQ(contents(receiver), before);
        EXPECT_EQ(inode(folder.AccountingDatabase(2)), file);
        EXPECT_EQ(rowState(), rowBefore);
        EXPECT_EQ(leftovers(), QStringList());
        EXPECT_TRUE(DatabaseOpens(folder.AccountingDatabase(2)));
    }
}

// In the child: the restore of the parent's received backup over its open data set, killed at
// the point it was given.
TEST_F(RestoreGateTest, KilledRestoreChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    useParentsDataSet();
    messages.onDialog = [](QObject*) { return int(mrOk); };
    restoreForm()->RestoreReceivedData(true, *work);
    ADD_FAILURE() << "the run was not cut";
}

// The restore killed at each of its steps: at the next list read the set is online and whole
// (the data it had, or the received data), the restore's work files and its status are gone,
// the row and its records are free, and the next receive restores.
TEST_F(RestoreGateTest, ARestoreKilledAtEachStepIsPutRightAtTheNextListRead)
{
    const struct
    {
        const char* name;
        const char* point;
    } cases[] = {
        {"the hold recorded", "gate-recorded"},
        {"the received data restored beside the set", "restore-written"},
        {"the set shut down, the restored copy validated", "restore-shut-down"},
    };
    const QString rowBefore = rowState();
    const QStringList before = contents(receiver);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QProcessEnvironment env = childEnvironment();
        d->IBDatabaseDAT.Close(); // this program's own attachment is another program's to the child
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("RestoreGateTest.KilledRestoreChild"), c.point, env, &output))
            << output.toStdString();

        TDataSentakuListCtl list; // the next list read
        list.FConnectMode = ConnectMode;
        ClearEndedRowRuns(list);
        EXPECT_TRUE(DatabaseOpens(folder.AccountingDatabase(2)));
        EXPECT_EQ(leftovers(), QStringList()) << logLines(logFile("log")).join(u'\n').toStdString();
        const QString status = storedStatus(); // none when the run was cut before it wrote one
        EXPECT_TRUE(status.isEmpty() || status == QStringLiteral("1")) << status.toStdString();
        EXPECT_EQ(rowState(), rowBefore);
        const QStringList now = contents(receiver);
        EXPECT_TRUE(now == before || now == contents(sender));
    }
    messages.shown.clear();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), receiver, false));
    auto form = restoreForm();
    EXPECT_TRUE(form->RestoreReceivedData(true, *work)) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(contents(receiver), contents(sender));
}

} // namespace
