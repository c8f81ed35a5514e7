// The page interpreter on the recorder: origins and mapping, ratios, page counts and
// numbers, colours, fonts, text placement and the shape records.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <stdexcept>

#include "PrintTestSupport.h"
#include "print/PageInterpreter.h"
#include "print/PgvTextFile.h"
#include "print/RecordingPageCanvas.h"
#include "print/TPPgvDEF.h"

namespace {


// Writes a few records to a print file in a temporary folder, has the page interpreter draw them
// on a recording canvas and compares the recorded calls with values worked out by hand. Most tests
// go through draw() or drawCalls(); those that follow several pages open the file themselves,
// because the interpreter reads on from where the page before ended. Job settings sit in def and
// printer, running values such as margins, ratios and the current page in engine, and a test sets
// them before it draws.
class Interpreter : public ::testing::Test
{
protected:
    void SetUp() override { RemoveErrorLog(); }

    // Draws the first page of the records as a page of that kind.
    bool draw(RecordingPageCanvas& canvas, const QStringList& records, PageKind kind = PageKind::DAT,
              bool even = false, int fontResolution = kDpi)
    {
        PgvTextFile f;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns bool. A file that fails to open is reported and the call goes
        // on.
        EXPECT_TRUE(f.Open(WritePgvFile(dir, QStringLiteral("page.pgv"), records)));
        // Positions count tenths of a millimetre, 254 to the inch, so this is 1.0 at 254 dpi, 0.5
        // at 127 and about 2.36 at 600.
        const double scale = canvas.DpiX() / 254.0;
        return engine.ImageOutPage(kind, f, canvas, fontResolution, scale, scale, 10, even, 0, 0, 0);
    }

    // Each call has a fresh screen canvas, so earlier drawings cannot mix in. Margins, ratios and
    // settings in engine and def do carry over from call to call within a test.
    QList<CanvasCall> drawCalls(const QStringList& records, const QString& op, int dpi = kDpi)
    {
        RecordingPageCanvas canvas(dpi, false);
        draw(canvas, records);
        return canvas.Calls(op);
    }

