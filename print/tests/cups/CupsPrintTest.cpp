// Printing on an installed printer: a private CUPS scheduler (the cupsd fixture) holds
// one queue with the cups-pdf driver's papers, writing each job to a file.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <utility>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTimer>

#include "../PrintTestSupport.h"
#include "core/MessageHook.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/BrokenLibrary.h"
#include "tools/testsupport/MessageRecorder.h"
#include "tools/testsupport/PressTarget.h"
#include "tools/testsupport/ResourceLimits.h"
#include "tools/testsupport/WindowClick.h"
#include "print/PrintDataFile.h"
#include "print/PgvErrorLog.h"
#include "print/PrinterDialog.h"
#include "print/QtPrinterBackend.h"
#include "print/SchedulerWait.h"
#include "print/RecordingPageCanvas.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "print/TVDBPrint.h"

namespace {

// The queue's device file once the scheduler has written the whole job.
QByteArray printedJob()
{
    const QString out = QStringLiteral(QX_CUPS_DIR "/out/job.prn");
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        QFile f(out);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = f.readAll();
            if (bytes.contains("%%EOF")) // PostScript ends with it (and an end-of-job mark)
                return bytes;
        }
        QTest::qWait(200);
    }
    return {};
}

// A job of one line of text on A4, on the printer in use, without the print dialog.
TPPgvDEF oneLineJob(const QTemporaryDir& dir, const QString& text, const QString& name)
{
    TPPgvDEF def;
    def.DataFile = dir.filePath(QStringLiteral("job.pgv"));
    WritePgvFile(def.DataFile, TestHeader() + QStringList{QStringLiteral("TEXT;200;200;%1;;12;").arg(text)});
    def.JobName = name;
    def.PaperSize = 9;
    def.PrinterIndex = 0;
    def.PrinterDialog = false;
    return def;
}

TEST(CupsPrinting, TheQueuesPapersAndANativeJob)
{
    QtPrinterBackend printer;
    ASSERT_EQ(printer.PrinterNames(), QStringList{QStringLiteral("Pagivent-PDF")});
    EXPECT_EQ(printer.PrinterIndex(), -1); // made without asking the scheduler
    printer.SelectPrinter(-1);             // its default, as a print chooses it
    EXPECT_EQ(printer.PrinterIndex(), 0);
    SetCurrentPrinter(&printer);

    TVDBPrint vdb;
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("A3"), 0, -1, 0), 8);
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2970, -1, 2100), 9); // A4 by its size
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2970, -1, 2110), -1);

    QTemporaryDir dir;
    TPPgvDEF def = oneLineJob(dir, QStringLiteral("NATIVE JOB"), QStringLiteral("native"));
    MessageRecorder messages;
    EXPECT_EQ(PrintDataFile(def), -1);
    EXPECT_EQ(messages.texts(), QStringList());
    SetCurrentPrinter(nullptr);

    const QByteArray job = printedJob();
    EXPECT_TRUE(job.startsWith("%!PS")) << "the queue wrote no complete job";
    EXPECT_TRUE(QDir(TestDocumentsFolder()).entryList(QDir::Files).isEmpty()); // no PDF fallback
}

// The scheduler's jobs of the queue, finished or not.
int queuedJobs()
{
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-h"), QStringLiteral(QX_CUPS_DIR "/cups.sock"),
                                            QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o"),
                                            QStringLiteral("Pagivent-PDF")});
    lpstat.waitForFinished(30000);
    return int(lpstat.readAllStandardOutput().count('\n'));
}

// The queue's administrator turns its acceptance of jobs on or off.
void setAccepting(bool accepting)
{
    QProcess admin;
    admin.start(accepting ? QStringLiteral("/usr/sbin/cupsaccept") : QStringLiteral("/usr/sbin/cupsreject"),
                {QStringLiteral("-h"), QStringLiteral(QX_CUPS_DIR "/cups.sock"), QStringLiteral("Pagivent-PDF")});
    ASSERT_TRUE(admin.waitForFinished(30000));
    ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().constData();
}

