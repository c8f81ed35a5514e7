// The program under faults and odd callers: every way of ending answers the caller and
// leaves no log-on record or lock behind, a close waits for a running export, termination
// signals run the normal close, and a caller's file is the caller's.

#include "app/tests/WizardTestSupport.h"

#include <QDateTime>
#include <QDirIterator>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTcpServer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <optional>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/AppGlobals.h"
#include "core/FbErrorLog.h"
#include "core/SystemDbWarmUp.h"
#include "core/TDM.h"
#include "core/TDataInfomation.h"
#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/Cp932.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TLogonBox.h"
#include "tools/fixture/LogonHolder.h"
#include "tools/fixture/ServerEnv.h"
#include "tools/testsupport/BrokenLibrary.h"
#include "tools/testsupport/GatedChild.h"
#include "tools/testsupport/ProgressWindowOnScreen.h"
#include "tools/testsupport/SilentServer.h"
#include "tools/testsupport/SocketPeers.h"
#include "tools/testsupport/StoppableRelay.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/UnmappingWindowManager.h"
#include "tools/testsupport/XInputChild.h"

namespace {

const QString kBadArgument = QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
// The name the program loads the database client by.
QString fbClientSoname()
{
    return SonameIn(QStringLiteral(QX_ON_DEMAND_SONAMES), QStringLiteral("libfbclient."));
}

const QString kAlreadyLoggedOn = QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。");

// A connection to the fixture's system database of its own, as another program of the
// suite has: with the database user of the settings, as every program of the suite.
class SystemDb
{
public:
    explicit SystemDb(const QString& path)
    {
        m_db.SetDatabaseName(path);
        m_db.SetParams({QStringLiteral("user_name=AMBREL"), QStringLiteral("lc_ctype=SJIS_0208")});
        m_db.Open();
    }
    int value(const QString& sql)
    {
        FbTransactionGuard tr(m_tr);
        FbQuery q(tr, sql);
        q.Open();
        const int v = q.Eof() ? 0 : q.Field(0).AsInteger();
        q.Close();
        tr.Commit();
        return v;
    }
    // Logs operator 10 on through the log-on procedure, as the suite's other programs do.
    int logOn(const QString& pcName)
    {
        return value(QStringLiteral("SELECT NUM FROM LOGONUSERTEST('%1', 10000, 10, 2, 'pass')").arg(pcName));
    }

private:
    FbDatabase m_db;
    FbTransaction m_tr{m_db, FbTransaction::ReadCommitted};
};

class WizardResilience : public WizardEndToEnd
{
protected:
    int logonRows() { return SystemDb(m_folder->SystemDatabase()).value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")); }
    QString velkarnIni() const { return m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/ini/Velkarn.ini"); }
    static QWidget* form() { return UiDriver::Window(QStringLiteral("Form1")); }
    // The next start is in client-server mode against that server, the log-on's connection
    // as the suite's account.
    void startInClientServerMode(const QString& host, const QString& user, const QString& password)
    {
        TIniFile ini(m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini"));
        for (const char* section : {"SERVER", "LOCAL"}) // the start reads the server's name in LOCAL
            ini.WriteString(QLatin1String(section), QStringLiteral("HOSTNAME"), host);
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("SYSDIR"), m_folder->SysDir());
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("USER"), user);
        ini.WriteString(QStringLiteral("SERVER"), QStringLiteral("PASSWORD"), password);
        ini.WriteString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QStringLiteral("1"));
    }
    // The program's own lock is free again: another instance could start.
    static bool lockFree()
    {
        NamedMutex m(QStringLiteral("VELKARN_RENDO"));
        return m.Owned();
    }
};

// The window's close box is result 1, as the caller's close and Cancel are.
TEST_F(WizardResilience, CloseBoxPostsOne)
{
    FakeCaller caller(4261);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page5");
    o.atStop = [] { form()->close(); };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4261,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
    EXPECT_FALSE(QFile::exists(outFile()));
    EXPECT_EQ(logonRows(), 0);
}

// Function id 0 is still a caller's: its own file is written and the remembered
// EXPORTFILE is neither used nor changed.
TEST_F(WizardResilience, FunctionIdZeroKeepsTheCallersFile)
{
    const QString remembered = outFile(QStringLiteral("remembered.xml"));
    {
        QDir().mkpath(QFileInfo(velkarnIni()).path());
        TIniFile ini(velkarnIni());
        ASSERT_TRUE(ini.WriteString(QStringLiteral("HOJINZEI_G"), QStringLiteral("EXPORTFILE"), remembered));
    }
    FakeCaller caller(4262);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    run(driver, {QStringLiteral("4262,32768,0,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(QFile::exists(outFile()));
    EXPECT_FALSE(QFile::exists(remembered));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 0 0"));
    EXPECT_EQ(TIniFile(velkarnIni()).ReadString(QStringLiteral("HOJINZEI_G"), QStringLiteral("EXPORTFILE"), {}), remembered)
        << readFile(velkarnIni()).constData();
}

// Arguments that cannot be a caller's are refused before anything else, with the message
// for two arguments; a named caller is released with result 2.
TEST_F(WizardResilience, MalformedArgumentsAreRefusedAtStart)
{
    struct Case { const char* name; qint64 handle; const char* args; const char* post; };
    const Case cases[] = {
        {"three items", 4263, "4263,32768,5", "post 32768 5 2"},
        {"empty file item", 4264, "4264,32768,5,", "post 32768 5 2"},
        {"message number not a number", 4265, "4265,msg,5,a.xml", "post 0 5 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.shown.clear();
        FakeCaller caller(c.handle);
        EXPECT_NE(RunProgram(app(), {QString::fromLatin1(c.args)}), 0);
        EXPECT_EQ(messages(), QStringList{kBadArgument});
        const QStringList lines = caller.Lines();
        EXPECT_TRUE(lines.contains(QStringLiteral("enable")));
        EXPECT_EQ(caller.LastLine(), QString::fromLatin1(c.post));
        EXPECT_TRUE(lockFree());
    }
    EXPECT_FALSE(QFile::exists(velkarnIni()));
}

// A program that cannot use its application information ends at once: the caller is
// released with 2 and no "Velkarn.ini" is written anywhere.
TEST_F(WizardResilience, AppInfoHaltsReleaseTheCallerAndWriteNothing)
{
    struct Case { const char* name; const char* appInfo; const char* message; };
    const Case cases[] = {
        {"no AppInfo.ini", nullptr,
         "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\rアプリケーションを強制終了します。"},
        {"no OEM value", "[Application]\r\nRegKey=\\SOFTWARE\\QUORIN\r\n",
         "アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\rアプリケーションを強制終了します。"},
        {"no suite values, so no installed version", "[Application]\r\nOEM=-\r\n",
         "このアプリケーションはインストールされている「"},
    };
    qint64 handle = 4290;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir programFolder;
        if (c.appInfo) {
            QFile f(programFolder.filePath(QStringLiteral("AppInfo.ini")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.appInfo);
        }
        recorder.shown.clear();
        FakeCaller caller(++handle);
        EXPECT_NE(RunProgram(app(), {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                             programFolder.filePath(QStringLiteral("qxrendo"))),
                  0);
        ASSERT_EQ(messages().size(), 1);
        EXPECT_TRUE(messages().first().startsWith(QString::fromUtf8(c.message))) << qPrintable(messages().first());
        EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
        QDirIterator it(m_folder->Root(), {QStringLiteral("Velkarn.ini")}, QDir::Files, QDirIterator::Subdirectories);
        EXPECT_FALSE(it.hasNext()) << qPrintable(it.hasNext() ? it.next() : QString());
        EXPECT_TRUE(lockFree());
    }
}

// The caller's close arrives while the export runs: the run ends first and the file it
// wrote is reported as written.
TEST_F(WizardResilience, CloseDuringTheExportWaitsForIt)
{
    FakeCaller caller(4266);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page5");
    o.atStop = [&caller] {
        caller.Close(); // read by the program while the export shows its progress window
        UiDriver::Click(UiDriver::Child(QStringLiteral("Form1"), QStringLiteral("Button2")));
    };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4266,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_TRUE(QFile::exists(outFile()));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0"));
    EXPECT_EQ(logonRows(), 0);
}

// An argument whose window is 0: no file page and nobody to tell, so the summary names
// the file; a bare name lies in the documents folder, where it is then written.
TEST_F(WizardResilience, WindowZeroShowsTheFileAndABareNameGoesToTheDocumentsFolder)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    const QString documents = home.path() + QStringLiteral("/Documents");
    QString summary;
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("page5");
    o.atStop = [&summary] {
        summary = qobject_cast<QPlainTextEdit*>(UiDriver::Child(QStringLiteral("Form1"), QStringLiteral("Memo5b")))->toPlainText();
        UiDriver::Click(UiDriver::Child(QStringLiteral("Form1"), QStringLiteral("Button2")));
    };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("0,32768,5,bare.xml")});
    qputenv("HOME", oldHome);
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    const QString path = documents + QStringLiteral("//bare.xml");
    EXPECT_TRUE(summary.endsWith(QStringLiteral("\n\n【中間ﾌｧｲﾙ】\n ") + path)) << qPrintable(summary);
    EXPECT_EQ(messages(), QStringList{kCreated});
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("bare.xml"))));
}

