// The print file grammar: record fields, header, page structure, colour and value
// vocabularies, and the form cell loader.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "PrintTestSupport.h"
#include "print/FormCellTable.h"
#include "print/PgvHeader.h"
#include "print/PgvPages.h"
#include "print/PgvRecord.h"
#include "print/PgvTextFile.h"
#include "print/PgvVocabulary.h"
#include "print/TPagivent.h"

namespace {

// One record line, the field number asked for and the text expected from it. The name is used only
// to mark a failing row in the test output.
struct FieldCase
{
    const char* name;
    QString line;
    int index;
    QString text;
};

// Field 0 is the keyword, so the data fields count from 1. A field number past the end gives an
// empty string and no failure, so callers can read optional fields without first checking how many
// there are.
TEST(PgvRecord, NormalisesAndSplits)
{
    // In "LINE;1;2;3;4;;;" fields 1 to 4 are the numbers and field 5 is the empty text between two
    // semicolons. In the quoted row the three double quotes are dropped and "ab" remains.
    const FieldCase cases[] = {
        {"keyword", QStringLiteral("TEXT;100;200;abc;"), 0, QStringLiteral("TEXT")},
        {"last field without final ;", QStringLiteral("TEXT;100;200;abc"), 3, QStringLiteral("abc")},
        {"double quotes removed", QStringLiteral("TEXT;1;2;\"a\"b\";"), 3, QStringLiteral("ab")},
        {"field beyond the end", QStringLiteral("TEXT;1;2;abc"), 9, QString()},
        {"empty field", QStringLiteral("LINE;1;2;3;4;;;"), 5, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PgvRecord(c.line).Text(c.index), c.text);
    }
}

TEST(PgvRecord, IntegerFieldsTakeTheirDefault)
{
    // The fields are TEXT, 150, x, abc and then empty ones, so field 5 exists but is empty, while
    // field 20 does not exist. Both cases give the caller's default, as does the letter in field
    // 2.
    const PgvRecord r(QStringLiteral("TEXT;150;x;abc;;;"));
    EXPECT_EQ(r.Int(1), 150);
    EXPECT_EQ(r.Int(2, 7), 7);   // not a number
    EXPECT_EQ(r.Int(5, 10), 10); // empty
    EXPECT_EQ(r.Int(20, 1), 1);  // missing
    EXPECT_EQ(r.Int(2), 0);      // no default shown
}

TEST(PgvRecord, CellLinesWithoutFinalSemicolonGetZero)
{
    // The line splits into "&", 10, 20, name, font and 0, which are fields 0 to 5. Without a final
    // semicolon it is read as if ";0;" followed, so field 6 becomes "0" and field 7 is empty.
    const PgvRecord r = PgvRecord::FromCellLine(QStringLiteral("&;10;20;name;font;0"));
    EXPECT_EQ(r.Text(5), QStringLiteral("0"));
    EXPECT_EQ(r.Text(6), QStringLiteral("0"));
    EXPECT_EQ(r.Text(7), QString());
}

TEST(PgvHeader, TwentySixLinesBetweenSeventyCharacterMarkers)
{
    // Only some of the fields are set. The rest keep their defaults, which is why FORMFILE is
    // expected empty and PAGENOSWITCH as FALSE further down.
    PgvHeaderFields h;
    h.Path = QStringLiteral("/data/print");
    h.Date = QStringLiteral("2024/04/01");
    h.Title = QStringLiteral("データ一覧");
    h.PaperSize = 9;
    h.Orientation = 1;
    h.NetColor1 = 0xC0C0C0;
    h.NetColor2 = 0x808080;
    h.UserColor1 = 0x0000FF;
    h.FormPrint = false;
    h.Copies = 2;
    h.PageNoFormat = QStringLiteral("(%d/%d)");
    const QStringList lines = PgvHeaderLines(h);
    // The checks below read lines by position, so a wrong count has to stop the test here; at()
    // must not be given an index past the end.
    ASSERT_EQ(lines.size(), 26);
    EXPECT_EQ(lines.first(), QStringLiteral("*PAGIVENT*************************************************************"));
    EXPECT_EQ(lines.first().size(), 70);
    EXPECT_EQ(lines.last(), QStringLiteral("*************************************************************PAGIVENT*"));
    EXPECT_EQ(lines.last().size(), 70);
    EXPECT_EQ(lines.at(1), QStringLiteral("*[SETTING]"));
    EXPECT_EQ(lines.at(2), QStringLiteral("*PATH=/data/print"));
    EXPECT_EQ(lines.at(3), QStringLiteral("*VERSION=VCL.2.5"));
    EXPECT_EQ(lines.at(4), QStringLiteral("*DATE=2024/04/01"));
    EXPECT_EQ(lines.at(5), QStringLiteral("*TITLE=データ一覧"));
    // A value that is not set still gets its line. Leaving the line out would move every later
    // header line up by one.
    EXPECT_EQ(lines.at(6), QStringLiteral("*FORMFILE="));
    EXPECT_EQ(lines.at(9), QStringLiteral("*ORIENTATION=1"));
    EXPECT_EQ(lines.at(14), QStringLiteral("*NETC1=$C0C0C0"));
    EXPECT_EQ(lines.at(15), QStringLiteral("*NETC2=$808080"));
    // Colours are written as "$" and six hexadecimal digits with the leading zeros kept, so
    // 0x0000FF becomes $0000FF and not $FF.
    EXPECT_EQ(lines.at(16), QStringLiteral("*USERC1=$0000FF"));
    EXPECT_EQ(lines.at(18), QStringLiteral("*FORMPRINT=FALSE"));
    EXPECT_EQ(lines.at(19), QStringLiteral("*COPIES=2"));
    EXPECT_EQ(lines.at(20), QStringLiteral("*PAGENOSWITCH=FALSE"));
    // The page number pattern goes into the file as it stands. Its %d marks must not be filled in
    // when the header is written.
    EXPECT_EQ(lines.at(24), QStringLiteral("*PAGENOFORMAT=(%d/%d)"));
}

TEST(PgvHeader, LookUpAndMarker)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.pgv"));
    const QString bad = dir.filePath(QStringLiteral("bad.pgv"));
    WritePgvFile(good, TestHeader() + QStringList{QStringLiteral("TEXT;1;1;a;")});
    // The bad marker differs from the real one in a single letter, so a looser test, such as a
    // leading "*", would wrongly accept this file.
    WritePgvFile(bad, QStringList{QStringLiteral("*PAGEVENT**"), QStringLiteral("TEXT;1;1;a;")});
    EXPECT_TRUE(HasPgvMarker(good));
    EXPECT_FALSE(HasPgvMarker(bad));
    // A file that cannot be found counts as having no marker, so the caller gets a plain false.
    EXPECT_FALSE(HasPgvMarker(dir.filePath(QStringLiteral("missing.pgv"))));

