// "IMAGE" records naming Windows metafiles: drawn stretched into their box, checked by
// the pixels of the box; a file that is no metafile is logged with its line.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "MetafileWriter.h"
#include "PrintTestSupport.h"
#include "print/PageInterpreter.h"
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
        QImage page(2200, 1000, QImage::Format_RGB32);
        page.fill(Qt::white);
        page.setDotsPerMeterX(10000);
        page.setDotsPerMeterY(10000);
        TPPgvDEF def;
        def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), {record});
        PageInterpreter engine(def);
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

} // namespace