// Job files the printing left in the temporary folder.
QStringList leftInTemp()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden);
}

class CupsJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentPrinter(&printer);
        RemoveErrorLog();
        def = oneLineJob(dir, QStringLiteral("QUEUED JOB"), QStringLiteral("queued"));
    }
    void TearDown() override
    {
        setAccepting(true);
        SetCurrentPrinter(nullptr);
    }

    // Prints the job; the number of jobs it added to the queue.
    int print(int expectedResult)
    {
        const int before = queuedJobs();
        TPPgvDEF job = def;
        EXPECT_EQ(PrintDataFile(job), expectedResult);
        return queuedJobs() - before;
    }

    QTemporaryDir dir;
    TPPgvDEF def;
    MessageRecorder messages;
    QtPrinterBackend printer;
};

TEST_F(CupsJobs, AQueueThatRejectsJobsIsReportedAndTheNextJobPrintsWhenItAccepts)
{
    setAccepting(false);
    EXPECT_EQ(print(0), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("プリンターへ印刷できませんでした。\r印刷を中止しました。")});
    const QString log = ErrorLogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("PRINT.メイン")) && log.contains(QStringLiteral("Pagivent-PDF")))
        << qPrintable(log);
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));

    setAccepting(true);
    messages.shown.clear();
    EXPECT_EQ(print(-1), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
}

// A printer whose first page runs out of memory.
class FailingOnce : public QtPrinterBackend
{
public:
    void PaintPage(const RecordingPageCanvas& page) override
    {
        if (!std::exchange(m_failed, true))
            throw PageNotDrawn("PAGE [BMP]メモリー不足です。");
        QtPrinterBackend::PaintPage(page);
    }

private:
    bool m_failed = false;
};

TEST_F(CupsJobs, AJobThatRanOutOfMemorySendsNothingAndTheNextJobPrints)
{
    FailingOnce failing;
    SetCurrentPrinter(&failing);
    EXPECT_EQ(print(0), 0); // nothing of the failed page reaches the queue
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("メモリーが不足しているため、ページを最後まで描画できません。\r印刷を中止しました。")});
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
    messages.shown.clear();
    EXPECT_EQ(print(-1), 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
    EXPECT_TRUE(leftInTemp().isEmpty()) << qPrintable(leftInTemp().join(QLatin1Char(' ')));
}

// The scheduler's process.
pid_t schedulerPid()
{
    QFile pid(QStringLiteral(QX_CUPS_DIR "/pid"));
    return pid.open(QIODevice::ReadOnly) ? pid_t(pid.readAll().trimmed().toInt()) : 0;
}

// The scheduler stopped (SIGSTOP) while this lives: it takes connections and never answers.
class StoppedScheduler
{
public:
    StoppedScheduler() : m_pid(schedulerPid()) { ::kill(m_pid, SIGSTOP); }
    ~StoppedScheduler() { ::kill(m_pid, SIGCONT); }

private:
    pid_t m_pid;
};

// Documents and job files the printing left.
QStringList printedElsewhere()
{
    return QDir(TestDocumentsFolder()).entryList({QStringLiteral("*.pdf"), QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden)
           + leftInTemp();
}

// A printer whose scheduler stops answering once the job's file is written.
class StoppingAtTheEnd : public QtPrinterBackend
{
public:
    bool EndJob() override
    {
        const StoppedScheduler stopped;
        return QtPrinterBackend::EndJob();
    }
};

// The operator presses Cancel as soon as the window of the wait shows.
class WaitCanceller : public QObject
{
public:
    WaitCanceller() { qApp->installEventFilter(this); }
    ~WaitCanceller() override { qApp->removeEventFilter(this); }
    int Shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && event->type() == QEvent::Show && window->objectName() == u"SchedulerWait") {
            ++Shown;
            QTimer::singleShot(0, window, [window] { window->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); });
        }
        return false;
    }
};

