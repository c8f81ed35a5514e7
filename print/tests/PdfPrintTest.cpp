// Real printing to PDF, where no printer is installed: a file per printer job in the
// documents folder, read back with pdfinfo, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QCheckBox>
#include <QRegularExpression>
#include <QToolButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MetafileWriter.h"
#include "PrintTestSupport.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "tools/testsupport/ResourceLimits.h"
#include "tools/testsupport/SilentServer.h"
#include "tools/testsupport/WindowClick.h"
#include "print/PrintDataFile.h"
#include "print/PrinterDialog.h"
#include "print/QtPrinterBackend.h"
#include "print/TImageDispForm.h"
#include "print/TNowPrintingdlg.h"
#include "print/TPPgvDEF.h"

namespace {

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// "595.276 x 841.89" of pdfinfo's page size, as whole points.
QSize pageSize(const QString& pdf)
{
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)"))
                                          .match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? QSize(qRound(m.captured(1).toDouble()), qRound(m.captured(2).toDouble())) : QSize();
}

class PdfPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!backend.PrinterNames().isEmpty())
            GTEST_SKIP() << "a printer is installed: this test prints to PDF only";
        SetCurrentPrinter(&backend);
        PgvDef() = TPPgvDEF();
        QDir(TestDocumentsFolder()).removeRecursively();
    }
    void TearDown() override
    {
        SetCurrentPrinter(nullptr);
    }

    TPPgvDEF record(const QList<QStringList>& pages)
    {
        QStringList lines = TestHeader();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                lines << QStringLiteral("E;");
            lines << pages.at(i);
        }
        TPPgvDEF def;
        def.DataFile = dir.filePath(QStringLiteral("job.pgv"));
        WritePgvFile(def.DataFile, lines);
        def.JobName = QStringLiteral("データ一覧");
        def.PaperSize = 9;
        def.PrinterDialog = false;
        return def;
    }

    QString documents(const QString& name) const { return QDir(TestDocumentsFolder()).filePath(name); }

    QTemporaryDir dir;
    QtPrinterBackend backend;
    MessageRecorder messages; // no box opens while printing
};

