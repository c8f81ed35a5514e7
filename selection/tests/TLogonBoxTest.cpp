/*
 * Drives the log-on dialog against a real system database and checks what it leaves behind: its
 * result code, the global SystemDef(), the settings file and the rows of LOGONUSERLIST. A typical
 * test writes a settings section, opens the box, fills its controls by object name, clicks OK and
 * compares. Message boxes go through the recorder in messages, which keeps them in shown or hands
 * them to onDialog for an answer. RunMode, ConnectMode and SystemDef() are shared with the dialog
 * and shape it as it opens, so a test sets them before open(). The dialog connects through
 * d->IBDatabaseDEF, the same object the tests query with, which is why they close it around a
 * log-on.
 */
#include "selection/TLogonBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

#include "core/SettingsIni.h"
#include "selection/TUpPasswordBox.h"
#include "platform/text/TIniFile.h"
#include "tools/testsupport/SystemDbTest.h"
#include "tools/fixture/LogonHolder.h"
#include "tools/fixture/ServerEnv.h"
#include "ui/controls/TxEdit.h"
#include "ui/dialogs/TMessageBox2.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/XInputChild.h"

namespace {

// One text answers an unknown operator, a wrong password and a code the dialog turns down without
// asking the database, so the operator is not told which part was wrong.
const QString kWrongCode = QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");

// Answers each TMessageBox2 the message route hands over with 1 and keeps its lines.
struct MessageBox2Catcher
{
    // Texts of the latest box alone; each new box replaces them.
    QStringList lines;
    // Counts TMessageBox2 dialogs and no others, so it stays 0 when the dialog reports through a
    // plain message.
    int shown = 0;
    // Replaces whatever handler the recorder had. The handler keeps a pointer to this catcher, so
    // the catcher must live as long as the recorder may call it.
    void arm(MessageRecorder& recorder)
    {
        recorder.onDialog = [this](QObject* dialog) {
            auto* box = qobject_cast<TMessageBox2*>(dialog);
            // Another kind of dialog is answered with mrOk and left uncounted.
            if (!box)
                return int(mrOk);
            ++shown;
            lines.clear();
            // Blank spacer lines are dropped, so tests can index the visible lines directly:
            // lines[0] is the heading, lines[1] the first text below it.
            for (const auto& line : box->Record().Lines)
                if (!line.Text.isEmpty())
                    lines << line.Text;
            return 1;
        };
    }
};

// Gives each test a system database, a settings file in the fixture's folder and a second
// operator, 11. Nothing is opened here: a test first adjusts settings or globals and then calls
// open().
class LogonTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        // One application object serves all tests in the process and is not deleted. argc and argv
        // are static because QApplication keeps referring to them for as long as it lives.
        if (!qApp) {
            static int argc = 1;
            static char name[] = "selection_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        SystemDbTest::SetUp();
        TSystemDef& sd = SystemDef();
        sd.APPTITLE = QStringLiteral("ベルカーン連動コンポーネント");
        sd.INIFILE = folder.Root() + QStringLiteral("/qxzaimu.ini");
        DefaultDbUser = Fixture::User();
        // A client/server log-on copies this into SVBACKUPDIR, while a stand-alone one leaves that
        // field empty; the tests check both.
        DefaultTempDir = QStringLiteral("/riveruzuvaz/temp");
        // LOCAL is the section a stand-alone log-on reads; it needs no host.
        writeSection(QStringLiteral("LOCAL"), QString(), folder.SysDir(), Fixture::User(), QString());
        // Operator 11 differs from operator 10 in name and password, so a test can tell whose row
        // the dialog used. Operator 10 with password "pass" is not made by this insert.
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                            "VALUES (10000, 11, '佐藤花子', 9, 'secret', 1, 1)"));
        d->IBDatabaseDEF.Close(); // the dialog makes its own connection
    }
    void TearDown() override
    {
        // The dialog goes before the base class takes down the database it works with.
        box.reset();
        DefaultDbUser.clear();
        SystemDbTest::TearDown();
    }
    // Writes the four entries the dialog needs to connect. Calling it again for the same section
    // replaces them, which tests use to break a setting even while the box is open.
    void writeSection(const QString& section, const QString& host, const QString& sysDir, const QString& user,
                      const QString& password)
    {
        TIniFile ini(SystemDef().INIFILE);
        // Set before the first write, which may create the file. Mode 0600 leaves it readable by
        // its owner alone, as it holds a database password.
        ini.SetCreateMode(0600);
        ini.WriteString(section, QStringLiteral("HOSTNAME"), host);
        ini.WriteString(section, QStringLiteral("SYSDIR"), sysDir);
        ini.WriteString(section, QStringLiteral("USER"), user);
        ini.WriteString(section, QStringLiteral("PASSWORD"), password);
    }
    // The connection kind the dialog saved: "0" stand-alone, "1" client/server, "2" server based.
    // It is empty while no log-on has stored one.
    QString iniConnect() const
    {
        return TIniFile(SystemDef().INIFILE).ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), {});
    }
    // Builds and shows a fresh box, replacing an earlier one together with its result. Events are
    // processed before returning, so focus is settled and a password dialog raised as the box
    // shows has already been answered.
    void open()
    {
        box = std::make_unique<TLogonBox>();
        ASSERT_TRUE(box->Ready());
        box->show();
        QApplication::processEvents();
    }
    // Looks a control up by object name and type and gives nullptr if either does not match. The
    // callers use the result unchecked, so renaming a control in the dialog breaks these tests.
    template <class T> T* control(const char* name) { return box->findChild<T*>(QLatin1String(name)); }
    // Sets the texts directly, without key events; the digit filter and the Enter handling are
    // tested with real key clicks elsewhere.
    void enter(const QString& code, const QString& password)
    {
        control<TxEdit>("txtOpCode")->setText(code);
        control<TxEdit>("txtPassword")->setText(password);
    }
    void clickOk() { QTest::mouseClick(control<QPushButton>("OKBtn"), Qt::LeftButton); }
    // Opens the connection for its query and leaves it open. A test that wants the dialog to
    // connect afresh closes it afterwards.
    QString loggedOnRows()
    {
        d->fnAccDefConnected(QString());
        return value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST"));
    }

    std::unique_ptr<TLogonBox> box;
    MessageBox2Catcher box2;
};