// SIGTERM, SIGINT, SIGHUP or SIGQUIT anywhere on the road runs the normal close: result 1,
// the caller enabled, the log-on record and the program's lock released.
TEST_F(WizardResilience, TerminationSignalOnEachPageClosesNormally)
{
    struct Case { const char* name; const char* stopAt; bool caller; int signal; };
    const Case cases[] = {
        {"log-on box, QUIT", "logon", true, SIGQUIT},
        {"introduction page, TERM", "page1", true, SIGTERM},
        {"data page, INT", "page2", true, SIGINT},
        {"data-selection list open, HUP", "selection", true, SIGHUP},
        {"file page (no caller), TERM", "page4", false, SIGTERM},
        {"summary page, QUIT", "page5", true, SIGQUIT},
    };
    qint64 handle = 4270;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++handle;
        FakeCaller caller(handle);
        UiDriver driver;
        ExportScriptOptions o;
        o.exportFile = c.caller ? QString() : outFile();
        o.stopAt = QString::fromLatin1(c.stopAt);
        o.atStop = [&c] { ::kill(::getpid(), c.signal); };
        AddExportSteps(driver, o);
        const QStringList args = c.caller ? QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())} : QStringList{};
        run(driver, args);
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        if (c.caller) {
            EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
            EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
        }
        EXPECT_EQ(logonRows(), 0);
        EXPECT_TRUE(lockFree());
        EXPECT_FALSE(QFile::exists(outFile()));
    }
}

// A termination signal while a save of the data selection waits on a server that never
// answers (stopped): the save ends as if cancelled, within seconds rather than at the
// services' half-hour bound, nothing is written into the save folder, and the program closes
// as it does on any page, the caller told 1.
TEST_F(WizardResilience, ASignalWhileASaveWaitsOnAStoppedServerClosesNormally)
{
    FakeCaller caller(4290);
    SilentServer server;
    ASSERT_TRUE(server.Listening());
    const QString saveFolder = m_folder->Root() + QStringLiteral("/usb");
    ASSERT_TRUE(QDir().mkpath(saveFolder));
    const int port = server.Host().section(u'/', 1).toInt();
    QElapsedTimer sinceSignal;
    int saved = 0;
    QTimer signalWhenWaiting;
    QObject::connect(&signalWhenWaiting, &QTimer::timeout, [&] {
        if (!ProgressWindowOnScreen())
            return;
        // Once the save's checks are done (the window is up), its backup goes through the
        // server by name; the data set's files stay this computer's.
        SystemDef().HOSTNAME = server.Host();
        if (!HasConnectionTo(port))
            return;
        signalWhenWaiting.stop();
        sinceSignal.start();
        ::kill(::getpid(), SIGTERM);
    });
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("selection");
    o.atStop = [&] {
        auto* box = qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"))->setCurrentCell(0, TDataSentakuBox::colName);
        signalWhenWaiting.start(5);
        saved = box->DataHozon(saveFolder);
    };
    AddExportSteps(driver, o);
    run(driver, {QStringLiteral("4290,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(sinceSignal.isValid()) << "the save never waited on the server";
    EXPECT_LT(sinceSignal.elapsed(), 30000);
    EXPECT_EQ(saved, -1);
    EXPECT_EQ(QDir(saveFolder).entryList(QDir::Files | QDir::Hidden), QStringList{});
    EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
    EXPECT_EQ(logonRows(), 0);
}

// The data set's information file held by a program stopped inside its own rewrite: the
// close asked by a signal or by the caller still runs and ends within seconds, its write of
// the file refused with a box that names the file, the box waiting for no one.
TEST_F(WizardResilience, AHeldInformationFileHoldsUpNeitherACloseNorASignal)
{
    const struct
    {
        const char* name;
        bool signal;
    } cases[] = {
        {"SIGTERM", true},
        {"the caller's close", false},
    };
    qint64 handle = 4300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCaller caller(++handle);
        QProcess holder;
        QString file;
        QStringList shown;
        const MessageHookFn recorded = MessageHook;
        QElapsedTimer sinceAsked;
        UiDriver driver;
        ExportScriptOptions o;
        o.stopAt = QStringLiteral("page5");
        o.atStop = [&] {
            file = TDataInfomation::IniFileName(SystemDef().DataDir);
            holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), file, QStringLiteral("sh"), QStringLiteral("-c"),
                                                   QStringLiteral("echo held; exec cat")});
            QByteArray said;
            while (!said.contains("held") && holder.waitForReadyRead(60000))
                said += holder.readAllStandardOutput();
            ASSERT_TRUE(said.contains("held"));
            ASSERT_EQ(::kill(static_cast<pid_t>(holder.processId()), SIGSTOP), 0);
            // A real box from here on: nobody answers it.
            MessageHook = [&shown](const TMessage& m) {
                shown << m.text;
                return ShowMessageDialog(m);
            };
            sinceAsked.start();
            if (c.signal)
                ::kill(::getpid(), SIGTERM);
            else
                caller.Close();
        };
        AddExportSteps(driver, o);
        run(driver, {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())});
        MessageHook = recorded;
        holder.kill();
        holder.waitForFinished();
        // The close could not write the data set free: the next case finds it so again.
        if (!file.isEmpty())
            TIniFile(file).WriteInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 1);
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        ASSERT_TRUE(sinceAsked.isValid());
        EXPECT_LT(sinceAsked.elapsed(), 30000);
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
        const QString told = shown.join(u'|');
        EXPECT_TRUE(told.contains(file) && told.contains(QStringLiteral("ロックされています"))) << qPrintable(told);
        EXPECT_EQ(logonRows(), 0);
    }
}

