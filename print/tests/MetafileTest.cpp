// "IMAGE" records naming Windows metafiles: drawn stretched into their box, checked by
// the pixels of the box, in the metafile's own colours and text; converted once per
// job and within bounds of time and memory; a file that is no metafile is logged with
// its line.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MetafileWriter.h"
#include "PrintTestSupport.h"
#include "print/PageInterpreter.h"
#include "print/BoundedConversion.h"
#include "print/MetafileCache.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvTextFile.h"
#include "print/RecordingPageCanvas.h"
#include "print/TPPgvDEF.h"

namespace {

bool isDark(QRgb c)
{
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}

int darkPixels(const QImage& page, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += isDark(page.pixel(x, y)) ? 1 : 0;
    return count;
}

class Metafiles : public ::testing::Test
{
protected:
    void SetUp() override { RemoveErrorLog(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // The page with the one record, on a white screen page of one pixel per 0.1 mm.
    QImage draw(const QString& record)
    {
        TPPgvDEF def;
        PageInterpreter engine(def);
        return draw(engine, def, record);
    }
    QImage draw(PageInterpreter& engine, TPPgvDEF& def, const QString& record)
    {
        QImage page(2200, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(10000);
        page.setDotsPerMeterY(10000);
        def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), {record});
        QPainter painter(&page);
        PainterPageCanvas canvas(painter, false);
        PgvTextFile f;
        EXPECT_TRUE(f.Open(def.DataFile));
        engine.ImageOutPage(PageKind::DAT, f, canvas, 254, 1.0, 1.0, 10, false, 0, 0, 0);
        return page;
    }

    QTemporaryDir dir;
    FakePrinter printer; // A4
};

struct MetafileCase
{
    const char* name;
    const char* file;
    QByteArray (*bytes)();
};

const MetafileCase kMetafiles[] = {
    {"a WMF", "drawing.WMF", TestWmf},
    {"an EMF", "drawing.emf", TestEmf},
};

TEST_F(Metafiles, AreDrawnStretchedIntoTheirBox)
{
    for (const MetafileCase& c : kMetafiles) {
        const QString file = write(QLatin1String(c.file), c.bytes());
        // The drawing is 1000 x 500: in a box of 1000 x 500 and in one twice as wide.
        for (const int stretch : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " stretched " + std::to_string(stretch));
            const QImage page = draw(QStringLiteral("IMAGE;0;0;%1;500;%2;0;").arg(1000 * stretch).arg(file));
            // The filled square.
            const QRgb fill = page.pixel(250 * stretch, 250);
            EXPECT_GT(qBlue(fill), 200);
            EXPECT_LT(qRed(fill), 60);
            EXPECT_LT(qGreen(fill), 60);
            // The line crosses the middle row at three quarters of the width, with paper
            // between it and the square.
            const int middle = 750 * stretch;
            EXPECT_GT(darkPixels(page, QRect(QPoint(middle - 60 * stretch, 248), QPoint(middle + 60 * stretch, 252))), 0);
            EXPECT_EQ(darkPixels(page, QRect(QPoint(460 * stretch, 0), QPoint(510 * stretch, 499))), 0);
            // The text below the line's start: many dark pixels, far from all.
            const QRect text(QPoint(540 * stretch, 280), QPoint(790 * stretch, 480));
            const int dark = darkPixels(page, text);
            EXPECT_GT(dark, text.width() * text.height() / 20);
            EXPECT_LT(dark, text.width() * text.height() / 2);
            // Nothing outside the box.
            EXPECT_EQ(darkPixels(page, QRect(QPoint(0, 520), QPoint(2199, 999))), 0);
        }
    }
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

TEST_F(Metafiles, AFileThatIsNoMetafileIsLoggedWithItsLine)
{
    for (const MetafileCase& c : kMetafiles) {
        SCOPED_TRACE(c.name);
        RemoveErrorLog();
        QByteArray broken = c.bytes();
        broken.truncate(30); // a header cut short
        const QString record = QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(write(QLatin1String(c.file), broken));
        RecordingPageCanvas canvas(kDpi, false);
        TPPgvDEF def;
        def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), {record});
        PageInterpreter engine(def);
        PgvTextFile f;
        ASSERT_TRUE(f.Open(def.DataFile));
        engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
        EXPECT_TRUE(canvas.Calls(QStringLiteral("Picture")).isEmpty());
        const QStringList log = ErrorLogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(log.first().contains(QStringLiteral("ImageOut.(IMAGE)"))) << qPrintable(log.first());
        EXPECT_TRUE(log.first().contains(record)) << qPrintable(log.first());
    }
}