TEST_F(LogonTest, LayoutOfOrdinaryEntry)
{
    open();
    EXPECT_EQ(box->windowTitle(), QStringLiteral("ログイン"));
    // The label is APPTITLE followed by a fixed text, so it changes with the application.
    EXPECT_EQ(control<QLabel>("Label1")->text(), QStringLiteral("ベルカーン連動コンポーネント を利用するには、"));
    EXPECT_EQ(control<QLabel>("Label2")->text(), QStringLiteral("オペレータコードとパスワードを入力して下さい。"));
    for (const char* picture : {"Image1", "Image2"}) // the office picture too, shown in its run mode
        EXPECT_FALSE(control<QLabel>(picture)->pixmap().isNull()) << picture;
    EXPECT_FALSE(control<TxEdit>("txtGroupID")->isVisible());
    EXPECT_FALSE(control<QPushButton>("btnUpPassword")->isVisible());
    // The settings hold no CONNECT entry yet, so the dialog starts as stand-alone, where the
    // server settings button is disabled.
    EXPECT_TRUE(control<QRadioButton>("btnSA")->isChecked());
    EXPECT_FALSE(control<QPushButton>("btnServerSettei")->isEnabled());
    EXPECT_EQ(control<TxEdit>("txtPassword")->echoMode(), QLineEdit::Password);
    // Nine digits fit a 32-bit integer whatever is typed, since its largest value, 2147483647, has
    // ten.
    EXPECT_EQ(control<TxEdit>("txtOpCode")->maxLength(), 9);
    EXPECT_EQ(QApplication::focusWidget(), control<TxEdit>("txtOpCode"));
}