const QString kSilent = QStringLiteral("プリンターを管理するCUPSが応答しません。\rCUPSとプリンターの状態を確かめてから、もう一度印刷してください。");

TEST_F(CupsJobs, AStoppedSchedulerEndsThePrintWithAMessageWithinTheBound)
{
    // The bound is the test's: a few seconds.
    SetSchedulerWaitMilliseconds(3000);
    QDir(TestDocumentsFolder()).removeRecursively();
    {
        SCOPED_TRACE("before the job: the printer is chosen");
        const StoppedScheduler stopped;
        const auto start = std::chrono::steady_clock::now();
        TPPgvDEF job = def;
        EXPECT_EQ(PrintDataFile(job), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(messages.texts(), QStringList{kSilent}) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
        EXPECT_TRUE(ErrorLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("PRINT.プリンター")));
    }
    {
        SCOPED_TRACE("while the job is handed to the queue");
        messages.shown.clear();
        RemoveErrorLog();
        StoppingAtTheEnd stopping;
        SetCurrentPrinter(&stopping);
        const auto start = std::chrono::steady_clock::now();
        TPPgvDEF job = def;
        EXPECT_EQ(PrintDataFile(job), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("プリンターへ印刷できませんでした。\r印刷を中止しました。")});
        // The scheduler's own answer, not a stray system error.
        const QString log = ErrorLogLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(log.contains(QStringLiteral("Pagivent-PDF"))) << qPrintable(log);
        EXPECT_FALSE(log.contains(QStringLiteral("No such file"))) << qPrintable(log);
        SetCurrentPrinter(&printer);
    }
    EXPECT_TRUE(printedElsewhere().isEmpty()) << qPrintable(printedElsewhere().join(QLatin1Char(' ')));
    SetSchedulerWaitMilliseconds(30000);
}

TEST_F(CupsJobs, TheOperatorCancelsTheWaitForASilentScheduler)
{
    // Far longer than the test waits: only the operator ends the wait.
    SetSchedulerWaitMilliseconds(600000);
    QDir(TestDocumentsFolder()).removeRecursively();
    WaitCanceller operatorAtTheWindow;
    {
        const StoppedScheduler stopped;
        TPPgvDEF job = def;
        EXPECT_EQ(PrintDataFile(job), 0);
    }
    EXPECT_EQ(operatorAtTheWindow.Shown, 1);
    EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n'))); // the operator knows
    EXPECT_TRUE(printedElsewhere().isEmpty()) << qPrintable(printedElsewhere().join(QLatin1Char(' ')));
    SetSchedulerWaitMilliseconds(30000);
}

// The process has ended (gone, or a zombie whose files are closed), waited for a minute at most.
bool processEnded(pid_t pid)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0 || line.mid(close + 2, 1) == "Z")
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Starts the scheduler again, as the fixture made it.
void restartScheduler()
{
    QProcess start;
    start.start(QStringLiteral(QX_CUPSD_SCRIPT), {QStringLiteral("start"), QStringLiteral(QX_CUPS_DIR)});
    ASSERT_TRUE(start.waitForFinished(120000));
    ASSERT_EQ(start.exitCode(), 0) << start.readAllStandardError().constData();
}

TEST_F(CupsJobs, ASchedulerGoneSinceThePrinterWasChosenPrintsNothingElsewhere)
{
    QDir(TestDocumentsFolder()).removeRecursively();
    printer.SelectPrinter(0);
    const pid_t scheduler = schedulerPid();
    ASSERT_GT(scheduler, 0);
    ::kill(scheduler, SIGKILL);
    // Gone: its socket no longer answers once the process has ended, which the signal only asks.
    ASSERT_TRUE(processEnded(scheduler));
    TPPgvDEF job = def;
    const int result = PrintDataFile(job);
    const QStringList shown = messages.texts();
    const QStringList elsewhere = printedElsewhere();
    restartScheduler();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shown, QStringList{QStringLiteral("プリンターを管理するCUPSに接続できません。\rCUPSが動いているか確かめてから、もう一度印刷してください。")})
        << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
    EXPECT_TRUE(elsewhere.isEmpty()) << qPrintable(elsewhere.join(QLatin1Char(' ')));
    EXPECT_TRUE(ErrorLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("Pagivent-PDF")));
}