TEST_F(Metafiles, AWmfIsDrawnInItsOwnColoursWithItsJapaneseText)
{
    const QString file = write(QStringLiteral("japanese.wmf"), TestJapaneseWmf());
    const QImage page = draw(QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(file));
    // The square whole in its own colour: neither halved by the transparent background
    // mode nor rounded to a colour name.
    for (const QPoint at : {QPoint(100, 100), QPoint(250, 250), QPoint(400, 400)})
        EXPECT_EQ(page.pixel(at) & 0xFFFFFF, 0x123456u) << at.x() << "," << at.y();
    EXPECT_EQ(page.pixel(500, 250) & 0xFFFFFF, 0xFFFFFFu);
    // The three characters in the text colour right of the square.
    int letters = 0;
    for (int y = 250; y < 500; ++y)
        for (int x = 520; x < 1000; ++x) {
            const QRgb c = page.pixel(x, y);
            letters += qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90 ? 1 : 0;
        }
    EXPECT_GT(letters, 3000);
    EXPECT_TRUE(ErrorLogLines().isEmpty()) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

TEST_F(Metafiles, AreConvertedOncePerJobAndAgainWhenTheFileChanges)
{
    // A metafile of 400 KB: its conversion costs far more than its drawing.
    const QString file = write(QStringLiteral("large.wmf"), TestLargeWmf(400 << 10));
    const QString record = QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(file);
    TPPgvDEF def;
    PageInterpreter engine(def);
    for (int repaint = 0; repaint < 3; ++repaint) {
        const QImage page = draw(engine, def, record);
        EXPECT_GT(darkPixels(page, QRect(0, 0, 1000, 500)), 1000) << "repaint " << repaint;
    }
    EXPECT_EQ(engine.Metafiles().Conversions(), 1);
    // Another file under the same name is another picture.
    write(QStringLiteral("large.wmf"), TestWmf());
    const QImage changed = draw(engine, def, record);
    EXPECT_GT(qBlue(changed.pixel(250, 250)), 200);
    EXPECT_EQ(engine.Metafiles().Conversions(), 2);
    // A new job converts again.
    engine.CountJobPages();
    draw(engine, def, record);
    EXPECT_EQ(engine.Metafiles().Conversions(), 3);
    EXPECT_TRUE(ErrorLogLines().isEmpty()) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

TEST_F(Metafiles, AFileThatCannotBeTakenIsNotRead)
{
    QByteArray large = TestWmf();
    large.append(QByteArray(MetafileCache::kMaxFileBytes + 1 - large.size(), '\0'));
    const QString pipe = dir.filePath(QStringLiteral("pipe.wmf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct
    {
        const char* name;
        QString file;
        QString error;
    } cases[] = {
        {"one byte over the cap", write(QStringLiteral("big.wmf"), large), QStringLiteral("大きすぎる")},
        {"a pipe, which no one writes", pipe, QStringLiteral("通常のファイルではない")},
        {"a file that is not there", dir.filePath(QStringLiteral("none.wmf")), QString::fromLocal8Bit(std::strerror(ENOENT))},
    };
    MetafileCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MetafileCache::Picture& picture = cache.Get(c.file, true);
        EXPECT_TRUE(picture.Svg.isEmpty());
        EXPECT_TRUE(picture.Error.contains(c.error)) << qPrintable(picture.Error);
    }
    EXPECT_EQ(cache.Conversions(), 0);
}

// Converters that misbehave, each as a child process would meet it.
QByteArray spinning(const QByteArray&, QString&)
{
    std::atomic<unsigned long> turns{0};
    for (;;)
        turns.fetch_add(1, std::memory_order_relaxed);
}

QByteArray eatingMemory(const QByteArray&, QString&)
{
    std::vector<QByteArray> eaten;
    for (;;)
        eaten.emplace_back(16 << 20, 'x');
}

QByteArray crashing(const QByteArray&, QString&)
{
    std::abort();
}

QByteArray refusing(const QByteArray&, QString& error)
{
    error = QStringLiteral("読めません。");
    return {};
}

QByteArray flooding(const QByteArray&, QString&)
{
    return QByteArray(8 << 20, '<');
}

QByteArray echoing(const QByteArray& input, QString&)
{
    return input + input;
}

struct ConversionCase
{
    const char* name;
    QByteArray (*convert)(const QByteArray&, QString&);
    ConversionEnd end;
    QByteArray output;
    QString error;
};

TEST(BoundedConversion, ARunawayConverterIsStoppedByItsBound)
{
    const ConversionBounds bounds{64 << 20, 2, 4000, 1 << 20};
    const ConversionCase cases[] = {
        {"spins without end", spinning, ConversionEnd::OverBounds, {}, {}},
        {"takes memory without end", eatingMemory, ConversionEnd::OverBounds, {}, {}},
        {"crashes", crashing, ConversionEnd::OverBounds, {}, {}},
        {"writes more than the largest result", flooding, ConversionEnd::OverBounds, {}, {}},
        {"refuses the input", refusing, ConversionEnd::Failed, {}, QStringLiteral("読めません。")},
        {"converts", echoing, ConversionEnd::Done, "abcabc", {}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const ConversionResult result = RunBoundedConversion(c.convert, "abc", bounds);
        EXPECT_EQ(result.End, c.end);
        EXPECT_EQ(result.Output, c.output);
        EXPECT_EQ(result.Error, c.error);
        // Within the waiting bound and a margin for a busy machine, never unbounded.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
}

TEST_F(Metafiles, AConversionOverItsBoundDrawsTheBoxFrameAndIsLogged)
{
    const QString file = write(QStringLiteral("runaway.wmf"), TestWmf());
    const QString record = QStringLiteral("IMAGE;100;100;900;400;%1;0;").arg(file);
    TPPgvDEF def;
    def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), {record});
    PageInterpreter engine(def);
    engine.Metafiles() = MetafileCache(ConversionBounds{64 << 20, 1, 2000, 1 << 20}, spinning, spinning);
    RecordingPageCanvas canvas(kDpi, false);
    PgvTextFile f;
    ASSERT_TRUE(f.Open(def.DataFile));
    engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
    EXPECT_TRUE(canvas.Calls(QStringLiteral("Picture")).isEmpty());
    const auto frames = canvas.Calls(QStringLiteral("Rectangle"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().Rect, QRect(QPoint(100, 100), QPoint(900, 400)));
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("ImageOut.(IMAGE)"))) << qPrintable(log.first());
    EXPECT_TRUE(log.first().contains(file + QStringLiteral(" : "))) << qPrintable(log.first());
    EXPECT_TRUE(log.first().contains(QStringLiteral("上限"))) << qPrintable(log.first());
}

} // namespace