    QTemporaryDir dir;
    // Not handed to the engine here, yet PaperRatios sets its paper code and expects the engine to
    // see it. Declared before engine, it also outlives it.
    FakePrinter printer;
    TPPgvDEF def;
    // Built from def, so it has to stay below it: members are constructed in the order of their
    // declaration.
    PageInterpreter engine{def};
};

struct OriginCase
{
    const char* name;
    bool printer;
    PageKind kind;
    bool even;
    QPoint origin;
};

// The origin is a sum: the engine's margins, EvenLeftMargin on an even page, the form margins on a
// form page and the corrections on a printer. With all parts that is 100 + 30 + 20 + 7 = 157
// across and 50 + 10 + 3 = 63 down, as the even margin counts to the left alone.
TEST_F(Interpreter, PageOrigins)
{
    engine.LeftMargin = 100;
    engine.TopMargin = 50;
    engine.EvenLeftMargin = 30;
    def.LeftCorrect = 7;
    def.TopCorrect = 3;
    def.FormLeftMargin = 20;
    def.FormTopMargin = 10;
    const OriginCase cases[] = {
        {"screen data page", false, PageKind::DAT, false, {100, 50}},
        {"printer adds its correction", true, PageKind::DAT, false, {107, 53}},
        {"screen form page adds the form margins", false, PageKind::FOM, false, {120, 60}},
        {"printer form page on an even page", true, PageKind::FOM, true, {157, 63}},
        {"even data page", false, PageKind::DAT, true, {130, 50}},
        {"placed form", false, PageKind::SUBFORM, false, {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPageCanvas canvas(kDpi, c.printer);
        draw(canvas, {QStringLiteral("LINE;0;0;10;0;")}, c.kind, c.even);
        const auto lines = canvas.Calls(QStringLiteral("Line"));
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first().From, c.origin);
        EXPECT_EQ(lines.first().To, c.origin + QPoint(10, 0));
    }
    EXPECT_EQ(engine.LeftMargin, 100); // margins come back after every page
}

// Odd positions at a scale of 0.5 fall exactly between two device units, where the rounding rules
// differ: half up would give (3, 4) and (5, 6).
TEST_F(Interpreter, RoundingIsHalfToEven)
{
    // 127 dpi: half a device unit per 0.1 mm.
    const auto lines = drawCalls({QStringLiteral("LINE;5;7;9;11;")}, QStringLiteral("Line"), 127);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().From, QPoint(2, 4)); // 2.5 -> 2, 3.5 -> 4
    EXPECT_EQ(lines.first().To, QPoint(4, 6));   // 4.5 -> 4, 5.5 -> 6
}

// The papers are codes, 9 for A4, and the ratios are in thousandths, so 1192 enlarges to 119.2 %.
struct RatioCase
{
    const char* name;
    int jobPaper;
    int printerPaper;
    double vertical;
    double horizontal;
};

// The pair of job paper and printer paper picks the ratios. Equal papers take the job's own from
// def, the listed pairs of different papers take fixed ones, and a pair without ratios changes
// nothing.
TEST_F(Interpreter, PaperRatios)
{
    def.VRatio = 1020;
    def.HRatio = 990;
    const RatioCase cases[] = {
        {"A4 on B4", 9, 12, 1192, 1190},
        {"A3 on A4", 8, 9, 707, 707},
        {"B5 on A4", 13, 9, 1156, 1154},
        {"same paper takes the job's ratios", 9, 9, 1020, 990},
        {"a pair without ratios leaves them", 9, 17, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Values that no other case expects, set anew in each round, so that the last case can
        // tell untouched ratios from those of an earlier round.
        engine.VRatio = 1;
        engine.HRatio = 2;
        def.PaperSize = c.jobPaper;
        printer.Mode.PaperCode = c.printerPaper;
        engine.SetPaperRatios();
        EXPECT_EQ(engine.VRatio, c.vertical);
        EXPECT_EQ(engine.HRatio, c.horizontal);
    }
}

// Positions are multiplied by HRatio across and VRatio down: x 2000 becomes 2380, y 1000 becomes
// 1192. The pen of 4 stays 4, where scaling it would give 4.76 and so 5.
TEST_F(Interpreter, RatiosScalePositionsNotPens)
{
    engine.VRatio = 1192;
    engine.HRatio = 1190;
    RecordingPageCanvas canvas(kDpi, false);
    draw(canvas, {QStringLiteral("LINE;1000;1000;2000;1000;4;"), QStringLiteral("RRECT;0;0;100;100;10;20;1;0;黒;白;0;")});
    const CanvasCall line = canvas.Calls(QStringLiteral("Line")).first();
    EXPECT_EQ(line.From, QPoint(1190, 1192));
    EXPECT_EQ(line.To, QPoint(2380, 1192));
    EXPECT_EQ(line.Pen.Width, 4);
    const CanvasCall rrect = canvas.Calls(QStringLiteral("RoundRect")).first();
    // QRect built from two points takes the second as its bottom right corner, so right() is 119
    // here but width() is 120.
    EXPECT_EQ(rrect.Rect, QRect(QPoint(0, 0), QPoint(119, 119))); // 100 -> 119.0 and 119.2
    EXPECT_EQ(rrect.Corner, QSize(13, 25));                       // (10 + 1) x 1.19, (20 + 1) x 1.192

    // A placed form while form printing is off ignores the ratios.
    def.FormPrint = false;
    RecordingPageCanvas form(kDpi, false);
    draw(form, {QStringLiteral("LINE;1000;1000;2000;1000;")}, PageKind::SUBFORM);
    EXPECT_EQ(form.Calls(QStringLiteral("Line")).first().From, QPoint(1000, 1000));
}

TEST_F(Interpreter, EmptyLineFieldsDrawAThinSolidBlackLine)
{
    const auto thin = drawCalls({QStringLiteral("LINE;150;300;1950;300;;;")}, QStringLiteral("Line"), 600);
    ASSERT_EQ(thin.size(), 1);
    EXPECT_EQ(thin.first().Pen.Width, 2); // 1 x 600/254 = 2.36
    EXPECT_EQ(thin.first().Pen.Style, 0);
    EXPECT_EQ(thin.first().Pen.Color, 0);
    EXPECT_FALSE(thin.first().OpaqueBackground);

    // LINE gives its width in tenths of a millimetre and ELINE in hundredths, so the same 4
    // becomes 4 x 2.362 = 9.45 in one and 0.94 in the other.
    const auto widths = drawCalls({QStringLiteral("LINE;0;0;1;1;4;2;赤;"), QStringLiteral("ELINE;0;0;1;1;4;"),
                                   QStringLiteral("ELINE;0;0;1;1;10;")},
                                  QStringLiteral("Line"), 600);
    ASSERT_EQ(widths.size(), 3);
    EXPECT_EQ(widths.at(0).Pen.Width, 9); // 9.45
    EXPECT_EQ(widths.at(0).Pen.Style, 2);
    // Colours are numbers with red in the lowest byte and blue in the highest, 0xBBGGRR, so
    // 0x0000FF is red and 0xFF0000 is blue.
    EXPECT_EQ(widths.at(0).Pen.Color, 0x0000FF);
    EXPECT_EQ(widths.at(1).Pen.Width, 1); // 4 hundredths of a mm: 0.94
    EXPECT_EQ(widths.at(2).Pen.Width, 2); // 2.36
}

TEST_F(Interpreter, PageCountsAndNumbers)
{
    def.PageBango.Switch = true;
    QStringList lines = TestHeader();
    lines << QStringLiteral("TEXT;100;100;一;") << QStringLiteral("E;")               // 1: numbered
          << QStringLiteral("ORIENTATION;1;") << QStringLiteral("E;")                 // 2: orientation only
          << QStringLiteral("BOX;100;100;101;101;0;0;黒;白;1;") << QStringLiteral("E;") // 3: a blank page's mark
          << QStringLiteral("LINE;0;0;1;1;") << QStringLiteral("E;")                  // 4: a line alone
          << QStringLiteral("E;")                                                     // 5: empty
          << QStringLiteral("LINE;0;0;1;1;") << QStringLiteral("TEXT;1;1;x;");        // 6: two records
    const QString file = WritePgvFile(dir, QStringLiteral("numbers.pgv"), lines);
    EXPECT_EQ(engine.GetPageCount(file, true), 6);
    // 0 marks a page without a number, and such a page does not use one up: page 3 gets 2 and page
    // 6 gets 3. A lone LINE earns no number, a lone BOX or TEXT does here.
    EXPECT_EQ(engine.PageNumbers(), (QStringList{"1", "0", "2", "0", "0", "3"}));
    EXPECT_EQ(engine.NumberedPages(), 3);

    // Without numbering the list stays.
    def.PageBango.Switch = false;
    EXPECT_EQ(engine.GetPageCount(WritePgvFile(dir, QStringLiteral("one.pgv"), {QStringLiteral("E;")}), true), 2);
    EXPECT_EQ(engine.PageNumbers().size(), 6);
    EXPECT_EQ(engine.GetPageCount(dir.filePath(QStringLiteral("missing.pgv")), true), 1);
}

class PageNumbers : public Interpreter
{
protected:
    void SetUp() override
    {
        Interpreter::SetUp();
        def.PageBango.Switch = true;
        def.PageBango.Left = 1000;
        def.PageBango.Top = 2800;
        QStringList lines = TestHeader();
        lines << QStringLiteral("TEXT;1;1;p1;");
        lines << QStringLiteral("E;") << QStringLiteral("ORIENTATION;1;"); // page 2 has no number
        for (int page = 3; page <= 8; ++page)
            lines << QStringLiteral("E;") << QStringLiteral("TEXT;1;1;p%1;").arg(page);
        file = WritePgvFile(dir, QStringLiteral("job.pgv"), lines);
        // Has to run with the switch on and before a page is drawn: it builds the list from which
        // the number and the total are taken.
        engine.GetPageCount(file, true);
    }

    // The texts drawn on one page of the job.
    QStringList textsOfPage(int page)
    {
        PgvTextFile f;
        EXPECT_TRUE(f.Open(file));
        // ImageOutPage draws from wherever the file stands, so the file is first moved to the
        // page. With false, a page past the end fails instead of wrapping around.
        EXPECT_TRUE(engine.SkipToPage(f, page, false));
        // ImageOutPage is not told which page it draws; CurrentPage carries that.
        engine.CurrentPage = page;
        RecordingPageCanvas canvas(kDpi, false);
        engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
        QStringList texts;
        for (const CanvasCall& c : canvas.Calls(QStringLiteral("TextOut"))) {
            texts << c.Text;
            if (c.Text.startsWith(QLatin1Char('(')))
                lastRight = c.Rect.left() + c.Rect.width();
        }
        return texts;
    }

    QString file;
    int lastRight = 0;
};

// Page 4 is the third page with a number, as page 2 has none, hence (3/7). The number is drawn
// before the page's own records.
TEST_F(PageNumbers, NumberedPagesOnly)
{
    EXPECT_EQ(engine.NumberedPages(), 7);
    EXPECT_EQ(textsOfPage(4), (QStringList{"(3/7)", "p4"}));
    EXPECT_EQ(lastRight, 1000); // right-aligned at its left position
    EXPECT_EQ(textsOfPage(2), QStringList());
    EXPECT_EQ(textsOfPage(8), (QStringList{"(7/7)", "p8"}));

    def.PageBango.Format = QStringLiteral("%d頁");
    def.PageBango.Placeholders = 1;
    EXPECT_EQ(textsOfPage(4), (QStringList{"3頁", "p4"}));
}

// The list of SetUp belongs to job.pgv and gives page 1 a number, and bare.pgv is not counted
// anew. The list alone would lead to (1/7), so the records drawn have to be looked at as well.
TEST_F(PageNumbers, ALastPageWithoutContentLosesItsNumber)
{
    // The list numbers page 1, but the page drawn holds nothing of its own.
    const QStringList bare[] = {{}, {QStringLiteral("ORIENTATION;1;")}, {QStringLiteral("LINE;0;0;10;0;")}};
    for (const QStringList& records : bare) {
        SCOPED_TRACE(qPrintable(records.join(QLatin1Char(' '))));
        engine.CurrentPage = 1;
        RecordingPageCanvas canvas(kDpi, false);
        PgvTextFile f;
        ASSERT_TRUE(f.Open(WritePgvFile(dir, QStringLiteral("bare.pgv"), records)));
        engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
        EXPECT_TRUE(canvas.Calls(QStringLiteral("TextOut")).isEmpty());
    }
}

struct JobCase
{
    const char* name;
    int dataPages;
    int formPages; // 0: no form
    int total;
};

// The form repeats as a whole, so the total is the number of data pages rounded up to a multiple
// of the form's pages: 3 over 2 gives 4, and 2 over 3 gives 3. Without a form the data pages count
// alone.
TEST_F(Interpreter, JobPagesOverTheForm)
{
    auto pages = [](int n) {
        QStringList lines{QStringLiteral("TEXT;1;1;a;")};
        for (int i = 2; i <= n; ++i)
            lines << QStringLiteral("E;") << QStringLiteral("TEXT;1;1;a;");
        return lines;
    };
    const JobCase cases[] = {
        {"3 data pages over a 2-page form", 3, 2, 4},
        {"3 data pages over a 1-page form", 3, 1, 3},
        {"2 data pages over a 3-page form", 2, 3, 3},
        {"3 data pages without a form", 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        def.DataFile = WritePgvFile(dir, QStringLiteral("data.pgv"), pages(c.dataPages));
        def.FormFile = c.formPages ? WritePgvFile(dir, QStringLiteral("form.pgf"), pages(c.formPages)) : QString();
        engine.CurrentPage = 5;
        EXPECT_EQ(engine.CountJobPages(), c.total);
        EXPECT_EQ(engine.TotalPages, c.total);
        EXPECT_EQ(engine.CurrentPage, 1);
    }
}

// With the last argument true, page p of a form with n pages is page (p - 1) % n + 1, so page 3 of
// two is page 1 again.
TEST_F(Interpreter, SkipToPageWrapsAroundTheForm)
{
    PgvTextFile f;
    ASSERT_TRUE(f.Open(WritePgvFile(dir, QStringLiteral("form.pgf"), {QStringLiteral("F1;"), QStringLiteral("E;"), QStringLiteral("F2;")})));
    const std::pair<int, const char*> cases[] = {{1, "F1;"}, {2, "F2;"}, {3, "F1;"}, {4, "F2;"}};
    for (const auto& [page, first] : cases) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(engine.SkipToPage(f, page, true));
        EXPECT_EQ(f.ReadLine(), QLatin1String(first));
    }
    EXPECT_TRUE(engine.SkipToPage(f, 2, false));
    EXPECT_FALSE(engine.SkipToPage(f, 3, false));
}

// ImageOutPage returns false when the page ended at a separator and true when it ended with the
// file. The next call goes on behind the separator, without a skip in between.
TEST_F(Interpreter, PagesEndAtSeparatorsAndTheFileMovesOn)
{
    PgvTextFile f;
    ASSERT_TRUE(f.Open(WritePgvFile(dir, QStringLiteral("two.pgv"), {QStringLiteral("TEXT;1;1;a;"), QStringLiteral("E;"),
                                                          QStringLiteral("TEXT;1;1;b;")})));
    RecordingPageCanvas canvas(kDpi, false);
    EXPECT_FALSE(engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0));
    EXPECT_TRUE(engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0));
    const auto texts = canvas.Calls(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0).Text, QStringLiteral("a"));
    EXPECT_EQ(texts.at(1).Text, QStringLiteral("b"));
    EXPECT_EQ(canvas.Calls(QStringLiteral("Zoom")).first().Value, 10);
}

