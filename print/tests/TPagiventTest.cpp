// The engine component: records it writes, text fitting, setters, the data file's
// life and the hand-over to the preview and the printer.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "PrintTestSupport.h"
#include "platform/text/Cp932.h"
#include "print/PgvRecord.h"
#include "print/PgvTextFile.h"
#include "print/PrintRunner.h"
#include "print/TPPgvDEF.h"
#include "print/TImageDispForm.h"
#include "print/TPagivent.h"
#include "tools/testsupport/PlantedLink.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

class FakeRunner : public PrintRunner
{
public:
    FakeRunner() { SetPrintRunner(this); }
    // Unregistering here keeps later tests from reaching a runner that no longer exists; the test
    // of the engine's own preview window depends on no fake being set.
    ~FakeRunner() override { SetPrintRunner(nullptr); }

    // The tests set this to steer the result: with 0 the engine's Preview returns false, with -1
    // it returns true.
    int PreviewOutcome = 1;
    bool PrintResult = true;
    TPPgvDEF Seen;
    bool SawSharedRecord = false;
    bool FileExistedDuringRun = false;

    // The comma operator records the call first and then yields the preset outcome.
    int Preview(TPPgvDEF& def) override { return see(def), PreviewOutcome; }
    bool Print(TPPgvDEF& def) override { return see(def), PrintResult; }

private:
    // Everything is noted while the run is still going on. The record is copied because the
    // caller's may not outlive the call, and the file is looked for now because the engine may
    // delete it as soon as the runner returns.
    void see(TPPgvDEF& def)
    {
        Seen = def;
        SawSharedRecord = IsSharedPgvDef(def);
        FileExistedDuringRun = QFile::exists(def.DataFile);
    }
};

class Pagivent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests count the log's lines exactly, so entries left by an earlier test have to go
        // first.
        RemoveErrorLog();
        pgv.SetDataFile(dir.filePath(QStringLiteral("list.pgv")));
    }

    // The records written after the header.
    QStringList records() const { return ReadPgvLines(pgv.DataFile()).mid(26); }

    // Declaration order matters: the printer exists before the engine, which takes values from it
    // when made, and the folder is destroyed last.
    QTemporaryDir dir;
    FakePrinter printer;
    TPagivent pgv;
};

// One text call and the two fields expected from it. Widths count CP932 bytes, so a kanji takes
// two and an ASCII letter one.
struct FitCase
{
    const char* name;
    QString text;
    QString alignment;
    int width;
    QString written;  // the record's text field
    QString align;    // the record's alignment field
};

