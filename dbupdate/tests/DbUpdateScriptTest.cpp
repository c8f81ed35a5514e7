// The script frame every update step writes and the isql runner's result codes, with a
// stand-in isql that keeps what it was given.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <stdexcept>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/TSystemDef.h"
#include "dbupdate/IsqlRunner.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/SystemDbUpdateProcs.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "platform/text/Cp932.h"
#include "tools/fixture/Fixture.h"

namespace {

using ScriptFrameTest = DbUpdateTest;
using IsqlRunnerTest = DbUpdateTest;

// isql's echo of the read-back query, then its answer for a database at 9.0.4.
const QByteArray kReadBackEcho = "SET LIST ON;\nSELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 AS STORED_VERSION "
                                 "FROM VERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC;\n";
// The table name ErrorCodes puts the word Error into a good script's echo, so a run judged by
// searching for that word would fail here.
const QByteArray kBody = "CONNECT '/x/qxaccdef.fdb';\nCREATE TABLE ErrorCodes (N INTEGER);\nCOMMIT;\n";
// The answer is fixed at 9.0.4, so only a script stamped 9.0.4 finds its own version in the
// read-back.
const QByteArray kGoodOutput = kBody + kReadBackEcho + "\nSTORED_VERSION                  9.0.4\n\n\nEXIT;\n";
// Four lines with the Statement failed line third; the log test counts on both.
const QByteArray kFailedOutput = "CONNECT '/x/qxaccdef.fdb';\nALTER TABLE NOSUCH ADD X INTEGER;\n"
                                 "Statement failed, SQLSTATE = 42S02\nTable unknown\n";

struct ConnectCase
{
    const char* name;
    TConnectMode mode;
    QString host;
    bool goGlobal;
    // The whole third line of the script, with the database path already filled in.
    QString connectLine;
};

// Shows the order of choice for the CONNECT line: in client/server mode a host name gives
// 'dbsv:path', an empty host with go-global leaves the bare colon, and stand-alone mode writes the
// plain path even though a host name is set.
TEST_F(ScriptFrameTest, ConnectionLineFollowsHostThenGoGlobal)
{
    const QString path = folder.SysDir() + QStringLiteral("/qxaccdef.fdb");
    const ConnectCase cases[] = {
        {"host beats go-global", cmClientServer, QStringLiteral("dbsv"), true, QStringLiteral("CONNECT 'dbsv:%1';").arg(path)},
        {"go-global without a host", cmClientServer, QString(), true, QStringLiteral("CONNECT ':%1';").arg(path)},
        {"stand-alone ignores the computer's own name", cmStandAlone, QStringLiteral("PC01"), false,
         QStringLiteral("CONNECT '%1';").arg(path)},
    };
    for (const ConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.mode;
        SystemDef().HOSTNAME = c.host;
        SystemDef().GOGLOBAL = c.goGlobal;
        const TDbUpdateScript s(TDbUpdateScript::System, 0, 3, 1, false);
        const QStringList lines = Cp932::ToUnicode(s.Text()).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines[2], c.connectLine);
    }
}

