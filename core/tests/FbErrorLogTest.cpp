/*
 * Checks what becomes of a database error: the two-line record in the log files, the Japanese
 * status text chosen by error code, the box shown to the operator, and the request to end the
 * program. Most tests hand a made-up FbError to FbErrorLog, then read the log back from LOGDIR and
 * compare the messages the fixture's recorder caught. The rest call the text functions directly,
 * or occupy a log name and follow the record to the fallback folder. SystemDef, ConnectMode and
 * ConnectionLost are shared by the whole program, so each fixture test counts on SetUp putting
 * them back before it starts.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/testsupport/DmTest.h"
#include "tools/testsupport/PlantedLink.h"
#include "platform/text/tests/FileModeOf.h"
#include "platform/text/tests/PlantedSocket.h"
#include "core/FolderUtils.h"
#include "core/TSystemDef.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"

namespace {

using FbErrorLogTest = DmTest;

// The tail that tells the operator to restart. It is compared character by character, so its two
// leading carriage returns and the one at its end are part of the expectation.
const QString kRestart = QStringLiteral("\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。"
                                        "（[OK]後、何回かメッセージが表示される場合があります）\r"
                                        "アプリケーションが終了しましたら再起動して下さい。\r");
// Has to stay below kRestart: objects at namespace scope in one file are initialised in order of
// definition, and this one copies the other. The closing note about shared data belongs to
// ConnectMode 0, which SetUp sets; the client-server test expects its box to end with kRestart
// alone.
const QString kNetworkLost = QStringLiteral("何らかの原因でネットワークが物理的に切断されている か "
                                            "Firebirdサービス(RDBMS)との通信が切断されました。")
                             + kRestart + QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");

TEST_F(FbErrorLogTest, RecordLinesAndLastRecordCopy)
{
    SystemDef().HOSTNAME = QStringLiteral("SRV1");
    SystemDef().OPNO = 100000010;
    ASSERT_TRUE(d->fnAccDatConnected(QStringLiteral("127.0.0.1"), QString(), false));
    FbErrorLog(FbError(QStringLiteral("first failure"), 335544665, -803), QStringLiteral("TDM.First"), QString());
    FbErrorLog(FbError(QStringLiteral("second failure"), 335544345, -901), QStringLiteral("TDM.Second"), QString());

    // A record is two lines, a header and an "Error=" line, so two errors leave four lines in the
    // .log.
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 4);
    // The serial number and both versions are expected to be empty, with their labels still in
    // place. The group takes everything between "SRV1:" and ",DataVer=", which is the path of the
    // database.
    const QRegularExpression head(QStringLiteral(
        "^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2},PC01,100000010,Serial=,AppVer=,DBName=SRV1:(.*),DataVer=$"));
    const QRegularExpressionMatch m = head.match(log[0]);
    ASSERT_TRUE(m.hasMatch()) << log[0].toStdString();
    EXPECT_EQ(m.captured(1), folder.AccountingDatabase(1));
    EXPECT_EQ(log[1], QStringLiteral("Error=TDM.First [335544665] (-803) "
                                     "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）,first failure"));
    EXPECT_EQ(log[3], QStringLiteral("Error=TDM.Second [335544345] (-901) "
                                     "（NO WAIT トランザクションのロックが衝突しています）,second failure"));
    EXPECT_EQ(logLines(logFile("txt")), log.mid(2));
    EXPECT_TRUE(messages.shown.empty()); // empty messages show nothing
}

// The record names the server once, whether the data set's connection is to a file of this
// computer or through the server.
TEST_F(FbErrorLogTest, TheRecordNamesTheServerOnce)
{
    // The second case already carries the host in its database name; putting HOSTNAME in front
    // again would give localhost/3051:localhost/3051:/data/0001/qxacc.fdb.
    struct Case { const char* name; QString host, databaseName, expected; };
    const Case cases[] = {
        {"a file of this computer", QStringLiteral("SRV1"), QStringLiteral("/data/0001/qxacc.fdb"),
         QStringLiteral("DBName=SRV1:/data/0001/qxacc.fdb,")},
        {"through the server", QStringLiteral("localhost/3051"), QStringLiteral("localhost/3051:/data/0001/qxacc.fdb"),
         QStringLiteral("DBName=localhost/3051:/data/0001/qxacc.fdb,")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The .log grows with each record, so without this the second pass would read the first
        // case's header in log[0].
        QFile::remove(logFile("log"));
        SystemDef().HOSTNAME = c.host;
        // Nothing is connected here; setting the name is enough, because the header takes the path
        // from the database component and not from an open connection.
        d->IBDatabaseDAT.SetDatabaseName(c.databaseName);
        FbErrorLog(FbError(QStringLiteral("failure"), 335544345, -901), QStringLiteral("TDM.Any"), QString());
        const QStringList log = logLines(logFile("log"));
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log[0].contains(c.expected)) << log[0].toStdString();
    }
}

TEST_F(FbErrorLogTest, UniqueKeyViolationShowsCodeMessageAndStatusText)
{
    // The box is built in a fixed order: the caller's text, the detail heading, the error code,
    // the server's message, and last the status text. The SQL code goes to the log but not into
    // the box.
    FbErrorLog(FbError(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint"), 335544665, -803),
               QStringLiteral("TDM.Save"), QStringLiteral("保存に失敗しました。"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first,
              QStringLiteral("保存に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544665\r"
                             "violation of PRIMARY or UNIQUE KEY constraint\r"
                             "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"));
    EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
    // An ordinary error such as a duplicate key leaves the program running; only the loss of the
    // connection or a broken server asks for its end.
    EXPECT_EQ(messages.terminateRequests, 0);
}

// An exception a stored routine raises: the box and the log name it in the status text,
// never leave its place empty.
TEST_F(FbErrorLogTest, ARaisedExceptionIsNamedInTheStatusText)
{
    ASSERT_TRUE(d->fnAccDatConnected(QStringLiteral("127.0.0.1"), QString(), false));
    FbTransaction tr(d->IBDatabaseDAT, FbTransaction::Concurrency);
    tr.StartTransaction();
    FbQuery(tr, QStringLiteral("CREATE EXCEPTION E_QXTEST '残高が足りません'")).ExecQuery();
    // The new exception has to be committed before it is used, since Firebird carries out such
    // definitions at commit. The block that raises it then runs in a second transaction.
    tr.Commit();
    tr.StartTransaction();
    try {
        FbQuery(tr, QStringLiteral("EXECUTE BLOCK AS BEGIN EXCEPTION E_QXTEST; END")).ExecQuery();
        // Leaves the test at once, so a block that raises nothing cannot slip through to the
        // checks on the box and the log.
        FAIL() << "no exception";
    } catch (const FbError& e) {
        EXPECT_EQ(e.IscErrorCode(), 335544517);
        FbErrorLog(e, QStringLiteral("TDM.Raise"), QStringLiteral("更新に失敗しました。"));
    }
    // A failed statement does not end its transaction in Firebird, so it is still open here and
    // has to be closed by hand.
    tr.Rollback();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.endsWith(QStringLiteral("\r（例外 <\"E_QXTEST\">）")))
        << messages.shown[0].first.toStdString();
    // The exception's own text comes with the server's message, while its name stands in the
    // status text; the operator needs both.
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("残高が足りません")));
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.Raise [335544517] (-836) （例外 <\"E_QXTEST\">）,")))
        << log[1].toStdString();
}

// The first argument of the error fills the place in the text, as <"SP_X">; later ones, such as
// "boom", are not shown. When there is no name, the place goes together with one space: "（例外
// <...>）" becomes "（例外）", and the procedure text keeps a single space before "は".
TEST(FbStatusText, NamesFillTheirPlacesAndAPlaceWithoutANameGoes)
{
    const struct
    {
        const char* name;
        long code;
        QStringList arguments;
        const char* text;
    } cases[] = {
        {"exception with its name and text", 335544517, {QStringLiteral("E_STOCK"), QStringLiteral("boom")},
         "（例外 <\"E_STOCK\">）"},
        {"exception without a name", 335544517, {}, "（例外）"},
        {"procedure not defined", 335544511, {QStringLiteral("SP_X")}, "（プロシージャ <\"SP_X\"> は定義されていません）"},
        {"procedure not defined, no name", 335544511, {}, "（プロシージャ は定義されていません）"},
        {"a text without a place keeps its names out", 335544665, {QStringLiteral("PK_X")},
         "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
        {"code without a text", 335544721, {QStringLiteral("x")}, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FbStatusText(FbError(QStringLiteral("m"), c.code, -836, c.arguments)), QString::fromUtf8(c.text));
    }
}

struct StatusCase
{
    // The texts are plain UTF-8 literals and are turned into QString at the comparison.
    const char* name;
    long code;
    int sqlCode;
    const char* text;
};

// Two codes count only together with one SQL code: 335544788 needs -901 and 336330817 needs -902.
// With the other SQL code they are treated like unknown codes. A code without a text gives one
// space, not an empty string, and the log line relies on that.
const StatusCase kStatusCases[] = {
    {"network error has no text", 335544721, -902, " "},
    {"code outside the table", 335544999, -901, " "},
    {"owner-only code with its SQL code", 335544788, -901,
     "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
    {"owner-only code with another SQL code", 335544788, -902, " "},
    {"full-width directory code with its SQL code", 336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
    {"full-width directory code with another SQL code", 336330817, -901, " "},
    {"overwrite refused", 336330766, -901, "（データベースの上書きはできません。）"},
    {"deadlock", 335544336, -913, "（デッドロック：変更できません。）"},
};

TEST(FbErrorMessage, StatusTexts)
{
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FbErrorMessage(c.code, c.sqlCode), QString::fromUtf8(c.text));
    }
}

TEST_F(FbErrorLogTest, UnknownCodeLogsASpace)
{
    FbErrorLog(FbError(QStringLiteral("odd"), 335544999, -901), QStringLiteral("TDM.Odd"), QString());
    const QStringList log = logLines(logFile("txt"));
    ASSERT_EQ(log.size(), 2);
    // Two spaces stand before the comma: one separates the fields, the other is the status text of
    // an unknown code.
    EXPECT_EQ(log[1], QStringLiteral("Error=TDM.Odd [335544999] (-901)  ,odd"));
}

TEST_F(FbErrorLogTest, NetworkErrorWithoutReconnectIsOnlyLogged)
{
    // The final false turns the reconnect off. The network code then writes its two log lines and
    // does nothing more: the text passed in is not shown, and ConnectionLost stays false so that
    // later errors are still handled.
    FbErrorLog(FbError(QStringLiteral("Unable to complete network request"), 335544721, -902),
               QStringLiteral("TDM.fnAccDefConnected"), QStringLiteral("システムデータベースの接続処理に失敗しました。"), false);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(logLines(logFile("log")).size(), 2);
    EXPECT_FALSE(ConnectionLost);
}

TEST_F(FbErrorLogTest, NetworkErrorReconnectsSilentlyWhenTheDatabasesAreBack)
{
    // Both databases are opened first, so that the handler has connections to bring back. The call
    // below leaves the last argument at its default, which allows the reconnect.
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    FbErrorLog(FbError(QStringLiteral("Error reading data from the connection"), 335544721, -902),
               QStringLiteral("TDM.fnGetSysDef"), QStringLiteral("システム情報の取得に失敗しました。"));
    // The text passed in must not appear, because a successful reconnect leaves the operator
    // nothing to do.
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(ConnectionLost);
    EXPECT_TRUE(d->IBDatabaseDEF.Connected());
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
}

TEST_F(FbErrorLogTest, FailedReconnectShowsTheNetworkMessageTwiceAndSilencesTheHandler)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    // Changed only after both connects have succeeded: the open connections do not need the
    // folder, but the reconnect looks for the system database there and fails.
    SystemDef().SYSDIR = folder.Root() + QStringLiteral("/gone"); // the system database cannot come back
    FbErrorLog(FbError(QStringLiteral("connection lost"), 335544721, -902), QStringLiteral("TDM.fnGetSysDef"),
               QStringLiteral("システム情報の取得に失敗しました。"));
    // The failed reconnect reports its own connect failure (here a missing file,
    // not a network error), then the network message comes twice.
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
    EXPECT_EQ(messages.shown[1].first, kNetworkLost);
    EXPECT_EQ(messages.shown[2].first, kNetworkLost);
    EXPECT_TRUE(ConnectionLost);
    // Only a lower bound, since the message comes twice and the number of requests is not what
    // this test fixes.
    EXPECT_GE(messages.terminateRequests, 1);

    // Once ConnectionLost is set, the handler returns without a box or a record even for an error
    // that has nothing to do with the network, here a duplicate key. The line count is taken
    // beforehand to show that the log stands still.
    const int lines = logLines(logFile("log")).size();
    FbErrorLog(FbError(QStringLiteral("later"), 335544665, -803), QStringLiteral("TDM.Later"), QStringLiteral("later"));
    EXPECT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(logLines(logFile("log")).size(), lines);
}

TEST_F(FbErrorLogTest, NoSharedDataNoteOutsideStandAloneMode)
{
    // This code takes the restart path as well, but with its own status text in front. The
    // caller's "x" does not appear in the box.
    ConnectMode = cmClientServer;
    FbErrorLog(FbError(QStringLiteral("bugcheck"), 335544333, -902), QStringLiteral("TDM.X"), QStringLiteral("x"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, QStringLiteral("（isc 内部のソフトウェア一貫性チェック）") + kRestart);
    EXPECT_TRUE(ConnectionLost);
    EXPECT_EQ(messages.terminateRequests, 1);
}

TEST_F(FbErrorLogTest, UnwritableLogStillShowsTheMessage)
{
    // The log folder's place is taken by a file.
    QFile blocker(SystemDef().LOGDIR);
    // A path below a regular file fails for every account, root included, which a write-protected
    // folder would not ensure.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    FbErrorLog(FbError(QStringLiteral("boom"), 335544345, -901), QStringLiteral("TDM.Y"), QStringLiteral("更新に失敗しました。"));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("更新に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544345")));
}

// A link planted in the shared log folder for either log file leads nowhere: what it names keeps
// its bytes, the records go to this account's runtime folder, and the operator is told once.
TEST_F(FbErrorLogTest, ALinkPlantedForTheLogIsNotWrittenThrough)
{
    const char* planted[] = {"log", "txt"};
    const QString runtime = ErrorLogFallbackFolder();
    const QString elsewhere = runtime + QStringLiteral("/ErrFbAccess.log");
    ASSERT_TRUE(QDir().mkpath(SystemDef().LOGDIR));
    // One name is planted per pass, so the other log file stays usable. A single refused name is
    // enough to send the record to the fallback folder, and a refused .txt ends up in the .log
    // there too.
    for (const char* ext : planted) {
        SCOPED_TRACE(ext);
        const PlantedLink link(logFile(ext));
        ASSERT_TRUE(link.Planted());
        // The fallback folder belongs to the account, not to this test, and may hold records of
        // earlier runs. The checks therefore count from the number of lines found beforehand.
        const qsizetype recordsBefore = QFileInfo::exists(elsewhere) ? logLines(elsewhere).size() : 0;
        messages.shown.clear();

        // Two records are written because one could not show that the warning comes only once.
        WriteErrorLog(QStringLiteral("TDM.First"), QStringLiteral("first"));
        WriteErrorLog(QStringLiteral("TDM.Second"), QStringLiteral("second"));

        EXPECT_TRUE(link.Untouched());
        const QStringList records = logLines(elsewhere);
        // Two records of two lines each. Their "Error=" lines sit at offsets 1 and 3, and carry
        // code 0 because no FbError is involved.
        ASSERT_EQ(records.size(), recordsBefore + 4);
        EXPECT_EQ(FileModeOf(elsewhere), 0600);
        EXPECT_TRUE(records.at(recordsBefore + 1).startsWith(QStringLiteral("Error=TDM.First [0]")));
        EXPECT_TRUE(records.at(recordsBefore + 3).startsWith(QStringLiteral("Error=TDM.Second [0]")));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtWarning);
        EXPECT_EQ(messages.shown[0].first,
                  QStringLiteral("エラーログ(%1)は、リンクか、この利用者の通常のファイルでないため、書き込みませんでした。\r"
                                 "記録は %2 のエラーログに書き込みます。")
                      .arg(logFile(ext), runtime));
        // Removes the link itself, not its target, so the next pass starts with a free name in the
        // same folder.
        ASSERT_TRUE(QFile::remove(logFile(ext)));
    }
}

// A FIFO (that nobody reads, or that a reader holds) or a socket planted at either log name
// takes no record: the records go to this account's runtime folder, and the operator is told once.
TEST_F(FbErrorLogTest, AFifoOrASocketAtALogNameTakesNoRecord)
{
    enum class Kind { Fifo, ReadFifo, Socket };
    const struct
    {
        const char* name;
        const char* ext;
        Kind kind;
    } cases[] = {
        {"a FIFO nobody reads at the .log", "log", Kind::Fifo},
        {"a FIFO a reader holds at the .log", "log", Kind::ReadFifo},
        {"a socket at the .log", "log", Kind::Socket},
        {"a FIFO nobody reads at the .txt", "txt", Kind::Fifo},
        {"a socket at the .txt", "txt", Kind::Socket},
    };
    const QString runtime = ErrorLogFallbackFolder();
    const QString elsewhere = runtime + QStringLiteral("/ErrFbAccess.log");
    // Kept as the base for every case, so that the folders lie side by side as 1 to 5 and not one
    // inside the other.
    const QString logs = SystemDef().LOGDIR;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A log folder of each case's own: each refused file is told once in the program's life.
        SystemDef().LOGDIR = JoinPath(logs, QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(SystemDef().LOGDIR));
        const QByteArray name = QFile::encodeName(logFile(c.ext));
        int reader = -1;
        std::unique_ptr<PlantedSocket> socket;
        if (c.kind == Kind::Socket) {
            // Held until the end of the pass, so the socket is still bound while the records are
            // written and the name is examined.
            socket = std::make_unique<PlantedSocket>(name);
            ASSERT_TRUE(socket->Bound());
        } else {
            ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
            // Opening a FIFO to write without blocking fails by itself when nobody reads it. With
            // a reader it would succeed, so this case shows that the kind of file is checked.
            // O_NONBLOCK lets the reader open without waiting for a writer.
            if (c.kind == Kind::ReadFifo)
                reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        }
        const qsizetype recordsBefore = QFileInfo::exists(elsewhere) ? logLines(elsewhere).size() : 0;
        messages.shown.clear();

        WriteErrorLog(QStringLiteral("TDM.First"), QStringLiteral("first"));
        WriteErrorLog(QStringLiteral("TDM.Second"), QStringLiteral("second"));

        const QStringList records = logLines(elsewhere);
        ASSERT_EQ(records.size(), recordsBefore + 4);
        EXPECT_TRUE(records.at(recordsBefore + 3).startsWith(QStringLiteral("Error=TDM.Second [0]")));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first,
                  QStringLiteral("エラーログ(%1)は、リンクか、この利用者の通常のファイルでないため、書き込みませんでした。\r"
                                 "記録は %2 のエラーログに書き込みます。")
                      .arg(logFile(c.ext), runtime));
        struct stat st {};
        // Uses lstat so that a link put in its place would show up as a link and not as its
        // target.
        ASSERT_EQ(::lstat(name.constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)); // left as it was
        if (reader >= 0) {
            char byte;
            // A byte would give 1. An empty FIFO gives 0 without a writer, or -1 while a writer
            // has it open.
            EXPECT_LE(::read(reader, &byte, 1), 0); // nothing reached a reader
            ::close(reader);
        }
    }
    SystemDef().LOGDIR = logs;
}

TEST(FnShowError, JoinsMessageAndDetail)
{
    MessageRecorder rec;
    // With neither a message nor a detail there is no box at all, so the two calls that follow
    // account for both entries.
    fnShowError(QString(), QString());
    EXPECT_TRUE(rec.shown.empty());
    fnShowError(QStringLiteral("失敗"), QString());
    fnShowError(QStringLiteral("失敗"), QStringLiteral("理由"), TMsgDlgType::mtWarning);
    ASSERT_EQ(rec.shown.size(), 2u);
    EXPECT_EQ(rec.shown[0].first, QStringLiteral("失敗"));
    EXPECT_EQ(rec.shown[1].first, QStringLiteral("失敗\r\r[詳細情報]\r理由"));
    EXPECT_EQ(rec.shown[1].second, TMsgDlgType::mtWarning);
}

// The text is taken as it is: one that ends in a carriage return gets two more before the heading,
// three in all. With a detail alone the box starts with those two. OK is the only button in every
// case.
TEST(ShowErrorWithDetail, TextThenDetailBlockAndNothingWhenBothAreEmpty)
{
    struct Case { const char* name; QString text, detail; QString shown; TMsgDlgType type; };
    const Case cases[] = {
        {"text only", QStringLiteral("接続に失敗しました。"), QString(), QStringLiteral("接続に失敗しました。"),
         TMsgDlgType::mtError},
        {"text and detail", QStringLiteral("基本情報の取得に失敗しました。\r"), QStringLiteral("file is locked"),
         QStringLiteral("基本情報の取得に失敗しました。\r\r\r[詳細情報]\rfile is locked"), TMsgDlgType::mtError},
        {"detail only", QString(), QStringLiteral("理由"), QStringLiteral("\r\r[詳細情報]\r理由"),
         TMsgDlgType::mtWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each pass, so that exactly one entry is expected every time.
        MessageRecorder rec;
        std::vector<int> buttons;
        rec.onShown = [&](const TMessage& m) { buttons = m.results; };
        ShowErrorWithDetail(c.text, c.detail, c.type);
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_EQ(rec.shown[0].first, c.shown);
        EXPECT_EQ(rec.shown[0].second, c.type);
        EXPECT_EQ(buttons, std::vector<int>{mrOk});
    }
    MessageRecorder rec;
    ShowErrorWithDetail(QString(), QString(), TMsgDlgType::mtError);
    EXPECT_TRUE(rec.shown.empty());
}

} // namespace

namespace {

// Walks the codes from one below the first range to one above the last, so a text added or lost at
// an edge is noticed. The ranges hold 58+5+1+10+14+4+16+7+17+36+196 = 364 codes.
TEST(FbErrorMessage, CoveredCodeRangesOnly)
{
    const std::pair<long, long> covered[] = {
        {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386}, {335544388, 335544397},
        {335544403, 335544416}, {335544418, 335544421}, {335544424, 335544439}, {335544441, 335544447},
        {335544451, 335544467}, {335544469, 335544504}, {335544506, 335544701}};
    int rows = 0;
    for (long code = 335544320; code <= 335544702; ++code) {
        bool inside = false;
        for (const auto& [first, last] : covered)
            inside = inside || (code >= first && code <= last);
        const QString text = FbErrorMessage(code, -901);
        SCOPED_TRACE(code);
        if (inside) {
            ++rows;
            EXPECT_TRUE(text.startsWith(QStringLiteral("（")) && text.endsWith(QStringLiteral("）")));
        } else {
            EXPECT_EQ(text, QStringLiteral(" "));
        }
    }
    EXPECT_EQ(rows, 364); // with the three codes outside this range, 367 rows
    EXPECT_EQ(FbErrorMessage(335544721, -902), QStringLiteral(" "));
}

} // namespace

// Without a runtime folder (an ssh session, a scheduled job) a refused record goes to a folder of
// this account alone in its cache folder, never to the shared temporary folder, where another
// account's file at the same name would take it.
TEST(ErrorLogFallbackFolder, WithoutARuntimeFolderAFolderOfThisAccountAlone)
{
    // The result is null when the variable is not set and empty when it is set to nothing. The
    // loop below uses this to remove a variable or put its old value back.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    QTemporaryDir home;
    qunsetenv("XDG_RUNTIME_DIR");
    // The cache folder does not exist yet, so the function has to create it along with its own
    // folder inside.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    const QString folder = ErrorLogFallbackFolder();
    // Put back before the checks, so the rest of the program's tests see the real environment
    // again whatever the outcome.
    for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", runtime}, std::pair{"XDG_CACHE_HOME", cache}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    EXPECT_EQ(folder, home.filePath(QStringLiteral("cache/qxlog")));
    EXPECT_EQ(FileModeOf(folder), 0700);
}