// LEFT keeps the first bytes and RIGHT the last, and a character cut in half is dropped whole.
// "日本語a" is 7 bytes: at width 5 the cut falls inside 語, leaving the 4 bytes of 日本 with no blank to
// fill the gap. "日本ab" is 6 bytes: its last 3 begin on the second byte of 本, so only "ab" stays.
// Short text is padded up to width 126 (2 letters and 124 blanks) but not at 130.
TEST_F(Pagivent, TextFitsBytesWithoutSplittingCharacters)
{
    const FitCase cases[] = {
        {"three double-byte and a letter at 6", QStringLiteral("日本語a"), QStringLiteral("LEFT"), 6,
         QStringLiteral("日本語"), QStringLiteral("LEFT")},
        {"at 5 the third would be split", QStringLiteral("日本語a"), QStringLiteral("LEFT"), 5,
         QStringLiteral("日本"), QStringLiteral("LEFT")},
        {"left padded on the right", QStringLiteral("ab"), QStringLiteral("left"), 6, QStringLiteral("ab    "),
         QStringLiteral("LEFT")},
        {"right padded on the left", QStringLiteral("ab"), QStringLiteral("RIGHT"), 6, QStringLiteral("    ab"),
         QStringLiteral("RIGHT")},
        {"right keeps the last bytes", QStringLiteral("abcdef"), QStringLiteral("RIGHT"), 4, QStringLiteral("cdef"),
         QStringLiteral("RIGHT")},
        {"right never starts on a trail byte", QStringLiteral("日本ab"), QStringLiteral("RIGHT"), 3,
         QStringLiteral("ab"), QStringLiteral("RIGHT")},
        {"no padding above 126", QStringLiteral("ab"), QStringLiteral("LEFT"), 130, QStringLiteral("ab"),
         QStringLiteral("LEFT")},
        {"padding up to 126", QStringLiteral("ab"), QStringLiteral("LEFT"), 126, QStringLiteral("ab") + QString(124, ' '),
         QStringLiteral("LEFT")},
        {"centre is upper-cased and not fitted", QStringLiteral("abcdefgh"), QStringLiteral("center"), 3,
         QStringLiteral("abcdefgh"), QStringLiteral("CENTER")},
        {"width 0 leaves the text", QStringLiteral("abc"), QStringLiteral("LEFT"), 0, QStringLiteral("abc"),
         QStringLiteral("LEFT")},
        {"semicolons become colons", QStringLiteral("a;b"), QStringLiteral("LEFT"), 0, QStringLiteral("a:b"),
         QStringLiteral("LEFT")},
    };
    // All the cases go into one file, one record each in table order, so the index of a case is
    // also the index of its record.
    ASSERT_TRUE(pgv.Open(false));
    for (const auto& c : cases)
        ASSERT_TRUE(pgv.Text(100, 200, c.text, QString(), 10, QString(), QStringLiteral("黒"), QStringLiteral("OFF"),
                             c.alignment, c.width));
    ASSERT_TRUE(pgv.Close());
    const QStringList lines = records();
    // Has to stop the test on a mismatch, because the loop below indexes the lines by case number.
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const PgvRecord r(lines.at(static_cast<qsizetype>(i)));
        // Fields are counted from the record's name as 0: in TEXT;x;y;text the text is field 3,
        // and the alignment follows as field 9.
        EXPECT_EQ(r.Text(3), cases[i].written);
        EXPECT_EQ(r.Text(9), cases[i].align);
    }
}

// Pins the exact text of each record type. An "OFF" argument is written as 1 while "ON" is written
// as it is, an empty font or alignment leaves an empty field, and the last argument of Line
// chooses between LINE (false) and ELINE (true).
TEST_F(Pagivent, RecordsAsWritten)
{
    pgv.SetBlankPage(1);
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Text(150, 300, QStringLiteral("件名"), QStringLiteral("ＭＳ ゴシック"), 12, QStringLiteral("B"),
                         QStringLiteral("赤"), QStringLiteral("OFF"), QStringLiteral("right"), 0));
    ASSERT_TRUE(pgv.Text(150, 300, QStringLiteral("x"), QString(), 10, QString(), QStringLiteral("0"),
                         QStringLiteral("ON"), QString(), 0));
    ASSERT_TRUE(pgv.Line(150, 300, 1950, 300, 4, 0, QStringLiteral("黒"), false));
    ASSERT_TRUE(pgv.Line(150, 300, 1950, 300, 4, 1, QStringLiteral("灰"), true));
    ASSERT_TRUE(pgv.Box(100, 200, 300, 400, 2, 0, QStringLiteral("黒"), QStringLiteral("銀"), 0));
    // No Box call here asks for the box at 100;100;101;101. NewPage writes it ahead of its E;
    // record, with the blank-page setting at 1.
    ASSERT_TRUE(pgv.NewPage());
    ASSERT_TRUE(pgv.Close());
    EXPECT_EQ(records(), (QStringList{
                             QStringLiteral("TEXT;150;300;件名;ＭＳ ゴシック;12;B;赤;1;RIGHT;0;0;"),
                             QStringLiteral("TEXT;150;300;x;;10;;0;ON;;0;0;"),
                             QStringLiteral("LINE;150;300;1950;300;4;0;黒;"),
                             QStringLiteral("ELINE;150;300;1950;300;4;1;灰;"),
                             QStringLiteral("BOX;100;200;300;400;2;0;黒;銀;0;"),
                             QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;"),
                             QStringLiteral("E;"),
                         }));
    // Counting starts at 1, so one NewPage gives 2.
    EXPECT_EQ(pgv.PageNo(), 2);
    // CP932 with CR LF on disk.
    QFile f(pgv.DataFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Searching the raw bytes makes the encoding part of the check: the same text stored as UTF-8
    // would not match.
    EXPECT_TRUE(f.readAll().contains(Cp932::FromUnicode(QStringLiteral("件名")) + ";"));
}