TEST_F(LogonTest, GoodCodeAndPasswordStandAlone)
{
    open();
    enter(QStringLiteral("11"), QStringLiteral("secret"));
    clickOk();
    EXPECT_EQ(box->result(), 1);
    const TSystemDef& sd = SystemDef();
    // An operator's full number is group * 10000 + code: group 10000 and code 11 give 100000011.
    // LOGINCODE keeps the bare code.
    EXPECT_EQ(sd.OPNO, 10000 * 10000 + 11);
    EXPECT_EQ(sd.LOGINCODE, 11);
    EXPECT_EQ(sd.OPNAME, QStringLiteral("佐藤花子"));
    EXPECT_EQ(sd.JOBLEVEL, 9);
    EXPECT_TRUE(sd.JIMUSHO);
    EXPECT_TRUE(sd.MYNUMBER_ADM);
    EXPECT_TRUE(sd.SVBACKUPDIR.isEmpty());
    EXPECT_EQ(ConnectMode, cmStandAlone);
    EXPECT_EQ(iniConnect(), QStringLiteral("0"));
    // A log-on leaves exactly one record, which later blocks a second log-on of the same operator.
    EXPECT_EQ(loggedOnRows(), QStringLiteral("1"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LogonTest, KeysMoveFromCodeToPasswordToOk)
{
    open();
    auto* code = control<TxEdit>("txtOpCode");
    // The letter is swallowed and the digits around it stay, which leaves "10", the operator this
    // test then logs on.
    QTest::keyClicks(code, QStringLiteral("1a0"));
    EXPECT_EQ(code->text(), QStringLiteral("10")); // digits only
    QTest::keyClick(code, Qt::Key_Return);
    auto* password = control<TxEdit>("txtPassword");
    EXPECT_EQ(QApplication::focusWidget(), password);
    QTest::keyClicks(password, QStringLiteral("pass"));
    QTest::keyClick(password, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), control<QPushButton>("OKBtn"));
    EXPECT_EQ(box->result(), 0); // Enter in the password does not log on
    // Return logs on once the OK button has the focus; in the two edits it just moves on.
    QTest::keyClick(control<QPushButton>("OKBtn"), Qt::Key_Return);
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(SystemDef().OPNAME, QStringLiteral("山田太郎"));
}

TEST_F(LogonTest, RefusalsKeepTheDialogOpen)
{
    // connects tells whether the dialog got as far as the database. A code below 10 or an empty
    // one is refused beforehand, so "9" leaves the connection closed while "12" opens it.
    struct Case { const char* name; const char* code; const char* password; QString message; bool connects; };
    const Case cases[] = {
        {"wrong password", "10", "wrong", kWrongCode, true},
        {"unknown operator", "12", "pass", kWrongCode, true},
        {"code under 10", "9", "pass", kWrongCode, false},
        {"no code", "", "pass", kWrongCode, false},
        // No stored password can hold such a character: a wrong password, not a failure.
        {"password with an emoji", "10", "pa😀ss", kWrongCode, true},
        {"password in Hangul", "10", "한", kWrongCode, true},
    };
    // One box serves all the cases, which shows that a refusal leaves it usable.
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // Closed before each try, so that Connected() afterwards tells what this click did and not
        // the previous one.
        d->IBDatabaseDEF.Close();
        enter(QString::fromUtf8(c.code), QString::fromUtf8(c.password));
        clickOk();
        EXPECT_EQ(box->result(), 0);
        EXPECT_TRUE(box->isVisible());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, c.message);
        EXPECT_EQ(messages.shown[0].second, TMsgDlgType::mtError);
        EXPECT_EQ(d->IBDatabaseDEF.Connected(), c.connects);
        // After a refusal the focus returns to the code, even when the password was the wrong
        // part.
        EXPECT_EQ(QApplication::focusWidget(), control<TxEdit>("txtOpCode"));
    }
    // The fixture starts with operator 10 in OPNO, as CancelEndsWithTwo shows, so 0 here means
    // that pressing OK cleared it and no refused try filled it again.
    EXPECT_EQ(SystemDef().OPNO, 0);
    EXPECT_EQ(loggedOnRows(), QStringLiteral("0"));
    // The operator tries again and gets in.
    messages.shown.clear();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    clickOk();
    EXPECT_EQ(box->result(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

// Another program on another computer logged operator 10 on through its own attachment:
// while that attachment lives the log-on is refused; once it is gone (the program died
// without removing its record) the record no longer counts.
TEST_F(LogonTest, AlreadyLoggedOn)
{
    // result is the dialog's result: 0 while it stays open, 1 once logged on. A null message means
    // that nothing may be shown.
    struct Case { const char* name; bool otherAlive; int result; const char* message; };
    const Case cases[] = {
        {"live log-on of another program", true, 0,
         "指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"},
        {"record left by a run that died", false, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        d->fnAccDefConnected(QString());
        // Removes the record the previous case left, so the count at the end speaks for this case
        // alone.
        exec(QStringLiteral("DELETE FROM LOGONUSERLIST"));
        d->IBDatabaseDEF.Close();
        // A second connection inside the test process stands in for the other program. It has its
        // own attachment, and the life of that attachment decides whether its record counts.
        auto other = std::make_unique<FbDatabase>();
        other->SetDatabaseName(d->DatabaseName(QString(), folder.SysDir(), SysDbFileName));
        other->SetParams(Fixture::Params());
        other->Open();
        {
            FbTransaction tr(*other, FbTransaction::ReadCommitted);
            FbTransactionGuard g(tr);
            // The arguments are computer name, group, operator code, application version and
            // password. An answer of 1 in NUM means the log-on was recorded.
            FbQuery q(g, QStringLiteral("SELECT NUM FROM LOGONUSERTEST('PC02', 10000, 10, 2, 'pass')"));
            q.Open();
            ASSERT_EQ(q.Field(0).AsInteger(), 1);
            q.Close();
            // Without the commit the record would be invisible to the dialog's connection, and the
            // refusal could not be tested.
            g.Commit();
        }
        // Dropping the connection ends its attachment but leaves the committed row in the table,
        // just as a crashed program would.
        if (!c.otherAlive)
            other.reset();
        open();
        enter(QStringLiteral("10"), QStringLiteral("pass"));
        clickOk();
        EXPECT_EQ(box->result(), c.result);
        if (c.message) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].first, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        // With the other program alive this is its record; with it gone, the dialog's own has
        // taken the place of the stale one.
        EXPECT_EQ(loggedOnRows(), QStringLiteral("1")); // one operator, one record
        // The box and the connection go before the next round, which must start with no log-on of
        // its own.
        box.reset();
        d->IBDatabaseDEF.Close();
    }
}

TEST_F(LogonTest, AnswerZeroAndTheAnsweredCodeAreUsed)
{
    // A procedure that answers 0 and another operator's code than the one typed.
    d->fnAccDefConnected(QString());
    // Keeps the procedure's parameters and result columns, so the dialog's call still fits, but
    // returns values that match nothing else: 0 instead of 1, operator 11 for any input, and job
    // level 4 where the table has 9.
    exec(QStringLiteral("ALTER PROCEDURE LOGONUSERTEST (PCNAME VARCHAR(60), GROUPID INTEGER, OPCODE INTEGER, "
                        "APPVERSION INTEGER, PASWORD VARCHAR(16)) RETURNS (NUM INTEGER, LOGINCODE INTEGER, "
                        "JOBLEVEL INTEGER) AS BEGIN NUM = 0; LOGINCODE = 11; JOBLEVEL = 4; SUSPEND; END"));
    // The dialog attaches anew and meets the altered procedure.
    d->IBDatabaseDEF.Close();
    open();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    clickOk();
    EXPECT_EQ(box->result(), 1);
    // Code 10 was typed, yet the number is 100000011 and the name is operator 11's. The job level
    // comes from the procedure's answer, not from the operator's row.
    EXPECT_EQ(SystemDef().OPNO, 10000 * 10000 + 11);
    EXPECT_EQ(SystemDef().OPNAME, QStringLiteral("佐藤花子"));
    EXPECT_EQ(SystemDef().JOBLEVEL, 4);
}

// The settings file removed while the box is open: OK says the settings could not be read,
// keeps the box open and connects nothing.
TEST_F(LogonTest, ASettingsFileGoneDuringTheRunIsNamedAtOk)
{
    // Opened while the file still exists, so it is the reading at OK that fails.
    open();
    ASSERT_TRUE(QFile::remove(SystemDef().INIFILE));
    // Closed so that the last check shows whether OK connected.
    d->IBDatabaseDEF.Close();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    clickOk();
    EXPECT_EQ(box->result(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first, QStringLiteral("iniファイルよりデータベース情報の取得に失敗しました。"));
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());
}

TEST_F(LogonTest, MissingSystemDatabaseStandAlone)
{
    // The folder does not exist, so the settings are complete but attaching to the database must
    // fail.
    writeSection(QStringLiteral("LOCAL"), QString(), folder.Root() + QStringLiteral("/nowhere"), Fixture::User(),
                 QString());
    open();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    // Armed after opening, so that the box counted is the one raised by OK.
    box2.arm(messages);
    clickOk();
    EXPECT_EQ(box->result(), 0);
    EXPECT_EQ(box2.shown, 1);
    EXPECT_EQ(box2.lines, (QStringList{QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"),
                                       QStringLiteral("１）データファイルが見つからない。"),
                                       QStringLiteral("２）別のプロセスがデータファイルを使用中。")}));
}

TEST_F(LogonTest, ClientServerNeedsHostAndFolder)
{
    // Both refusals end with the same advice; the first sentence names the missing setting.
    const QString hint = QStringLiteral("[サーバー設定]ボタンを押して正しい情報を入力して下さい。");
    struct Case { const char* name; QString host; QString sysDir; QString message; };
    const Case cases[] = {
        {"no host", QString(), QStringLiteral("/srv/data"),
         QStringLiteral("データサーバーのコンピュータ名が設定されていません。\r") + hint},
        {"no folder", QStringLiteral("dbserver"), QString(),
         QStringLiteral("データサーバー上のデータパスが設定されていません。\r") + hint},
    };
    open();
    // The radio button changes ConnectMode at once, without waiting for OK.
    control<QRadioButton>("btnCS")->click();
    EXPECT_EQ(ConnectMode, cmClientServer);
    EXPECT_TRUE(control<QPushButton>("btnServerSettei")->isEnabled());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // Rewritten while the box is open. Each case gets its own message because the dialog reads
        // the section when OK is pressed, not when it opens.
        writeSection(QStringLiteral("SERVER"), c.host, c.sysDir, Fixture::User(), QStringLiteral("x"));
        enter(QStringLiteral("10"), QStringLiteral("pass"));
        clickOk();
        EXPECT_EQ(box->result(), 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, c.message);
        // The missing entry is noticed before any attempt to connect.
        EXPECT_FALSE(d->IBDatabaseDEF.Connected());
    }
    control<QRadioButton>("btnSA")->click();
    EXPECT_EQ(ConnectMode, cmStandAlone);
    EXPECT_FALSE(control<QPushButton>("btnServerSettei")->isEnabled());
}

TEST_F(LogonTest, UnreachableServerGivesReasons)
{
    // Host and port are written in Firebird's host/port form. The test relies on no server
    // answering on that port.
    writeSection(QStringLiteral("SERVER"), QStringLiteral("127.0.0.1/3059"), folder.SysDir(), Fixture::User(),
                 QStringLiteral("x"));
    // A saved CONNECT of 1 makes the box open with client/server already chosen, so no radio
    // button is clicked here.
    TIniFile(SystemDef().INIFILE).WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"),
                                              QStringLiteral("1"));
    open();
    EXPECT_TRUE(control<QRadioButton>("btnCS")->isChecked());
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    box2.arm(messages);
    clickOk();
    EXPECT_EQ(box->result(), 0);
    // A heading and three lines below it, against two below it for a stand-alone failure: the
    // advice depends on the connection kind.
    ASSERT_EQ(box2.lines.size(), 4);
    EXPECT_EQ(box2.lines[0], QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"));
    EXPECT_EQ(box2.lines[1], QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。"));
}

// Log-on through a running database server. Where the environment describes none, the tests are
// skipped rather than failed.
class ServerLogonTest : public LogonTest
{
protected:
    void SetUp() override
    {
        // Must come first: it sets the settings path and the folder that the sections below are
        // written from.
        LogonTest::SetUp();
        if (!server.Load())
            GTEST_SKIP() << "no loopback server (QX_TEST_SERVER_ENV)";
        // Client/server reads SERVER and server based reads SBC. Both point at the same database,
        // so either mode can be tested without further setup.
        writeSection(QStringLiteral("SERVER"), server.NamedHost(), folder.SysDir(), server.user, server.password);
        writeSection(QStringLiteral("SBC"), server.NamedHost(), folder.SysDir(), server.user, server.password);
    }
    ServerEnv server;
};

TEST_F(ServerLogonTest, ClientServerLogon)
{
    open();
    control<QRadioButton>("btnCS")->click();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    clickOk();
    EXPECT_EQ(box->result(), 1);
    // The name has the form host:path, which sends the connection through the server instead of
    // opening the file directly.
    EXPECT_EQ(d->IBDatabaseDEF.DatabaseName(), server.NamedHost() + QStringLiteral(":") + folder.SystemDatabase());
    EXPECT_EQ(SystemDef().OPNO, 10000 * 10000 + 10);
    EXPECT_EQ(SystemDef().SVBACKUPDIR, QStringLiteral("/riveruzuvaz/temp"));
    EXPECT_EQ(iniConnect(), QStringLiteral("1"));
    EXPECT_TRUE(messages.shown.empty());
}

// Another program on another computer holds operator 10 through the server: refused
// while it lives; after it is killed outright its record no longer counts.
TEST_F(ServerLogonTest, LogOnOfAnotherProcessRefusesUntilItDies)
{
    LogonHolder other(server.NamedHost() + QStringLiteral(":") + folder.SystemDatabase(), QStringLiteral("OTHER-PC"), server.user,
                      server.password);
    // If the helper did not get its log-on, its output says why; going on would test nothing.
    ASSERT_TRUE(other.Holding()) << other.Output().constData();
    open();
    control<QRadioButton>("btnCS")->click();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    clickOk();
    EXPECT_EQ(box->result(), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].first,
              QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。"));

    other.Kill();
    // The server lets the attachment go once it sees the connection closed.
    const QString liveRecords = QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST L WHERE EXISTS "
                                               "(SELECT 1 FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = L.ATTACHMENTID)");
    // Counts the records whose attachment the server still lists. It waits at most 100 * 50 ms = 5
    // seconds; if the attachment outlasts that, the checks below fail.
    for (int i = 0; i < 100 && value(liveRecords) != QStringLiteral("0"); ++i)
        QThread::msleep(50);
    messages.shown.clear();
    // The fields still hold operator 10 and the password from the refused try, so a second click
    // repeats it.
    clickOk();
    EXPECT_EQ(box->result(), 1);
    EXPECT_TRUE(messages.shown.empty());
    // The dead program's record is gone and the new one stands alone.
    EXPECT_EQ(loggedOnRows(), QStringLiteral("1"));
}

TEST_F(ServerLogonTest, WrongDatabasePasswordShowsTheEngineError)
{
    writeSection(QStringLiteral("SERVER"), server.NamedHost(), folder.SysDir(), server.user,
                 QStringLiteral("not-the-password"));
    open();
    control<QRadioButton>("btnCS")->click();
    enter(QStringLiteral("10"), QStringLiteral("pass"));
    box2.arm(messages);
    clickOk();
    EXPECT_EQ(box->result(), 0);
    // Heading, caption and the engine's own text, once the blank lines are left out.
    ASSERT_EQ(box2.lines.size(), 3);
    EXPECT_EQ(box2.lines[0], QStringLiteral("財務システムデータベースの接続処理に失敗しました。"));
    EXPECT_EQ(box2.lines[1], QStringLiteral("[例外内容]"));
    EXPECT_TRUE(box2.lines[2].startsWith(QStringLiteral("(IBXエラーコード:335544472) "))) << qPrintable(box2.lines[2]);
    // The engine's text is shown to the operator, so the configured database password must not
    // appear in it.
    EXPECT_FALSE(box2.lines[2].contains(QStringLiteral("not-the-password")));
}

TEST_F(ServerLogonTest, GroupTypedInGroupEntryIsUsed)
{
    d->fnAccDefConnected(QString());
    exec(QStringLiteral("INSERT INTO USERGROUP (GROUPID) VALUES (20000)"));
    // Code 15 is stored under group 20000, so the log-on works only if the typed group is passed
    // on to the database.
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, PASWORD) VALUES (20000, 15, '鈴木', 'g2')"));
    d->IBDatabaseDEF.Close();
    // Set before opening, because the group field and the hidden connection choice are decided as
    // the box comes up.
    ConnectMode = cmServerBased;
    SystemDef().GROUP = true;
    open();
    EXPECT_TRUE(box->GroupEntry());
    EXPECT_FALSE(control<QGroupBox>("GroupBox2")->isVisible());
    EXPECT_EQ(control<QLabel>("Label2")->text(), QStringLiteral("グループ、オペレータコードとパスワードを入力して下さい。"));
    EXPECT_EQ(QApplication::focusWidget(), control<TxEdit>("txtGroupID"));
    control<TxEdit>("txtGroupID")->setText(QStringLiteral("20000"));
    enter(QStringLiteral("15"), QStringLiteral("g2"));
    clickOk();
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(SystemDef().GROUPID, 20000);
    // 20000 * 10000 + 15 gives 200000015, so the typed group reaches the operator number too.
    EXPECT_EQ(SystemDef().OPNO, 20000 * 10000 + 15);
    EXPECT_EQ(SystemDef().OPNAME, QStringLiteral("鈴木"));
    EXPECT_EQ(ConnectMode, cmServerBased);
    EXPECT_EQ(iniConnect(), QStringLiteral("2"));
}

