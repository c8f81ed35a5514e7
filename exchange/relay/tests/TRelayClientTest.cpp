// Relay control requests against the loopback stub: the exact bytes of every
// request, the folder list in its forms, and the TLS and time-out refusals.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "exchange/relay/TRelayClient.h"
#include "exchange/relay/TRelayFolderList.h"
#include "exchange/relay/TRelayRequest.h"
#include "exchange/relay/tests/RelayStub.h"
#include "tools/testsupport/ResourceLimits.h"

namespace {

// The record that the requests in this file are built from. Its values are chosen to show in the
// request bytes: ENTTEXT "ab" becomes the Base64 "YWI=" and goes out as fSg=YWI%3d, while SHOUGOU,
// converted to Shift_JIS first, goes out as fSg=lVyMdo5a. Changing a value here means changing the
// expected lines below.
TACCINF company()
{
    TACCINF acc;
    acc.WEB_HOLDER = QStringLiteral("QX0001");
    acc.PASWORD = QStringLiteral("pw+1=");
    // Index 1 is the cash-book pair: the requests in modes 3 and 8 are expected to carry CB0001 in
    // place of QX0001, and the mode 3 completion carries cbpass as fPa.
    acc.TUSIN_HOLDER[1] = QStringLiteral("CB0001");
    acc.TUSIN_PASWORD[1] = QStringLiteral("cbpass");
    acc.ENTTEXT = QStringLiteral("ab");
    acc.SHOUGOU = QStringLiteral("表計算");
    acc.NENDO = 12;
    // The period dates go out as twelve digits with the time zeroed, so 2012-04-01 becomes
    // fKis=201204010000.
    acc.KISHU = QDate(2012, 4, 1);
    acc.KIMATU = QDate(2013, 3, 31);
    return acc;
}

// Starts with the CR LF that closes the request line, so it can be appended straight to a line
// that has none. It ends with two blank lines, not the single one HTTP needs, and the comparison
// includes both.
const QByteArray kHeaders = "\r\nHost: localhost\r\nUser-Agent: Talvine\r\nConnection: Close\r\n\r\n\r\n";


// Folder-list reply lines in the stub's layout.
QByteArray head(const QByteArray& status)
{
    // Status lands on the fifth line: the HTTP line, two headers and a blank line come before it.
    // The hand-written "short status line" reply below keeps that place with its filler lines a to
    // d.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nServer: relaystub\r\n\r\nStatus  : " + status + "\r\n";
}

// Builds the nine lines of one folder. The number is padded to two digits, so 3 gives "03" and 10
// stays "10". The name must already be Base64, and sent and recv are in the form "2013-05-01
// 10:00:00". A test can replace the start of the period to pass in something that is no date.
QByteArray group(int n, const QByteArray& name64, const QByteArray& sent, const QByteArray& recv,
                 const QByteArray& start = "2012-04-01 00:00:00")
{
    return "FolderNumber:" + QByteArray::number(n).rightJustified(2, '0') + "\r\nDataName: " + name64
        + "\r\nTermNo  : 12\r\nPeriodFrom:" + start + "\r\nPeriodTo:  2013-03-31 00:00:00\r\nSentAt:   " + sent
        + "\r\nPassword: pw+1=\r\nVersionCode:0000\r\nRecvAt:   " + recv + "\r\n";
}

// The FOLDERS line says 10 whatever is passed in, so callers hand over ten groups. A reply that
// stops early is made by cutting the finished bytes, not by passing fewer groups.
QByteArray listReply(const QList<QByteArray>& groups)
{
    QByteArray r = head("000") + "FTPSV: localhost\r\nFTPPW: ftp-secret\r\nFOLDERS: 10\r\n";
    for (const QByteArray& g : groups)
        r += g;
    return r;
}

// Ten folders that hold nothing: no name, and zero dates for both send and receive. Folder n sits
// at index n - 1, so a test replaces aligned[1] to change folder 2.
QList<QByteArray> emptyGroups()
{
    QList<QByteArray> g;
    for (int n = 1; n <= 10; ++n)
        g << group(n, "", "0000-00-00 00:00:00", "0000-00-00 00:00:00");
    return g;
}

// Gives a test a stub that knows two ids, one for data and one for the cash book, with different
// FTP passwords. Tests steer it by writing control files before the client connects, then check
// the client's outcome, the folder list or the requests the stub recorded.
class RelayTest : public ::testing::Test
{
protected:
    RelayStub stub;
    void SetUp() override
    {
        // The display setting is global and one test here switches it to 1. The expected texts
        // such as "2012/04/01 00:00" hold for 0, so it is set before a test and put back in
        // TearDown, which also runs after a failed assertion.
        SystemDef().WarekiDisplay = 0;
        stub.Write(QStringLiteral("folders.json"),
                   R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret"},
                       "CB0001": {"ftp_host": "localhost", "ftp_password": "cb-secret"}})");
    }
    void TearDown() override { SystemDef().WarekiDisplay = 0; }
    // Gives an empty array when nothing was recorded, so a comparison fails with a readable
    // message instead of calling back() on an empty list.
    QByteArray lastRequest() const
    {
        const QList<QByteArray> r = stub.Requests();
        return r.isEmpty() ? QByteArray() : r.back();
    }
};

} // namespace