TEST_F(PdfPrinting, ALandscapePageGivesThreeFiles)
{
    TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;FIRST PAGE;;12;")},
                           {QStringLiteral("ORIENTATION;1;"), QStringLiteral("TEXT;200;200;SECOND PAGE;;12;")},
                           {QStringLiteral("TEXT;200;200;THIRD PAGE;;12;"), QStringLiteral("TEXT;200;400;日本語;;12;")}});
    ASSERT_EQ(PrintDataFile(def), -1);
    const QString files[] = {documents(QStringLiteral("データ一覧.pdf")), documents(QStringLiteral("データ一覧-2.pdf")),
                             documents(QStringLiteral("データ一覧-3.pdf"))};
    const QSize sizes[] = {{595, 842}, {842, 595}, {595, 842}};
    const char* texts[] = {"FIRST PAGE", "SECOND PAGE", "THIRD PAGE"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(QFile::exists(files[i]));
        EXPECT_EQ(pageSize(files[i]), sizes[i]);
        EXPECT_TRUE(run(QStringLiteral("pdftotext"), {files[i], QStringLiteral("-")}).contains(QLatin1String(texts[i])));
    }
    EXPECT_TRUE(run(QStringLiteral("pdftotext"), {files[2], QStringLiteral("-")}).contains(QStringLiteral("日本語")));
    // Nothing else is left in the folder.
    EXPECT_EQ(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(PdfPrinting, AMultipliedFillIsExactOnThePage)
{
    // A red box, then yellow multiplied over its left half and green over its right half.
    TPPgvDEF def = record({{QStringLiteral("FRECT;0;0;1000;1000;赤;0;"), QStringLiteral("FRECT;0;0;500;1000;黄;2;"),
                            QStringLiteral("FRECT;500;0;1000;1000;濃緑;2;")}});
    ASSERT_EQ(PrintDataFile(def), -1);
    const QString pdf = documents(QStringLiteral("データ一覧.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    const QString png = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png});
    const QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    // 50 dpi: 100 mm is about 197 pixels. The page image is stored compressed, so
    // colours come back within a few steps.
    auto near = [&](QPoint at, QColor expected) {
        const QColor c = page.pixelColor(at);
        return qAbs(c.red() - expected.red()) < 40 && qAbs(c.green() - expected.green()) < 40
               && qAbs(c.blue() - expected.blue()) < 40;
    };
    EXPECT_TRUE(near({50, 100}, QColor(255, 0, 0)));      // red AND yellow
    EXPECT_TRUE(near({150, 100}, QColor(0, 0, 0)));       // red AND green
    EXPECT_TRUE(near({300, 100}, QColor(255, 255, 255))); // the paper
}

// The operator at the print dialog: notes the file it proposes and presses its print
// button, as soon as the dialog shows.
class PrintDialogOperator : public QObject
{
public:
    PrintDialogOperator() { qApp->installEventFilter(this); }
    ~PrintDialogOperator() override { qApp->removeEventFilter(this); }

    QStringList Proposed;
    QStringList Accepting; // the text of the button pressed
    QString Choose; // the file the operator types in, when set
    std::function<void(PrinterDialog&)> Fill; // what else the operator chooses, when set

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            // The dialog refused the file it proposed: the print is given up.
            ADD_FAILURE() << qPrintable(box->text());
            QMetaObject::invokeMethod(
                box,
                [box] {
                    box->reject();
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* print = qobject_cast<PrinterDialog*>(w))
                            print->reject();
                },
                Qt::QueuedConnection);
        }
        auto* dialog = qobject_cast<PrinterDialog*>(watched);
        if (dialog && event->type() == QEvent::Show) {
            auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("edtFile"));
            Proposed << (file ? file->text() : QString());
            QMetaObject::invokeMethod(
                dialog,
                [this, dialog, file] {
                    if (!Choose.isEmpty()) {
                        ASSERT_NE(file, nullptr);
                        file->setText(Choose);
                    }
                    if (Fill)
                        Fill(*dialog);
                    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
                    ASSERT_NE(ok, nullptr);
                    Accepting << ok->text();
                    ok->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

TEST_F(PdfPrinting, TheDialogProposesTheDocumentsFolderEveryTime)
{
    PrintDialogOperator op;
    const char* texts[] = {"FIRST PRINT", "SECOND PRINT"};
    for (const char* text : texts) {
        TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;%1;;12;").arg(QLatin1String(text))}});
        def.JobName = QStringLiteral("印刷プレビュー");
        def.PrinterDialog = true;
        ASSERT_EQ(PrintDataFile(def), -1) << text;
    }
    const QStringList files = {documents(QStringLiteral("印刷プレビュー.pdf")), documents(QStringLiteral("印刷プレビュー-2.pdf"))};
    EXPECT_EQ(op.Proposed, files);
    // Two files under the names proposed, nothing hidden beside them.
    EXPECT_EQ(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("印刷プレビュー-2.pdf"), QStringLiteral("印刷プレビュー.pdf")}));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_TRUE(run(QStringLiteral("pdftotext"), {files.at(i), QStringLiteral("-")}).contains(QLatin1String(texts[i])));
    }
    EXPECT_FALSE(QFileInfo::exists(QDir::homePath() + QStringLiteral("/print.pdf")));
}

QString pdfText(const QString& pdf)
{
    return run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).simplified();
}