// Where the scheduler fails during a print.
enum class Moment { BeforeStart, BeforeFirstPrint, AfterListing, AtSubmission, MidJob, SetUpDialog, PrintDialog };
// Stopped: halted, its connections open and unanswered; Gone: killed, its socket left behind
// refusing; Ended: stopped cleanly, its socket taken with it.
enum class Fault { Stopped, Gone, Ended };

// The scheduler failing in the chosen way while this lives; a scheduler gone is started
// again when it ends.
class FailedScheduler
{
public:
    explicit FailedScheduler(Fault fault) : m_fault(fault), m_pid(schedulerPid())
    {
        ::kill(m_pid, m_fault == Fault::Stopped ? SIGSTOP : m_fault == Fault::Gone ? SIGKILL : SIGTERM);
        if (m_fault != Fault::Stopped) {
            EXPECT_TRUE(processEnded(m_pid));
        }
    }
    ~FailedScheduler()
    {
        if (m_fault == Fault::Stopped)
            ::kill(m_pid, SIGCONT);
        else
            restartScheduler();
    }

private:
    Fault m_fault;
    pid_t m_pid;
};

// A printer whose scheduler fails at the moment given.
class FailingAt : public QtPrinterBackend
{
public:
    FailingAt(Moment moment, Fault fault) : m_moment(moment), m_fault(fault) {}
    std::unique_ptr<FailedScheduler> Failed;

    bool BeginJob(const QString& title) override
    {
        failAt(Moment::AfterListing);
        return QtPrinterBackend::BeginJob(title);
    }
    void PaintPage(const RecordingPageCanvas& page) override
    {
        QtPrinterBackend::PaintPage(page);
        failAt(Moment::MidJob);
    }
    bool EndJob() override
    {
        failAt(Moment::AtSubmission);
        return QtPrinterBackend::EndJob();
    }
    bool ExecPrintDialog(TStartPrintDlg& holder) override
    {
        failAt(Moment::PrintDialog);
        return QtPrinterBackend::ExecPrintDialog(holder);
    }
    bool ExecSetupDialog() override
    {
        failAt(Moment::SetUpDialog);
        return QtPrinterBackend::ExecSetupDialog();
    }
    void failAt(Moment moment)
    {
        if (moment == m_moment && !Failed)
            Failed = std::make_unique<FailedScheduler>(m_fault);
    }

private:
    Moment m_moment;
    Fault m_fault;
};

// The wait's window as the operator sees it, and the longest the main thread left its
// events unanswered.
class MainThreadWatch : public QObject
{
public:
    MainThreadWatch()
    {
        qApp->installEventFilter(this);
        m_clock.start();
        m_tick.setInterval(20);
        QObject::connect(&m_tick, &QTimer::timeout, this, [this] { lap(); });
        m_tick.start();
    }
    ~MainThreadWatch() override { qApp->removeEventFilter(this); }
    int WindowsShown = 0;
    qint64 LongestGapMs = 0;

    void lap()
    {
        LongestGapMs = std::max(LongestGapMs, m_clock.restart());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window && event->type() == QEvent::Show && window->objectName() == u"SchedulerWait")
            ++WindowsShown;
        return false;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
};

const QString kUnreachable = QStringLiteral("プリンターを管理するCUPSに接続できません。\rCUPSが動いているか確かめてから、もう一度印刷してください。");
const QString kNotPrinted = QStringLiteral("プリンターへ印刷できませんでした。\r印刷を中止しました。");

struct FaultCase
{
    const char* name;
    Moment moment;
    Fault fault;
    QString message;
};