// The button, Escape and closing the window must all end with the same result. Each needs a new
// box, since a finished one keeps its 2 and would hide a failure.
TEST_F(LogonTest, CancelEndsWithTwo)
{
    open();
    QTest::mouseClick(control<QPushButton>("CancelBtn"), Qt::LeftButton);
    EXPECT_EQ(box->result(), 2);
    open();
    QTest::keyClick(control<TxEdit>("txtOpCode"), Qt::Key_Escape);
    EXPECT_EQ(box->result(), 2);
    open();
    box->close();
    EXPECT_EQ(box->result(), 2);
    EXPECT_EQ(SystemDef().OPNO, 10000 * 10000 + 10); // untouched
    // Cancelling stores no connection kind.
    EXPECT_EQ(iniConnect(), QString());
}

// The password confirmation of the suite's other applications (run modes 1-3): the fixed
// operator 1 (2 for the cash book) confirms with a password that only the database compares.
class ConfirmTest : public LogonTest
{
protected:
    void SetUp() override
    {
        LogonTest::SetUp();
        // CashBookDirName is a global that the lines below overwrite; TearDown puts the saved name
        // back.
        m_cashBookDir = CashBookDirName;
        // Run modes 1 and 3 find the system database in fixed folders; point both at the fixture's.
        const QFileInfo sysDir(folder.SysDir());
        SystemDef().VIEWDIR = sysDir.absolutePath() + QStringLiteral("/view");
        QDir().mkpath(SystemDef().VIEWDIR);
        // A link named data inside VIEWDIR leads to the fixture's system folder. The directory has
        // to exist first, hence mkpath.
        QFile::link(folder.SysDir(), SystemDef().VIEWDIR + QStringLiteral("/data"));
        // DATAROOT takes the parent of the system folder and CashBookDirName its last part, so
        // joined they give the same folder again: /x and sys for /x/sys.
        SystemDef().DATAROOT = sysDir.absolutePath();
        CashBookDirName = sysDir.fileName();
    }
    void TearDown() override
    {
        // RunMode is global too. Left set, it would turn the box of the next ordinary log-on test
        // into a password confirmation.
        RunMode = 0;
        CashBookDirName = m_cashBookDir;
        LogonTest::TearDown();
    }
    // Stores a fixed operator whether or not the row exists: MATCHING updates the one found by
    // group and code and inserts it otherwise. The connection is closed again for the dialog.
    void addFixedOperator(int opCode, const char* password)
    {
        d->fnAccDefConnected(QString());
        // Operator 1 comes with every system database; the others are added.
        exec(QStringLiteral("UPDATE OR INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
                            "VALUES (10000, :OP, '固定', 9, :PW, 1) MATCHING (GROUPID, OPCODE)"),
             {{"OP", opCode}, {"PW", QString::fromUtf8(password)}});
        d->IBDatabaseDEF.Close();
    }
    // The password dialog is answered by typing these and pressing OK.
    void answerPasswordBox(const QString& current, const QString& next1, const QString& next2)
    {
        // The texts are copied into the handler, as the arguments are gone by the time a dialog
        // opens. A later call replaces the answers, which lets one test give a wrong password
        // first and the right one next.
        messages.onDialog = [=, this](QObject* dialog) {
            auto* p = qobject_cast<TUpPasswordBox*>(dialog);
            if (!p)
                return int(mrOk);
            ++passwordBoxes;
            changeMode = p->ChangeMode();
            p->findChild<TxEdit*>(QStringLiteral("txtPasswordNow"))->setText(current);
            p->findChild<TxEdit*>(QStringLiteral("txtPasswordNew1"))->setText(next1);
            p->findChild<TxEdit*>(QStringLiteral("txtPasswordNew2"))->setText(next2);
            // OK is pressed by a direct call and the dialog's own loop is not run. The result is
            // whatever OK left, so a refused entry does not hang the test.
            p->btnOkClick();
            return p->result();
        };
    }
    // Reads the password as the database holds it. It opens and closes the connection itself, so
    // it can be called between two steps of the dialog.
    QString stored(int opCode)
    {
        d->fnAccDefConnected(QString());
        const QString v = value(QStringLiteral("SELECT PASWORD FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = :OP"),
                                {{"OP", opCode}});
        d->IBDatabaseDEF.Close();
        return v;
    }
    // Takes no code: in these run modes the operator is fixed by RunMode.
    void confirm(const QString& password)
    {
        control<TxEdit>("txtPassword")->setText(password);
        clickOk();
    }