// E; separates pages and does not end them. NewPage runs before pages 2 and 3 only, which gives
// two separators, and Close adds none after the last line.
TEST_F(Pagivent, ThreePagesHaveTwoSeparators)
{
    ASSERT_TRUE(pgv.Open(false));
    for (int page = 1; page <= 3; ++page) {
        if (page > 1) {
            ASSERT_TRUE(pgv.NewPage());
        }
        ASSERT_TRUE(pgv.Line(0, 0, 10, 10, 1, 0, QStringLiteral("黒"), false));
    }
    ASSERT_TRUE(pgv.Close());
    EXPECT_EQ(records().count(QStringLiteral("E;")), 2);
    EXPECT_NE(records().last(), QStringLiteral("E;"));
}

TEST_F(Pagivent, TemporaryNameAndOneHeader)
{
    // Taken before Open(true), which replaces the name that DataFile returns.
    const QString old = pgv.DataFile();
    ASSERT_TRUE(pgv.Open(true));
    ASSERT_TRUE(pgv.WriteHeader()); // a caller's second header writes nothing
    ASSERT_TRUE(pgv.Text(1, 1, QStringLiteral("a"), QString(), 10, QString(), QString(), QString(), QString(), 0));
    ASSERT_TRUE(pgv.Close());
    const QFileInfo info(pgv.DataFile());
    EXPECT_TRUE(info.fileName().startsWith(QLatin1Char('~')));
    EXPECT_EQ(info.absolutePath(), QFileInfo(old).absolutePath());
    EXPECT_FALSE(QFile::exists(old));
    const QStringList lines = ReadPgvLines(pgv.DataFile());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const QString& l) { return l.startsWith(QStringLiteral("*PAGIVENT*")); }),
              1);
    // 26 header lines and the one text record; a second header would have made it 53.
    EXPECT_EQ(lines.size(), 27);
    EXPECT_EQ(lines.at(2), QStringLiteral("*PATH=") + QFileInfo(old).absolutePath());
}

TEST_F(Pagivent, OpenReplacesAnExistingFile)
{
    WritePgvFile(pgv.DataFile(), {QStringLiteral("old content")});
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Close());
    const QStringList lines = ReadPgvLines(pgv.DataFile());
    // Just the header's 26 lines, so nothing of the old content was kept or appended to.
    EXPECT_EQ(lines.size(), 26);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("*PAGIVENT*")));
}

// The data file may lie in the shared temp folder: a link planted under its name is refused, and
// what it names keeps its bytes.
TEST_F(Pagivent, ALinkPlantedForTheDataFileIsNotWrittenThrough)
{
    const PlantedLink link(pgv.DataFile());
    ASSERT_TRUE(link.Planted());
    EXPECT_FALSE(pgv.Open(false));
    EXPECT_TRUE(QFileInfo(pgv.DataFile()).isSymLink()); // left as it was planted
    EXPECT_TRUE(link.Untouched());
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    // Skips the time stamp: 8 characters of date, a blank, 8 of time and two blanks make 19.
    EXPECT_TRUE(log.at(0).mid(19).startsWith(QStringLiteral("Pagivent.Open:"))) << qPrintable(log.at(0));
}