// Sends a table of requests through a new client per row and compares the whole text the stub
// received, so an extra header, another parameter order or a different escape fails the row. The
// rows also show how mode and edition choose values: mode 1 sends QX0001 without sTRKubn, edition
// 1 adds sTRKubn=10, and mode 8 sends CB0001 with sTRKubn=2. In the completion rows fSg is
// escaped, but fPa goes out as it stands, "pw+1=".
TEST_F(RelayTest, EveryRequestGoesOutByteForByte)
{
    const TACCINF acc = company();
    const struct
    {
        const char* name;
        TRelayRequest request;
        // The request line without its line end, which kHeaders supplies.
        QByteArray line;
    } cases[] = {
        {"folder list, data mode, edition 0", FolderListRequest(QStringLiteral("SN123"), 1, 0, acc),
         "GET /request.php?Scode=1720&sSno=SN123&sFName=QX0001 HTTP/1.0"},
        {"folder list, federation edition", FolderListRequest(QStringLiteral("SN123"), 2, 1, acc),
         "GET /request.php?Scode=1720&sSno=SN123&sFName=QX0001&sTRKubn=10 HTTP/1.0"},
        {"folder list, cash-book mode", FolderListRequest(QStringLiteral("SN123"), 8, 0, acc),
         "GET /request.php?Scode=1720&sSno=SN123&sFName=CB0001&sTRKubn=2 HTTP/1.0"},
        {"delete folder", DeleteFolderRequest(QStringLiteral("SN123"), QStringLiteral("QX0001"), QStringLiteral("03")),
         "GET /request.php?Scode=1750&sSno=SN123&sFName=QX0001&fSname=03 HTTP/1.0"},
        {"data send completed", SendCompletedRequest(QStringLiteral("SN123"), 1, acc, QStringLiteral("02"), 0, 0),
         "GET /request.php?Scode=1820&sSno=SN123&sFName=QX0001&fSname=02&fSg=YWI%3d&fNe=12"
         "&fKis=201204010000&fKie=201303310000&fPa=pw+1=&fYobi=0000 HTTP/1.0"},
        {"cash-book send completed", SendCompletedRequest(QStringLiteral("SN123"), 3, acc, QStringLiteral("01"), 0, 0),
         "GET /request.php?Scode=1810&sSno=SN123&sFName=CB0001&fSname=01&fSg=lVyMdo5a&fNe=12"
         "&fKis=201204010000&fKie=201303310000&fPa=cbpass&fYobi=0000 HTTP/1.0"},
        {"data receive completed",
         ReceiveCompletedRequest(QStringLiteral("SN123"), QStringLiteral("QX0001"), QStringLiteral("01")),
         "GET /request.php?Scode=1830&sSno=SN123&sFName=QX0001&fSname=01 HTTP/1.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRelayClient client(stub.Settings());
        ASSERT_EQ(client.Request(c.request), TRelayOutcome::Ok);
        EXPECT_EQ(client.Status(), QByteArray("000"));
        EXPECT_EQ(lastRequest(), c.line + kHeaders);
    }
}

TEST_F(RelayTest, CompletionRepliesCarryTheTime)
{
    // Puts a Stamp line in front of Status, which moves Status from the fifth line to the sixth.
    // The client must pick up the time and still find the status.
    stub.Write(QStringLiteral("control-reply"), head("000").replace("Status  : 000\r\n", "Stamp: 201305021030\r\nStatus  : 000\r\n"));
    TRelayClient client(stub.Settings());
    ASSERT_EQ(client.Request(ReceiveCompletedRequest(QStringLiteral("SN123"), QStringLiteral("QX0001"),
                                                     QStringLiteral("01"))),
              TRelayOutcome::Ok);
    EXPECT_EQ(client.TimeText(), QByteArray("201305021030"));
    EXPECT_EQ(client.Status(), QByteArray("000"));
}

// The id goes into the request line unescaped, so a blank or tab would split the line, and a CR LF
// would end it and turn "X: y" into a header of its own. The client must refuse such an id by
// itself, and CheckServer must turn the refusal into result 0 and the usual message.
TEST_F(RelayTest, ValuesThatWouldBreakTheLineAreRefusedBeforeConnecting)
{
    // Compared with the count at the end instead of with zero, so the check holds whatever the
    // stub has recorded so far.
    const int before = int(stub.Requests().size());
    for (const QString& id : {QStringLiteral("QX 0001"), QStringLiteral("QX0001\r\nX: y"), QStringLiteral("QX\t1")}) {
        TACCINF acc = company();
        acc.WEB_HOLDER = id;
        TRelayClient client(stub.Settings());
        EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, acc)), TRelayOutcome::Refused);
        // Created after the direct request, so the one expected message is the one CheckServer
        // shows.
        MessageRecorder shown;
        TRelayFolderList list;
        EXPECT_EQ(list.CheckServer(stub.Settings(), 1, 0, acc), 0);
        EXPECT_EQ(shown.texts(), QStringList{RelayMessages::CannotConnect});
    }
    EXPECT_EQ(int(stub.Requests().size()), before);
}