// A run that died (kill -9) leaves its log-on record; the next start logs on all the same.
TEST_F(WizardResilience, KilledRunDoesNotLockTheOperatorOut)
{
    LogonHolder died(m_folder->SystemDatabase(), QStringLiteral("PC-DIED"), QStringLiteral("AMBREL"));
    ASSERT_TRUE(died.Holding()) << died.Output().constData();
    died.Kill();
    ASSERT_EQ(logonRows(), 1);

    FakeCaller caller(4280);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    run(driver, {QStringLiteral("4280,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(QLatin1Char('|')));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0"));
    EXPECT_EQ(logonRows(), 0);
}

// A log-on held by a live attachment of another program still refuses, whatever its
// computer name.
TEST_F(WizardResilience, LiveLogOnStillRefuses)
{
    SystemDb other(m_folder->SystemDatabase());
    ASSERT_EQ(other.logOn(QStringLiteral("OTHER-PC")), 1);

    FakeCaller caller(4281);
    UiDriver driver;
    ExportScriptOptions o;
    o.stopAt = QStringLiteral("logon");
    o.atStop = [this] {
        QWidget* box = QApplication::activeModalWidget();
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), QStringLiteral("10"));
        UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("pass"));
        UiDriver::Click(box->findChild<QWidget*>(QStringLiteral("OKBtn")));
    };
    AddExportSteps(driver, o);
    driver.Step(QStringLiteral("refused"), [this] { return messages().contains(kAlreadyLoggedOn); }, [] {
        UiDriver::Click(QApplication::activeModalWidget()->findChild<QWidget*>(QStringLiteral("CancelBtn")));
    });
    run(driver, {QStringLiteral("4281,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_EQ(messages(), QStringList{kAlreadyLoggedOn});
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    EXPECT_EQ(logonRows(), 1); // the other program's record stays
}

// A start refused because another program or instance runs still answers its caller: the
// caller is enabled again and told 2, as for every other end after the argument is read.
TEST_F(WizardResilience, RefusedStartAnswersTheCaller)
{
    struct Case { const char* name; const char* mutex; const char* message; };
    const Case cases[] = {
        {"the suite's main program", "TALVINE000", "Corvana財務が起動しています。同時に起動することは出来ません。"},
        {"the suite's tools", "TALVINE_TOOLS", "Corvana財務ツールが起動しています。同時に起動することは出来ません。"},
        {"a first instance", "VELKARN_RENDO", "アプリケーションは既に起動しています。"},
    };
    qint64 handle = 4300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.shown.clear();
        OtherProcessHolds running(QString::fromLatin1(c.mutex));
        FakeCaller caller(++handle);
        EXPECT_EQ(RunProgram(app(), {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())}), 0);
        EXPECT_EQ(messages(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(caller.Lines().contains(QStringLiteral("enable")));
        EXPECT_FALSE(caller.Lines().contains(QStringLiteral("disable")));
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    }
}

// Bytes another tool wrote into an asset's name (as octets, past the engine's own check)
// that are no Shift_JIS: the export is
// refused naming the field and the asset, the caller's old file stays as it was, and the
// caller is told 2.
TEST_F(WizardResilience, UndecodableAssetNameKeepsTheOldFileAndPostsTwo)
{
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, m_folder->AccountingDatabase(1));
        FbTransaction tr(db);
        FbTransactionGuard guard(tr);
        FbQuery q(guard, QStringLiteral("UPDATE KS_SISAN SET MEISYOU = CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS)"));
        q.Bind({{"V", FbBindValue::Bytes(QByteArray("\x8E\xD4\x85\x40"))}}); // 車, then 85 40
        q.ExecQuery();
        ASSERT_GT(q.RowsAffected(), 0);
        guard.Commit();
    }
    const QByteArray old("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<REPORT>the run before</REPORT>\r\n");
    {
        QFile f(outFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    FakeCaller caller(4310);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    run(driver, {QStringLiteral("4310,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_FALSE(messages().isEmpty());
    EXPECT_TRUE(messages().first().contains(QStringLiteral("資産名「車\uFFFD@」（管理番号「")))
        << qPrintable(messages().join(QLatin1Char('|')));
    EXPECT_TRUE(messages().first().contains(QStringLiteral("）の項目 MEISYOU のバイト「85 40」は Shift_JIS で読めません。")))
        << qPrintable(messages().join(QLatin1Char('|')));
    EXPECT_EQ(messages().last(), kFailed);
    EXPECT_EQ(readFile(outFile()), old);
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
    EXPECT_EQ(logonRows(), 0);
}

// The real program in a process of its own, started as a caller starts it, with the
// caller's socket listening.
class RealProgram
{
public:
    RealProgram(qint64 handle, const QString& file)
        : RealProgram(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(file)})
    {
    }
    // The program with these arguments, the caller listening on the handle's socket.
    RealProgram(qint64 handle, const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        QLocalServer::removeServer(CallerLink::SocketPath(handle));
        m_listening = m_server.listen(CallerLink::SocketPath(handle));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(QX_RENDO_PROGRAM), args);
    }
    ~RealProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    // Running and linked to the caller.
    bool Started()
    {
        if (!Launched() || !m_server.waitForNewConnection(60000))
            return false;
        m_peer = m_server.nextPendingConnection();
        return true;
    }
    // Running; the link is taken up by the first NextLine (a refused start links only to
    // answer).
    bool Launched() { return m_listening && m_process.waitForStarted(30000); }
    // The caller's close line, sent at once.
    void Close()
    {
        if (m_peer) {
            m_peer->write("close\n");
            m_peer->flush();
        }
    }
    // The caller's next line; empty when the link closed or stayed silent.
    QString NextLine()
    {
        if (!m_peer) {
            if (!m_server.hasPendingConnections() && !m_server.waitForNewConnection(60000))
                return {};
            m_peer = m_server.nextPendingConnection();
        }
        while (!m_peer->canReadLine()) {
            if (!m_peer->waitForReadyRead(60000))
                return {};
        }
        return QString::fromLatin1(m_peer->readLine().trimmed());
    }
    // SIGTERM after delayMs, then the caller's lines until the link closes and the end of
    // the process (false Finished() when it did not end in time).
    QStringList TerminateAndRead(int delayMs)
    {
        if (delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
        QElapsedTimer clock;
        clock.start();
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        const QStringList lines = ReadToEnd();
        m_endMs = clock.elapsed();
        return lines;
    }
    // The caller's lines until the link closes, then the end of the process.
    QStringList ReadToEnd()
    {
        QStringList lines;
        for (QString line = NextLine(); !line.isEmpty(); line = NextLine())
            lines << line;
        m_finished = m_process.waitForFinished(60000) || m_process.state() == QProcess::NotRunning;
        return lines;
    }
    bool Running()
    {
        m_process.waitForFinished(0); // takes note of an end
        return m_process.state() != QProcess::NotRunning;
    }
    bool Finished() const { return m_finished; }
    qint64 ProcessId() const { return m_process.processId(); }
    // Milliseconds from the signal to the end of the process.
    qint64 EndMs() const { return m_endMs; }
    QProcess::ExitStatus ExitStatus() const { return m_process.exitStatus(); }
    int ExitCode() const { return m_process.exitCode(); }

private:
    QLocalServer m_server;
    bool m_listening = false;
    QLocalSocket* m_peer = nullptr;
    QProcess m_process;
    bool m_finished = false;
    qint64 m_endMs = -1;
};

// A second catalogue row of the same kind whose name another tool wrote in bytes that are no
// Shift_JIS (車, then 85 40): the data selection still lists both, the marked row is refused
// with its bytes named, and the sound data set is chosen and exported.
TEST_F(WizardResilience, AnUnreadableCatalogueRowLeavesTheOthersChoosable)
{
    {
        FbDatabase db;
        Fixture::OpenDatabase(db, m_folder->SystemDatabase());
        FbTransaction tr(db);
        FbTransactionGuard guard(tr);
        FbQuery q(guard, QStringLiteral(
            "UPDATE DATALIST SET ENTTEXT = CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS), "
            "DATATYPE = (SELECT DATATYPE FROM DATALIST WHERE REC = 1), CODETYPE = (SELECT CODETYPE FROM DATALIST WHERE REC = 1), "
            "VER_MAJOR = 10, VER_MINOR1 = 0, VER_MINOR2 = 0, DATACODE = 'ZZZZZ' WHERE REC = 2"));
        q.Bind({{"V", FbBindValue::Bytes(QByteArray("\x8E\xD4\x85\x40"))}});
        q.ExecQuery();
        ASSERT_EQ(q.RowsAffected(), 1);
        guard.Commit();
    }
    QStringList listed;
    FakeCaller caller(4311);
    UiDriver driver;
    ExportScriptOptions o;
    o.beforeChoice = [&] {
        auto* grid = qApp->activeModalWidget()->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        ASSERT_TRUE(grid);
        for (int r = 0; r < grid->Rows(); ++r)
            listed << grid->Cell(r, TDataSentakuBox::colNo) + QLatin1Char(' ') + grid->Cell(r, TDataSentakuBox::colName);
        ChooseDataSetRow(1); // refused: the module stays open for the next choice
    };
    AddExportSteps(driver, o); // then row 0, the fixture's data set
    run(driver, {QStringLiteral("4311,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    ASSERT_EQ(listed.size(), 2);
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("1 ")));
    EXPECT_EQ(listed[1], QStringLiteral("2 車\uFFFD@（項目 ENTTEXT のバイト「85 40」は Shift_JIS で読めません。）"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("このデータは読み取れない文字を含むため選択できません。\r"
                                                     "項目 ENTTEXT のバイト「85 40」は Shift_JIS で読めません。")});
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0")); // the export succeeded
    EXPECT_TRUE(readFile(outFile()).contains("<KOMONSAKINAME>"));
}

// xdotool on the server's display: keys go to the window that has the focus.
bool xdotool(const TestXServer& xserver, const QStringList& args)
{
    QProcess tool;
    tool.setProcessEnvironment(xserver.Environment());
    tool.start(XInputChild::XdotoolPath(), args);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Waits until `event` answers true, looking every 50 ms, a minute at most.
bool waitUntil(const std::function<bool()>& event)
{
    QElapsedTimer clock;
    clock.start();
    while (!event()) {
        if (clock.elapsed() > 60000)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Whether the process has that file open now.
bool hasOpen(qint64 pid, const QString& file)
{
    const QString wanted = QFileInfo(file).canonicalFilePath();
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext())
        if (QFileInfo(fds.next()).symLinkTarget() == wanted)
            return true;
    return false;
}

// Whether the file has been opened since the watch began, by any process: an open too short
// for polling to see is still counted, since the kernel queues the event.
class FileOpenSeen
{
public:
    explicit FileOpenSeen(const QString& file)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(file).constData(), IN_OPEN);
    }
    ~FileOpenSeen()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileOpenSeen(const FileOpenSeen&) = delete;
    FileOpenSeen& operator=(const FileOpenSeen&) = delete;

    bool operator()()
    {
        alignas(inotify_event) char events[4096];
        while (m_fd >= 0 && ::read(m_fd, events, sizeof events) > 0)
            m_seen = true;
        return m_seen;
    }

private:
    int m_fd;
    bool m_seen = false;
};

// Operator 10 and the password typed into the log-on window, then OK (Return in the
// password goes to OK, a second Return presses it).
bool typeLogOn(const TestXServer& xserver, const QString& password)
{
    for (const QStringList& keys : {QStringList{QStringLiteral("type"), QStringLiteral("10")},
                                    QStringList{QStringLiteral("key"), QStringLiteral("Tab")},
                                    QStringList{QStringLiteral("type"), password},
                                    QStringList{QStringLiteral("key"), QStringLiteral("Return"), QStringLiteral("Return")}})
        if (!xdotool(xserver, keys))
            return false;
    return true;
}

// How a test asks the program to end: Esc on the window that has the focus, SIGTERM, or the
// caller's close line.
enum class EndBy { Escape, Signal, CallerClose };

// The end asked; then the caller's lines up to the result.
QStringList endAndReadAnswer(const TestXServer& xserver, RealProgram& program, EndBy by)
{
    if (by == EndBy::Signal)
        ::kill(static_cast<pid_t>(program.ProcessId()), SIGTERM);
    else if (by == EndBy::CallerClose)
        program.Close();
    else
        EXPECT_TRUE(xdotool(xserver, {QStringLiteral("key"), QStringLiteral("Escape")}));
    QStringList lines;
    for (QString line = program.NextLine(); !line.isEmpty(); line = program.NextLine()) {
        lines << line;
        if (line.startsWith(QLatin1String("post ")))
            break;
    }
    return lines;
}

// The program in a process of its own, as a caller starts it: a termination signal sent
// the moment the caller reads "disable" still ends in the normal close, with the caller
// enabled and told 1. The private folder a killed run left in the runtime folder is
// removed at the start, and the run removes its own at the end.
TEST_F(WizardResilience, SignalTheMomentDisableIsReadStillAnswersTheCaller)
{
    const QDir runtime(m_runtime->path());
    const QString stale = runtime.filePath(QStringLiteral("qx-dead01"));
    ASSERT_TRUE(QDir().mkpath(stale));
    for (const char* name : {".run", "work.fbk"}) {
        QFile f(stale + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    RealProgram program(4320, outFile());
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
    const QStringList lines = program.TerminateAndRead(0);
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("post 32768 5 1"));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(runtime.entryList({QStringLiteral("qx-*")}, QDir::Dirs | QDir::Hidden).isEmpty());
    EXPECT_FALSE(QFile::exists(outFile()));
    EXPECT_EQ(logonRows(), 0);
}

// SIGTERM before, during and after the system database's warm-up, which starts the engine
// on a thread of its own (stand-alone settings): the program ends through its normal close
// every time, the warm-up's thread joined before the engine is shut down once, with the
// caller told and the lock free.
TEST_F(WizardResilience, SignalDuringTheWarmUpEndsCleanlyEveryTime)
{
    qint64 handle = 4330;
    for (const int delayMs : {0, 0, 5, 20, 50, 100, 200, 350, 500, 750, 1000}) {
        SCOPED_TRACE(delayMs);
        RealProgram program(++handle, outFile());
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        const QStringList lines = program.TerminateAndRead(delayMs);
        ASSERT_TRUE(program.Finished());
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 1")) << qPrintable(lines.join(u'|'));
        EXPECT_TRUE(lockFree());
        EXPECT_EQ(logonRows(), 0);
    }
}

// A termination signal while a box shown before the log-on waits for a person: the box is
// answered as if closed and the program ends at once through that box's own end, the
// caller enabled and told 2 (nothing was started), the lock free for the next start.
TEST_F(WizardResilience, SignalWhileABoxBeforeTheLogOnWaitsEndsAtOnce)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const QString settingsIni = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini");
    const QString lockFile = NamedMutex::LockPath(QStringLiteral("VELKARN_RENDO"));
    enum Box { SecondInstance, LockFileError, SettingsDialog, BadArgument };
    struct Case
    {
        const char* name;
        Box box;
        bool disabled; // the form was made: the caller heard "disable" first
        int exitCode;
    };
    const Case cases[] = {
        {"アプリケーションは既に起動しています。", SecondInstance, false, 0},
        {"the lock file's error box", LockFileError, false, 1},
        {"the first-start settings dialog", SettingsDialog, true, 1},
        {"a malformed argument's halt", BadArgument, true, 1},
    };
    qint64 handle = 4350;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OtherProcessHolds> firstInstance;
        if (c.box == SecondInstance)
            firstInstance.emplace(QStringLiteral("VELKARN_RENDO"));
        if (c.box == LockFileError) {
            QFile::remove(lockFile); // left by an earlier start
            ASSERT_TRUE(QDir().mkpath(lockFile)); // a folder where the lock file belongs
        }
        if (c.box == SettingsDialog) {
            ASSERT_TRUE(QFile::rename(settingsIni, settingsIni + QStringLiteral(".away")));
        }
        ++handle;
        const QString arg = c.box == BadArgument ? QStringLiteral("%1,32768,5").arg(handle)
                                                 : QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile());
        {
            RealProgram program(handle, QStringList{arg}, xserver.Environment());
            ASSERT_TRUE(program.Launched());
            // The box is the program's only window until the log-on.
            ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(program.ProcessId()) >= 1; }));
            const QStringList lines = program.TerminateAndRead(0);
            ASSERT_TRUE(program.Finished());
            EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.ExitCode(), c.exitCode);
            EXPECT_LT(program.EndMs(), 10000);
            EXPECT_EQ(lines.contains(QStringLiteral("disable")), c.disabled) << qPrintable(lines.join(u'|'));
            EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
            EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 2")) << qPrintable(lines.join(u'|'));
        }
        firstInstance.reset();
        if (c.box == LockFileError) {
            ASSERT_TRUE(QDir().rmdir(lockFile));
        }
        if (c.box == SettingsDialog) {
            EXPECT_FALSE(QFile::exists(settingsIni)); // the dialog was not accepted
            ASSERT_TRUE(QFile::rename(settingsIni + QStringLiteral(".away"), settingsIni));
        }
        EXPECT_TRUE(lockFree());
        EXPECT_FALSE(QFile::exists(outFile()));
    }
}