const FaultCase kFaultCases[] = {
    {"stopped before the program starts", Moment::BeforeStart, Fault::Stopped, kSilent},
    {"stopped before the first print", Moment::BeforeFirstPrint, Fault::Stopped, kSilent},
    {"stopped between the listing and the job", Moment::AfterListing, Fault::Stopped, kNotPrinted},
    {"stopped at the job's submission", Moment::AtSubmission, Fault::Stopped, kNotPrinted},
    {"stopped in mid-job", Moment::MidJob, Fault::Stopped, kNotPrinted},
    {"stopped in the printer set-up", Moment::SetUpDialog, Fault::Stopped, kSilent},
    {"stopped in the print dialog", Moment::PrintDialog, Fault::Stopped, kSilent},
    {"gone before the program starts", Moment::BeforeStart, Fault::Gone, kUnreachable},
    {"gone before the first print", Moment::BeforeFirstPrint, Fault::Gone, kUnreachable},
    {"gone between the listing and the job", Moment::AfterListing, Fault::Gone, kNotPrinted},
    {"gone at the job's submission", Moment::AtSubmission, Fault::Gone, kNotPrinted},
    {"gone in mid-job", Moment::MidJob, Fault::Gone, kNotPrinted},
    {"gone in the printer set-up", Moment::SetUpDialog, Fault::Gone, kUnreachable},
    {"gone in the print dialog", Moment::PrintDialog, Fault::Gone, kUnreachable},
    {"ended cleanly before the first print", Moment::BeforeFirstPrint, Fault::Ended, kUnreachable},
    {"ended cleanly between the listing and the job", Moment::AfterListing, Fault::Ended, kNotPrinted},
    {"ended cleanly in the printer set-up", Moment::SetUpDialog, Fault::Ended, kUnreachable},
};

TEST_F(CupsJobs, ASchedulerThatFailsAtAnyMomentEndsInAMessageWithinTheBound)
{
    constexpr int kBoundMs = 3000; // the test's
    SetSchedulerWaitMilliseconds(kBoundMs);
    // Three pages: a failure in mid-job leaves pages to print.
    WritePgvFile(def.DataFile, TestHeader() + QStringList{QStringLiteral("TEXT;200;200;ONE;;12;"), QStringLiteral("E;"),
                                                          QStringLiteral("TEXT;200;200;TWO;;12;"), QStringLiteral("E;"),
                                                          QStringLiteral("TEXT;200;200;THREE;;12;")});
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        QDir(TestDocumentsFolder()).removeRecursively();
        RemoveErrorLog();
        messages.shown.clear();
        std::unique_ptr<FailedScheduler> before;
        if (c.moment == Moment::BeforeStart)
            before = std::make_unique<FailedScheduler>(c.fault);
        FailingAt failing(c.moment, c.fault); // made as the program makes it
        if (c.moment == Moment::BeforeFirstPrint)
            before = std::make_unique<FailedScheduler>(c.fault);
        SetCurrentPrinter(&failing);
        MainThreadWatch watch;
        const auto start = std::chrono::steady_clock::now();
        if (c.moment == Moment::SetUpDialog) {
            failing.SelectPrinter(-1); // the printer in use, as the preview has it
            EXPECT_THROW(failing.ExecSetupDialog(), PrinterUnavailable);
        } else {
            TPPgvDEF job = def;
            job.PrinterDialog = c.moment == Moment::PrintDialog;
            EXPECT_EQ(PrintDataFile(job), 0);
        }
        watch.lap();
        const auto took = std::chrono::steady_clock::now() - start;
        SetCurrentPrinter(&printer);
        EXPECT_EQ(messages.texts(), QStringList{c.message}) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
        EXPECT_TRUE(failing.Failed || before) << "the fault was never made";
        // A stopped scheduler is waited for in the window; nothing freezes the program.
        if (c.fault == Fault::Stopped) {
            EXPECT_GE(watch.WindowsShown, 1);
        }
        // A wait that held the window still would stop it for the whole bound; a busy machine
        // may delay an event by a fraction of it.
        EXPECT_LT(watch.LongestGapMs, kBoundMs);
        EXPECT_LT(took, std::chrono::milliseconds(4 * kBoundMs));
        EXPECT_TRUE(printedElsewhere().isEmpty()) << qPrintable(printedElsewhere().join(QLatin1Char(' ')));
        failing.Failed.reset();
        before.reset();
    }
    SetSchedulerWaitMilliseconds(30000);
}