    // Counts from the start of the test; a test that loops over cases resets it itself.
    int passwordBoxes = 0;
    // Mode of the latest password dialog: true for changing an existing password, false for
    // setting a first one.
    bool changeMode = false;
    QString m_cashBookDir;
};

TEST_F(ConfirmTest, EachRunModeConfirmsItsOperator)
{
    struct Case { int runMode; const char* password; const char* opName; bool myNumberAdm; bool passwordButton; };
    // Modes 1 and 2 both check operator 1 and mode 3 checks operator 2. The expected names come
    // from the program, since the rows are stored with another name.
    const Case cases[] = {
        {1, "one1", "電子帳簿", true, false},
        {2, "one1", "経営ミロベイン", true, true},
        {3, "two2", "現金出納帳", false, true},
    };
    addFixedOperator(1, "one1");
    addFixedOperator(2, "two2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.runMode);
        RunMode = static_cast<uint8_t>(c.runMode);
        open();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("パスワードの確認"));
        EXPECT_EQ(control<QLabel>("Label2")->text(), QStringLiteral("パスワードを入力して下さい。"));
        EXPECT_FALSE(control<TxEdit>("txtOpCode")->isVisible());
        EXPECT_FALSE(control<QGroupBox>("GroupBox2")->isVisible());
        EXPECT_EQ(control<QPushButton>("btnUpPassword")->isVisible(), c.passwordButton);
        EXPECT_TRUE(control<QPushButton>("OKBtn")->isEnabled());
        EXPECT_EQ(QApplication::focusWidget(), control<TxEdit>("txtPassword"));
        // The other fixed operator's password is not this mode's.
        confirm(QString::fromUtf8(c.runMode == 3 ? "one1" : "two2"));
        EXPECT_EQ(box->result(), 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].first, QStringLiteral("パスワードが違います。\r正しいパスワードを入力して下さい。"));
        EXPECT_EQ(QApplication::focusWidget(), control<TxEdit>("txtPassword"));
        messages.shown.clear();

        confirm(QString::fromUtf8(c.password));
        EXPECT_EQ(box->result(), 1);
        const TSystemDef& sd = SystemDef();
        // 10000 * 10000 + 9999: after the confirmation the session runs under code 9999, not under
        // the fixed operator whose password was checked.
        EXPECT_EQ(sd.OPNO, 100009999);
        EXPECT_EQ(sd.LOGINCODE, 9999);
        EXPECT_EQ(sd.OPNAME, QString::fromUtf8(c.opName));
        EXPECT_EQ(sd.MYNUMBER_ADM, c.myNumberAdm);
        EXPECT_EQ(sd.JOBLEVEL, 9);
        EXPECT_EQ(sd.JIMUSHO, c.runMode != 2); // run mode 2 takes the office flag from no row
        EXPECT_EQ(passwordBoxes, 0);
        EXPECT_TRUE(messages.shown.empty());
        d->fnAccDefConnected(QString());
        // The record, by contrast, names the fixed operator by full number: 100000001 in modes 1
        // and 2, 100000002 in mode 3.
        EXPECT_EQ(value(QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST")),
                  QString::number(10000 * 10000 + (c.runMode == 3 ? 2 : 1)));
        // Modes 1 and 2 share an operator and the query above expects a single row, so each case
        // starts with an empty table.
        exec(QStringLiteral("DELETE FROM LOGONUSERLIST"));
        d->IBDatabaseDEF.Close();
    }
}