// A database client that cannot be used (a file of its name that is no library, or a library
// that loads and lacks the client's functions, first on the library path): the log-on, the
// first step that needs it, ends with a box; the error log names the library and the
// loader's reason or the missing function; the caller is enabled and told 2 once the box is
// answered, and the program ends by itself, without a crash or a core.
TEST_F(WizardResilience, AClientThatCannotBeUsedEndsTheLogOnWithABox)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case
    {
        const char* name;
        QString standIn;
        QString logged; // the start of the failure, with %1 the library's name and %2 its file
    };
    const Case cases[] = {
        {"no library", QString(), QStringLiteral("ライブラリ %1 を読み込めませんでした（%2: ")},
        {"a library without the client's functions", QStringLiteral(QX_NOT_A_CLIENT),
         QStringLiteral("ライブラリ %1 に関数 fb_get_master_interface")},
        {"a library that hands out no master", QStringLiteral(QX_HELD_CLIENT),
         QStringLiteral("ライブラリ %1 の関数 fb_get_master_interface がマスターインターフェースを返しませんでした")},
    };
    qint64 handle = 4360;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/log/ErrFbAccess.log"));
        const BrokenLibrary client(fbClientSoname(), c.standIn);
        ++handle;
        RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                            client.Environment(xserver.Environment()));
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        const QString expected = c.logged.arg(fbClientSoname(), client.Path());
        const QString log =
            WaitForLogText(m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/log/ErrFbAccess.log"), expected);
        EXPECT_TRUE(log.contains(expected)) << qPrintable(log);
        // The box waits for a person: Return answers it.
        xserver.PressReturnWhile([&program] { return program.Running(); });
        const QStringList lines = program.ReadToEnd();
        ASSERT_TRUE(program.Finished());
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 2")) << qPrintable(lines.join(u'|'));
        EXPECT_TRUE(lockFree());
    }
    EXPECT_EQ(logonRows(), 0);
}



// Whether the process has that file mapped now (a library the loader is bringing in).
bool hasMapped(qint64 pid, const QString& file)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(file));
}

// The database client loading as slowly as a disk or a library's initialisation can make it
// (held here without end, under the loader's lock): stand-alone the engine's start loads it,
// client-server the log-on. The log-on window keeps answering, and SIGTERM answers the caller
// (1) and ends the process within seconds.
TEST_F(WizardResilience, ASignalWhileTheClientLibraryLoadsEndsTheRunWithinSeconds)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case
    {
        const char* name;
        bool clientServer;
    };
    const Case cases[] = {{"stand-alone", false}, {"client-server", true}};
    qint64 handle = 4490;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.clientServer) // no server is reached: the load never ends
            startInClientServerMode(QStringLiteral("127.0.0.1/1"), QStringLiteral("AMBREL"), QString());
        const BrokenLibrary client(fbClientSoname(), QStringLiteral(QX_HELD_CLIENT));
        const QString gate = QDir(m_runtime->path()).filePath(QStringLiteral("client-gate-%1").arg(handle));
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        QProcessEnvironment env = client.Environment(xserver.Environment());
        env.insert(QStringLiteral("QX_TEST_CLIENT_GATE"), gate);
        ++handle;
        RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())}, env);
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        const qint64 pid = program.ProcessId();
        ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(pid) >= 2; })) << "no log-on window";
        ASSERT_TRUE(waitUntil([&] { return hasMapped(pid, client.Path()); })) << "the client is not being loaded";
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = endAndReadAnswer(xserver, program, EndBy::Signal);
        EXPECT_LT(clock.elapsed(), 3000) << "the answer waited for the load";
        EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 1")) << qPrintable(lines.join(u'|'));
        program.ReadToEnd();
        ASSERT_TRUE(program.Finished());
        EXPECT_LT(clock.elapsed(), 10000) << "the end waited for the load";
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(lockFree());
    }
}

// Another program inside a write on the system database, stopped there (an isql under a
// debugger, or halted by SIGSTOP): the engine's first attach waits on its lock for as long
// as it stays stopped. The test's own child; resumed and reaped by the test.
class StoppedWriter
{
public:
    // write: the statement it stops after, on a table of that database.
    explicit StoppedWriter(const QString& database, const QByteArray& write = "UPDATE OPERATOR SET OPNAME = OPNAME;")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
        m_isql.setProcessEnvironment(env);
        m_isql.setProcessChannelMode(QProcess::MergedChannels);
        m_isql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), database});
        if (!m_isql.waitForStarted())
            return;
        m_isql.write(write + "\nSELECT 'written' FROM RDB$DATABASE;\n");
        QByteArray output;
        while (!output.contains("written") && m_isql.waitForReadyRead(30000))
            output += m_isql.readAll();
        m_stopped = output.contains("written") && ::kill(static_cast<pid_t>(m_isql.processId()), SIGSTOP) == 0;
    }
    ~StoppedWriter() { End(); }
    bool Stopped() const { return m_stopped; }
    qint64 ProcessId() const { return m_isql.processId(); }
    // Goes on: its lock is given up to whoever waits for it.
    void Resume()
    {
        if (m_stopped)
            ::kill(static_cast<pid_t>(m_isql.processId()), SIGCONT);
        m_stopped = false;
    }
    // Resumed, its write rolled back, ended.
    void End()
    {
        if (m_isql.state() == QProcess::NotRunning)
            return;
        Resume();
        m_isql.write("ROLLBACK;\nEXIT;\n");
        m_isql.closeWriteChannel();
        if (!m_isql.waitForFinished(30000)) {
            m_isql.kill();
            m_isql.waitForFinished();
        }
    }

private:
    QProcess m_isql;
    bool m_stopped = false;
};