TEST_F(PdfPrinting, ASecondPrintOfAJobReplacesNoEarlierFile)
{
    // A print of three printer jobs (its second page turned), printed twice.
    const QList<QStringList> pages = {{QStringLiteral("TEXT;200;200;PAGE ONE;;12;")},
                                      {QStringLiteral("ORIENTATION;1;"), QStringLiteral("TEXT;200;200;PAGE TWO;;12;")},
                                      {QStringLiteral("TEXT;200;200;PAGE THREE;;12;")}};
    TPPgvDEF def = record(pages);
    ASSERT_EQ(PrintDataFile(def), -1);
    def = record(pages);
    ASSERT_EQ(PrintDataFile(def), -1);
    const struct
    {
        const char* file;
        const char* text;
    } expected[] = {{"データ一覧.pdf", "PAGE ONE"},   {"データ一覧-2.pdf", "PAGE TWO"}, {"データ一覧-3.pdf", "PAGE THREE"},
                    {"データ一覧-4.pdf", "PAGE ONE"}, {"データ一覧-5.pdf", "PAGE TWO"}, {"データ一覧-6.pdf", "PAGE THREE"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        EXPECT_EQ(pdfText(documents(QString::fromUtf8(e.file))), QLatin1String(e.text));
    }
    EXPECT_EQ(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(PdfPrinting, APagePrintAfterADialogPrintKeepsTheChosenFile)
{
    // The operator prints the whole job from the preview into a file of their choice,
    // then the page shown with 頁印刷, twice.
    PrintDialogOperator op;
    op.Choose = dir.filePath(QStringLiteral("chosen.pdf"));
    PgvDef() = record({{QStringLiteral("TEXT;200;200;PAGE ONE;;12;")}, {QStringLiteral("TEXT;200;200;PAGE TWO;;12;")}});
    TImageDispForm window;
    window.Prepare();
    window.resize(1000, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    window.findChild<QToolButton*>(QStringLiteral("btnPrint"))->click();
    ASSERT_EQ(op.Proposed.size(), 1);
    window.GoNext();
    window.findChild<QToolButton*>(QStringLiteral("btnPrintPage"))->click();
    window.findChild<QToolButton*>(QStringLiteral("btnPrintPage"))->click();
    EXPECT_EQ(op.Proposed.size(), 1); // 頁印刷 asks nothing
    EXPECT_EQ(pdfText(dir.filePath(QStringLiteral("chosen.pdf"))), QStringLiteral("PAGE ONE PAGE TWO"));
    EXPECT_EQ(pdfText(dir.filePath(QStringLiteral("chosen-2.pdf"))), QStringLiteral("PAGE TWO"));
    EXPECT_EQ(pdfText(dir.filePath(QStringLiteral("chosen-3.pdf"))), QStringLiteral("PAGE TWO"));
    EXPECT_TRUE(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PdfPrinting, ThePrintDialogsPageRangeAndCopiesGoToThePrint)
{
    // Pages 2 to 3 of four, two copies collated: the engine prints the range twice.
    PrintDialogOperator op;
    op.Fill = [](PrinterDialog& dialog) {
        dialog.findChild<QRadioButton*>(QStringLiteral("rbPages"))->setChecked(true);
        dialog.findChild<QSpinBox*>(QStringLiteral("spnFrom"))->setValue(2);
        dialog.findChild<QSpinBox*>(QStringLiteral("spnTo"))->setValue(3);
        dialog.findChild<QSpinBox*>(QStringLiteral("spnCopies"))->setValue(2);
        dialog.findChild<QCheckBox*>(QStringLiteral("chkCollate"))->setChecked(true);
    };
    TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;PAGE ONE;;12;")},
                           {QStringLiteral("TEXT;200;200;PAGE TWO;;12;")},
                           {QStringLiteral("TEXT;200;200;PAGE THREE;;12;")},
                           {QStringLiteral("TEXT;200;200;PAGE FOUR;;12;")}});
    def.PrinterDialog = true;
    ASSERT_EQ(PrintDataFile(def), -1);
    ASSERT_EQ(op.Proposed.size(), 1);
    EXPECT_EQ(pdfText(op.Proposed.first()), QStringLiteral("PAGE TWO PAGE THREE"));
    EXPECT_EQ(pdfText(documents(QStringLiteral("データ一覧-2.pdf"))), QStringLiteral("PAGE TWO PAGE THREE"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PdfPrinting, AMultipliedAreaLeavesThePageText)
{
    // A page of text with two shaded bands multiplied over part of it.
    QStringList page;
    for (int row = 0; row < 40; ++row)
        page << QStringLiteral("TEXT;150;%1;行%2 ROW%2 勘定科目;;10;").arg(200 + row * 60).arg(row);
    page << QStringLiteral("FRECT;100;180;1900;420;黄;2;") << QStringLiteral("FRECT;100;1380;1900;1620;空;2;");
    QList<QStringList> pages;
    for (int n = 0; n < 10; ++n)
        pages << page;
    TPPgvDEF def = record(pages);
    ASSERT_EQ(PrintDataFile(def), -1);
    const QString pdf = documents(QStringLiteral("データ一覧.pdf"));
    ASSERT_TRUE(QFile::exists(pdf));
    QFile::copy(pdf, QStringLiteral("/tmp/jp.pdf"));
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    // Rows under the bands and between them are text, as every other row.
    for (const char* row : {"ROW0", "ROW2", "ROW10", "ROW21", "ROW39"})
        EXPECT_TRUE(text.contains(QLatin1String(row))) << row;
    EXPECT_EQ(text.count(QStringLiteral("勘定科目")), 400);
    // Ten pages of text with two bands each: far below a picture of every page.
    EXPECT_LT(QFileInfo(pdf).size(), 1 << 20);
}

TEST_F(PdfPrinting, MetafilesAreDrawnAsVectors)
{
    const struct
    {
        const char* file;
        QByteArray bytes;
    } metafiles[] = {{"drawing.emf", TestEmf()}, {"drawing.wmf", TestWmf()}};
    QStringList page;
    int top = 200;
    for (const auto& m : metafiles) {
        QFile f(dir.filePath(QLatin1String(m.file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m.bytes);
        f.close();
        page << QStringLiteral("IMAGE;200;%1;1200;%2;%3;0;").arg(top).arg(top + 500).arg(f.fileName());
        top += 700;
    }
    TPPgvDEF def = record({page});
    ASSERT_EQ(PrintDataFile(def), -1);
    const QString pdf = documents(QStringLiteral("データ一覧.pdf"));
    // No picture in the file: the header lines of the list only.
    EXPECT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).count(QLatin1Char('\n')), 2);
    const QString png = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png});
    const QImage shown(png + QStringLiteral(".png"));
    ASSERT_FALSE(shown.isNull());
    const auto at = [&](int x, int y) { return shown.pixelColor(qRound(x * 50 / 254.0), qRound(y * 50 / 254.0)); };
    for (const int boxTop : {200, 900}) {
        SCOPED_TRACE(boxTop);
        // The middle of the blue square, 25 mm into the box.
        EXPECT_GT(at(450, boxTop + 250).blue(), 200);
        EXPECT_LT(at(450, boxTop + 250).red(), 60);
        // The text: dark pixels below the line's start.
        int dark = 0;
        for (int y = boxTop + 300; y < boxTop + 460; y += 5)
            for (int x = 760; x < 960; x += 5)
                dark += at(x, y).lightness() < 100 ? 1 : 0;
        EXPECT_GT(dark, 20);
        // The paper beside the box.
        EXPECT_EQ(at(1500, boxTop + 250), QColor(Qt::white));
    }
}

TEST_F(PdfPrinting, AWmfPrintsItsJapaneseTextAndItsOwnColours)
{
    QFile f(dir.filePath(QStringLiteral("japanese.wmf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TestJapaneseWmf());
    f.close();
    TPPgvDEF def = record({{QStringLiteral("IMAGE;200;200;1200;700;%1;0;").arg(f.fileName())}});
    ASSERT_EQ(PrintDataFile(def), -1);
    const QString pdf = documents(QStringLiteral("データ一覧.pdf"));
    // Drawn as vectors: no picture in the file but the header lines of the list.
    EXPECT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}).count(QLatin1Char('\n')), 2);
    const QString png = dir.filePath(QStringLiteral("page"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png});
    const QImage shown(png + QStringLiteral(".png"));
    ASSERT_FALSE(shown.isNull());
    const auto at = [&](int x, int y) { return shown.pixel(qRound(x * 100 / 254.0), qRound(y * 100 / 254.0)); };
    // The middle of the square, 25 mm into the box, in the metafile's exact colour.
    EXPECT_EQ(at(450, 450) & 0xFFFFFF, 0x123456u);
    // The three characters in the text colour right of the square.
    int letters = 0;
    for (int y = 450; y < 700; y += 2)
        for (int x = 720; x < 1200; x += 2) {
            const QRgb c = at(x, y);
            letters += qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90 ? 1 : 0;
        }
    EXPECT_GT(letters, 300);
    EXPECT_TRUE(ErrorLogLines().isEmpty()) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

// A PDF printer whose first page is answered by cancelling the run.
class CancellingPdf : public QtPrinterBackend
{
public:
    void PaintPage(const RecordingPageCanvas& page) override
    {
        QtPrinterBackend::PaintPage(page);
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TNowPrintingdlg*>(w))
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    }
};

TEST_F(PdfPrinting, ACancelledJobLeavesNoFile)
{
    CancellingPdf cancelling;
    SetCurrentPrinter(&cancelling);
    // The cancel question is answered with its first button, Yes.
    QList<QStringList> pages;
    for (int n = 1; n <= 5; ++n)
        pages << QStringList{QStringLiteral("TEXT;100;100;p%1;").arg(n)};
    TPPgvDEF def = record(pages);
    EXPECT_EQ(PrintDataFile(def), 0);
    EXPECT_TRUE(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A PDF printer at whose third page the operator acts.
class ActedOnAtThirdPage : public QtPrinterBackend
{
public:
    void PaintPage(const RecordingPageCanvas& page) override
    {
        QtPrinterBackend::PaintPage(page);
        if (++m_pages == 3)
            Act();
    }
    std::function<void()> Act;

private:
    int m_pages = 0;
};

// Esc in the printing window, then the preview's 印刷 and 頁印刷 while a print to PDF runs: the
// question is asked, no second print starts inside the first, and the file is written whole or
// not at all, with no part file left.
TEST_F(PdfPrinting, EscThenThePreviewsPrintButtonsDuringAPrintStartNoSecondOne)
{
    const struct
    {
        const char* name;
        bool answerYes;
        int result;
        int files;
    } cases[] = {{"answered No", false, -1, 1}, {"answered Yes", true, 0, 0}};
    QList<QStringList> pages;
    for (int n = 1; n <= 30; ++n)
        pages << QStringList{QStringLiteral("TEXT;100;100;p%1;").arg(n)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestDocumentsFolder()).removeRecursively();
        int asked = 0;
        messages.onDialog = [&](QObject*) {
            ++asked;
            return int(c.answerYes ? mrYes : mrNo);
        };
        TPPgvDEF def = record(pages);
        PgvDef() = def;
        TImageDispForm preview;
        preview.Prepare();
        preview.resize(1000, 800);
        preview.show();
        QApplication::setActiveWindow(&preview);
        ActedOnAtThirdPage pressed;
        SetCurrentPrinter(&pressed);
        pressed.Act = [&] {
            QTest::keyClick(ShownPrintingDialog(), Qt::Key_Escape);
            ClickThroughWindow(preview.findChild<QToolButton*>(QStringLiteral("btnPrint")));
            ClickThroughWindow(preview.findChild<QToolButton*>(QStringLiteral("btnPrintPage")));
        };
        EXPECT_EQ(PrintDataFile(def), c.result);
        SetCurrentPrinter(&backend);
        EXPECT_EQ(asked, 1);
        const QStringList left = QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left.size(), c.files) << qPrintable(left.join(QLatin1Char(' ')));
        EXPECT_TRUE(left.filter(QStringLiteral(".qxtmp-")).isEmpty());
    }
}

} // namespace

namespace {

TEST_F(PdfPrinting, ThePrinterSetUpAcceptsWithOK)
{
    // It sets the printer up and prints nothing.
    PrintDialogOperator op;
    op.Choose = dir.filePath(QStringLiteral("setup.pdf"));
    EXPECT_TRUE(backend.ExecSetupDialog());
    EXPECT_EQ(op.Accepting, QStringList{QStringLiteral("OK")});
}

// A PDF printer that notes the mode of the job's part file while the job is written.
class PartFileWatcher : public QtPrinterBackend
{
public:
    void PaintPage(const RecordingPageCanvas& page) override
    {
        QtPrinterBackend::PaintPage(page);
        const QFileInfoList parts = QDir(TestDocumentsFolder()).entryInfoList({QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden);
        for (const QFileInfo& part : parts) {
            struct stat st {};
            ::stat(QFile::encodeName(part.filePath()).constData(), &st);
            PartModes << int(st.st_mode & 0777);
        }
    }
    QList<int> PartModes;
};

TEST_F(PdfPrinting, ASavedFileTakesTheModeOfTheUmaskAndIsPrivateUntilThen)
{
    const struct
    {
        const char* name;
        mode_t umask;
        int mode;
    } cases[] = {
        {"a private group (umask 002)", 002, 0664},
        {"the usual umask 022", 022, 0644},
        {"an operator's own files only (umask 077)", 077, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(TestDocumentsFolder()).removeRecursively();
        PartFileWatcher watcher;
        SetCurrentPrinter(&watcher);
        const mode_t kept = ::umask(c.umask);
        TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;MODE;;12;")}});
        const int printed = PrintDataFile(def);
        ::umask(kept);
        SetCurrentPrinter(&backend);
        ASSERT_EQ(printed, -1);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(documents(QStringLiteral("データ一覧.pdf"))).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 0777), c.mode);
        EXPECT_EQ(watcher.PartModes, QList<int>{0600}); // one part file, the operator's alone
    }
}

TEST_F(PdfPrinting, APartFileOfAKilledPrintIsRemovedByTheNextPrintThere)
{
    // A print killed while it writes its first page leaves its part file.
    const pid_t child = ::fork();
    if (child == 0) {
        QtPrinterBackend killed;
        killed.BeginRun();
        if (killed.BeginJob(QStringLiteral("killed")))
            ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const QStringList left = QDir(TestDocumentsFolder()).entryList({QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    // A writer still at work in the folder holds its part file locked: it is not touched.
    const QString live = documents(QStringLiteral(".qxtmp-LIVE01"));
    const int liveFd = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);

    TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;NEXT;;12;")}});
    ASSERT_EQ(PrintDataFile(def), -1);
    EXPECT_EQ(QDir(TestDocumentsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral(".qxtmp-LIVE01"), QStringLiteral("データ一覧.pdf")}));
    ::close(liveFd);
}

} // namespace

namespace {

TEST_F(PdfPrinting, AFileTheDiskCutShortIsNotCalledPrinted)
{
    // As on a disk that fills while the job is written: the writer's writes past a few
    // kilobytes fail, and it says nothing of it. Only the file's end tells.
    RemoveErrorLog();
    TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;CUT SHORT;;12;"), QStringLiteral("TEXT;200;400;日本語の行;;12;")}});
    int printed = 1;
    WithFileSizeLimit(4096, [&] { printed = PrintDataFile(def); });
    EXPECT_EQ(printed, 0);
    const QStringList left = QDir(TestDocumentsFolder()).entryList({QStringLiteral("*.pdf"), QStringLiteral(".qxtmp-*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << qPrintable(left.join(QLatin1Char(' ')));
    EXPECT_EQ(messages.shown.size(), 1u);
    const QString log = ErrorLogLines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("を書き込めません"))) << qPrintable(log);
}

} // namespace

namespace {

// A port on loopback where nothing listens.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // free again once the server is gone
}

// A preview draws the job's paper and needs no queue: with a scheduler set up that takes the
// connection and never answers, the preview opens and the scheduler is asked nothing.
TEST_F(PdfPrinting, ThePreviewOpensWithASilentScheduler)
{
    SilentServer scheduler;
    ASSERT_TRUE(scheduler.Listening());
    const SetEnvironment configured("CUPS_SERVER", "127.0.0.1:" + QByteArray::number(scheduler.Socket()->serverPort()));
    TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;PREVIEW;;12;")}});
    bool opened = false;
    messages.onDialog = [&opened](QObject* dialog) {
        auto* window = qobject_cast<TImageDispForm*>(dialog);
        opened = window != nullptr;
        if (window)
            window->close();
        return int(mrOk);
    };
    EXPECT_EQ(ImagePreview(def), 1); // its close box
    EXPECT_TRUE(opened);
    for (const QString& told : messages.texts()) // the preview window alone went through the route
        EXPECT_TRUE(told.isEmpty()) << qPrintable(told);
    EXPECT_FALSE(scheduler.Socket()->hasPendingConnections() || scheduler.Socket()->waitForNewConnection(0));
}

TEST_F(PdfPrinting, ASchedulerSetUpButDownIsToldAndNothingIsWritten)
{
    // Only a machine with no scheduler set up prints to files: one set up whose scheduler
    // is down is told, and the print goes nowhere else.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(closedPort());
    QTemporaryDir root; // the client.conf libcups reads
    {
        QFile conf(root.filePath(QStringLiteral("client.conf")));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("# the print server\nServerName " + server + "\n");
    }
    // A scheduler named by its socket that stopped cleanly took the socket with it.
    const QByteArray noSocket = QFile::encodeName(root.filePath(QStringLiteral("stopped-scheduler.sock")));
    const struct
    {
        const char* name;
        const char* variable;
        QByteArray value;
        QByteArray address; // the scheduler's, as the log names it
    } cases[] = {
        {"CUPS_SERVER names it", "CUPS_SERVER", server, server},
        {"client.conf names it", "CUPS_SERVERROOT", QFile::encodeName(root.path()), server},
        {"CUPS_SERVER names a socket that is gone", "CUPS_SERVER", noSocket, noSocket},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveErrorLog();
        messages.shown.clear();
        const SetEnvironment configured(c.variable, c.value);
        TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;NOWHERE;;12;")}});
        EXPECT_EQ(PrintDataFile(def), 0);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("プリンターを管理するCUPSに接続できません。\rCUPSが動いているか確かめてから、もう一度印刷してください。")});
        const QStringList written = QDir(TestDocumentsFolder()).entryList({QStringLiteral("*.pdf"), QStringLiteral(".qxtmp-*")},
                                                                          QDir::Files | QDir::Hidden);
        EXPECT_TRUE(written.isEmpty()) << qPrintable(written.join(QLatin1Char(' ')));
        // The server named and the connection's own reason, not a stray system error.
        const QString log = ErrorLogLines().join(QLatin1Char('\n'));
        EXPECT_TRUE(log.contains(QStringLiteral("PRINT.プリンター")) && log.contains(QString::fromLocal8Bit(c.address)))
            << qPrintable(log);
        EXPECT_FALSE(log.contains(QStringLiteral("Bad file descriptor"))) << qPrintable(log);
    }
    // Set up no more, or a run told to have no printer, the machine prints to files.
    const struct
    {
        const char* name;
        QByteArray cupsServer;
        QByteArray noPrinter;
    } none[] = {
        {"nothing set up", QByteArray(), QByteArray()},
        {"a run without a printer where one is set up", server, "1"},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        QFile::remove(documents(QStringLiteral("データ一覧.pdf")));
        const SetEnvironment configured("CUPS_SERVER", c.cupsServer);
        const SetEnvironment told("QX_NO_PRINTER", c.noPrinter);
        TPPgvDEF def = record({{QStringLiteral("TEXT;200;200;FILE;;12;")}});
        EXPECT_EQ(PrintDataFile(def), -1);
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_TRUE(QFileInfo::exists(documents(QStringLiteral("データ一覧.pdf"))));
    }
}

} // namespace