    // Look-up goes by the whole prefix, from the "*" to the "=". The four lines cover a value with
    // blanks around it, a hexadecimal number, a text where a number belongs and a plain decimal
    // number.
    const QStringList lines = {QStringLiteral("*TITLE=  一覧  "), QStringLiteral("*NETC1=$C0C0C0"),
                               QStringLiteral("*PAPERSIZE=abc"), QStringLiteral("*TOPMARGIN=25")};
    EXPECT_EQ(PgvHeaderValue(lines, QStringLiteral("*TITLE=")), QStringLiteral("一覧"));
    EXPECT_EQ(PgvHeaderValue(lines, QStringLiteral("*FORMFILE=")), QString());
    // The "$" marks a hexadecimal number. The default 0 differs from the expected value, so a
    // failed conversion cannot pass unnoticed.
    EXPECT_EQ(PgvHeaderInt(lines, QStringLiteral("*NETC1="), 0), 0xC0C0C0);
    // A value that is not a number and, in the next check, a key that is absent both fall back to
    // the default given.
    EXPECT_EQ(PgvHeaderInt(lines, QStringLiteral("*PAPERSIZE="), 9), 9);
    EXPECT_EQ(PgvHeaderInt(lines, QStringLiteral("*OUTPUTPAPER="), 9), 9);
    EXPECT_EQ(PgvHeaderInt(lines, QStringLiteral("*TOPMARGIN="), 0), 25);
}