// Compares the script of step 3.0.7 byte for byte after decoding, including CRLF line ends. The
// step passes false as its last argument, so no SET NAMES line follows CONNECT.
TEST_F(ScriptFrameTest, WholeScriptOfAFixedStep)
{
    TDbUpdateScript s(TDbUpdateScript::System, 3, 0, 7, false);
    s.AddResource(QStringLiteral(":/dbupdate/sys307.sql"));
    QString text = Cp932::ToUnicode(s.Text());
    // The time of the run appears twice, in the heading comment and in the MEMO value of the
    // stamp. Both become <now> so that the text can be compared.
    text.replace(QRegularExpression(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d")), QStringLiteral("<now>"));
    // The six updates rotate page numbers by way of 100, 110 and 120: 10 ends as 11, 11 as 12 and
    // 12 as 10. Without the detour, rows just moved from 10 to 11 would be caught again by the
    // update of 11.
    const QString expected = QStringLiteral(
        "/* <now>,PC01,100000010 */\r\n"
        "\r\n"
        "CONNECT '%1/qxaccdef.fdb';\r\n"
        "UPDATE JOBCONTROL SET PAGENO=100 WHERE (LEVELNO>1000) AND (PAGENO=10);\r\n"
        "UPDATE JOBCONTROL SET PAGENO=110 WHERE (LEVELNO>1000) AND (PAGENO=11);\r\n"
        "UPDATE JOBCONTROL SET PAGENO=120 WHERE (LEVELNO>1000) AND (PAGENO=12);\r\n"
        "UPDATE JOBCONTROL SET PAGENO=12 WHERE (LEVELNO>1000) AND (PAGENO=110);\r\n"
        "UPDATE JOBCONTROL SET PAGENO=11 WHERE (LEVELNO>1000) AND (PAGENO=100);\r\n"
        "UPDATE JOBCONTROL SET PAGENO=10 WHERE (LEVELNO>1000) AND (PAGENO=120);\r\n"
        "COMMIT;\r\n"
        "INSERT INTO VERSION(MAJOR,MINOR1,MINOR2,MEMO) VALUES(3,0,7,'<now>');\r\n"
        "COMMIT;\r\n"
        "SET LIST ON;\r\n"
        "SELECT FIRST 1 MAJOR || '.' || MINOR1 || '.' || MINOR2 AS STORED_VERSION FROM VERSION "
        "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC;\r\n"
        "EXIT;\r\n").arg(folder.SysDir());
    EXPECT_EQ(text, expected);
}

// An accounting script stamps a table that keeps a single row: MATCHING (REC) makes the statement
// overwrite the row with REC=1 if it is there and insert it otherwise. The read-back therefore
// asks for REC=1 and needs no ordering, unlike the system script.
TEST_F(ScriptFrameTest, AccountingStampIsAnUpsertOfRowOne)
{
    TDbUpdateScript s(TDbUpdateScript::Accounting, 10, 0, 0, true);
    const QString text = Cp932::ToUnicode(s.Text());
    EXPECT_TRUE(text.contains(QStringLiteral("CONNECT '%1/qxacc.fdb';\r\nSET NAMES SJIS_0208;\r\n").arg(folder.DataSetFolder(1))));
    EXPECT_TRUE(text.contains(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO)\r\n"
                                             "VALUES(1,10,0,0,'")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("MATCHING (REC);\r\nCOMMIT;\r\n"
                                             "SET LIST ON;\r\n"
                                             "SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 AS STORED_VERSION "
                                             "FROM ACCVERSION WHERE REC=1;\r\nEXIT;\r\n")));
}

