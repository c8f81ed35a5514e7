// Printing on an installed printer: a private CUPS scheduler (the cupsd fixture) holds
// one queue with the cups-pdf driver's papers, writing each job to a file.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../PrintTestSupport.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "print/PrintDataFile.h"
#include "print/QtPrinterBackend.h"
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

} // namespace
