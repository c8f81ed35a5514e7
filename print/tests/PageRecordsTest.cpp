// The interpreter's form cells, placed forms, memo, separators, circled text, base
// point lines, images, multiplied fills and charts.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "PrintTestSupport.h"
#include "print/ChartHolder.h"
#include "print/PageInterpreter.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvTextFile.h"
#include "print/RecordingPageCanvas.h"
#include "print/TPPgvDEF.h"

namespace {


// Checks the records that lean on more than their own fields: cells loaded from a form, forms that
// place further forms, a base point, picture files and charts. drawPages() runs the pages of one
// file in turn on a recording canvas, and calls() does so for a single page and picks one
// operation. Cells have to be loaded into the engine before the page that fills them, and they
// stay there for later pages. Failures show in the error log, which is emptied before each test.
// Multiplied colours need real pixels, so they are painted on an image instead.
class Records : public ::testing::Test
{
protected:
    void SetUp() override { RemoveErrorLog(); }

    // Draws each page of the data file in turn on one canvas, as the preview pages
    // through a job: page n with its cell section.
    void drawPages(RecordingPageCanvas& canvas, const QStringList& records, int pages)
    {
        PgvTextFile f;
        def.DataFile = WritePgvFile(dir, QStringLiteral("data.pgv"), records); // the job's files name its folder
        // In a void helper ASSERT leaves the helper alone, so the test goes on with an empty
        // canvas after the failure is reported.
        ASSERT_TRUE(f.Open(def.DataFile));
        // The file is not moved between pages: each call reads on from the separator where the one
        // before stopped.
        for (int page = 1; page <= pages; ++page) {
            engine.CurrentPage = page;
            engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, page % 2 == 0,
                                engine.CellSection(page), 0, 0);
        }
    }

    QList<CanvasCall> calls(const QStringList& records, const QString& op, bool onPrinter = false)
    {
        RecordingPageCanvas canvas(kDpi, onPrinter);
        drawPages(canvas, records, 1);
        return canvas.Calls(op);
    }

    static QStringList texts(const QList<CanvasCall>& calls)
    {
        QStringList out;
        for (const CanvasCall& c : calls)
            out << QStringLiteral("%1@%2").arg(c.Text).arg(c.Rect.top());
        return out;
    }

    QTemporaryDir dir;
    FakePrinter printer; // A4: the bottom limit is 2870
    TPPgvDEF def;
    PageInterpreter engine{def};
};

TEST_F(Records, OnceCellsAndLinePitch)
{
    // The cell 行間 sets the line pitch to 50, so the second "item" is drawn at 200 + 50 = 250. The
    // cell "title" ends in 1 and takes one text a page, so T2 is dropped. Names match in any case,
    // and "nosuch" has no cell and draws nothing.
    ASSERT_TRUE(engine.LoadFormFieldTable(
        WritePgvFile(dir, QStringLiteral("cells.pgf"), {QStringLiteral("&;0;0;行間;;;;;;;50;"), QStringLiteral("&;100;200;item;;10;;黒;OFF;;0;0;"),
                                            QStringLiteral("&;100;1000;title;;10;;黒;OFF;;0;1;"),
                                            QStringLiteral("&;100;2860;foot;;10;;黒;OFF;;0;0;")}),
        0, 0));
    RecordingPageCanvas canvas(kDpi, false);
    const QStringList page = {QStringLiteral("@;ITEM;a;"), QStringLiteral("@;item;b;"), QStringLiteral("@;title;T1;"),
                              QStringLiteral("@;TITLE;T2;"), QStringLiteral("@;foot;f1;"), QStringLiteral("@;foot;f2;"),
                              QStringLiteral("@;nosuch;x;")};
    drawPages(canvas, page + QStringList{QStringLiteral("E;")} + page, 2);
    // For "foot" the second line would be at 2860 + 50 = 2910 and is held at 2870. Page 2 repeats
    // page 1 exactly, so the line positions and used cells start over on each page.
    const QStringList expectedPage = {"a@200", "b@250", "T1@1000", "f1@2860", "f2@2870"}; // the pitch stops at the bottom
    EXPECT_EQ(texts(canvas.Calls(QStringLiteral("TextOut"))), expectedPage + expectedPage);
}