// Takes the whole path: the stub builds its reply from the JSON, and CheckServer decodes the names
// from Base64 and Shift_JIS, rewrites "2012-04-01 00:00:00" as "2012/04/01 00:00" without the
// seconds, and fills the list.
TEST_F(RelayTest, FolderListFromTheStub)
{
    // Folder 1 holds a send of "表計算" never received; folder 2 was received after its send.
    stub.Write(QStringLiteral("folders.json"), R"({"QX0001": {"ftp_host": "localhost", "ftp_password": "ftp-secret",
        "folders": [
         {"DataName": "lVyMdo5a", "TermNo": "12", "PeriodStart": "2012-04-01 00:00:00", "PeriodEnd": "2013-03-31 00:00:00",
          "SentAt": "2013-05-01 10:00:00", "DataPassword": "pw+1=", "VersionCode": "0000", "ReceivedAt": "0000-00-00 00:00:00"},
         {"DataName": "YWI=", "TermNo": "7", "PeriodStart": "2007-01-01 00:00:00", "PeriodEnd": "2007-12-31 00:00:00",
          "SentAt": "2013-05-01 10:00:00", "DataPassword": "x", "VersionCode": "1002", "ReceivedAt": "2013-05-02 09:30:00"}
        ]}})"); // the stub adds the other eight folders, empty
    MessageRecorder shown;
    TRelayFolderList list;
    ASSERT_EQ(list.CheckServer(stub.Settings(), 1, 0, company()), 1);
    EXPECT_TRUE(shown.texts().isEmpty());
    EXPECT_EQ(list.FtpHost, QStringLiteral("localhost"));
    EXPECT_EQ(list.FtpPassword, QStringLiteral("ftp-secret"));
    // Folders is indexed from zero, so folder 01 is at 0 and folder 10 at 9.
    const TRelayFolderRec& f1 = list.Folders[0];
    EXPECT_EQ(f1.FolderNo, QStringLiteral("01"));
    EXPECT_EQ(f1.DataName, QStringLiteral("表計算"));
    EXPECT_EQ(f1.TermNo, QStringLiteral("12"));
    EXPECT_EQ(f1.PeriodStart, QStringLiteral("2012/04/01 00:00"));
    // Same text as PeriodStart because WarekiDisplay is 0 here.
    EXPECT_EQ(f1.PeriodStartText, QStringLiteral("2012/04/01 00:00"));
    EXPECT_EQ(f1.PeriodEnd, QStringLiteral("2013/03/31 00:00"));
    EXPECT_EQ(f1.SentAt, QStringLiteral("2013/05/01 10:00"));
    EXPECT_EQ(f1.DataPassword, QStringLiteral("pw+1="));
    EXPECT_EQ(f1.VersionCode, QStringLiteral("0000"));
    // The zero receive time is not later than the send, so the text for display is a dash and
    // ReceivedAt stays as it was, here empty.
    EXPECT_EQ(f1.ReceivedText, QStringLiteral("-"));
    EXPECT_TRUE(f1.ReceivedAt.isEmpty());
    const TRelayFolderRec& f2 = list.Folders[1];
    EXPECT_EQ(f2.DataName, QStringLiteral("ab"));
    EXPECT_EQ(f2.ReceivedAt, QStringLiteral("2013/05/02 09:30"));
    EXPECT_EQ(f2.ReceivedText, QStringLiteral("2013/05/02 09:30"));
    EXPECT_EQ(list.Folders[9].FolderNo, QStringLiteral("10"));
    EXPECT_TRUE(list.Folders[9].DataName.isEmpty());
}