TEST(PgvPages, SeparatorsCountPages)
{
    // Three pages written by the engine: two separators, and every reader counts three.
    QTemporaryDir dir;
    TPagivent pgv;
    pgv.SetDataFile(dir.filePath(QStringLiteral("three.pgv")));
    ASSERT_TRUE(pgv.Open(false));
    // NewPage comes before "b" and "c" but not before "a", because the opened file already stands
    // on its first page. Three texts therefore take two separators.
    for (const char* text : {"a", "b", "c"}) {
        if (*text != 'a') {
            ASSERT_TRUE(pgv.NewPage());
        }
        ASSERT_TRUE(pgv.Text(100, 100, QLatin1String(text), QString(), 10, QString(), QStringLiteral("黒"),
                             QStringLiteral("OFF"), QString(), 0));
    }
    ASSERT_TRUE(pgv.Close());
    const QStringList written = ReadPgvLines(pgv.DataFile());
    EXPECT_EQ(written.count(QStringLiteral("E;")), 2);
    EXPECT_NE(written.last(), QStringLiteral("E;")); // no separator after the last page
    EXPECT_EQ(PgvPageCount(written), 3);
    PgvTextFile file;
    ASSERT_TRUE(file.Open(pgv.DataFile()));
    EXPECT_EQ(file.PageCount(), 3);
    // Each page starts where its separator ends.
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // Pages count from 1 here, and the seek has to succeed before a line is read, since the
        // lines below are taken to belong to this page.
        ASSERT_TRUE(file.SeekPage(page));
        QString first = file.ReadLine();
        // Header lines start with "*" and are no page records, so they are passed over until the
        // first record is reached.
        while (first.startsWith(QLatin1Char('*')))
            first = file.ReadLine();
        // Page 1 looks for ";a;", page 2 for ";b;" and page 3 for ";c;". The semicolons on both
        // sides make the letter match a whole field and not a part of a longer one.
        EXPECT_TRUE(first.contains(QStringLiteral(";%1;").arg(QChar(u'a' + page - 1)))) << qPrintable(first);
    }
    // Seeking past the last page fails and leaves the reader at the end, so a caller that reads on
    // does not get lines of an earlier page.
    EXPECT_FALSE(file.SeekPage(4));
    EXPECT_TRUE(file.AtEnd());

    // A trailing separator is an empty page more; a file without lines is one page.
    const QString trailing = WritePgvFile(dir, QStringLiteral("trailing.pgv"), written + QStringList{QStringLiteral("E;")});
    ASSERT_TRUE(file.Open(trailing));
    EXPECT_EQ(file.PageCount(), 4);
    // The added "E;" is the third separator, so the count is 3 + 1 = 4. Page 4 can be reached like
    // the others but holds no line.
    ASSERT_TRUE(file.SeekPage(4));
    EXPECT_TRUE(file.AtEnd());
    EXPECT_EQ(PgvPageCount({}), 1);
}

TEST(PgvTextFile, AnOverlongLineIsPassedOverOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.pgv"));
    // Three times the limit, so the line does not fit into one read, nor into two.
    const qint64 longLength = PgvTextFile::kMaxLineBytes * 3;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These two lines take 13 and 4 bytes with their line ends, so the long line starts at
        // byte 17.
        f.write("TEXT;1;1;a;\r\nE;\r\n");
        f.write(QByteArray(longLength, 'x'));
        f.write("\r\nLINE;0;0;1;1;\r\n");
    }
    PgvTextFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.PageCount(), 2);
    // The long line's tail is changed in place: a reader that passed over it again
    // would now find a line end inside it.
    {
        QFile f(path);
        // Opening for reading and writing keeps the content. Opening for writing alone would empty
        // the file that the reader still has open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // With a limit of K bytes the long line is 3K long, and this spot lies about 1.5K into it.
        // That is behind the first K bytes, which ReadLine returns, so the change can show only if
        // the tail is read again.
        ASSERT_TRUE(f.seek(19 + longLength / 2));
        f.write("\r\nE;\r\n");
    }
    for (int round = 0; round < 2; ++round) { // as repaints read the page again
        SCOPED_TRACE(round);
        ASSERT_TRUE(file.SeekPage(2));
        // The part beyond the limit is dropped. It is not handed out as further lines, so the next
        // ReadLine gives the LINE record.
        EXPECT_EQ(file.ReadLine(), QString(PgvTextFile::kMaxLineBytes, QLatin1Char('x'))); // its first part
        EXPECT_EQ(file.ReadLine(), QStringLiteral("LINE;0;0;1;1;"));
        EXPECT_TRUE(file.AtEnd());
    }
}