TEST_F(Records, CellsGiveTheirFieldsAndRecordsOverrideSizeAndStyle)
{
    ASSERT_TRUE(engine.LoadFormFieldTable(
        WritePgvFile(dir, QStringLiteral("cells.pgf"), {QStringLiteral("&;100;200;amount;ＭＳ ゴシック;12;B;赤;ON;RIGHT;0;0;")}), 1000, 50));
    // The cell lies at (100, 200) in a form placed at (1000, 50), which gives (1100, 250). Empty
    // size and style fields leave the cell's own in force; a given style replaces it, so "i" is
    // italic and no longer bold.
    const auto out = calls({QStringLiteral("@;amount;1,000;;;"), QStringLiteral("@;amount;2,000;20;i;")},
                           QStringLiteral("TextOut"));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out.at(0).Rect.left() + out.at(0).Rect.width(), 1100); // right-aligned at the placed x
    EXPECT_EQ(out.at(0).Rect.top(), 250);
    EXPECT_EQ(out.at(0).Font.Face, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(out.at(0).Font.Height, 12 * kDpi / 72);
    EXPECT_TRUE(out.at(0).Font.Bold);
    EXPECT_EQ(out.at(0).Font.Color, 0x0000FF);
    EXPECT_EQ(out.at(0).Value, 0xFFFFFF);
    EXPECT_EQ(out.at(1).Font.Height, 20 * kDpi / 72);
    EXPECT_FALSE(out.at(1).Font.Bold);
    EXPECT_TRUE(out.at(1).Font.Italic);
}

TEST_F(Records, PlacedForms)
{
    const QString inner = WritePgvFile(dir, QStringLiteral("inner.pgf"), {QStringLiteral("LINE;0;0;10;0;1;0;赤;"),
                                                             QStringLiteral("&;5;5;cell;;10;"), QStringLiteral("E;"),
                                                             QStringLiteral("LINE;0;0;99;0;")});
    // The fields behind the file say whether to load the form's cells and where to place it, so
    // its cell at (5, 5) lands at (105, 205).
    const QStringList page = {QStringLiteral("FORM;%1;true;100;200;").arg(inner), QStringLiteral("@;CELL;c;"),
                              QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.filePath(QStringLiteral("missing.pgf")))};
    RecordingPageCanvas screen(kDpi, false);
    drawPages(screen, page, 1);
    const auto lines = screen.Calls(QStringLiteral("Line"));
    ASSERT_EQ(lines.size(), 1); // the form's first page only; a missing form is skipped
    EXPECT_EQ(lines.first().From, QPoint(100, 200));
    EXPECT_EQ(lines.first().Pen.Color, 0x0000FF);
    const auto cells = screen.Calls(QStringLiteral("TextOut"));
    ASSERT_EQ(cells.size(), 1); // cells loaded with "true" in any case, placed with the form
    EXPECT_EQ(cells.first().Rect.topLeft(), QPoint(105, 205));

    // Form printing off: grey on the screen, nothing on the printer.
    def.FormPrint = false;
    EXPECT_EQ(calls(page, QStringLiteral("Line")).first().Pen.Color, 0xE6E6E6);
    EXPECT_TRUE(calls(page, QStringLiteral("Line"), true).isEmpty());
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