// Feeds fixed replies to CheckServer and checks the result, the exact messages and what became of
// a list that already held values. A good reply may leave some old fields in place; a failed one
// must leave the old values checked at the end of the loop untouched.
TEST_F(RelayTest, FolderListReplyForms)
{
    QList<QByteArray> aligned = emptyGroups();
    // Folder 2: a name of blanks; folder 3 must still be read in its place.
    aligned[1] = group(2, "ICAg", "2013-05-01 10:00:00", "2013-05-03 10:00:00");
    aligned[2] = group(3, "YWI=", "2013-05-01 10:00:00", "2013-05-03 11:15:00");
    QList<QByteArray> receives = emptyGroups();
    // Folder 1: receive with the year 0000 after a send of 0000; folder 2: receive not after the send.
    receives[0] = group(1, "YWI=", "0000-00-00 00:00:00", "0000-00-00 00:00:01");
    // Send and receive are the same instant, the edge of "received after the send".
    receives[1] = group(2, "YWI=", "2013-05-01 10:00:00", "2013-05-01 10:00:00");
    const QByteArray fullList = listReply(emptyGroups());

    // Marker values put into all folders before a case runs. A marker still there afterwards shows
    // that CheckServer did not write that field.
    TRelayFolderRec old;
    old.TermNo = QStringLiteral("old term");
    old.ReceivedAt = QStringLiteral("old receive");
    old.SentText = QStringLiteral("old sent");

    struct Case
    {
        const char* name;
        QByteArray reply;
        int result;
        QStringList messages;
        // May be null: the failing cases have no check of their own and rely on the common one at
        // the end of the loop.
        std::function<void(const TRelayFolderList&)> check;
    };
    const Case cases[] = {
        {"leading blank lines", "\r\n\n\r\n" + fullList, 1, {},
         [](const TRelayFolderList& l) { EXPECT_EQ(l.FtpPassword, QStringLiteral("ftp-secret")); }},
        {"blank data name keeps alignment and old fields", listReply(aligned), 1, {},
         [](const TRelayFolderList& l) {
             // "ICAg" is the Base64 of three blanks. The name itself is stored, but the fields
             // after it keep their old values.
             EXPECT_EQ(l.Folders[1].DataName, QStringLiteral("   "));
             EXPECT_EQ(l.Folders[1].TermNo, QStringLiteral("old term"));
             EXPECT_EQ(l.Folders[1].SentText, QStringLiteral("old sent"));
             // The lines of the blank-named folder must still be consumed. If they were left
             // unread, folder 3 would be filled from the rest of folder 2.
             EXPECT_EQ(l.Folders[2].FolderNo, QStringLiteral("03"));
             EXPECT_EQ(l.Folders[2].DataName, QStringLiteral("ab"));
             EXPECT_EQ(l.Folders[2].ReceivedAt, QStringLiteral("2013/05/03 11:15"));
         }},
        {"receive times with the year 0000 or not after the send", listReply(receives), 1, {},
         [](const TRelayFolderList& l) {
             // The receive is one second after the send, so it counts as later and is stored, with
             // its seconds cut off. The display text still stays a dash because the year is 0000.
             EXPECT_EQ(l.Folders[0].ReceivedAt, QStringLiteral("0000/00/00 00:00"));
             EXPECT_EQ(l.Folders[0].ReceivedText, QStringLiteral("-"));
             // An equal time is not later, so ReceivedAt keeps its marker, whereas ReceivedText is
             // set to the dash in either case.
             EXPECT_EQ(l.Folders[1].ReceivedAt, QStringLiteral("old receive"));
             EXPECT_EQ(l.Folders[1].ReceivedText, QStringLiteral("-"));
         }},
        {"status 920", head("920"), 0, {RelayMessages::CheckCommunicationId}, nullptr},
        {"other status", head("500"), 0, {QStringLiteral("　\r\nサーバーエラー(500)\r\n ")}, nullptr},
        {"short status line", "a\r\nb\r\nc\r\nd\r\nStatus  : 5\r\n", 0, {QStringLiteral("　\r\nサーバーエラー(5)\r\n ")},
         nullptr},
        {"reply ending before the status", "a\r\nb\r\nc\r\n", 0, {RelayMessages::CannotConnect}, nullptr},
        {"reply ending inside the groups", fullList.left(fullList.indexOf("FolderNumber:04")), 0,
         {RelayMessages::CannotConnect}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRelayFolderList list;
        list.Folders.fill(old);
        list.FtpHost = QStringLiteral("old host");
        stub.Write(QStringLiteral("control-reply"), c.reply);
        MessageRecorder shown;
        EXPECT_EQ(list.CheckServer(stub.Settings(), 1, 0, company()), c.result);
        // Compares the whole list, so a success that shows a message fails as well.
        EXPECT_EQ(shown.texts(), c.messages);
        if (c.check)
            c.check(list);
        // The cut reply ends before folder 04, after the FTP host and three complete folders. Even
        // then nothing may have reached the list, so CheckServer must not store values while it is
        // still reading.
        if (c.result == 0) {
            EXPECT_EQ(list.FtpHost, QStringLiteral("old host"));
            EXPECT_EQ(list.Folders[0].TermNo, QStringLiteral("old term"));
            // The markers leave FolderNo unset, so an empty number shows that folder 1 was not
            // stored.
            EXPECT_TRUE(list.Folders[0].FolderNo.isEmpty());
        }
    }
}

// Era display has to turn the start of the period into a real date, and 0000-00-00 is none. The
// whole check then fails with the connection message, although the reply itself is complete.
TEST_F(RelayTest, ATimeThatIsNoDateFailsWithEraDisplay)
{
    QList<QByteArray> groups = emptyGroups();
    // The folder needs a name that is not blank, since the period of a blank-named folder is
    // skipped and the bad date would go unnoticed.
    groups[0] = group(1, "YWI=", "2013-05-01 10:00:00", "0000-00-00 00:00:00", "0000-00-00 00:00:00");
    stub.Write(QStringLiteral("control-reply"), listReply(groups));
    SystemDef().WarekiDisplay = 1;
    MessageRecorder shown;
    TRelayFolderList list;
    EXPECT_EQ(list.CheckServer(stub.Settings(), 1, 0, company()), 0);
    EXPECT_EQ(shown.texts(), QStringList{RelayMessages::CannotConnect});
}

// Here the 920 comes from the stub's own lookup, since NOSUCH is not in folders.json, and not from
// a reply written by the test.
TEST_F(RelayTest, UnknownIdGives920)
{
    TACCINF acc = company();
    acc.WEB_HOLDER = QStringLiteral("NOSUCH");
    MessageRecorder shown;
    TRelayFolderList list;
    EXPECT_EQ(list.CheckServer(stub.Settings(), 1, 0, acc), 0);
    EXPECT_EQ(shown.texts(), QStringList{RelayMessages::CheckCommunicationId});
}

// Each row changes one thing about settings that otherwise work, and the request must end as
// ConnectFailed. The last request uses the plain settings and succeeds, which shows that the
// failures came from the changes and not from a stub that was down.
TEST_F(RelayTest, UnverifiedCertificatesAndDeadServersFailToConnect)
{
    QTcpServer closed;
    // No port is given, so the system picks a free one. It has to be read before close(), because
    // a closed server reports port 0; afterwards nothing listens there.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int deadPort = closed.serverPort();
    closed.close();
    const struct
    {
        const char* name;
        std::function<void(TRelaySettings&)> change;
        const char* fault; // a one-shot fault of the stand-in, or none
    } cases[] = {
        {"certificate of a CA not trusted", [this](TRelaySettings& s) { s.CaFile = stub.otherCa; }, nullptr},
        {"no CA file: the system does not know the stub's CA", [](TRelaySettings& s) { s.CaFile.clear(); }, nullptr},
        // The stand-in itself, on its own address, showing a trusted certificate for another name.
        {"host name not on the certificate", [](TRelaySettings&) {}, "control-other-name"},
        {"nobody listening", [deadPort](TRelaySettings& s) { s.Port = deadPort; }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            stub.Write(QLatin1String(c.fault), "1");
        TRelaySettings s = stub.Settings();
        c.change(s);
        TRelayClient client(s);
        EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company())),
                  TRelayOutcome::ConnectFailed);
        if (c.fault) { // the stand-in was reached and showed that certificate
            // The stub removes the file when it uses the fault, so its absence shows that the
            // handshake was reached and refused, and not that the connection failed earlier.
            EXPECT_FALSE(QFile::exists(QDir(stub.root).filePath(QLatin1String(c.fault))));
        }
    }
    // The same settings reach the stand-in once it shows its own certificate again.
    TRelayClient client(stub.Settings());
    EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company())), TRelayOutcome::Ok);
}