TEST(PgvTextFile, AKnownIndexServesOnlyTheSameFile)
{
    QTemporaryDir dir;
    const QString path = WritePgvFile(dir, QStringLiteral("job.pgv"), {QStringLiteral("a;"), QStringLiteral("E;"), QStringLiteral("b;")});
    PgvTextFile first;
    ASSERT_TRUE(first.Open(path));
    PgvTextFile second;
    // The index made by the first reader is passed in, so the second need not go through the file
    // again to find its pages.
    ASSERT_TRUE(second.Open(path, first.PageIndex()));
    EXPECT_EQ(second.PageIndex(), first.PageIndex()); // taken, not read again
    ASSERT_TRUE(second.SeekPage(2));
    EXPECT_EQ(second.ReadLine(), QStringLiteral("b;"));

    // The file written again with another length, or another file: read afresh.
    WritePgvFile(path, {QStringLiteral("a;"), QStringLiteral("E;"), QStringLiteral("b;"), QStringLiteral("E;"), QStringLiteral("c;")});
    // The file now has two separators in place of one. Using the old index would still give two
    // pages, so the count of three shows that it was turned down.
    ASSERT_TRUE(second.Open(path, first.PageIndex()));
    EXPECT_EQ(second.PageCount(), 3);
    // This file has the same lines, and so the same length, as job.pgv had when the index was
    // made. Only the path tells them apart, and because the page count would be 2 either way, the
    // indexes themselves are compared.
    const QString other = WritePgvFile(dir, QStringLiteral("other.pgv"), {QStringLiteral("a;"), QStringLiteral("E;"), QStringLiteral("b;")});
    ASSERT_TRUE(second.Open(other, first.PageIndex()));
    EXPECT_NE(second.PageIndex(), first.PageIndex());
}

TEST(PgvPages, OrientationPerPage)
{
    // Three separators make four pages: one without an ORIENTATION record, one with 1, one with a
    // text that is no number, and an empty one after the last separator.
    const QStringList lines = TestHeader() + QStringList{QStringLiteral("TEXT;1;1;a;"), QStringLiteral("E;"),
                                                           QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"),
                                                           QStringLiteral("ORIENTATION;x;"), QStringLiteral("E;")};
    QTemporaryDir dir;
    PgvTextFile file;
    ASSERT_TRUE(file.Open(WritePgvFile(dir, QStringLiteral("turned.pgv"), lines)));
    // The header's "*ORIENTATION=0" is skipped; a non-number reads as the default.
    EXPECT_EQ(PgvPageOrientations(*file.PageIndex(), 0), (QStringList{"0", "1", "0", "0"}));
    // The default is applied when the list is asked for and is not stored in the index. With
    // default 1, pages 1, 3 and 4 change while page 2 keeps its own value.
    EXPECT_EQ(PgvPageOrientations(*file.PageIndex(), 1), (QStringList{"1", "1", "1", "1"}));
}

// A colour field and the value expected for it. Values hold red in the lowest byte, so red is
// 0x0000FF and yellow 0x00FFFF.
struct ColorCase
{
    const char* name;
    QString field;
    int color;
};