// The last field of a fill is its mode. Mode 1 is drawn first wherever it stands in the file, so
// the red area cannot cover the text written before it.
TEST_F(Interpreter, FillsOfMode1LieBeneathEverything)
{
    RecordingPageCanvas canvas(kDpi, false);
    draw(canvas, {QStringLiteral("TEXT;100;100;上;"), QStringLiteral("FRECT;0;0;500;500;赤;1;"),
                  QStringLiteral("FRECT;0;0;50;50;青;0;"), QStringLiteral("FRECT;0;0;50;50;青;3;")});
    QStringList order;
    for (const CanvasCall& c : canvas.Calls()) {
        if (c.Op != QLatin1String("Zoom"))
            order << c.Op + QLatin1Char(':') + QString::number(c.Op == QLatin1String("FillRect") ? c.Value : 0);
    }
    // Red is 255 and blue 16711680, which is 0xFF0000. The two blue fills differ in their mode
    // alone, 0 and 3, and just one of them is drawn.
    EXPECT_EQ(order, (QStringList{"FillRect:255", "TextOut:0", "FillRect:16711680"}));
    EXPECT_EQ(canvas.Calls(QStringLiteral("FillRect")).first().Rect, QRect(QPoint(0, 0), QPoint(500, 500)));
}

struct KindColorCase
{
    const char* name;
    bool formPrint;
    bool grayScale;
    PageKind kind;
    QString field;
    int color;
};