// The caller's close or a signal while the data selection is open and the data sets are held
// by another program stopped inside its work: the selection is dismissed and nothing is
// attached after it, neither the set under the cursor nor the one chosen before, so the close
// answers within seconds instead of waiting for the other program. Through the server the
// server's attach waits on that program as the engine's own does.
TEST_F(WizardResilience, AnEndWhileTheSelectionIsOpenAttachesNothing)
{
    const struct
    {
        const char* name;
        bool remembered; // a set chosen before, which a cancelled selection connects again
        bool signal;
        bool server;
    } cases[] = {
        {"first choice, SIGTERM", false, true, false},
        {"first choice, the caller's close", false, false, false},
        {"a set chosen before, SIGTERM", true, true, false},
        {"a set chosen before, the caller's close", true, false, false},
        {"through the server, first choice, SIGTERM", false, true, true},
        {"through the server, first choice, the caller's close", false, false, true},
        {"through the server, a set chosen before, SIGTERM", true, true, true},
        {"through the server, a set chosen before, the caller's close", true, false, true},
    };
    QStringList databases;
    for (QDirIterator it(m_folder->Root(), {DataDbFileName}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        databases << it.next();
    ASSERT_FALSE(databases.isEmpty());
    ServerEnv server;
    const bool withServer = server.Load();
    qint64 handle = 4310;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.server && !withServer)
            continue; // no loopback server in this run
        if (c.server)
            startInClientServerMode(server.host, server.user, server.password);
        FakeCaller caller(++handle);
        std::vector<std::unique_ptr<StoppedWriter>> writers;
        QElapsedTimer sinceAsked;
        QTimer endWhenOpen;
        QObject::connect(&endWhenOpen, &QTimer::timeout, [&] {
            if (!qobject_cast<TDataSentakuBox*>(QApplication::activeModalWidget()))
                return;
            endWhenOpen.stop();
            for (const QString& database : databases) {
                writers.push_back(std::make_unique<StoppedWriter>(database, "COMMIT;"));
                EXPECT_TRUE(writers.back()->Stopped());
            }
            sinceAsked.start();
            if (c.signal)
                ::kill(::getpid(), SIGTERM);
            else
                caller.Close();
        });
        UiDriver driver;
        ExportScriptOptions o;
        o.stopAt = QStringLiteral("page2");
        o.atStop = [&] {
            if (c.remembered)
                SystemDef().DataDir = QFileInfo(databases.first()).absolutePath();
            endWhenOpen.start(20);
            UiDriver::Click(form()->findChild<QWidget*>(QStringLiteral("btnDataSentaku")));
        };
        AddExportSteps(driver, o);
        run(driver, {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())});
        const qint64 took = sinceAsked.isValid() ? sinceAsked.elapsed() : -1;
        writers.clear();
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        ASSERT_GE(took, 0) << "the selection never opened";
        EXPECT_LT(took, 20000) << "the close waited for the other program";
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
        EXPECT_EQ(logonRows(), 0);
    }
}

// The engine's first attach waits on another program's lock while the log-on window is up:
// Cancel (Esc) and SIGTERM still take effect at once and the caller is answered (Cancel 2,
// the signal 1). The end then waits for that attach only a bounded time, reported in the
// error log, and the process ends by itself even while the other program stays stopped; when
// the other program goes on meanwhile, the attach ends and the program ends as usual.
TEST_F(WizardResilience, AnEngineStartWaitingOnAnotherProgramsLockHoldsUpNeitherCancelNorASignal)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const QString errorLog = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/log/ErrFbAccess.log");
    struct Case
    {
        const char* name;
        bool signal;        // SIGTERM; else Esc on the log-on window
        bool resumeAfterAnswer; // the other program goes on once the caller is answered
        const char* post;
    };
    const Case cases[] = {
        {"Cancel, the other program still stopped", false, false, "post 32768 5 2"},
        {"SIGTERM, the other program still stopped", true, false, "post 32768 5 1"},
        {"SIGTERM, the other program going on after the answer", true, true, "post 32768 5 1"},
    };
    qint64 handle = 4380;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(errorLog);
        StoppedWriter writer(m_folder->SystemDatabase());
        ASSERT_TRUE(writer.Stopped());
        ++handle;
        RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                            xserver.Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        // The log-on window over the form: the engine's start follows its first paint.
        ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(program.ProcessId()) >= 2; }));
        // The engine's start is under way: it waits on the other program's lock, the file open.
        ASSERT_TRUE(waitUntil([&] { return hasOpen(program.ProcessId(), m_folder->SystemDatabase()); }));
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = endAndReadAnswer(xserver, program, c.signal ? EndBy::Signal : EndBy::Escape);
        EXPECT_LT(clock.elapsed(), 3000) << "the answer waited for the engine";
        EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.value(lines.size() - 1), QLatin1String(c.post)) << qPrintable(lines.join(u'|'));
        if (c.resumeAfterAnswer)
            writer.Resume();
        program.ReadToEnd();
        ASSERT_TRUE(program.Finished());
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_TRUE(lockFree());
        writer.End();
        QFile log(errorLog);
        const bool reported = log.open(QIODevice::ReadOnly) && log.readAll().contains("FormDestroy");
        // Whether a resumed attach ends within the end's bound depends on how busy the machine
        // is; the program ends as usual either way. Still stopped, it is always overdue.
        if (!c.resumeAfterAnswer) {
            EXPECT_TRUE(reported);
        }
        EXPECT_EQ(logonRows(), 0);
    }
}

// The log-on's own attach held without end: by another program's lock taken after the
// engine's start is over (stand-alone), or by a server that takes the connection and never
// answers (client-server). Cancel (Esc), SIGTERM and the caller's close still take effect
// within seconds, the caller enabled and told (Cancel 2, the others 1), and the process ends by itself while
// the attach still waits, leaving no log-on record and its lock free.
TEST_F(WizardResilience, ALogOnAttachThatNeverEndsHoldsUpNeitherCancelNorASignal)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case
    {
        const char* name;
        bool silentServer; // else another program's lock after the engine's start
        EndBy end;         // Escape: Cancel on the log-on window
        const char* post;
    };
    const Case cases[] = {
        {"a lock after the engine's start, Cancel", false, EndBy::Escape, "post 32768 5 2"},
        {"a lock after the engine's start, SIGTERM", false, EndBy::Signal, "post 32768 5 1"},
        {"a lock after the engine's start, the caller's close", false, EndBy::CallerClose, "post 32768 5 1"},
        {"a silent server, Cancel", true, EndBy::Escape, "post 32768 5 2"},
        {"a silent server, SIGTERM", true, EndBy::Signal, "post 32768 5 1"},
        {"a silent server, the caller's close", true, EndBy::CallerClose, "post 32768 5 1"},
    };
    qint64 handle = 4460;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentServer server;
        ASSERT_TRUE(server.Listening());
        if (c.silentServer)
            startInClientServerMode(server.Host(), QStringLiteral("AMBREL"), QString());
        ++handle;
        FileOpenSeen engineStartOpened(m_folder->SystemDatabase());
        RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                            xserver.Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        const qint64 pid = program.ProcessId();
        ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(pid) >= 2; })) << "no log-on window";
        std::optional<StoppedWriter> writer;
        if (!c.silentServer) {
            // The engine's start has attached to the system database and let it go again.
            ASSERT_TRUE(waitUntil([&] { return engineStartOpened() && !hasOpen(pid, m_folder->SystemDatabase()); }));
            writer.emplace(m_folder->SystemDatabase());
            ASSERT_TRUE(writer->Stopped());
        }
        ASSERT_TRUE(typeLogOn(xserver, QStringLiteral("pass")));
        // OK's attach waits: on the other program's lock with the file open, or on the server.
        if (c.silentServer)
            ASSERT_TRUE(server.Connected());
        else
            ASSERT_TRUE(waitUntil([&] { return hasOpen(pid, m_folder->SystemDatabase()); }));
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = endAndReadAnswer(xserver, program, c.end);
        EXPECT_LT(clock.elapsed(), 5000) << "the answer waited for the attach";
        EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.value(lines.size() - 1), QLatin1String(c.post)) << qPrintable(lines.join(u'|'));
        program.ReadToEnd();
        ASSERT_TRUE(program.Finished());
        EXPECT_LT(clock.elapsed(), 20000);
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(lockFree());
        writer.reset();
        EXPECT_EQ(logonRows(), 0);
    }
}