// The connection itself succeeds, so running out of the one-second read time is ExchangeFailed and
// not ConnectFailed.
TEST_F(RelayTest, ASilentServerTimesOut)
{
    stub.Write(QStringLiteral("control-silence"), "1");
    TRelaySettings s = stub.Settings();
    s.ReadTimeoutMs = 1000;
    TRelayClient client(s);
    EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company())),
              TRelayOutcome::ExchangeFailed);
}

// A request runs while the caller goes on handling its events, and Cancel, called from them,
// ends it at once wherever it waits: in a TLS handshake that a listener never answers, or for
// the reply of a server that has read the request and stays silent. Both waits are set far
// longer than the test may take, so only the cancel ends them.
TEST_F(RelayTest, CancelFromTheCallersEventsEndsTheRequestWhereverItWaits)
{
    QTcpServer mute; // takes connections and never says a word
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost));
    struct Case
    {
        const char* name;
        bool toMute;
        // Asked from the timer until it is true, so the cancel comes at the intended wait and not
        // before it.
        std::function<bool()> waiting; // the request has reached the wait to be cancelled
    };
    // Taken once before the loop. The first case talks to mute and adds nothing to the stub, so a
    // larger count in the second case means that the stub has read that case's request.
    const qsizetype requestsBefore = stub.Requests().size();
    const Case cases[] = {
        {"in the handshake", true, [&mute] { return mute.hasPendingConnections(); }},
        {"for the reply", false, [&] { return stub.Requests().size() > requestsBefore; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.toMute)
            stub.Write(QStringLiteral("control-silence"), "1");
        TRelaySettings s = stub.Settings();
        // Only the port changes. The TCP connection is accepted, and the client then waits for a
        // TLS answer that never comes.
        if (c.toMute)
            s.Port = mute.serverPort();
        s.ConnectTimeoutMs = 120000;
        s.ReadTimeoutMs = 120000;
        TRelayClient client(s);
        bool cancelled = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // The timer goes on firing after the cancel, so the flag keeps Cancel to a single
            // call.
            if (!cancelled && c.waiting()) {
                cancelled = true;
                client.Cancel();
            }
        });
        // An interval of zero fires whenever the event loop has nothing else to do. The timer and
        // mute both live in this thread, so they make progress only while Request handles events.
        watch.start(0);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company())), TRelayOutcome::Cancelled);
        // Shows that the outcome came from the call in the timer and not from some other way out
        // of Request.
        EXPECT_TRUE(cancelled);
        EXPECT_LT(clock.elapsed(), 25000); // the silent stand-in gives up after 30 s
        // A cancelled client sends nothing more.
        EXPECT_EQ(client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company())), TRelayOutcome::Cancelled);
    }
}

TEST_F(RelayTest, ALineThatNeverEndsFailsWithinBoundedMemory)
{
    // Without a cap the flood fills the address space long before the read time-out.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, which runs this test from
    // its beginning, so the fixture and this write are repeated there.
    stub.Write(QStringLiteral("control-flood"), "1");
    // The limit of 256 MiB applies to the child process alone. The child leaves through _Exit,
    // without exit handlers, and gives 0 only for ExchangeFailed; a crash or an abort for lack of
    // memory ends it differently and fails the test.
    EXPECT_EXIT(
        {
            LimitAddressSpaceGrowth(256u << 20);
            TRelaySettings s = stub.Settings();
            s.ReadTimeoutMs = 60000;
            TRelayClient client(s);
            const TRelayOutcome outcome = client.Request(FolderListRequest(QStringLiteral("SN123"), 1, 0, company()));
            std::_Exit(outcome == TRelayOutcome::ExchangeFailed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