TEST_F(Interpreter, ColourRules)
{
    // Grey is the weighted sum of the channels: 255 x 0.299 = 76 or 0x4C for red, 255 x 0.114 = 29
    // or 0x1D for blue. With form printing off, the two form kinds take one light grey for red and
    // black alike, while data pages and pages of no kind keep their colours.
    const KindColorCase cases[] = {
        {"red in grey scale", true, true, PageKind::DAT, QStringLiteral("赤"), 0x4C4C4C},
        {"blue in grey scale", true, true, PageKind::DAT, QStringLiteral("青"), 0x1D1D1D},
        {"black stays in grey scale", true, true, PageKind::DAT, QStringLiteral("黒"), 0},
        {"white stays in grey scale", true, true, PageKind::DAT, QStringLiteral("白"), 0xFFFFFF},
        {"form page while form printing is off", false, false, PageKind::FOM, QStringLiteral("赤"), 0xE6E6E6},
        {"placed form while form printing is off", false, false, PageKind::SUBFORM, QStringLiteral("黒"), 0xE6E6E6},
        {"data page while form printing is off", false, false, PageKind::DAT, QStringLiteral("赤"), 0x0000FF},
        {"no kind while form printing is off", false, false, PageKind::None, QStringLiteral("赤"), 0x0000FF},
        {"form page printed", true, false, PageKind::FOM, QStringLiteral("赤"), 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        def.FormPrint = c.formPrint;
        def.GrayScale = c.grayScale;
        EXPECT_EQ(engine.ColorNameToColor(c.field, c.kind), c.color);
    }
}

TEST_F(Interpreter, ShapeBrushesOfRoundedBoxesAndCirclesAreNeverGreyedOut)
{
    // On a form page this turns named colours into 0xE6E6E6. The box takes the grey for pen and
    // brush; the rounded box and the circle take it for the pen and keep the brush's own blue.
    def.FormPrint = false;
    RecordingPageCanvas canvas(kDpi, false);
    draw(canvas, {QStringLiteral("BOX;0;0;10;10;1;0;赤;青;0;"), QStringLiteral("RRECT;0;0;10;10;1;1;1;0;赤;青;0;"),
                  QStringLiteral("CIRCLE;0;0;10;10;1;0;赤;青;6;")},
         PageKind::FOM);
    const CanvasCall box = canvas.Calls(QStringLiteral("Rectangle")).first();
    EXPECT_EQ(box.Pen.Color, 0xE6E6E6);
    EXPECT_EQ(box.Brush.Color, 0xE6E6E6);
    const CanvasCall rrect = canvas.Calls(QStringLiteral("RoundRect")).first();
    EXPECT_EQ(rrect.Pen.Color, 0xE6E6E6);
    EXPECT_EQ(rrect.Brush.Color, 0xFF0000);
    const CanvasCall circle = canvas.Calls(QStringLiteral("Ellipse")).first();
    EXPECT_EQ(circle.Brush.Color, 0xFF0000);
    EXPECT_EQ(circle.Brush.Style, 6);
    EXPECT_TRUE(circle.OpaqueBackground);
}

struct BackgroundCase
{
    const char* name;
    QString field;
    int fill;
};

// Small colour numbers mean no fill: black is 0 and stays without one, while red is 255 and fills.
// Naming black therefore does not give a black background.
TEST_F(Interpreter, TextBackgrounds)
{
    const BackgroundCase cases[] = {
        {"black is below 16: none", QStringLiteral("黒"), kNoBackground},
        {"OFF", QStringLiteral("OFF"), kNoBackground},
        {"1", QStringLiteral("1"), kNoBackground},
        {"ON fills white", QStringLiteral("ON"), 0xFFFFFF},
        {"red fills red", QStringLiteral("赤"), 0x0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texts = drawCalls({QStringLiteral("TEXT;100;100;abc;;10;;黒;%1;").arg(c.field)}, QStringLiteral("TextOut"));
        ASSERT_EQ(texts.size(), 1);
        EXPECT_EQ(texts.first().Value, c.fill);
    }
}

TEST_F(Interpreter, TextPlacement)
{
    const auto texts = drawCalls({QStringLiteral("TEXT;1000;500;金額;;10;;黒;OFF;RIGHT;"),
                                  QStringLiteral("TEXT;1000;500;金額;;10;;黒;OFF;CENTER;"),
                                  QStringLiteral("TEXT;1000;500;金額;;10;;黒;OFF;LEFT;0;1;"),
                                  QStringLiteral("TEXT;1000;500;金額")},
                                 QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 4);
    const CanvasCall& right = texts.at(0);
    // left() + width() and not right(), which for a QRect is one less than the edge.
    EXPECT_EQ(right.Rect.left() + right.Rect.width(), 1000);
    EXPECT_EQ(right.Rect.top(), 500);
    const CanvasCall& centre = texts.at(1);
    EXPECT_NEAR(centre.Rect.left() + centre.Rect.width() / 2.0, 1000, 1);
    // Centring 1: the first character is centred on x, the text on y.
    const CanvasCall& centred = texts.at(2);
    const int height = 10 * kDpi / 72; // 35
    EXPECT_EQ(centred.Font.Height, height);
    EXPECT_NEAR(centred.Rect.left() + centred.Rect.width() / 4.0, 1000, 1); // two equal characters
    EXPECT_EQ(centred.Rect.top(), 500 - 17);                                 // round(35 x 0.5 - 0.55)
    // A record that stops after its text: size 10, default face, black, left.
    const CanvasCall& bare = texts.at(3);
    EXPECT_EQ(bare.Rect.topLeft(), QPoint(1000, 500));
    EXPECT_EQ(bare.Font.Face, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(bare.Font.Height, height);
    EXPECT_EQ(bare.Font.Color, 0);
    EXPECT_EQ(bare.Value, kNoBackground);
}

// Heights follow the font resolution of 600, not the canvas's dpi, and are cut: 20 x 600 / 72 =
// 166.7 gives 166. The records share one page, so each also shows what the one before leaves
// behind: the height stays for size 0, the style does not.
TEST_F(Interpreter, FontsOfTextRecords)
{
    RecordingPageCanvas canvas(kDpi, false);
    draw(canvas,
         {QStringLiteral("TEXT;0;0;a;OCR-B;10;BI;"), QStringLiteral("TEXT;0;0;a;JAN;20;;"),
          QStringLiteral("TEXT;0;0;a;ＭＳ ゴシック;0;U;"), QStringLiteral("TEXT;0;0;a;;12;x;")},
         PageKind::DAT, false, 600);
    const auto texts = canvas.Calls(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(0).Font.Face, QStringLiteral("ＭＳ ゴシック")); // no OCR-B face installed
    EXPECT_EQ(texts.at(0).Font.Height, 83);                            // 10 x 600 / 72
    EXPECT_TRUE(texts.at(0).Font.Bold);
    EXPECT_TRUE(texts.at(0).Font.Italic);
    EXPECT_EQ(texts.at(1).Font.Face, QStringLiteral("JAN"));
    EXPECT_FALSE(texts.at(1).Font.Bold); // the style is cleared after each text
    EXPECT_EQ(texts.at(2).Font.Height, 166); // size 0 keeps the height before
    EXPECT_TRUE(texts.at(2).Font.Underline);
    EXPECT_FALSE(texts.at(3).Font.Underline);
    EXPECT_EQ(texts.at(3).Font.Height, 100);

    engine.VRatio = 1192;
    RecordingPageCanvas onPrinter(600, true);
    draw(onPrinter, {QStringLiteral("TEXT;0;0;a;;10;")}, PageKind::DAT, false, 600);
    EXPECT_EQ(onPrinter.Calls(QStringLiteral("TextOut")).first().Font.Height, 99); // round(10 x 600 x 1.192) / 72
}

TEST_F(Interpreter, TabsDoubleUnderlineAndSpreadText)
{
    const auto tabbed = drawCalls({QStringLiteral("TEXT;100;200;上\t下;")}, QStringLiteral("TextOut"));
    ASSERT_EQ(tabbed.size(), 2);
    EXPECT_EQ(tabbed.at(0).Text, QStringLiteral("上"));
    EXPECT_EQ(tabbed.at(1).Rect.top(), 200 + tabbed.at(0).Rect.height());

    // A double underline takes two calls: underlined blanks, one per character here, 4 units
    // lower, and then the text at its own place.
    const auto du = drawCalls({QStringLiteral("TEXT;100;200;ab;;10;DU;")}, QStringLiteral("TextOut"));
    ASSERT_EQ(du.size(), 2);
    EXPECT_EQ(du.at(0).Text, QStringLiteral("  "));
    EXPECT_EQ(du.at(0).Rect.top(), 204); // 0.4 mm below
    EXPECT_TRUE(du.at(0).Font.Underline);
    EXPECT_EQ(du.at(1).Text, QStringLiteral("ab"));
    EXPECT_EQ(du.at(1).Rect.top(), 200);

    // Spread over 400: the first character at x, the last one ending at x + 400.
    for (const QString& text : {QStringLiteral("abcd"), QStringLiteral("日本"), QStringLiteral("ab日")}) {
        SCOPED_TRACE(qPrintable(text));
        const auto spread = drawCalls({QStringLiteral("UTEXT;100;200;%1;;10;;黒;OFF;;400;").arg(text)},
                                      QStringLiteral("TextOut"));
        ASSERT_EQ(spread.size(), text.size());
        EXPECT_EQ(spread.first().Rect.left(), 100);
        EXPECT_NEAR(spread.last().Rect.left() + spread.last().Rect.width(), 500, 1);
    }
    // With one character there is no gap to widen, so the length of 400 has no effect and RIGHT
    // works as in a TEXT record.
    const auto single = drawCalls({QStringLiteral("UTEXT;1000;200;a;;10;;黒;OFF;RIGHT;400;")}, QStringLiteral("TextOut"));
    ASSERT_EQ(single.size(), 1); // one character: one piece at the aligned position
    EXPECT_EQ(single.first().Rect.left() + single.first().Rect.width(), 1000);
}

TEST_F(Interpreter, VerticalText)
{
    const auto chars = drawCalls({QStringLiteral("VTEXT;100;200;あーい;;10;;黒;OFF;;300;")}, QStringLiteral("TextOut"));
    ASSERT_EQ(chars.size(), 3);
    const int h = chars.at(0).Rect.height();
    // With a height of 35 the pitch is (300 - 35) / 2 = 132.5, rounded to the even 132, and the
    // tops are 200, 332 and 464. The last character ends at 499, within the length.
    const int pitch = static_cast<int>(std::nearbyint((300.0 - h) / 2)); // halves to even
    EXPECT_EQ(chars.at(0).Rect.top(), 200);
    // The long vowel mark has to stand upright in a column. It is replaced by the character 一 in
    // the @ face, which Windows turns for vertical text, one point smaller: 9 x 254 / 72 = 31.
    EXPECT_EQ(chars.at(1).Text, QStringLiteral("一"));
    EXPECT_EQ(chars.at(1).Font.Face, QStringLiteral("@ＭＳ 明朝"));
    EXPECT_EQ(chars.at(1).Font.Height, 9 * kDpi / 72);
    EXPECT_EQ(chars.at(1).Rect.top(), 200 + pitch);
    EXPECT_EQ(chars.at(2).Font.Face, QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(chars.at(2).Rect.top(), 200 + 2 * pitch);

    // Two characters over 10 units leave a pitch of 10 - 35 = -25, which would stack them upwards.
    const auto tooShort = drawCalls({QStringLiteral("VTEXT;100;200;あい;;10;;黒;OFF;;10;")}, QStringLiteral("TextOut"));
    ASSERT_EQ(tooShort.size(), 1); // a pitch below 1 draws the text across
    EXPECT_EQ(tooShort.first().Text, QStringLiteral("あい"));
}

TEST_F(Interpreter, MarginRecordsAndMessages)
{
    engine.LeftMargin = 100;
    engine.TopMargin = 10;
    RecordingPageCanvas screen(kDpi, false);
    // Margin records add to the engine's margin and not to each other: 100 + 50 = 150, then 100 +
    // 20 = 120 and not 170.
    draw(screen, {QStringLiteral("LEFTMARGIN;50;"), QStringLiteral("LINE;0;0;1;0;"), QStringLiteral("LEFTMARGIN;20;"),
                  QStringLiteral("TOPMARGIN;5;"), QStringLiteral("LINE;0;0;1;0;"), QStringLiteral("LEFTMARGIN;0;"),
                  QStringLiteral("LINE;0;0;1;0;"), QStringLiteral("MESSAGE;用紙を替えてください;")});
    const auto lines = screen.Calls(QStringLiteral("Line"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).From, QPoint(150, 10));
    EXPECT_EQ(lines.at(1).From, QPoint(120, 15)); // a later record replaces an earlier one
    EXPECT_EQ(lines.at(2).From, QPoint(120, 15)); // 0 does nothing
    EXPECT_EQ(engine.LeftMargin, 100);
    EXPECT_EQ(engine.TopMargin, 10);
    EXPECT_EQ(engine.Message, QString()); // messages are the printer's

    RecordingPageCanvas onPrinter(kDpi, true);
    draw(onPrinter, {QStringLiteral("MESSAGE;用紙を替えてください;")});
    EXPECT_EQ(engine.Message, QStringLiteral("用紙を替えてください"));
}

// Fails in Line while the other operations go on recording, so a test sees what was drawn before
// and after the error.
class FailingCanvas : public RecordingPageCanvas
{
public:
    FailingCanvas() : RecordingPageCanvas(kDpi, false) {}
    void Line(QPoint, QPoint) override { throw std::runtime_error("pen lost"); }
};

// The error costs the rest of its page, here text b, but the file still moves on behind the
// separator. The page returns false as usual, and the next call draws c.
TEST_F(Interpreter, AnErrorEndsThePageAndIsLogged)
{
    FailingCanvas canvas;
    PgvTextFile f;
    ASSERT_TRUE(f.Open(WritePgvFile(dir, QStringLiteral("err.pgv"), {QStringLiteral("TEXT;1;1;a;"), QStringLiteral("LINE;0;0;1;1;"),
                                                          QStringLiteral("TEXT;1;1;b;"), QStringLiteral("E;"),
                                                          QStringLiteral("TEXT;1;1;c;")})));
    EXPECT_FALSE(engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0));
    const auto texts = canvas.Calls(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.first().Text, QStringLiteral("a"));
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    // The first 19 characters of the entry are not compared. Behind them stand the routine, the
    // record at fault in brackets and the exception's text.
    EXPECT_EQ(log.first().mid(19), QStringLiteral("ImageOut.(LINE):pen lost"));
    // The next page is drawn as usual.
    EXPECT_TRUE(engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0));
    EXPECT_EQ(canvas.Calls(QStringLiteral("TextOut")).last().Text, QStringLiteral("c"));
}

// Each page of the form is a section of cells, and the job's pages take them in turn: (page - 1) %
// 2 with the two here.
TEST_F(Interpreter, CellSectionsCycle)
{
    ASSERT_TRUE(engine.LoadFormFieldTable(WritePgvFile(dir, QStringLiteral("cells.pgf"), {QStringLiteral("&;0;0;a;"), QStringLiteral("E;"),
                                                                              QStringLiteral("&;0;0;b;")}),
                                          0, 0));
    EXPECT_EQ(engine.CellSection(1), 0);
    EXPECT_EQ(engine.CellSection(2), 1);
    EXPECT_EQ(engine.CellSection(3), 0);
}

TEST(PaperTable, SizesByCode)
{
    EXPECT_EQ(GetPaperSizeMM(9, QSize(200, 287)).Height, 297);
    EXPECT_EQ(GetPaperSizeMM(12, QSize(200, 287)).Width, 250);
    // A code outside the table takes the size passed, with 20 mm added to the height: 287 + 20 =
    // 307.
    const PaperSizeMm user = GetPaperSizeMM(256, QSize(200, 287));
    EXPECT_FALSE(user.InTable);
    EXPECT_EQ(user.Width, 200);
    EXPECT_EQ(user.Height, 307);
}

} // namespace