TEST_F(ConfirmTest, WithoutAStoredPasswordOneIsSetFirst)
{
    RunMode = 2;
    // Armed before open(), because the password dialog comes up while the box is being shown.
    answerPasswordBox(QString(), QStringLiteral("abc1"), QStringLiteral("abc1"));
    open(); // the set dialog opens as the confirmation shows
    EXPECT_EQ(passwordBoxes, 1);
    // With nothing stored there is no current password to ask for, so the dialog runs in set mode.
    EXPECT_FALSE(changeMode);
    EXPECT_TRUE(control<QPushButton>("OKBtn")->isEnabled());
    EXPECT_EQ(stored(1), QStringLiteral("abc1"));
    // Setting the password does not log on; it still has to be confirmed.
    confirm(QStringLiteral("abc1"));
    EXPECT_EQ(box->result(), 1);
    EXPECT_EQ(SystemDef().OPNAME, QStringLiteral("経営ミロベイン"));
}

TEST_F(ConfirmTest, CancellingTheSetDialogLeavesOnlyCancelAndThePasswordButton)
{
    RunMode = 3;
    // Answers 2, the cancel result, without filling anything in.
    messages.onDialog = [this](QObject* dialog) {
        passwordBoxes += qobject_cast<TUpPasswordBox*>(dialog) ? 1 : 0;
        return 2;
    };
    open();
    EXPECT_EQ(passwordBoxes, 1);
    // There is still no password to confirm, so OK stays disabled, while the password button
    // offers another way to set one.
    EXPECT_FALSE(control<QPushButton>("OKBtn")->isEnabled());
    EXPECT_TRUE(control<QPushButton>("btnUpPassword")->isEnabled());
    EXPECT_EQ(stored(2), QString()); // no row was made
}