// A shipped file is looked up under SQLDIR in a folder named from the version digits run together,
// so 10.0.0 gives 1000.
TEST_F(ScriptFrameTest, ShippedFilesComeFromTheVersionFolderWithoutEmptyLines)
{
    QTemporaryDir sql;
    SystemDef().SQLDIR = sql.path();
    QDir(sql.path()).mkpath(QStringLiteral("1000"));
    QFile f(sql.path() + QStringLiteral("/1000/qxzup01.sql"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Holds an empty line in the middle, a line of three spaces, an indented line and an empty
    // line at the end, to tell empty lines from blank ones.
    f.write("UPDATE A SET B=1;\r\n\r\n   \r\n\tCOMMIT;\r\n\r\n");
    f.close();

    TDbUpdateScript s(TDbUpdateScript::Accounting, 10, 0, 0, true);
    EXPECT_EQ(s.VersionFolder(), sql.path() + QStringLiteral("/1000"));
    EXPECT_TRUE(s.AddShippedFile(QStringLiteral("qxzup01.sql")));
    // A file that is not there is reported by false and adds nothing: in the text below, the stamp
    // follows directly on the first file's COMMIT.
    EXPECT_FALSE(s.AddShippedFile(QStringLiteral("qxzup02.sql")));
    // Only lines of zero length are dropped. The line of three spaces and the leading tab come
    // through unchanged.
    EXPECT_TRUE(s.Text().contains("SET NAMES SJIS_0208;\r\nUPDATE A SET B=1;\r\n   \r\n\tCOMMIT;\r\nUPDATE OR INSERT"));
}

TEST(SqlQuote, DoublesQuotesAndRefusesControlCharacters)
{
    EXPECT_EQ(sqlQuote(QStringLiteral("/data/O'Neil")), QStringLiteral("'/data/O''Neil'"));
    EXPECT_EQ(sqlQuote(QString()), QStringLiteral("''"));
    // Doubling quotes does not help against a line break, which would split the literal over two
    // script lines, so such a value is refused with an exception.
    EXPECT_THROW(sqlQuote(QStringLiteral("/data\n';DROP TABLE X;")), std::invalid_argument);
}

// One update step, called through its function pointer, and whether its script should carry SET
// NAMES.
struct SetNamesCase
{
    const char* name;
    int (*proc)();
    bool setNames;
};

// Runs real step functions on both sides of the change. Their results are not checked, because the
// stub answers 9.0.4 whichever step runs; only the script it received counts.
TEST_F(ScriptFrameTest, SetNamesFromStep402On)
{
    useStubIsql(kGoodOutput, 0);
    const SetNamesCase cases[] = {
        {"0.3.1", SystemDbUpdate031, false},
        {"4.0.0", SystemDbUpdate400, false},
        {"4.0.2", SystemDbUpdate402, true},
        {"9.0.4", SystemDbUpdate904, true},
    };
    for (const SetNamesCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.proc();
        const QStringList lines = stubScript().split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("CONNECT ")));
        // SET NAMES, when present, stands directly after CONNECT. Comparing the match with the
        // flag also catches a line that appears in an older step.
        EXPECT_EQ(lines[3] == QStringLiteral("SET NAMES SJIS_0208;"), c.setNames);
    }
}

// The stored procedure call goes into the script of step 1.0.1 only in client/server mode;
// otherwise the step just records its version.
TEST_F(ScriptFrameTest, Step101IsTheStampAloneUnlessClientServer)
{
    useStubIsql(kGoodOutput, 0);
    // Mixed case on purpose: the client/server script below must pass this folder in capitals, as
    // /SRV/DATA/SYS.
    SystemDef().SYSDIR = QStringLiteral("/srv/Data/Sys");
    ConnectMode = cmStandAlone;
    SystemDbUpdate101();
    EXPECT_FALSE(stubScript().contains(QStringLiteral("SP_DATALIST_UPDATE")));
    EXPECT_TRUE(stubScript().contains(QStringLiteral("VALUES(1,0,1,'<now>');")));

    ConnectMode = cmClientServer;
    SystemDef().HOSTNAME = QStringLiteral("dbsv");
    SystemDbUpdate101();
    EXPECT_TRUE(stubScript().contains(QStringLiteral("SELECT * FROM SP_DATALIST_UPDATE('/SRV/DATA/SYS');\r\nCOMMIT;")));
}

// These steps need a shipped file, and SQLDIR points to an empty folder. They must return 18
// before isql is started, which shows in the stub having recorded no arguments.
TEST_F(IsqlRunnerTest, MissingRequiredShippedFileIs18WithoutAScript)
{
    useStubIsql(kGoodOutput, 0);
    QTemporaryDir emptySql;
    SystemDef().SQLDIR = emptySql.path();
    for (auto proc : {SystemDbUpdate700, SystemDbUpdate704, SystemDbUpdate800, SystemDbUpdate802, SystemDbUpdate904}) {
        EXPECT_EQ(proc(), 18);
        EXPECT_TRUE(stubFile("args").isEmpty()) << "isql was started";
    }
    EXPECT_TRUE(messages.shown.empty() || !messages.contains(QStringLiteral("更新ファイル")));
}