TEST(PgvVocabulary, ColorFields)
{
    // The four job colours differ from one another, so a field that is resolved to the wrong one
    // shows up as a wrong value.
    PgvJobColors job;
    job.NetColor1 = 0x111111;
    job.NetColor2 = 0x222222;
    job.UserColor1 = 0x123456;
    job.UserColor2 = 0x654321;
    // A field may be a name, a code or a plain colour value. Codes with a meaning, such as 15, 40
    // and 43, are looked up; other numbers, such as 36, 255 and -5, are taken as the value itself.
    // Names match in either case, and text that is neither a name nor a number gives 0.
    const ColorCase cases[] = {
        {"black by name", QStringLiteral("黒"), 0x000000},
        {"black by code", QStringLiteral("0"), 0x000000},
        {"red by name", QStringLiteral("赤"), 0x0000FF},
        {"code 15 yellow", QStringLiteral("15"), 0x00FFFF},
        {"code 255 is the value, red", QStringLiteral("255"), 0x0000FF},
        {"code 40 light shading", QStringLiteral("40"), 0x111111},
        {"code 43 user colour 2", QStringLiteral("43"), 0x654321},
        {"light shading by name", QStringLiteral("薄網掛"), 0x111111},
        {"dark shading by name", QStringLiteral("濃網掛"), 0x222222},
        {"user colour in mixed case", QStringLiteral("uColor1"), 0x123456},
        {"OCR colour", QStringLiteral("ocrgreen"), 0x2CBE00},
        {"code 36 is the value", QStringLiteral("36"), 36},
        {"negative code is the value", QStringLiteral("-5"), -5},
        {"not a number", QStringLiteral("abc"), 0},
        {"empty", QString(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PgvColor(c.field, job), c.color);
    }
    // Codes 16 to 35 are system colours 1 to 20.
    EXPECT_EQ(PgvColor(QStringLiteral("20"), job), PgvSystemColor(5));
}

TEST(PgvVocabulary, StylesAlignmentAndBackground)
{
    // The style letters are matched as a whole word and not one by one. "BIS" is a known order,
    // while "SB" and "BIUS" are not and do not even give bold.
    EXPECT_TRUE(PgvStyleOf(QStringLiteral("BIS")).Bold);
    EXPECT_TRUE(PgvStyleOf(QStringLiteral("BIS")).Italic);
    EXPECT_TRUE(PgvStyleOf(QStringLiteral("BIS")).StrikeOut);
    EXPECT_FALSE(PgvStyleOf(QStringLiteral("BIS")).Underline);
    EXPECT_FALSE(PgvStyleOf(QStringLiteral("SB")).Bold); // not one of the letter orders
    EXPECT_FALSE(PgvStyleOf(QStringLiteral("BIUS")).Bold);
    EXPECT_TRUE(PgvStyleOf(QStringLiteral("DU")).Underline);
    EXPECT_TRUE(PgvStyleOf(QStringLiteral("DU")).DoubleUnderline);

    // Words and digits are both accepted. BOTTOM has the same result as RIGHT, and an empty field
    // is the same as LEFT.
    const std::pair<const char*, PgvAlign> aligns[] = {
        {"CENTER", PgvAlign::Center}, {"1", PgvAlign::Center}, {"RIGHT", PgvAlign::Right},
        {"2", PgvAlign::Right},       {"BOTTOM", PgvAlign::Right}, {"LEFT", PgvAlign::Left},
        {"", PgvAlign::Left},         {"0", PgvAlign::Left},
    };
    for (const auto& [field, align] : aligns) {
        SCOPED_TRACE(field);
        EXPECT_EQ(PgvAlignOf(QLatin1String(field)), align);
    }

    const PgvJobColors job;
    auto colorOf = [&](const QString& f) { return PgvColor(f, job); };
    EXPECT_EQ(PgvBackground(QStringLiteral("1"), colorOf), kNoBackground);
    EXPECT_EQ(PgvBackground(QStringLiteral("OFF"), colorOf), kNoBackground);
    // ON asks for a white background without naming a colour.
    EXPECT_EQ(PgvBackground(QStringLiteral("ON"), colorOf), 0xFFFFFF);
    EXPECT_EQ(PgvBackground(QStringLiteral("黒"), colorOf), kNoBackground); // below 16
    // The lower limit of 16 applies to the resolved colour and not to the code in the field. Code
    // 15 resolves to 0x00FFFF, which is far above 16, while black resolves to 0.
    EXPECT_EQ(PgvBackground(QStringLiteral("15"), colorOf), 0x00FFFF);      // yellow, a colour value
    EXPECT_EQ(PgvBackground(QStringLiteral("赤"), colorOf), 0x0000FF);
}

class FormCells : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FormCellTable table;
    PgvJobColors job;
    // The lambda holds the fixture and looks at its job on each call, so a test may change the job
    // colours before it loads a form.
    std::function<int(const QString&)> colorOf = [this](const QString& f) { return PgvColor(f, job); };
};

TEST_F(FormCells, SevenPagesGiveFiveSections)
{
    QStringList lines;
    for (int page = 1; page <= 7; ++page) {
        if (page > 1)
            lines << QStringLiteral("E;");
        // Each page carries one cell named after it, P1 to P7, so the name found in a section
        // tells which page it came from.
        lines << QStringLiteral("&;10;20;P%1;;10;;;;;0;0;0;").arg(page);
    }
    const QString form = dir.filePath(QStringLiteral("seven.pgf"));
    WritePgvFile(form, lines);
    table.Load(form, 0, 0, colorOf);
    EXPECT_EQ(table.SectionCount(), 5);
    // Sections count from 0 but the named cells in them from 1, so page 1 is section 0 and its
    // first cell is cell 1.
    EXPECT_EQ(table.Cell(0, 1).Name, QStringLiteral("P1"));
    EXPECT_EQ(table.Cell(4, 1).Name, QStringLiteral("P5"));
    EXPECT_EQ(table.Cell(4, 2).Name, QString()); // P6 and P7 are not read into the last section
}