TEST_F(ConfirmTest, ChangingNeedsTheCurrentPassword)
{
    RunMode = 2;
    // With a password stored, opening the box raises no password dialog; that leaves the button as
    // the way to it.
    addFixedOperator(1, "old1");
    open();
    EXPECT_EQ(passwordBoxes, 0);
    // The current password is wrong but the new ones agree, so the refusal can only come from the
    // check of the old one.
    answerPasswordBox(QStringLiteral("old2"), QStringLiteral("new1"), QStringLiteral("new1"));
    QTest::mouseClick(control<QPushButton>("btnUpPassword"), Qt::LeftButton);
    EXPECT_TRUE(changeMode);
    EXPECT_TRUE(messages.contains(QStringLiteral("現在のパスワードが入力されたパスワードと一致しません。")));
    EXPECT_EQ(stored(1), QStringLiteral("old1"));
    answerPasswordBox(QStringLiteral("old1"), QStringLiteral("new1"), QStringLiteral("new1"));
    QTest::mouseClick(control<QPushButton>("btnUpPassword"), Qt::LeftButton);
    EXPECT_EQ(stored(1), QStringLiteral("new1"));
    EXPECT_EQ(loggedOnRows(), QStringLiteral("0")); // checking the old password logged nobody on
    // loggedOnRows left the connection open; the confirmation starts from a closed one.
    d->IBDatabaseDEF.Close();
    confirm(QStringLiteral("new1"));
    EXPECT_EQ(box->result(), 1);
}