// The folder does not exist, so Open fails; Text, called all the same with no file open, fails
// too. Each returns false and adds one log line under its own method name, which makes two.
TEST_F(Pagivent, FileErrorsAreLoggedNotRaised)
{
    pgv.SetDataFile(dir.filePath(QStringLiteral("no/such/folder/list.pgv")));
    EXPECT_FALSE(pgv.Open(false));
    EXPECT_FALSE(pgv.Text(1, 1, QStringLiteral("a"), QString(), 10, QString(), QString(), QString(), QString(), 0));
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 2);
    // "yy/mm/dd hh:nn:ss  " then "%s:%s".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d  Pagivent\\.Open:"))
                    .match(log.at(0))
                    .hasMatch())
        << qPrintable(log.at(0));
    EXPECT_TRUE(log.at(1).mid(19).startsWith(QStringLiteral("Pagivent.Text:"))) << qPrintable(log.at(1));
    EXPECT_EQ(QFileInfo(QDir(TestDocumentsFolder()).filePath(QStringLiteral("Pagivent_Error.log"))).exists(), true);
}

// Pairs a setter with its getter through member pointers, so one loop covers all the int
// properties.
struct SetterCase
{
    const char* name;
    void (TPagivent::*set)(int);
    int (TPagivent::*get)() const;
    int value;
    int expected;
};

