// The program under faults and odd callers: every way of ending answers the caller and
// leaves no log-on record or lock behind, a close waits for a running export, termination
// signals run the normal close, and a caller's file is the caller's.

#include "app/tests/WizardTestSupport.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <unistd.h>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/CrashChild.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataSentakuBox.h"
#include "tools/fixture/LogonHolder.h"

namespace {

const QString kBadArgument = QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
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

// SIGTERM anywhere on the road runs the normal close: result 1, the caller enabled, the
// log-on record and the program's lock released.
TEST_F(WizardResilience, TerminationSignalOnEachPageClosesNormally)
{
    struct Case { const char* name; const char* stopAt; bool caller; };
    const Case cases[] = {
        {"log-on box", "logon", true},
        {"introduction page", "page1", true},
        {"data page", "page2", true},
        {"data-selection list open", "selection", true},
        {"file page (no caller)", "page4", false},
        {"summary page", "page5", true},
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
        o.atStop = [] { ::kill(::getpid(), SIGTERM); };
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
    {
        QLocalServer::removeServer(CallerLink::SocketPath(handle));
        m_listening = m_server.listen(CallerLink::SocketPath(handle));
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral(QX_RENDO_PROGRAM), {QStringLiteral("%1,32768,5,%2").arg(handle).arg(file)});
    }
    ~RealProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    bool Started()
    {
        if (!m_listening || !m_process.waitForStarted(30000) || !m_server.waitForNewConnection(60000))
            return false;
        m_peer = m_server.nextPendingConnection();
        return true;
    }
    // The caller's next line; empty when the link closed or stayed silent.
    QString NextLine()
    {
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
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        QStringList lines;
        for (QString line = NextLine(); !line.isEmpty(); line = NextLine())
            lines << line;
        m_finished = m_process.waitForFinished(60000);
        return lines;
    }
    bool Finished() const { return m_finished; }
    QProcess::ExitStatus ExitStatus() const { return m_process.exitStatus(); }
    int ExitCode() const { return m_process.exitCode(); }

private:
    QLocalServer m_server;
    bool m_listening = false;
    QLocalSocket* m_peer = nullptr;
    QProcess m_process;
    bool m_finished = false;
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

// SIGTERM while the system database's warm-up is still starting the engine (stand-alone
// settings): the request waits for the warm-up, and the program ends through its normal
// close every time, with the caller told, the engine shut down once and the lock free.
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