// The exit status of work in a child of this process whose address space may grow by
// extra bytes; -1 when it did not end by itself.
int exitStatusWithGrowth(const std::function<int()>& work, rlim_t extra)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        LimitAddressSpaceGrowth(extra);
        ::alarm(120); // a wait for ever ends the child, which then did not end by itself
        ::_exit(work());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the child of the test below, which finds a file that is no library first where libcups is
// looked for, while CUPS_SERVER names the running scheduler: the print is refused and told, the
// loader's reason goes to the log, and nothing is written as a PDF instead.
// (Not of CupsJobs: its tidying up runs the scheduler's tools, which need the library too.)
TEST(CupsPrinting, UnusableLibraryChild)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the unusable-library test";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("CUPS_SERVER"));
    QtPrinterBackend printer;
    SetCurrentPrinter(&printer);
    MessageRecorder messages;
    QTemporaryDir dir;
    TPPgvDEF job = oneLineJob(dir, QStringLiteral("NO LIBRARY"), QStringLiteral("unusable"));
    EXPECT_EQ(PrintDataFile(job), 0);
    SetCurrentPrinter(nullptr);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("プリンターを管理するCUPSのライブラリ(libcups)を使えないため、印刷できません。\r"
                                         "CUPSのインストールを確かめてから、もう一度印刷してください。")});
    const QString log = ErrorLogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(BrokenLibraryNamed())) << qPrintable(log);
    const QStringList written = QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(written, QStringList{QFileInfo(PgvErrorLogPath()).fileName()}); // the log alone
}

// A scheduler set up whose client library this program cannot use is a fault to tell, never a
// machine without a scheduler: no job reaches the queue and no PDF stands in for it.
TEST_F(CupsJobs, ASchedulerSetUpWithAnUnusableLibraryIsToldAndNothingIsWritten)
{
    const int before = queuedJobs();
    EXPECT_TRUE(RunChildTest(BrokenLibrary(QStringLiteral("libcups.so.2")), QStringLiteral("CupsPrinting.UnusableLibraryChild")));
    EXPECT_EQ(queuedJobs() - before, 0);
}

// The second click of a double click on the preview's 頁印刷 comes while the first click's
// print waits on the scheduler (held silent until then, at each moment): one job reaches the
// queue.
TEST_F(CupsJobs, ASecondClickOnPagePrintInsideTheFirstPrintsWaitPrintsOnce)
{
    for (const WaitMoment& m : kWaitMoments) {
        SCOPED_TRACE(m.name);
        PgvDef() = def;
        TImageDispForm window;
        window.Prepare();
        window.resize(1000, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        auto* pagePrint = window.findChild<QToolButton*>(QStringLiteral("btnPrintPage"));
        ASSERT_TRUE(pagePrint && pagePrint->isVisible());
        const int before = queuedJobs();
        std::optional<StoppedScheduler> silent(std::in_place);
        QTimer::singleShot(m.ms, &window, [&] {
            ClickThroughWindow(pagePrint);
            silent.reset();
        });
        ClickThroughWindow(pagePrint); // the whole first print, its waits included
        silent.reset();
        EXPECT_EQ(queuedJobs() - before, 1);
        EXPECT_TRUE(messages.texts().isEmpty()) << qPrintable(messages.texts().join(QLatin1Char('\n')));
    }
}

// A printer at which the operator presses ｷｬﾝｾﾙ in the printing window while the finished
// job is handed to the queue.
class CancelledWhileHandedToTheQueue : public QtPrinterBackend
{
public:
    bool EndJob() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* cancel = w->isVisible() ? w->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr) {
                CancelEnabled = cancel->isEnabled();
                ClickThroughWindow(cancel);
            }
        return QtPrinterBackend::EndJob();
    }
    bool CancelEnabled = true;
};