TEST_F(Records, FormsThatPlaceThemselvesStop)
{
    const QString self = dir.filePath(QStringLiteral("self.pgf"));
    WritePgvFile(self, {QStringLiteral("LINE;0;0;10;0;"), QStringLiteral("FORM;%1;FALSE;10;10;").arg(self)});
    // The first placement draws its line; the one inside it names a form that is still being drawn
    // and is refused with a log entry, which ends the recursion.
    EXPECT_EQ(calls({QStringLiteral("FORM;%1;FALSE;0;0;").arg(self)}, QStringLiteral("Line")).size(), 1);
    QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().mid(19).startsWith(QStringLiteral("ImageOut.(FORM):") + self)) << qPrintable(log.first());

    // A chain of different forms stops at a depth of 8.
    RemoveErrorLog();
    for (int i = 1; i <= 10; ++i)
        WritePgvFile(dir, QStringLiteral("f%1.pgf").arg(i), {QStringLiteral("LINE;0;0;10;0;"),
                                                 QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.filePath(QStringLiteral("f%1.pgf").arg(i + 1)))});
    // f1 to f8 draw one line each and f9 is refused, so the missing f11 is never reached.
    EXPECT_EQ(calls({QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.filePath(QStringLiteral("f1.pgf")))}, QStringLiteral("Line")).size(), 8);
    EXPECT_EQ(ErrorLogLines().size(), 1);
}

TEST_F(Records, FormsPlacedManyTimesStopAtABoundPerPage)
{
    // Six forms in a chain, each drawing a line and placing the next one ten times:
    // 111,111 placements a page unbounded.
    for (int i = 1; i <= 6; ++i) {
        QStringList lines{QStringLiteral("LINE;0;0;10;0;")};
        // The last form places nothing. Six levels stay below the depth limit of 8, so it is the
        // count of placements that stops the page.
        if (i < 6) {
            for (int n = 0; n < 10; ++n)
                lines << QStringLiteral("FORM;%1;FALSE;%2;0;").arg(dir.filePath(QStringLiteral("n%1.pgf").arg(i + 1))).arg(n);
        }
        WritePgvFile(dir, QStringLiteral("n%1.pgf").arg(i), lines);
    }
    const QString top = QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.filePath(QStringLiteral("n1.pgf")));
    RecordingPageCanvas canvas(kDpi, false);
    // The count starts anew on page 2, which again gets its 500 forms, but the log entry is not
    // repeated.
    drawPages(canvas, {top, QStringLiteral("E;"), top}, 2);
    // Each page places 500 forms, one line each, and then draws no further form.
    EXPECT_EQ(canvas.Calls(QStringLiteral("Line")).size(), 2 * 500);
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1); // noted once
    EXPECT_TRUE(log.first().contains(QStringLiteral("ImageOut.(FORM)"))) << qPrintable(log.first());
    EXPECT_TRUE(log.first().contains(QStringLiteral("500"))) << qPrintable(log.first());
}

TEST_F(Records, AHeavyFormPlacedManyTimesStopsAtTheBytesBoundPerPage)
{
    // A form of about 1 MB: a thousand lines of 1 KB each.
    QStringList lines;
    // Stands behind the last field the line needs: it makes the file heavy without changing what
    // is drawn.
    const QString padding(1000, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("LINE;0;0;10;0;1;0;黒;%1").arg(padding);
    const QString heavy = dir.filePath(QStringLiteral("heavy.pgf"));
    WritePgvFile(heavy, lines);
    const qint64 size = QFileInfo(heavy).size();
    ASSERT_GT(size, 1000 * 1000);
    QStringList page;
    for (int n = 0; n < 500; ++n)
        page << QStringLiteral("FORM;%1;FALSE;%2;0;").arg(heavy).arg(n);
    RecordingPageCanvas canvas(kDpi, false);
    // A placement counts whole or not at all. With a little over 1,000,000 bytes a form,
    // 16,777,216 / size gives 16 in whole numbers, and 16 x 1000 lines are expected.
    drawPages(canvas, page, 1);
    // The page draws as many placements as 16 MB of form holds, not 500 of them.
    EXPECT_EQ(canvas.Calls(QStringLiteral("Line")).size(), (16 << 20) / size * 1000);
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1); // noted once, as the bound by count is
    EXPECT_TRUE(log.first().contains(QStringLiteral("ImageOut.(FORM)"))) << qPrintable(log.first());
    EXPECT_TRUE(log.first().contains(QStringLiteral("500 個または 16 MB を超えた"))) << qPrintable(log.first());
}