// The child of the next test: logged on, on the introduction page, another attachment of its
// own holds the operator table in a write, a SIGTERM comes, and the main thread then waits
// on that table in a query of its own, a wait that never ends.
TEST_F(WizardResilience, AQueryWaitingOnALockChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the stuck-query test";
    qputenv("XDG_RUNTIME_DIR", qgetenv("QX_TEST_RUNTIME")); // the parent's caller socket
    FbDatabase holder;
    FbTransaction holding(holder, FbTransaction::Consistency);
    UiDriver driver;
    ExportScriptOptions road;
    road.stopAt = QStringLiteral("page1");
    road.atStop = [&] {
        holder.SetDatabaseName(m_folder->SystemDatabase());
        holder.SetParams({QStringLiteral("user_name=AMBREL"), QStringLiteral("lc_ctype=SJIS_0208")});
        holder.Open();
        FbTransactionGuard held(holding);
        FbQuery(held, QStringLiteral("UPDATE OPERATOR SET OPNAME = OPNAME")).ExecQuery();
        ::kill(::getpid(), SIGTERM);
        std::printf("query waits at %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        FbTransaction waiting(dm().IBDatabaseDEF, FbTransaction::Consistency);
        FbTransactionGuard tr(waiting);
        FbQuery(tr, QStringLiteral("UPDATE OPERATOR SET OPNAME = OPNAME")).ExecQuery();
        ADD_FAILURE() << "the query came back";
    };
    AddExportSteps(driver, road);
    run(driver, {QStringLiteral("4470,32768,5,%1").arg(outFile())});
    ADD_FAILURE() << "the program went on";
}

// The child of the next test, on a real X server: a data set chosen, the data selection is
// opened again and cancelled, and the attach that takes up the earlier data set again waits
// on another program's lock with the main thread inside it and the form greyed; meanwhile
// 次へ is clicked twice. Once the attach is over the page stays where it was: the road goes
// on to the summary page, no file is written, and a request to end there posts 1.
TEST_F(WizardResilience, PressesDuringADataSetAttachChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the replayed-presses test";
    FakeCaller caller(4500);
    const QString dataSet = m_folder->AccountingDatabase();
    std::optional<StoppedWriter> writer;
    std::thread presser;
    std::atomic<bool> pressed{false};
    QPoint next; // the centre of 次へ on the screen
    bool onSummary = false;
    const auto dataChosen = [] {
        auto* list = qobject_cast<QTableWidget*>(FormChild("listDataInfo"));
        return OnWizardPage("page2") && list && list->rowCount() > 0 && dmExists() && dm().IBDatabaseDAT.Connected();
    };
    UiDriver driver;
    ExportScriptOptions road;
    road.stopAt = QStringLiteral("page2");
    road.atStop = [] { UiDriver::Click(FormChild("btnDataSentaku")); };
    AddExportSteps(driver, road);
    driver.Step(QStringLiteral("data selection"), DataSelectionReady, [] { ChooseDataSetRow(0); });
    driver.Step(QStringLiteral("data chosen"), dataChosen, [&] {
        QWidget* button = FormChild("Button2");
        next = button->mapToGlobal(button->rect().center());
        UiDriver::Click(FormChild("btnDataSentaku"));
    });
    driver.Step(QStringLiteral("data selection again"), DataSelectionReady, [&] {
        writer.emplace(dataSet, "UPDATE ACCVERSION SET MAJOR = MAJOR;");
        presser = std::thread([&, at = next] {
            if (!writer->Stopped())
                return;
            // The main thread is inside the attach of the earlier data set, which waits on the writer.
            if (waitUntil([&] { return FbApi::WatchedCallInside() != 0 && hasOpen(::getpid(), dataSet); })) {
                QProcess xdotool;
                xdotool.start(XInputChild::XdotoolPath(), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                                            QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("click"),
                                                            QStringLiteral("1")});
                pressed = xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
            }
            writer->Resume();
        });
        UiDriver::Key(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    driver.Step(QStringLiteral("data set connected again"), dataChosen, [] { UiDriver::Click(FormChild("Button2")); });
    driver.Step(QStringLiteral("summary page"), [] { return OnWizardPage("page5"); }, [&] {
        onSummary = true;
        ::kill(::getpid(), SIGTERM);
    });
    run(driver, {QStringLiteral("4500,32768,5,%1").arg(outFile())});
    if (presser.joinable())
        presser.join();
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(onSummary);
    EXPECT_FALSE(QFileInfo::exists(outFile()));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
}

// Clicks on the greyed 次へ while the data set's attach holds the main thread are not acted
// on when it ends (the child above, run on an X server of its own).
TEST_F(WizardResilience, PressesDuringADataSetAttachAreNotReplayed)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    const ChildEnd end = RunChildTest(QStringLiteral("WizardResilience.PressesDuringADataSetAttachChild"), xserver.Environment());
    ASSERT_TRUE(end.ended) << qPrintable(end.output);
    EXPECT_EQ(end.signal, 0) << qPrintable(end.output);
    EXPECT_EQ(end.exitCode, 0) << qPrintable(end.output);
    EXPECT_TRUE(end.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(end.output);
}

// A termination signal while the main thread waits inside a query on another attachment's
// lock (a wait the main loop cannot leave): within seconds the caller is enabled and told 1,
// as the close would have, the error log says why, and the process ends with status 1.
TEST_F(WizardResilience, ASignalWhileAQueryWaitsOnALockIsAnsweredWithinSeconds)
{
    FakeCaller caller(4470);
    QProcessEnvironment env;
    env.insert(QStringLiteral("QX_TEST_RUNTIME"), m_runtime->path());
    const ChildEnd end = RunChildTest(QStringLiteral("WizardResilience.AQueryWaitingOnALockChild"), env);
    const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(end.ended) << qPrintable(end.output);
    EXPECT_EQ(end.signal, 0) << qPrintable(end.output);
    EXPECT_EQ(end.exitCode, 1) << qPrintable(end.output);
    const QRegularExpressionMatch waits = QRegularExpression(QStringLiteral("query waits at (\\d+)")).match(end.output);
    ASSERT_TRUE(waits.hasMatch()) << qPrintable(end.output);
    EXPECT_LT(endedAt - waits.captured(1).toLongLong(), 15000);
    EXPECT_FALSE(end.output.contains(QStringLiteral("the query came back")));
    const QStringList lines = caller.Lines();
    EXPECT_EQ(lines.value(0), QStringLiteral("disable")) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 1")) << qPrintable(lines.join(u'|'));
}

// A child's client-server start through a relay that can stand for the server stopping.
void startThroughARelay(std::optional<StoppableRelay>& relay, const std::function<void(const ServerEnv&)>& start)
{
    ServerEnv server;
    ASSERT_TRUE(server.Load());
    relay.emplace(server.host);
    ASSERT_TRUE(relay->Listening());
    start(server);
}

// In a child, what a database call of the program then waits on without end: the server
// stopped under the connection (the relay), or stand-alone the system database's connection
// gone (as a lost connection leaves it) and another program stopped inside a write on that
// database. The writer and the error log are named in the output for the parent.
void stopUnderTheNextCall(std::optional<StoppableRelay>& relay, std::optional<StoppedWriter>& writer,
                          const QString& systemDatabase)
{
    if (relay) {
        relay->Stop();
    } else {
        dm().IBDatabaseDEF.Close();
        writer.emplace(systemDatabase);
        EXPECT_TRUE(writer->Stopped());
        // The parent resumes it once this process is gone: it then reads the end of its input.
        std::printf("stopped writer %lld\n", writer->ProcessId());
    }
    std::printf("error log %s\n", qPrintable(SystemDef().LOGDIR + QStringLiteral("/ErrFbAccess.log")));
    std::fflush(stdout);
}

// In the parent: the writer a child stopped, resumed once the child is gone, and waited for.
void resumeTheWriterOf(const ChildEnd& end)
{
    const QRegularExpressionMatch writer = QRegularExpression(QStringLiteral("stopped writer (\\d+)")).match(end.output);
    if (!writer.hasMatch())
        return;
    const pid_t pid = static_cast<pid_t>(writer.captured(1).toLongLong());
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(waitUntil([pid] { return ::kill(pid, 0) != 0; })) << "the stopped writer stayed";
}

// A run that ended by the watchdog's answer: status 1, the caller enabled and told 1, once, and
// the child's error log says why (logged, or where two bounds race, orLogged).
void expectTheWatchdogsAnswer(const ChildEnd& end, FakeCaller& caller, const QString& logged,
                              const QString& orLogged = QString())
{
    ASSERT_TRUE(end.ended) << qPrintable(end.output);
    EXPECT_EQ(end.signal, 0) << qPrintable(end.output);
    EXPECT_EQ(end.exitCode, 1) << qPrintable(end.output);
    const QStringList lines = caller.Lines();
    EXPECT_EQ(lines.value(0), QStringLiteral("disable")) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(lines.filter(QStringLiteral("post ")), QStringList{QStringLiteral("post 32768 5 1")})
        << qPrintable(lines.join(u'|'));
    const QRegularExpressionMatch log = QRegularExpression(QStringLiteral("error log (\\S+)")).match(end.output);
    ASSERT_TRUE(log.hasMatch()) << qPrintable(end.output);
    QFile logFile(log.captured(1));
    ASSERT_TRUE(logFile.open(QIODevice::ReadOnly));
    const QString text = Cp932::ToUnicode(logFile.readAll());
    EXPECT_TRUE(text.contains(logged) || (!orLogged.isEmpty() && text.contains(orLogged))) << qPrintable(text);
}

// The child of the next test: logged on, on the introduction page, then a close asked from
// outside (a SIGTERM the main loop reads, or the caller's close line) while the close's own
// calls wait without end: stand-alone, the system database's connection gone (as a lost
// connection leaves it) and another program stopped inside a write on that database, which
// the close's attach waits on; client-server, the server stopped under the connection, which
// the log-on record's delete waits on.
TEST_F(WizardResilience, ACloseWaitingWithoutEndChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the stuck-close test";
    qputenv("XDG_RUNTIME_DIR", qgetenv("QX_TEST_RUNTIME")); // the parent's caller socket
    const bool byCaller = qgetenv("QX_TEST_CLOSE_BY") == "caller";
    std::optional<StoppableRelay> relay;
    if (qgetenv("QX_TEST_STOPPED") == "server")
        startThroughARelay(relay, [&](const ServerEnv& server) { startInClientServerMode(relay->Host(), server.user, server.password); });
    std::optional<StoppedWriter> writer;
    UiDriver driver;
    ExportScriptOptions road;
    road.stopAt = QStringLiteral("page1");
    road.atStop = [&] {
        stopUnderTheNextCall(relay, writer, m_folder->SystemDatabase());
        std::printf("close asked at %lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stdout);
        if (byCaller) // as the line from the caller's socket does
            emit form()->findChild<CallerLink*>()->CloseRequested();
        else
            ::kill(::getpid(), SIGTERM);
    };
    AddExportSteps(driver, road);
    run(driver, {QStringLiteral("4475,32768,5,%1").arg(outFile())});
    std::printf("the close came back\n");
}

// A close asked from outside whose own database calls never end (another program stopped
// inside a write, or the server stopped under the connection): within seconds the caller is
// enabled and told 1, once, the error log says the close was cut short, and the process ends
// with status 1.
TEST_F(WizardResilience, ACloseAskedFromOutsideEndsWithinItsBoundWhenItsDatabaseCallsWait)
{
    const bool withServer = ServerEnv().Load();
    struct Case { const char* by; const char* stopped; };
    const Case cases[] = {{"signal", "program"}, {"caller", "program"}, {"signal", "server"}, {"caller", "server"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.by) + ", stopped " + c.stopped);
        if (!withServer && QByteArray(c.stopped) == "server")
            continue; // no loopback server in this run
        FakeCaller caller(4475);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_RUNTIME"), m_runtime->path());
        env.insert(QStringLiteral("QX_TEST_CLOSE_BY"), QString::fromLatin1(c.by));
        env.insert(QStringLiteral("QX_TEST_STOPPED"), QString::fromLatin1(c.stopped));
        const ChildEnd end = RunChildTest(QStringLiteral("WizardResilience.ACloseWaitingWithoutEndChild"), env);
        const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();
        resumeTheWriterOf(end);
        expectTheWatchdogsAnswer(end, caller, QStringLiteral("終了処理を中断して終了しました"));
        EXPECT_FALSE(end.output.contains(QStringLiteral("the close came back"))) << qPrintable(end.output);
        const QRegularExpressionMatch asked = QRegularExpression(QStringLiteral("close asked at (\\d+)")).match(end.output);
        ASSERT_TRUE(asked.hasMatch()) << qPrintable(end.output);
        EXPECT_LT(endedAt - asked.captured(1).toLongLong(), 15000);
    }
}

// The child of the next test: logged on, on the introduction page, the main thread then waits
// inside a database call that does not come back: stand-alone, the system database's attach
// behind another program stopped inside a write on it; client-server, a query on a server
// stopped under the connection. Once the call waits it tells the parent, whose caller then
// sends its close.
TEST_F(WizardResilience, ACallWaitingWhenTheCallerClosesChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the caller's close test";
    qputenv("XDG_RUNTIME_DIR", qgetenv("QX_TEST_RUNTIME")); // the parent's caller socket
    std::optional<StoppableRelay> relay;
    if (qgetenv("QX_TEST_STOPPED") == "server")
        startThroughARelay(relay, [&](const ServerEnv& server) { startInClientServerMode(relay->Host(), server.user, server.password); });
    std::optional<StoppedWriter> writer;
    std::thread teller;
    UiDriver driver;
    ExportScriptOptions road;
    road.stopAt = QStringLiteral("page1");
    road.atStop = [&] {
        stopUnderTheNextCall(relay, writer, m_folder->SystemDatabase());
        teller = std::thread([] {
            if (waitUntil([] { return FbApi::WatchedCallInside() != 0; }))
                GatedChild::say("ready");
        });
        if (relay) {
            FbTransaction waiting(dm().IBDatabaseDEF, FbTransaction::ReadCommitted);
            FbTransactionGuard tr(waiting);
            FbQuery(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR")).ExecQuery();
        } else {
            dm().fnAccDefConnected(SystemDef().HOSTNAME, false);
        }
        std::printf("the call came back\n");
    };
    AddExportSteps(driver, road);
    run(driver, {QStringLiteral("4480,32768,5,%1").arg(outFile())});
    if (teller.joinable())
        teller.join();
}

// The caller's close while the main thread waits inside a database call that does not come
// back (an attach behind another program's lock, a query on a server stopped under it) is
// answered as a termination signal is: within seconds the caller is enabled and told 1, once,
// the error log says why, and the process ends with status 1.
TEST_F(WizardResilience, ACallersCloseWhileACallWaitsIsAnsweredWithinSeconds)
{
    const bool withServer = ServerEnv().Load();
    for (const char* stopped : {"program", "server"}) {
        SCOPED_TRACE(std::string("stopped ") + stopped);
        if (!withServer && QByteArray(stopped) == "server")
            continue; // no loopback server in this run
        FakeCaller caller(4480);
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TEST_RUNTIME"), m_runtime->path());
        env.insert(QStringLiteral("QX_TEST_STOPPED"), QString::fromLatin1(stopped));
        GatedChild child(QStringLiteral("WizardResilience.ACallWaitingWhenTheCallerClosesChild"), env);
        const bool waiting = child.Ready();
        const qint64 closedAt = QDateTime::currentMSecsSinceEpoch();
        caller.Close();
        const ChildEnd end = child.Finished();
        const qint64 endedAt = QDateTime::currentMSecsSinceEpoch();
        resumeTheWriterOf(end);
        ASSERT_TRUE(waiting) << qPrintable(end.output);
        // On a stopped server the answer watch may cut the waiting query as the end's bound
        // runs out; the close's own calls on the cut connection are then what the bound ends.
        expectTheWatchdogsAnswer(end, caller, QStringLiteral("終了の要求を受けましたが"),
                                 QByteArray(stopped) == "server" ? QStringLiteral("終了処理のデータベースの処理が5秒以内に終わらない")
                                                                 : QString());
        EXPECT_FALSE(end.output.contains(QStringLiteral("the call came back"))) << qPrintable(end.output);
        EXPECT_LT(endedAt - closedAt, 15000);
    }
}

// The child of the next test (the connection judged lost stays so for the rest of a process).
TEST_F(WizardResilience, TheLostConnectionsBoxAndACallersCloseChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the lost connection's box test";
    std::optional<StoppableRelay> relay;
    startThroughARelay(relay, [&](const ServerEnv& server) { startInClientServerMode(relay->Host(), server.user, server.password); });
    FakeCaller caller(4481);
    int lostBoxes = 0;
    bool held = false;
    const MessageHookFn recorded = MessageHook;
    MessageHook = [&](const TMessage& m) {
        if (!m.text.contains(QStringLiteral("Firebirdサービス(RDBMS)との通信が切断されました")))
            return recorded(m);
        if (++lostBoxes == 1)
            caller.Close(); // read while the box waits
        // Nobody at the window: a box still up after a minute held the close.
        QTimer nobody;
        nobody.setSingleShot(true);
        QObject::connect(&nobody, &QTimer::timeout, [&held] {
            held = true;
            DismissModalBox();
        });
        nobody.start(60000);
        return ShowMessageDialog(m);
    };
    UiDriver driver;
    ExportScriptOptions road;
    road.stopAt = QStringLiteral("page1");
    road.atStop = [&] {
        relay.reset(); // the connections cut, the server's name answering nobody
        try {
            FbTransaction reading(dm().IBDatabaseDEF, FbTransaction::ReadCommitted);
            FbTransactionGuard tr(reading);
            FbQuery(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR")).ExecQuery();
        } catch (const FbError& e) {
            FbErrorLog(e, QStringLiteral("Test.LostConnection"), QString());
        }
    };
    AddExportSteps(driver, road);
    run(driver, {QStringLiteral("4481,32768,5,%1").arg(outFile())});
    MessageHook = recorded;
    EXPECT_GE(lostBoxes, 1);
    EXPECT_FALSE(held);
    EXPECT_EQ(caller.Lines().filter(QStringLiteral("post ")), QStringList{QStringLiteral("post 32768 5 1")});
}

// The box of a lost connection, whose only way on is the program's end, holds no caller's
// close (client-server, the server gone from under the connection): the close answers it as
// closed, the program ends and the caller is told 1.
TEST_F(WizardResilience, TheLostConnectionsBoxHoldsNoCallersClose)
{
    if (!ServerEnv().Load())
        GTEST_SKIP() << "no loopback server";
    const ChildEnd end = RunChildTest(QStringLiteral("WizardResilience.TheLostConnectionsBoxAndACallersCloseChild"), {});
    ASSERT_TRUE(end.ended) << qPrintable(end.output);
    EXPECT_EQ(end.exitCode, 0) << qPrintable(end.output);
    EXPECT_TRUE(end.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(end.output);
}

// Client-server mode: the log-on's own attach is the database client's first, which puts the
// client's own signal handlers in place. A SIGTERM after it, while the log-on window stays
// (a wrong password's box up), is still read by the main loop as every thread holds the
// signals until the log-on is over: the run ends through its normal close, the caller told
// 1, status 0.
TEST_F(WizardResilience, ASignalAfterTheServerRoadsFirstAttachEndsTheRunCleanly)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty() || XInputChild::XdotoolPath().isEmpty())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ServerEnv server;
    if (!server.Load())
        GTEST_SKIP() << "no loopback server";
    startInClientServerMode(server.host, server.user, server.password);
    const qint64 handle = 4480;
    RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                        xserver.Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
    const qint64 pid = program.ProcessId();
    ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(pid) >= 2; })) << "no log-on window";
    ASSERT_TRUE(typeLogOn(xserver, QStringLiteral("wrong")));
    // The server answered the attach and the log-on: the wrong password's box is up.
    ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(pid) >= 3; })) << "no box";
    const QStringList lines = program.TerminateAndRead(0);
    ASSERT_TRUE(program.Finished());
    EXPECT_LT(program.EndMs(), 10000);
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 0);
    EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 1")) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lockFree());
    EXPECT_EQ(logonRows(), 0);
}