// Once the job is on its way to the queue the Cancel is greyed: the job printed is never told as
// cancelled, and nothing asks.
TEST_F(CupsJobs, ACancelWhileTheJobIsHandedToTheQueueIsRefused)
{
    CancelledWhileHandedToTheQueue handing;
    SetCurrentPrinter(&handing);
    int asked = 0;
    messages.onDialog = [&](QObject*) {
        ++asked;
        return int(mrYes);
    };
    EXPECT_EQ(print(-1), 1);
    EXPECT_FALSE(handing.CancelEnabled);
    EXPECT_EQ(asked, 0);
    SetCurrentPrinter(&printer);
}

TEST_F(CupsJobs, FivePagesOfTextReachTheQueueWithinAFewMegabytesMore)
{
    // Each call to the scheduler runs on a thread of its own: on the C library's stack of
    // 8 MB a thread, three of them would not fit here.
    constexpr rlim_t kFloor = 26u << 20; // the writer's room for a page and a little
    QStringList lines = TestHeader();
    for (int page = 1; page <= 5; ++page)
        lines << QStringLiteral("TEXT;200;200;PAGE %1;;12;").arg(page) << QStringLiteral("E;");
    lines.removeLast();
    WritePgvFile(def.DataFile, lines);
    TPPgvDEF warm = def; // fonts, dialog and writer loaded before the limit
    ASSERT_EQ(PrintDataFile(warm), -1);
    const int before = queuedJobs();
    const int status = exitStatusWithGrowth(
        [&] {
            TPPgvDEF job = def;
            return PrintDataFile(job) == -1 && messages.shown.empty() ? 0 : 1;
        },
        kFloor);
    EXPECT_EQ(status, 0) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
    EXPECT_EQ(queuedJobs() - before, 1);
}

// The operator at the printer set-up, as soon as it shows: notes what it offers, chooses
// A3 in landscape and presses OK.
class SetUpOperator : public QObject
{
public:
    SetUpOperator() { qApp->installEventFilter(this); }
    ~SetUpOperator() override { qApp->removeEventFilter(this); }
    QStringList Offered;
    QString PrinterShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<PrinterDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog] {
                    auto* papers = dialog->findChild<QComboBox*>(QStringLiteral("cmbPaper"));
                    for (int i = 0; i < papers->count(); ++i)
                        Offered << papers->itemText(i);
                    PrinterShown = dialog->findChild<QComboBox*>(QStringLiteral("cmbPrinter"))->currentText();
                    papers->setCurrentIndex(papers->findText(QStringLiteral("A3")));
                    dialog->findChild<QRadioButton*>(QStringLiteral("rbLandscape"))->setChecked(true);
                    dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

TEST(CupsPrinting, ThePrinterSetUpOffersTheQueuesPapersAndTakesTheChoice)
{
    QtPrinterBackend printer;
    printer.SelectPrinter(-1);
    SetUpOperator op;
    ASSERT_TRUE(printer.ExecSetupDialog());
    EXPECT_EQ(op.PrinterShown, QStringLiteral("Pagivent-PDF"));
    // The cups-pdf driver's papers, as the scheduler lists them.
    EXPECT_TRUE(op.Offered.contains(QStringLiteral("A4")) && op.Offered.contains(QStringLiteral("A3"))
                && op.Offered.contains(QStringLiteral("Legal")))
        << qPrintable(op.Offered.join(QLatin1Char(' ')));
    EXPECT_EQ(printer.PaperCode(), 8);
    EXPECT_EQ(printer.Orientation(), 1);
    EXPECT_EQ(printer.DevMode().DeviceName, QStringLiteral("Pagivent-PDF"));
}

} // namespace