// Success, 1, needs more than exit code 0: the output must hold no Statement failed line and the
// read-back must answer with exactly the version being stamped. Everything else in the table gives
// 16 and a message naming the version.
TEST_F(IsqlRunnerTest, ResultCodesFromIsqlsEndAndOutput)
{
    struct Case { const char* name; QByteArray output; int exitCode; int minor2; int result; };
    // The near misses matter most. An echoed query without an answer proves nothing, and 9.0.40
    // begins with 9.0.4, so comparing only the start of the version would accept it.
    const Case cases[] = {
        {"a good script whose echo holds Error", kGoodOutput, 0, 4, 1},
        {"exit 1 with Statement failed", kFailedOutput, 1, 4, 16},
        {"a Statement failed line with exit 0", kFailedOutput, 0, 4, 16},
        {"the stamp did not arrive", kGoodOutput, 0, 5, 16},
        {"no read-back: isql never reached the stamp", kBody + "EXIT;\n", 0, 4, 16},
        {"the read-back echoed but not answered", kBody + kReadBackEcho + "EXIT;\n", 0, 4, 16},
        {"a later version read back", kBody + kReadBackEcho + "STORED_VERSION                  9.0.40\n", 0, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up over the loop; without this, one case's failure message would be found
        // again in the next.
        messages.shown.clear();
        useStubIsql(c.output, c.exitCode);
        TDbUpdateScript s(TDbUpdateScript::System, 9, 0, c.minor2, true); // the fixture stands at 9.0.4
        EXPECT_EQ(s.Run(), c.result);
        if (c.result == 16) {
            EXPECT_TRUE(messages.contains(QStringLiteral("Ver 9.0.%1のデータベース更新に失敗しました。").arg(c.minor2)));
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
    }
}

// The real isql reads the stamp back: a body that leaves its terminator set swallows the
// stamp into an unfinished statement, one that ends isql never reaches it; either way the
// step fails with the version unchanged.
TEST_F(IsqlRunnerTest, TheRealIsqlReadsTheStampBack)
{
    // The body is the step's own SQL, which the script puts between its CONNECT and its stamp. The
    // version is what the database must hold afterwards.
    struct Case { const char* name; QStringList body; int result; const char* version; };
    const Case cases[] = {
        {"a body that ends its block", {QStringLiteral("SET TERM ^ ;"), QStringLiteral("CREATE PROCEDURE QX_P AS BEGIN END^"),
                                        QStringLiteral("SET TERM ; ^")}, 1, "9.0.5"},
        {"a body that leaves its terminator set", {QStringLiteral("SET TERM ^ ;"),
                                                   QStringLiteral("CREATE PROCEDURE QX_Q AS BEGIN END^")}, 16, "9.0.4"},
        {"a body that ends isql early, all clean", {QStringLiteral("COMMIT;"), QStringLiteral("EXIT;")}, 16, "9.0.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The first case succeeds and leaves 9.0.5 stored. Removing that row puts each case back
        // at 9.0.4, so that an unchanged version really means the stamp did not arrive.
        exec(QStringLiteral("DELETE FROM VERSION WHERE MAJOR = 9 AND MINOR1 = 0 AND MINOR2 = 5"));
        // The test gives up its own connection before isql opens the same database.
        d->IBDatabaseDEF.Close();
        TDbUpdateScript s(TDbUpdateScript::System, 9, 0, 5, true); // the fixture stands at 9.0.4
        for (const QString& line : c.body)
            s.Add(line);
        EXPECT_EQ(s.Run(), c.result);
        // Read from the database itself, so the result code is checked against what was really
        // stored. The failure message must appear exactly when the code is 16.
        EXPECT_EQ(systemVersion(), QLatin1String(c.version));
        EXPECT_EQ(messages.contains(QStringLiteral("Ver 9.0.5のデータベース更新に失敗しました。")), c.result == 16);
    }
}

// ErrDataup.txt holds the output of the last failed run only, while ErrDataup.log keeps adding.
TEST_F(IsqlRunnerTest, FailedOutputReplacesTxtAndGrowsLog)
{
    const QString txt = SystemDef().LOGDIR + QStringLiteral("/ErrDataup.txt");
    const QString log = SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log");
    useStubIsql(kFailedOutput, 1);
    TDbUpdateScript(TDbUpdateScript::System, 9, 0, 4, true).Run();
    useStubIsql("first\nsecond\nStatement failed, SQLSTATE = 42000\n", 1);
    TDbUpdateScript(TDbUpdateScript::System, 9, 0, 4, true).Run();

    EXPECT_EQ(logLines(txt), QStringList({QStringLiteral("first"), QStringLiteral("second"),
                                          QStringLiteral("Statement failed, SQLSTATE = 42000")}));
    const QStringList all = logLines(log);
    // Four lines from the first run and three from the second. The first run's Statement failed
    // line is at index 2, the second's at 4 + 2 = 6.
    ASSERT_EQ(all.size(), 7);
    EXPECT_EQ(all[2], QStringLiteral("Statement failed, SQLSTATE = 42S02"));
    EXPECT_EQ(all[6], QStringLiteral("Statement failed, SQLSTATE = 42000"));
}

TEST_F(IsqlRunnerTest, IsqlThatCannotStartIs17)
{
    QTemporaryDir noTools;
    // An empty program folder leaves no isql to start, which has its own code, 17, apart from the
    // 16 of a script that failed.
    SystemDef().PROGDIR = noTools.path();
    EXPECT_EQ(TDbUpdateScript(TDbUpdateScript::System, 9, 0, 4, true).Run(), 17);
    EXPECT_TRUE(messages.contains(QStringLiteral("ISQL.EXEが起動できません。\r処理を中止します。")));
}

// The password may reach isql through its environment only. It must not turn up in the arguments,
// the script, or the two log files, and the run is made to fail so that those logs are written.
TEST_F(IsqlRunnerTest, PasswordOnlyInTheChildsEnvironment)
{
    SystemDef().PASSWORD = QStringLiteral("s3cret-Pw");
    useStubIsql(kFailedOutput, 1);
    TDbUpdateScript(TDbUpdateScript::System, 9, 0, 4, true).Run();
    EXPECT_TRUE(stubFile("env").contains("ISC_PASSWORD=s3cret-Pw"));
    EXPECT_TRUE(stubFile("env").contains("ISC_USER=" + Fixture::User().toUtf8()));
    for (const QByteArray& where : {stubFile("args"), stubFile("script.sql")}) {
        // An empty recording would pass the next check without proving anything.
        EXPECT_FALSE(where.isEmpty());
        EXPECT_FALSE(where.contains("s3cret")) << where.constData();
    }
    for (const char* ext : {"txt", "log"}) {
        QFile f(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.") + QLatin1String(ext));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_FALSE(f.readAll().contains("s3cret"));
    }
    // The script's private folder is gone with the run.
    const QStringList args = QString::fromUtf8(stubFile("args")).split(QLatin1Char('\n'));
    // The stub records one argument per line, so the script's path is the entry after -i.
    const int i = static_cast<int>(args.indexOf(QStringLiteral("-i")));
    ASSERT_GE(i, 0);
    EXPECT_FALSE(QFile::exists(args[i + 1]));
    EXPECT_FALSE(QFileInfo(args[i + 1]).dir().exists());
    EXPECT_TRUE(args.contains(QStringLiteral("SJIS_0208")));
    EXPECT_TRUE(args.contains(QStringLiteral("-bail")));
}

// The program running a script through isql, started as a child by the test below and
// killed there while isql works.
TEST(IsqlChild, DISABLED_RunsAScript)
{
    const QString script = qEnvironmentVariable("QX_ISQL_SCRIPT");
    if (script.isEmpty())
        GTEST_SKIP() << "run by IsqlEndsWithTheProgram";
    TSystemDef& sd = SystemDef();
    sd.PROGDIR = QStringLiteral(QX_BIN_DIR);
    // The logs go beside the script, into the parent test's temporary folder.
    sd.LOGDIR = QFileInfo(script).path();
    sd.USER = qEnvironmentVariable("QX_ISQL_USER");
    sd.PASSWORD = qEnvironmentVariable("ISC_PASSWORD");
    // The check accepts any output, since the result is of no interest: the parent kills this
    // process while the call is still waiting, so coming back from it is the failure.
    ExecIsqlScript(script, QStringLiteral("9.9.9"), [](const QByteArrayList&) { return true; });
    ADD_FAILURE() << "isql ended on its own";
}

// The one child process of `parent` (read while the parent lives); 0 when there is none.
pid_t childOf(qint64 parent)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(parent));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly)) {
            const QByteArray text = children.readAll().trimmed();
            if (!text.isEmpty())
                return static_cast<pid_t>(text.split(' ').first().toInt());
        }
    }
    return 0;
}