// OK pressed while the engine's start waits on another program's lock: the log-on does not
// attach beside it but waits, the window answering meanwhile, and logs on once the other
// program goes on. A start still waiting when the bound is up is reported in a box and the
// error log, the log-on box stays, and OK pressed again once the other program went on logs on.
// The connection choice clicked during the wait changes nothing (the session stays stand-alone,
// the settings keep their mode), and after the report the focus is back on OK, where it was.
TEST_F(WizardResilience, OkPressedWhileTheEngineStartsWaitsForIt)
{
    const QString errorLog = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/log/ErrFbAccess.log");
    const QString overdue = QStringLiteral("データベースエンジンの起動が15秒以内に終わりませんでした。");
    struct Case
    {
        const char* name;
        bool overdue; // the other program stays stopped past the bound
    };
    const Case cases[] = {{"the other program goes on while OK waits", false}, {"past the bound", true}};
    qint64 handle = 4400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.shown.clear();
        QFile::remove(errorLog);
        StoppedWriter writer(m_folder->SystemDatabase());
        ASSERT_TRUE(writer.Stopped());
        FakeCaller caller(++handle);
        UiDriver driver;
        const auto logonBox = [] { return qobject_cast<TLogonBox*>(QApplication::activeModalWidget()); };
        // While OK waits the events are handled, and nothing has attached yet.
        const auto waiting = [&] { return logonBox() && SystemDbWarmUpRunning() && !dm().IBDatabaseDEF.Connected(); };
        const QString settings = m_folder->Root() + QStringLiteral("/quorin/riveruzuvaz/qxzaimu.ini");
        const QString modeBefore = TIniFile(settings).ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString());
        bool waited = false;
        QString focusAfterReport; // the control that has the focus once the report is answered
        TConnectMode modeLoggedOn = cmServerBased;
        driver.Step(
            QStringLiteral("log-on box, the engine starting"), [&] { return logonBox() && SystemDbWarmUpRunning(); },
            [&] {
                TLogonBox* box = logonBox();
                auto* ok = box->findChild<QWidget*>(QStringLiteral("OKBtn"));
                // Once OK's wait is under way (OK disabled), the operator clicks the client-server
                // choice; then, unless the bound is to pass, the other program goes on.
                auto* poll = new QTimer(box);
                QObject::connect(poll, &QTimer::timeout, box, [&, box, ok, poll] {
                    if (ok->isEnabled())
                        return;
                    poll->stop();
                    UiDriver::ClickMouse(box->findChild<QWidget*>(QStringLiteral("btnCS")));
                    if (!c.overdue) {
                        waited = waiting();
                        writer.Resume();
                    }
                });
                poll->start(20);
                UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtOpCode")), QStringLiteral("10"));
                UiDriver::Type(box->findChild<QWidget*>(QStringLiteral("txtPassword")), QStringLiteral("pass"));
                ok->setFocus(); // as Return in the password does
                UiDriver::Click(ok);
                if (c.overdue) { // the bound is up, its box answered
                    focusAfterReport = box->focusWidget() ? box->focusWidget()->objectName() : QString();
                    waited = waiting();
                    writer.Resume();
                    UiDriver::Click(ok);
                }
            });
        driver.Step(QStringLiteral("introduction page"), [] { return OnWizardPage("page1"); },
                    [&] {
                        modeLoggedOn = ConnectMode;
                        ::kill(::getpid(), SIGTERM);
                    });
        run(driver, {QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())});
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        EXPECT_TRUE(waited);
        EXPECT_EQ(modeLoggedOn, cmStandAlone);
        EXPECT_EQ(TIniFile(settings).ReadString(QStringLiteral("APPLICATION"), QStringLiteral("CONNECT"), QString()), modeBefore);
        if (c.overdue) {
            EXPECT_EQ(focusAfterReport, QStringLiteral("OKBtn"));
        }
        EXPECT_EQ(recorder.contains(overdue), c.overdue) << qPrintable(messages().join(u'|'));
        EXPECT_EQ(readFile(errorLog).contains("TLogonBox.OKBtnClick"), c.overdue);
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 1"));
        writer.End();
        EXPECT_EQ(logonRows(), 0);
    }
}