struct MemoCase
{
    const char* name;
    QString text;
    int x2;
    int y2;
    QStringList lines;
};

// Two full-width characters take 70 of the 100 units and a third would need 105, so it wraps. A
// box narrower than one character still gets one a line, or the text would never advance. In a box
// 100 high, lines start at 0 and 35; a third would end at 105 and is left out.
TEST_F(Records, MemoWrapsGreedilyByCharacters)
{
    // A full-width character of the default face at size 10 is 35 units wide and high.
    const MemoCase cases[] = {
        {"fits on one line", QStringLiteral("あい"), 100, 1000, {"あい"}},
        {"wraps after two", QStringLiteral("あいうえお"), 100, 1000, {"あい", "うえ", "お"}},
        {"narrower than a character", QStringLiteral("あい"), 10, 1000, {"あ", "い"}},
        {"a half-width character still fits", QStringLiteral("あいa"), 100, 1000, {"あいa"}},
        {"lines stop one line above the bottom", QStringLiteral("あいうえおかき"), 100, 100, {"あい", "うえ"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = calls({QStringLiteral("MEMO;0;0;%1;%2;%3;0;;10;;;").arg(c.x2).arg(c.y2).arg(c.text)},
                               QStringLiteral("TextOut"));
        QStringList lines;
        for (const CanvasCall& t : out)
            lines << t.Text;
        EXPECT_EQ(lines, c.lines);
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(out.first().Rect.topLeft(), QPoint(0, 0));
        if (out.size() > 1) {
            EXPECT_EQ(out.at(1).Rect.top(), out.first().Rect.height());
        }
    }
    const auto frame = calls({QStringLiteral("MEMO;100;100;300;300;あ;0;;10;;赤;")}, QStringLiteral("Rectangle"));
    ASSERT_EQ(frame.size(), 1);
    // The frame lies 5 units outside the box on each side: 100 - 5 = 95 and 300 + 5 = 305.
    EXPECT_EQ(frame.first().Rect, QRect(QPoint(95, 95), QPoint(305, 305)));
    EXPECT_EQ(frame.first().Pen.Color, 0x0000FF);
    EXPECT_EQ(frame.first().Brush.Color, 0xFFFFFF);
    // The field behind the text is 0 for a frame and -1 for none.
    EXPECT_TRUE(calls({QStringLiteral("MEMO;100;100;300;300;あ;-1;;10;;;")}, QStringLiteral("Rectangle")).isEmpty());
}

TEST_F(Records, SeparatorsCircledTextAndBasePointLines)
{
    // Measures three digits in the font the record falls back to, since the separators stand left
    // of x by whole groups of three digits and one unit more.
    RecordingPageCanvas measure(kDpi, false);
    measure.Font.Face = QStringLiteral("ＭＳ 明朝");
    measure.Font.Height = 10 * kDpi / 72;
    const int digits = measure.TextExtent(QStringLiteral("000")).width();
    const auto separators = calls({QStringLiteral("SLINE;1000;100;200;2;1;0;黒;;10;")}, QStringLiteral("Line"));
    ASSERT_EQ(separators.size(), 2);
    EXPECT_EQ(separators.at(0).From, QPoint(1000 - (digits + 1), 100));
    EXPECT_EQ(separators.at(0).To, QPoint(1000 - (digits + 1), 200));
    EXPECT_EQ(separators.at(1).From.x(), 1000 - (2 * digits + 1));

    RecordingPageCanvas canvas(kDpi, false);
    drawPages(canvas, {QStringLiteral("MARUMOJI;500;500;100;印;;10;B;赤;"), QStringLiteral("MARUMOJI;500;500;100;;;10;;;")}, 1);
    const auto circles = canvas.Calls(QStringLiteral("Ellipse"));
    ASSERT_EQ(circles.size(), 1); // an empty text draws nothing
    EXPECT_EQ(circles.first().Rect, QRect(QPoint(450, 450), QPoint(550, 550)));
    EXPECT_EQ(circles.first().Pen.Width, 2);
    EXPECT_EQ(circles.first().Brush.Style, 1);
    const CanvasCall text = canvas.Calls(QStringLiteral("TextOut")).first();
    EXPECT_NEAR(text.Rect.left() + text.Rect.width() / 2.0, 500, 1);
    EXPECT_EQ(text.Rect.top(), 500 - 18); // half the height of 35, to even

    // BP sets the origin and the pen. Each LINEB is a step from the end of the one before: (100,
    // 200) + (10, 0) = (110, 200), then + (10, 10) would be (120, 210), but x stays 110, so its
    // fields are offsets from the base point.
    const auto base = calls({QStringLiteral("BP;100;200;3;0;赤;"), QStringLiteral("LINEB;10;0;"), QStringLiteral("LINEB;10;10;"),
                             QStringLiteral("LINE;0;0;1;0;")},
                            QStringLiteral("Line"));
    ASSERT_EQ(base.size(), 3);
    EXPECT_EQ(base.at(0).From, QPoint(100, 200));
    EXPECT_EQ(base.at(0).To, QPoint(110, 200));
    EXPECT_EQ(base.at(0).Pen.Width, 3);
    EXPECT_EQ(base.at(0).Pen.Color, 0x0000FF);
    EXPECT_EQ(base.at(1).From, QPoint(110, 200));
    EXPECT_EQ(base.at(1).To, QPoint(110, 210));
    EXPECT_EQ(base.at(2).From, QPoint(100, 200)); // the rest of the page is drawn from the base point
}

// Draws one record on a red page with a real painter and gives the middle pixel. The result is
// 0xRRGGBB as Qt has it, with red in the highest byte, unlike the colours on the recorder.
QRgb pixelAfter(const QString& imageFile, const QString& record)
{
    QImage page(40, 40, QImage::Format_RGB32);
    page.fill(QColor(255, 0, 0));
    // 10000 dots a metre are 254 dpi, which fits the scale of 1.0 passed below.
    page.setDotsPerMeterX(10000); // 254 dpi
    page.setDotsPerMeterY(10000);
    QTemporaryDir dir;
    // The picture lies beside the print file, where a job keeps its pictures.
    const QString data = imageFile.isEmpty() ? dir.filePath(QStringLiteral("page.pgv"))
                                             : QFileInfo(imageFile).absolutePath() + QStringLiteral("/page.pgv");
    // arg() needs a place to fill, so the records without a picture carry a %1 at their end that
    // turns into nothing.
    WritePgvFile(data, {record.arg(imageFile)});
    TPPgvDEF def;
    def.DataFile = data;
    PageInterpreter engine(def);
    QPainter painter(&page);
    PainterPageCanvas canvas(painter, false);
    PgvTextFile f;
    f.Open(data);
    engine.ImageOutPage(PageKind::DAT, f, canvas, 254, 1.0, 1.0, 10, false, 0, 0, 0);
    painter.end();
    return page.pixel(20, 20) & 0xFFFFFF;
}

TEST_F(Records, MultipliedImagesAndFillsAndTheirCopies)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0xFF, 0x0F));
    const QString bmp = dir.filePath(QStringLiteral("stamp.bmp"));
    ASSERT_TRUE(image.save(bmp));
    // Red ANDed with (80, FF, 0F) keeps 80 of red only.
    EXPECT_EQ(pixelAfter(bmp, QStringLiteral("IMAGE;0;0;40;40;%1;1;")), 0x800000u);
    // Without the multiply flag the picture covers the page, so no red is left.
    EXPECT_EQ(pixelAfter(bmp, QStringLiteral("IMAGE;0;0;40;40;%1;0;")), 0x80FF0Fu);
    // A multiplied fill of yellow over red stays red; of green over red is black.
    EXPECT_EQ(pixelAfter(QString(), QStringLiteral("FRECT;0;0;40;40;黄;2;%1")), 0xFF0000u);
    EXPECT_EQ(pixelAfter(QString(), QStringLiteral("FRECT;0;0;40;40;濃緑;2;%1")), 0x000000u);
}