// For a value that is ignored, the expected number is the property's initial one, such as 10 for
// Zoom. The ratios work differently: -50 to 50 is an offset added to 1000 (20 gives 1020), 950 to
// 1050 is kept as it is, and values outside both, such as 900 or 51, give 1000.
TEST(PagiventProperties, SettersKeepTheirRanges)
{
    FakePrinter printer;
    const SetterCase cases[] = {
        {"Copie 0 ignored", &TPagivent::SetCopie, &TPagivent::Copie, 0, 1},
        {"Copie 100 ignored", &TPagivent::SetCopie, &TPagivent::Copie, 100, 1},
        {"Copie 99", &TPagivent::SetCopie, &TPagivent::Copie, 99, 99},
        {"Zoom 4 ignored", &TPagivent::SetZoom, &TPagivent::Zoom, 4, 10},
        {"Zoom 20", &TPagivent::SetZoom, &TPagivent::Zoom, 20, 20},
        {"Zoom 21 ignored", &TPagivent::SetZoom, &TPagivent::Zoom, 21, 10},
        {"Scale 49 ignored", &TPagivent::SetScale, &TPagivent::Scale, 49, 100},
        {"Scale 150", &TPagivent::SetScale, &TPagivent::Scale, 150, 150},
        {"PrintQuality -4", &TPagivent::SetPrintQuality, &TPagivent::PrintQuality, -4, -4},
        {"PrintQuality -5 ignored", &TPagivent::SetPrintQuality, &TPagivent::PrintQuality, -5, 0},
        {"PrintQuality 300 ignored", &TPagivent::SetPrintQuality, &TPagivent::PrintQuality, 300, 0},
        {"ColorMode 2", &TPagivent::SetColorMode, &TPagivent::ColorMode, 2, 2},
        {"ColorMode 3 becomes 0", &TPagivent::SetColorMode, &TPagivent::ColorMode, 3, 0},
        {"Duplex 0 ignored", &TPagivent::SetDuplex, &TPagivent::Duplex, 0, 0},
        {"Duplex 3", &TPagivent::SetDuplex, &TPagivent::Duplex, 3, 3},
        {"Duplex 4 ignored", &TPagivent::SetDuplex, &TPagivent::Duplex, 4, 0},
        {"Collate 1", &TPagivent::SetCollate, &TPagivent::Collate, 1, 1},
        {"Collate 2 ignored", &TPagivent::SetCollate, &TPagivent::Collate, 2, 0},
        {"VRATIO 20 is 1020", &TPagivent::SetVRATIO, &TPagivent::VRATIO, 20, 1020},
        {"VRATIO -50 is 950", &TPagivent::SetVRATIO, &TPagivent::VRATIO, -50, 950},
        {"VRATIO 1050 kept", &TPagivent::SetVRATIO, &TPagivent::VRATIO, 1050, 1050},
        {"VRATIO 900 is 1000", &TPagivent::SetVRATIO, &TPagivent::VRATIO, 900, 1000},
        {"HRATIO 51 is 1000", &TPagivent::SetHRATIO, &TPagivent::HRATIO, 51, 1000},
        {"HRATIO 960 kept", &TPagivent::SetHRATIO, &TPagivent::HRATIO, 960, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case, so a value accepted earlier cannot pass for an initial one.
        TPagivent pgv;
        (pgv.*c.set)(c.value);
        EXPECT_EQ((pgv.*c.get)(), c.expected);
    }
}

struct FormatCase
{
    const char* name;
    QString format;
    bool stays; // accepted unchanged, numbering still on
};

// A format may hold one or two %d, and %% does not count as a placeholder. "%s %d" has an
// acceptable number of them but is still refused for its type.
TEST(PagiventProperties, PageNumberFormatCheck)
{
    FakePrinter printer;
    const FormatCase cases[] = {
        {"two placeholders", QStringLiteral("(%d/%d)"), true},
        {"two with text around", QStringLiteral("- %d / %d ページ -"), true},
        {"one placeholder", QStringLiteral("%dページ"), true},
        {"a percent sign", QStringLiteral("%d%%"), true},
        {"no placeholder", QStringLiteral("ページ"), false},
        {"three placeholders", QStringLiteral("%d-%d-%d"), false},
        {"a text placeholder fails the trial", QStringLiteral("%s %d"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TPagivent pgv;
        // Switched on first, so that a refused format can be seen to switch it off.
        pgv.SetPageBango(true);
        pgv.SetPageBangoFormat(c.format);
        EXPECT_EQ(pgv.PageBango(), c.stays);
        // A refused format is replaced by the standard "(%d/%d)" instead of being kept.
        EXPECT_EQ(pgv.PageBangoFormat(), c.stays ? c.format : QStringLiteral("(%d/%d)"));
    }
}

TEST(PagiventProperties, InitialValues)
{
    FakePrinter printer;
    // Set before the engine is made, since its constructor picks up the printer's index.
    printer.Index = 2;
    TPagivent pgv;
    EXPECT_EQ(pgv.PrinterNum(), 2);
    EXPECT_EQ(pgv.PaperSize(), 9);
    EXPECT_EQ(pgv.PaperName(), QStringLiteral("A4"));
    EXPECT_EQ(pgv.NetColor1(), 0xC0C0C0);
    EXPECT_EQ(pgv.OcrPurple(), 0x741A82);
    EXPECT_EQ(pgv.PageBangoFontName(), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(pgv.PageBangoAlignment(), PgvAlign::Right);
    // No OCR-B face is installed here.
    EXPECT_EQ(pgv.OcrFontName(), QStringLiteral("ＭＳ ゴシック"));
    // An unknown face raises nothing; the name ends up as the fallback face.
    pgv.SetOcrFontName(QStringLiteral("No Such Face"));
    EXPECT_EQ(pgv.OcrFontName(), QStringLiteral("ＭＳ ゴシック"));
    pgv.SetOcrFontName(QStringLiteral("IPAGothic"));
    EXPECT_EQ(pgv.OcrFontName(), QStringLiteral("IPAGothic"));
}

// Preview works on the shared record, and when it returns the data file and the CHART.WMF beside
// it are deleted and page numbering is off again.
TEST_F(Pagivent, PreviewHandsOverAndCleansUp)
{
    FakeRunner runner;
    runner.PreviewOutcome = 0;
    // The engine already exists by now, so the 1 and 3 checked below show that Preview takes the
    // printer's index and copies anew.
    printer.Index = 1;
    printer.Mode.Copies = 3;
    pgv.SetTitle(QStringLiteral("データ一覧"));
    pgv.SetLeftMargin(100);
    pgv.SetEvenLeftMargin(150);
    pgv.SetPageBango(true);
    pgv.SetPageBangoFormat(QStringLiteral("%d"));
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Close());
    const QString chart = dir.filePath(QStringLiteral("CHART.WMF"));
    WritePgvFile(chart, {QStringLiteral("chart")});

    EXPECT_FALSE(pgv.Preview()); // outcome 0
    EXPECT_EQ(pgv.PreviewCloseNum(), 0);
    EXPECT_TRUE(runner.SawSharedRecord);
    EXPECT_TRUE(runner.FileExistedDuringRun);
    EXPECT_EQ(runner.Seen.JobName, QStringLiteral("データ一覧"));
    // The even pages' margin is handed over as its difference from the left margin: 150 - 100 =
    // 50.
    EXPECT_EQ(runner.Seen.EvenLeftMargin, 50);
    EXPECT_TRUE(runner.Seen.PageBango.Switch);
    EXPECT_EQ(runner.Seen.PageBango.Placeholders, 1);
    EXPECT_FALSE(QFile::exists(pgv.DataFile()));
    EXPECT_FALSE(QFile::exists(chart));
    EXPECT_FALSE(pgv.PageBango());
    EXPECT_EQ(pgv.PrinterNum(), 1);
    EXPECT_EQ(pgv.Copie(), 3);
    EXPECT_EQ(PgvDef().Copies, 3);
    EXPECT_EQ(PgvDef().PrinterIndex, 1);

    runner.PreviewOutcome = -1;
    EXPECT_TRUE(pgv.Preview());
}

// Unlike Preview, Print fills a record separate from the shared one. The job name is the document
// title if there is one, and the fixed engine name when both titles are empty.
TEST_F(Pagivent, PrintRunsOnARecordOfItsOwn)
{
    FakeRunner runner;
    // Keeps the data file in place for the second Print below.
    pgv.SetDelFile(false);
    pgv.SetDocTitle(QStringLiteral("ジョブ"));
    pgv.SetTitle(QStringLiteral("題"));
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Close());
    EXPECT_TRUE(pgv.Print());
    EXPECT_EQ(pgv.PreviewCloseNum(), 1);
    EXPECT_FALSE(runner.SawSharedRecord);
    EXPECT_EQ(runner.Seen.JobName, QStringLiteral("ジョブ"));
    EXPECT_EQ(runner.Seen.EvenLeftMargin, 0);
    EXPECT_TRUE(QFile::exists(pgv.DataFile())); // DelFile off

    runner.PrintResult = false;
    pgv.SetDocTitle(QString());
    pgv.SetTitle(QString());
    EXPECT_FALSE(pgv.Print());
    // Print has only a yes or no to report, so the close number is 1 after success and 0 after
    // failure.
    EXPECT_EQ(pgv.PreviewCloseNum(), 0);
    EXPECT_EQ(runner.Seen.JobName, QStringLiteral("PAGIVENT-VCL.2.5"));
}

// With no FakeRunner registered, Preview opens the engine's real window, and the recorder's hook
// answers in place of an operator.
TEST_F(Pagivent, TheEnginesOwnPreviewWindowShowsTheJob)
{
    pgv.SetTitle(QStringLiteral("一覧表"));
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Close());
    MessageRecorder messages;
    QString shownTitle;
    // Runs while the form is up, so the title is copied out here. A failed EXPECT does not stop
    // the test, hence the separate null check before the form is used.
    messages.onDialog = [&](QObject* dialog) {
        auto* form = qobject_cast<TImageDispForm*>(dialog);
        EXPECT_NE(form, nullptr);
        if (form)
            shownTitle = form->windowTitle();
        return int(mrOk); // closed by its close box: a plain close
    };
    EXPECT_TRUE(pgv.Preview());
    EXPECT_EQ(pgv.PreviewCloseNum(), 1);
    EXPECT_EQ(shownTitle, QStringLiteral("一覧表"));
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

} // namespace