// The window manager maps no window: the log-on window is shown and never painted. A
// termination signal still ends the run within seconds, before and after the engine's start
// that does not wait for a paint, with the caller enabled and told 1.
TEST_F(WizardResilience, ASignalWhileTheLogOnWindowIsNeverMappedEndsTheRun)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    const UnmappingWindowManager windowManager(xserver.Display());
    ASSERT_TRUE(windowManager.Holding());
    qint64 handle = 4390;
    for (const int delayMs : {1500, 5000}) {
        SCOPED_TRACE(delayMs);
        ++handle;
        RealProgram program(handle, QStringList{QStringLiteral("%1,32768,5,%2").arg(handle).arg(outFile())},
                            xserver.Environment());
        ASSERT_TRUE(program.Started());
        ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
        const QStringList lines = program.TerminateAndRead(delayMs);
        ASSERT_TRUE(program.Finished());
        EXPECT_LT(program.EndMs(), 10000);
        EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.ExitCode(), 0);
        EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
        EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 1")) << qPrintable(lines.join(u'|'));
        EXPECT_TRUE(lockFree());
    }
    EXPECT_EQ(logonRows(), 0);
}

// The display goes away under the log-on window: the program closes its databases and ends
// with status 1, the caller enabled and told 2 (no export) before the link closes.
TEST_F(WizardResilience, ADisplayLostAnswersTheCallerBeforeTheEnd)
{
    TestXServer xserver;
    if (xserver.Display().isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    RealProgram program(4399, QStringList{QStringLiteral("4399,32768,5,%1").arg(outFile())}, xserver.Environment());
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.NextLine(), QStringLiteral("disable"));
    ASSERT_TRUE(waitUntil([&] { return xserver.VisibleWindowsOf(program.ProcessId()) >= 2; })) << "no log-on window";
    ASSERT_TRUE(xserver.Stop());
    const QStringList lines = program.ReadToEnd();
    ASSERT_TRUE(program.Finished());
    EXPECT_EQ(program.ExitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.ExitCode(), 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("enable"))) << qPrintable(lines.join(u'|'));
    EXPECT_EQ(lines.value(lines.size() - 1), QStringLiteral("post 32768 5 2")) << qPrintable(lines.join(u'|'));
    EXPECT_TRUE(lockFree());
    EXPECT_EQ(logonRows(), 0);
}

// In the child of the test below: the export to the parent's target, killed (SIGKILL) as
// the file starts to be written.
TEST_F(WizardResilience, KilledExportChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the killed-export test";
    FakeCaller caller(4330);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    run(driver, {QStringLiteral("4330,32768,5,%1").arg(qEnvironmentVariable("QX_EXPORT_TARGET"))});
    ADD_FAILURE() << "the export was not killed";
}

// A run killed during the export leaves its temporary file beside the target, and the old
// file as it was; the next run that writes the target removes it.
TEST_F(WizardResilience, TheNextExportRemovesTheTemporaryFileOfAKilledOne)
{
    const QByteArray old("<REPORT>the run before</REPORT>\r\n");
    {
        QFile f(outFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    QProcessEnvironment target;
    target.insert(QStringLiteral("QX_EXPORT_TARGET"), outFile());
    QString output;
    ASSERT_TRUE(RunCrashChild(QStringLiteral("WizardResilience.KilledExportChild"), "xml-file-streaming", target, &output))
        << qPrintable(output);
    const QDir folder(m_runtime->path());
    const QStringList pattern{QStringLiteral("hojin.xml*"), QStringLiteral(".qxtmp-*")};
    ASSERT_EQ(folder.entryList(pattern, QDir::Files | QDir::Hidden).size(), 2)
        << qPrintable(folder.entryList(pattern, QDir::Files | QDir::Hidden).join(u' '));
    EXPECT_EQ(readFile(outFile()), old);

    FakeCaller caller(4331);
    UiDriver driver;
    AddExportSteps(driver, ExportScriptOptions{});
    run(driver, {QStringLiteral("4331,32768,5,%1").arg(outFile())});
    ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'|'));
    EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 0"));
    EXPECT_EQ(folder.entryList(pattern, QDir::Files | QDir::Hidden), QStringList{QStringLiteral("hojin.xml")});
    EXPECT_NE(readFile(outFile()), old);
}

// A folder of the target's name, or a link to one, is no file to replace: the export is
// refused before anything is written, and the folder and the link stay as they were.
TEST_F(WizardResilience, AFolderOrALinkToOneIsRefusedAsTheTarget)
{
    struct Case { const char* name; const char* target; const char* folder; bool link; };
    const Case cases[] = {
        {"a folder", "folder.xml", "made-folder", false},
        {"a link to a folder", "link.xml", "linked-folder", true},
    };
    const QDir runtime(m_runtime->path());
    qint64 handle = 4340;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = runtime.filePath(QLatin1String(c.folder));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = outFile(QLatin1String(c.target));
        if (c.link)
            ASSERT_TRUE(QFile::link(folder, target));
        else
            ASSERT_TRUE(QDir().rename(folder, target));
        const QString kept = c.link ? folder : target;
        recorder.shown.clear();
        FakeCaller caller(++handle);
        UiDriver driver;
        AddExportSteps(driver, ExportScriptOptions{});
        run(driver, {QStringLiteral("%1,32768,5,%2").arg(handle).arg(target)});
        ASSERT_TRUE(driver.Finished()) << qPrintable(driver.Failure());
        ASSERT_FALSE(messages().isEmpty());
        EXPECT_TRUE(messages().first().contains(QStringLiteral("同じ名前のフォルダがあります。")))
            << qPrintable(messages().join(u'|'));
        EXPECT_EQ(messages().last(), kFailed);
        EXPECT_EQ(caller.LastLine(), QStringLiteral("post 32768 5 2"));
        EXPECT_EQ(QFileInfo(target).isSymLink(), c.link);
        EXPECT_TRUE(QFileInfo(kept).isDir());
        EXPECT_TRUE(QDir(kept).isEmpty());
        EXPECT_TRUE(runtime.entryList({QStringLiteral(".qxtmp-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

} // namespace