TEST_F(Records, ImagesBySuffix)
{
    QImage photo(64, 32, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // The suffix is in capitals on purpose: the kind of picture has to be found in either case.
    const QString jpg = dir.filePath(QStringLiteral("photo.JPG"));
    ASSERT_TRUE(photo.save(jpg, "JPG"));
    const QString record = QStringLiteral("IMAGE;10;20;110;70;%1;0;");
    const auto screen = calls({record.arg(jpg)}, QStringLiteral("Image"));
    ASSERT_EQ(screen.size(), 1);
    EXPECT_EQ(screen.first().Image.size(), QSize(32, 16)); // half size on the screen
    EXPECT_EQ(screen.first().Rect, QRect(QPoint(10, 20), QPoint(110, 70)));
    const auto onPrinter = calls({record.arg(jpg)}, QStringLiteral("Image"), true);
    ASSERT_EQ(onPrinter.size(), 1);
    EXPECT_EQ(onPrinter.first().Image.size(), QSize(64, 32));

    const QString wmf = WritePgvFile(dir, QStringLiteral("chart.wmf"), {QStringLiteral("not drawn")});
    EXPECT_TRUE(calls({record.arg(wmf), record.arg(dir.filePath(QStringLiteral("none.bmp")))}, QStringLiteral("Picture")).isEmpty());
    const QStringList log = ErrorLogLines();
    // The one entry is for the metafile, whose content is plain text and cannot be read as WMF.
    ASSERT_EQ(log.size(), 1); // the missing file is skipped silently
    // A metafile that cannot be read is logged with its line.
    EXPECT_EQ(log.first().mid(19), QStringLiteral("ImageOut.(IMAGE):%1 : WMF として読めません。 [%2]").arg(wmf, record.arg(wmf)));

    // A file that is no image: the bitmap routine's message, on the printer.
    RemoveErrorLog();
    const QString broken = WritePgvFile(dir, QStringLiteral("broken.bmp"), {QStringLiteral("not an image")});
    EXPECT_TRUE(calls({record.arg(broken)}, QStringLiteral("Image"), true).isEmpty());
    ASSERT_EQ(ErrorLogLines().size(), 1);
    EXPECT_EQ(ErrorLogLines().first().mid(19), broken + QStringLiteral(" ビットマップイメージの取得ができない　GETDIB()"));
}

TEST_F(Records, ChartsWithoutAHolderLogOncePerJob)
{
    def.DataFile = WritePgvFile(dir, QStringLiteral("job.pgv"), {QStringLiteral("CHART;c.tee;0;0;100;100;0;"), QStringLiteral("E;"),
                                                     QStringLiteral("CHART;c.tee;0;0;100;100;1;")});
    // Starts the job. Both pages hold a chart that cannot be drawn, but one entry is written for
    // them together.
    engine.CountJobPages();
    RecordingPageCanvas canvas(kDpi, false);
    PgvTextFile f;
    ASSERT_TRUE(f.Open(def.DataFile));
    engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 12, false, 0, 0, 0);
    engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 12, false, 0, 0, 0);
    EXPECT_EQ(ErrorLogLines().size(), 1);
    EXPECT_TRUE(ErrorLogLines().first().mid(19).startsWith(QStringLiteral("ImageOut.(CHART):")));
    EXPECT_EQ(canvas.Calls(QStringLiteral("Zoom")).last().Value, 12); // the mapping is restored
    // A new count begins a new job, so the same chart is logged once more after the file is
    // rewound.
    engine.CountJobPages();
    f.Reset();
    engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 12, false, 0, 0, 0);
    EXPECT_EQ(ErrorLogLines().size(), 2);
}

} // namespace