TEST_F(ConfirmTest, WithoutTheSystemDatabaseNothingCanBeSet)
{
    RunMode = 2;
    struct Case { const char* name; QString sysDir; QString message; };
    const QString missing = folder.Root() + QStringLiteral("/nowhere");
    const Case cases[] = {
        {"no folder in the settings", QString(), QStringLiteral("設定ファイルからデータベース情報の取得に失敗しました。")},
        {"no database in the folder", missing,
         QStringLiteral("システムデータベースの接続処理に失敗しました。\riniファイルの情報が正しいか確認してください。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before open(), since the failure is reported while the box is coming up and not
        // at OK.
        writeSection(QStringLiteral("LOCAL"), QString(), c.sysDir, Fixture::User(), QString());
        messages.shown.clear();
        passwordBoxes = 0;
        // A usable answer stands ready, so a password dialog offered by mistake would be counted
        // and not pass unseen.
        answerPasswordBox(QString(), QStringLiteral("x1"), QStringLiteral("x1"));
        open();
        EXPECT_TRUE(messages.contains(c.message));
        EXPECT_EQ(passwordBoxes, 0); // an unreadable state never offers to set a password
        EXPECT_FALSE(control<QPushButton>("OKBtn")->isEnabled());
        EXPECT_FALSE(control<QPushButton>("btnUpPassword")->isEnabled());
        // With the other two buttons disabled, Cancel is the one left to take the focus.
        EXPECT_EQ(QApplication::focusWidget(), control<QPushButton>("CancelBtn"));
    }
}

// The maintenance keys, pressed on a real X server: the confirmation runs in a child process
// of this program on the test's own Xvfb, and xdotool types into it as an operator would.
// The fixed operators 1 ("old1") and 2 ("old2") are stored with the office flag off.
struct MaintenanceKeysCase
{
    const char* name;
    int runMode;
    // Several combinations may be given, separated by spaces; they are pressed one after another.
    const char* keys;  // pressed first, as xdotool names them
    const char* typed; // then the password, Enter (to OK) and Enter (OK)
    bool jimusho;      // the office flag after the confirmation
    int setDialogs;    // password dialogs opened (in set mode), answered with "new1"
    const char* stored; // the fixed operator's password afterwards
};
// The parent test passes a row's index to the child, and both read this same table. The near
// misses drop one modifier or change the letter, and must do nothing. After a reset the typed
// password is "new1", because the dialog's answer has replaced the old one by then.
const MaintenanceKeysCase kMaintenanceKeys[] = {
    {"office key in run mode 2", 2, "ctrl+shift+alt+j", "old1", true, 0, "old1"},
    {"near misses of the office key", 2, "ctrl+alt+j ctrl+shift+j ctrl+shift+alt+k", "old1", false, 0, "old1"},
    {"the office key is run mode 2's only", 3, "ctrl+shift+alt+j", "old2", false, 0, "old2"},
    {"password reset in run mode 2", 2, "ctrl+shift+alt+p", "new1", false, 1, "new1"},
    {"password reset in run mode 3", 3, "ctrl+shift+alt+p", "new1", false, 1, "new1"},
};

// A class of its own gives the child run the name MaintenanceKeysChild.Run, by which the parent
// starts it.
class MaintenanceKeysChild : public ConfirmTest
{
};

TEST_F(MaintenanceKeysChild, Run)
{
    // An ordinary run of the whole program meets this test too and must pass it by, as nobody
    // would press the keys.
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the maintenance key test";
    const MaintenanceKeysCase& c = kMaintenanceKeys[qEnvironmentVariableIntValue("QX_KEYS_CASE")];
    d->fnAccDefConnected(QString());
    // Both rows are stored with the office flag 0, so a raised flag afterwards can only stem from
    // the key.
    for (int op : {1, 2}) // operator 1 comes with every system database; 2 is added
        exec(QStringLiteral("UPDATE OR INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO) "
                            "VALUES (10000, :OP, '固定', 9, :PW, 0) MATCHING (GROUPID, OPCODE)"),
             {{"OP", op}, {"PW", QStringLiteral("old%1").arg(op)}});
    d->IBDatabaseDEF.Close();
    RunMode = static_cast<uint8_t>(c.runMode);
    // Armed in every case; where no reset is asked for, the count of password dialogs must stay 0.
    answerPasswordBox(QString(), QStringLiteral("new1"), QStringLiteral("new1"));

    box = std::make_unique<TLogonBox>();
    // Runs once exec() has started its loop. The line "ready" with the window id tells the parent
    // where to send keys; if the window is not exposed in time, nothing is printed and the parent
    // reports it.
    QTimer::singleShot(0, box.get(), [this] {
        if (QTest::qWaitForWindowExposed(box.get()))
            std::printf("ready %llu\n", static_cast<unsigned long long>(box->winId()));
        // Output to a pipe is buffered, so without the flush the parent would wait for a line
        // still held here.
        std::fflush(stdout);
    });
    // Runs as a modal dialog, as in the application, and returns when the parent's keys have
    // confirmed or ended it.
    EXPECT_EQ(box->exec(), 1);
    EXPECT_EQ(SystemDef().JIMUSHO, c.jimusho);
    // One picture replaces the other with the flag. isHidden() is asked because the box has closed
    // by now, and isVisible() would be false for both.
    EXPECT_EQ(control<QLabel>("Image2")->isHidden(), !c.jimusho);
    EXPECT_EQ(control<QLabel>("Image1")->isHidden(), c.jimusho);
    EXPECT_EQ(passwordBoxes, c.setDialogs);
    EXPECT_FALSE(changeMode);
    EXPECT_EQ(stored(c.runMode == 3 ? 2 : 1), QString::fromLatin1(c.stored));
    // Nothing was shown but the password dialogs (which the route records too).
    EXPECT_EQ(messages.shown.size(), size_t(c.setDialogs)) << qPrintable(messages.texts().join(u'|'));
}

TEST(MaintenanceKeys, RealKeysRaiseTheOfficeFlagAndResetThePassword)
{
    // A missing tool fails the test instead of skipping it, so the keys cannot go untested
    // unnoticed.
    ASSERT_FALSE(XInputChild::XdotoolPath().isEmpty()) << "xdotool is not installed (scripts/setup installs it)";
    TestXServer xserver;
    ASSERT_FALSE(xserver.Display().isEmpty()) << "Xvfb did not start";
    // Common start of the key commands, with a pause of 40 ms between keys.
    const QStringList key{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
    for (size_t i = 0; i < std::size(kMaintenanceKeys); ++i) {
        const MaintenanceKeysCase& c = kMaintenanceKeys[i];
        SCOPED_TRACE(c.name);
        QProcessEnvironment which;
        which.insert(QStringLiteral("QX_KEYS_CASE"), QString::number(i));
        // Starts this program again for the one child test, on the private display and with the
        // row's index in its environment.
        XInputChild child(xserver, QStringLiteral("MaintenanceKeysChild.Run"), which);
        const QString window = child.WaitFor("ready ");
        if (window.isNull()) {
            ADD_FAILURE() << "the confirmation did not come up:\n" << child.Output().constData();
            // The remaining cases still run; each has its own child.
            continue;
        }
        // No window manager gives the dialog the keyboard: the X server is told to.
        EXPECT_TRUE(child.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}));
        // Each combination becomes an argument of its own: the near-miss row gives three.
        EXPECT_TRUE(child.Xdotool(key + QString::fromLatin1(c.keys).split(u' ')));
        EXPECT_TRUE(child.Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                   QString::fromLatin1(c.typed)}));
        EXPECT_TRUE(child.Xdotool(key + QStringList{QStringLiteral("Return"), QStringLiteral("Return")}));
        // The dialog's state is checked inside the child, so its outcome is the verdict here and
        // its output explains a failure.
        EXPECT_TRUE(child.Finish()) << child.Output().constData();
    }
}

} // namespace