// A program killed while a step's isql works takes isql with it: the real isql runs nothing
// of its script after the kill. isql catches SIGTERM and only cancels a statement under
// way, so the kill comes while it is between statements (waiting for a shell command).
TEST_F(IsqlRunnerTest, IsqlEndsWithTheProgram)
{
    // The marks show how far isql got: 'started' is committed before the wait, and 'after' can
    // only be written if isql goes on once the wait is over.
    exec(QStringLiteral("CREATE TABLE QX_MARKS (MARK VARCHAR(10))"));
    d->IBDatabaseDEF.Close();
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("qxzdataup.sql"));
    const QString waiting = dir.filePath(QStringLiteral("waiting"));
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The shell writes its process id to a .part file and renames it, so the waiting file never
    // appears half written. The exec turns the same process into sleep, so the id stays good for
    // ending it later.
    f.write(QStringLiteral("CONNECT '%1';\n"
                           "INSERT INTO QX_MARKS VALUES('started');\n"
                           "COMMIT;\n"
                           "SHELL echo $$ > '%2.part' && mv '%2.part' '%2' && exec sleep 30;\n"
                           "INSERT INTO QX_MARKS VALUES('after');\n"
                           "COMMIT;\n"
                           "EXIT;\n")
                .arg(folder.SystemDatabase(), waiting)
                .toUtf8());
    // Closing writes out the buffered text before the child process opens the script.
    f.close();

    QProcess program;
    StartChildTest(program, "IsqlChild.DISABLED_RunsAScript",
                   {{QStringLiteral("QX_ISQL_SCRIPT"), script},
                    {QStringLiteral("QX_ISQL_USER"), SystemDef().USER},
                    {QStringLiteral("ISC_PASSWORD"), SystemDef().PASSWORD}});
    ASSERT_TRUE(program.waitForStarted(-1));
    // Waits up to 2400 times 50 ms, that is two minutes, and stops at once with the child's output
    // if the child ends early.
    for (int i = 0; i < 2400 && !QFile::exists(waiting); ++i) {
        ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().constData();
        ::usleep(50000);
    }
    ASSERT_TRUE(QFile::exists(waiting)) << "isql never reached its wait";
    QFile shell(waiting);
    ASSERT_TRUE(shell.open(QIODevice::ReadOnly));
    const pid_t sleeper = static_cast<pid_t>(shell.readAll().trimmed().toInt());
    // Has to be read before the kill, because a dead program's entry in /proc no longer leads to
    // its children.
    const pid_t isql = childOf(program.processId());
    ASSERT_GT(isql, 0);
    // isql is a child of the program and not of this test, so it cannot be waited for directly. A
    // pidfd stays tied to this one process even if its number is used again, and becomes readable
    // when the process ends.
    const int isqlEnd = static_cast<int>(::syscall(SYS_pidfd_open, isql, 0));
    ASSERT_GE(isqlEnd, 0);

    // QProcess sends SIGKILL here, so the program gets no chance to stop isql itself.
    program.kill();
    ASSERT_TRUE(program.waitForFinished(-1));
    pollfd ended{isqlEnd, POLLIN, 0};
    // One ready descriptor means isql has ended; 0 means it was still running after 60 seconds.
    const bool gone = ::poll(&ended, 1, 60000) == 1;
    if (!gone)
        ::kill(isql, SIGKILL); // leave nothing of the test behind
    ::close(isqlEnd);
    // isql is dealt with first: if the sleep ended while isql still lived, isql would go on to the
    // next insert. The test for a positive id matters because kill with 0 would signal the test's
    // own process group.
    if (sleeper > 0)
        ::kill(sleeper, SIGKILL); // the shell command isql was waiting for
    EXPECT_TRUE(gone) << "isql outlived the program that started it";
    EXPECT_EQ(column(QStringLiteral("SELECT MARK FROM QX_MARKS")), QStringList({QStringLiteral("started")}));
}

} // namespace
