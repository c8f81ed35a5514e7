// Printing on an installed printer: a private CUPS scheduler (the cupsd fixture) holds
// one queue with the cups-pdf driver's papers, writing each job to a file.
#include <gtest/gtest.h>

#include <utility>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "../PrintTestSupport.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "print/PrintDataFile.h"
#include "print/PgvErrorLog.h"
#include "print/QtPrinterBackend.h"
#include "print/RecordingPageCanvas.h"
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

TEST(CupsPrinting, TheQueuesPapersAndANativeJob)
{
    QtPrinterBackend printer;
    ASSERT_EQ(printer.PrinterNames(), QStringList{QStringLiteral("Pagivent-PDF")});
    EXPECT_EQ(printer.PrinterIndex(), 0);
    SetCurrentPrinter(&printer);

    TVDBPrint vdb;
    EXPECT_EQ(vdb.GetPaperNumber(QStringLiteral("A3"), 0, -1, 0), 8);
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2970, -1, 2100), 9); // A4 by its size
    EXPECT_EQ(vdb.GetPaperNumber(QString(), 2970, -1, 2110), -1);

    QTemporaryDir dir;
    TPPgvDEF def;
    def.DataFile = dir.filePath(QStringLiteral("job.pgv"));
    WritePgvFile(def.DataFile, TestHeader() + QStringList{QStringLiteral("TEXT;200;200;NATIVE JOB;;12;")});
    def.JobName = QStringLiteral("native");
    def.PaperSize = 9;
    def.PrinterIndex = 0;
    def.PrinterDialog = false;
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
    return QDir(QDir::tempPath()).entryList({QStringLiteral(".pagivent-*")}, QDir::Files | QDir::Hidden);
}

class CupsJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentPrinter(&printer);
        RemoveErrorLog();
        def.DataFile = dir.filePath(QStringLiteral("job.pgv"));
        WritePgvFile(def.DataFile, TestHeader() + QStringList{QStringLiteral("TEXT;200;200;QUEUED JOB;;12;")});
        def.JobName = QStringLiteral("queued");
        def.PaperSize = 9;
        def.PrinterIndex = 0;
        def.PrinterDialog = false;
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

} // namespace