TEST_F(FormCells, CellFieldsAndPitchCell)
{
    const QString form = dir.filePath(QStringLiteral("cells.pgf"));
    // After the "&" come x, y, name, font, size, style, colour, background, alignment, width, once
    // and centring, as fields 1 to 12. The LINE record is no cell and takes no place in the table.
    WritePgvFile(form, {QStringLiteral("LINE;0;0;100;0;"), QStringLiteral("&;100;200;kingaku;;0;b;赤;ON;RIGHT;300;1;1;"),
                        QStringLiteral("$;100;300;total;;10;"), QStringLiteral("&;0;0;行間;;;;;;;45;"),
                        QStringLiteral("&;5;6;last;ＭＳ ゴシック;9")});
    table.Load(form, 1000, 2000, colorOf);
    EXPECT_EQ(table.SectionCount(), 1);
    const FormCell& c = table.Cell(0, 1);
    // Names are stored in capitals, so a look-up has to use capitals too.
    EXPECT_EQ(c.Name, QStringLiteral("KINGAKU"));
    // The offsets given to Load are added to the position in the file: 100 + 1000 = 1100, and 200
    // + 2000 = 2200 below.
    EXPECT_EQ(c.X, 1100);
    EXPECT_EQ(c.Y, 2200);
    EXPECT_EQ(c.Size, 12); // size 0
    // An empty font in the file is stored as empty. It replaces the font that a cleared cell
    // carries.
    EXPECT_EQ(c.FontName, QString());
    EXPECT_EQ(c.Style, QStringLiteral("b"));
    EXPECT_EQ(c.Color, 0x0000FF);
    EXPECT_EQ(c.Background, 0xFFFFFF);
    EXPECT_EQ(c.Alignment, QStringLiteral("RIGHT"));
    EXPECT_EQ(c.Width, 300);
    EXPECT_EQ(c.Once, 1);
    EXPECT_EQ(c.Centring, 1);
    // The cell with this name goes to place 0 and uses up no number, which is why the next named
    // cell is found at 2 and not at 3.
    EXPECT_EQ(table.Cell(0, 0).Name, QStringLiteral("行間"));
    EXPECT_EQ(table.Cell(0, 0).Width, 45);
    // The "$" total is not a cell; the last line had no final ";" and reads ";0;" after it.
    EXPECT_EQ(table.Cell(0, 2).Name, QStringLiteral("LAST"));
    EXPECT_EQ(table.Cell(0, 2).FontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(table.Cell(0, 2).Size, 9);
    // The line ends at field 5, so the "0" that is read after it lands in field 6, the style.
    EXPECT_EQ(table.Cell(0, 2).Style, QStringLiteral("0"));
}

TEST_F(FormCells, AtMost199NamedCellsAndMissingFileLeavesClear)
{
    // Two cells more than the table takes. Both marks in the pattern get the same number, so the
    // seventh line is "&;0;7;C7;;10;".
    QStringList lines;
    for (int i = 1; i <= 201; ++i)
        lines << QStringLiteral("&;0;%1;C%1;;10;").arg(i);
    const QString form = dir.filePath(QStringLiteral("many.pgf"));
    WritePgvFile(form, lines);
    table.Load(form, 0, 0, colorOf);
    EXPECT_EQ(table.Cell(0, 199).Name, QStringLiteral("C199"));

    // The table still holds the 199 names at this point. A load that finds no file has to clear
    // them, or the cells of the earlier form would stay in use.
    table.Load(dir.filePath(QStringLiteral("missing.pgf")), 0, 0, colorOf);
    EXPECT_EQ(table.SectionCount(), 1);
    EXPECT_EQ(table.Cell(0, 199).Name, QString());
    // A cleared cell is not blank throughout: it has a font name and size 10, and the table still
    // has one section.
    EXPECT_EQ(table.Cell(0, 1).FontName, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(table.Cell(0, 1).Size, 10);
}

} // namespace
