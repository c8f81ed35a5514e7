// "IMAGE" records naming Windows metafiles: drawn stretched into their box, checked by
// the pixels of the box, in the metafile's own colours and text; converted once per
// job and within bounds of time and memory; a file that is no metafile is logged with
// its line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "MetafileWriter.h"
#include "PrintTestSupport.h"
#include "print/PageInterpreter.h"
#include "platform/text/FileIdentity.h"
#include "platform/text/tests/OtherGroup.h"
#include "print/BoundedConversion.h"
#include "print/MetafileCache.h"
#include "print/PainterPageCanvas.h"
#include "print/PgvTextFile.h"
#include "print/RecordingPageCanvas.h"
#include "print/TPPgvDEF.h"
#include "print/converter/ConverterProcess.h"
#include "tools/testsupport/ResourceLimits.h"

extern char** environ;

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

    // The page with the one record drawn onto the recording canvas, its pictures converted by
    // the cache given.
    void drawRecord(const QString& line, MetafileCache cache, RecordingPageCanvas& canvas)
    {
        TPPgvDEF def;
        def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), {line});
        PageInterpreter engine(def);
        engine.Metafiles() = std::move(cache);
        PgvTextFile f;
        ASSERT_TRUE(f.Open(def.DataFile));
        engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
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

TEST_F(Metafiles, AWmfFillsTheBoxWithItsFrameAsItsEmfTwinDoes)
{
    // A square of a fifth of the frame's width, not the frame, is what the metafile draws.
    const QImage wmf = draw(QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(write(QStringLiteral("framed.wmf"), TestFramedWmf())));
    const QImage emf = draw(QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(write(QStringLiteral("framed.emf"), TestFramedEmf())));
    const struct
    {
        QPoint at;
        bool blue;
    } points[] = {
        {{200, 200}, true}, {{110, 110}, true}, {{290, 290}, true},  // inside the square
        {{320, 200}, false}, {{200, 320}, false}, {{80, 80}, false}, // beside it
        {{600, 250}, false}, {{950, 450}, false},                    // the blank rest of the frame
    };
    for (const auto& p : points)
        for (const QImage* page : {&wmf, &emf}) {
            SCOPED_TRACE(std::string(page == &wmf ? "WMF " : "EMF ") + std::to_string(p.at.x()) + "," + std::to_string(p.at.y()));
            const QRgb c = page->pixel(p.at);
            EXPECT_EQ(qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60, p.blue);
        }
    // The twins differ at most along the square's edges.
    int different = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x) {
            const QRgb a = wmf.pixel(x, y);
            const QRgb b = emf.pixel(x, y);
            different += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 120;
        }
    EXPECT_LT(different, 4 * 2 * 200 * 3) << different; // three pixels about each of the four sides
    EXPECT_TRUE(ErrorLogLines().isEmpty()) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

TEST_F(Metafiles, APlaceableWmfThinnerThanAPointIsDrawnStretchedIntoItsBox)
{
    // 1 inch by 1/100 inch, stretched into a box of 1000 x 100: blue all over.
    const QImage page = draw(QStringLiteral("IMAGE;0;0;1000;100;%1;0;").arg(write(QStringLiteral("thin.wmf"), TestThinWmf())));
    for (const QPoint at : {QPoint(100, 50), QPoint(500, 50), QPoint(900, 50)}) {
        const QRgb c = page.pixel(at);
        EXPECT_GT(qBlue(c), 200) << at.x();
        EXPECT_LT(qRed(c), 60) << at.x();
    }
    EXPECT_TRUE(ErrorLogLines().isEmpty()) << qPrintable(ErrorLogLines().join(QLatin1Char('\n')));
}

TEST_F(Metafiles, AWmfTextInTheOpaqueBackgroundModeIsDrawnOnItsBackground)
{
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        const QString file = write(QStringLiteral("text.wmf"), TestTextWmf("XYZ", 0, opaque));
        const QImage page = draw(QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(file));
        int background = 0;
        int letters = 0;
        for (int y = 80; y < 320; ++y)
            for (int x = 80; x < 600; ++x) {
                const QRgb c = page.pixel(x, y);
                background += qAbs(qRed(c) - 0x20) < 8 && qAbs(qGreen(c) - 0xC0) < 8 && qAbs(qBlue(c) - 0x40) < 8;
                letters += isDark(c);
            }
        // The letters in either mode; around them the background colour or the paper.
        EXPECT_GT(letters, 2000);
        if (opaque) {
            EXPECT_GT(background, 10000);
        } else {
            EXPECT_EQ(background, 0);
        }
        // Nothing of the background outside the text's cell.
        EXPECT_EQ(qGreen(page.pixel(800, 450)), 255);
    }
}

TEST_F(Metafiles, AJapaneseTextInTheOpaqueBackgroundModeIsOnItsBackgroundToItsEnd)
{
    // "日本語" in Shift_JIS, 200 units high from (100, 100): three full-width characters.
    const QString file = write(QStringLiteral("japanese.wmf"), TestTextWmf("\x93\xfa\x96\x7b\x8c\xea", 128, true));
    const QImage page = draw(QStringLiteral("IMAGE;0;0;1000;500;%1;0;").arg(file));
    QRect letters;
    QRect background;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 1000; ++x) {
            const QRgb c = page.pixel(x, y);
            if (isDark(c))
                letters |= QRect(x, y, 1, 1);
            if (qAbs(qRed(c) - 0x20) < 8 && qAbs(qGreen(c) - 0xC0) < 8 && qAbs(qBlue(c) - 0x40) < 8)
                background |= QRect(x, y, 1, 1);
        }
    // Three ems of letters; the background behind all of them, and not much beyond (a
    // character's ink stays inside its em).
    ASSERT_GT(letters.width(), 400);
    EXPECT_TRUE(background.contains(letters)) << background.left() << ',' << background.top() << ' ' << background.right()
                                              << ',' << background.bottom() << " letters " << letters.left() << ','
                                              << letters.top() << ' ' << letters.right() << ',' << letters.bottom();
    EXPECT_LT(background.right(), letters.right() + 100);
    EXPECT_LT(background.bottom(), letters.bottom() + 60);
}

TEST_F(Metafiles, AWmfTextIsReadInTheCodePageOfItsFont)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        quint8 charset;
        QString text;
    } cases[] = {
        {"the euro sign of the Western set", "\x80", 0, QStringLiteral("\u20AC")},
        {"curly quotes of the Western set", "\x93Q\x94", 0, QStringLiteral("\u201CQ\u201D")},
        {"a Latin-1 letter", "caf\xE9", 0, QStringLiteral("caf\u00E9")},
        {"a control byte among letters", "A\x01" "B", 0, QStringLiteral("A B")},
        {"a byte the Western set leaves empty", "A\x81" "B", 0, QStringLiteral("A B")},
        {"Shift_JIS of the Japanese set", "\x93\xfa\x96\x7b", 0x80, QStringLiteral("日本")},
    };
    MetafileCache cache;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(QStringLiteral("%1.wmf").arg(cache.Conversions()), TestTextWmf(c.bytes, c.charset, false));
        const MetafileCache::Picture& picture = cache.Get(file, true);
        ASSERT_FALSE(picture.Svg.isEmpty()) << qPrintable(picture.Error);
        EXPECT_TRUE(QString::fromUtf8(picture.Svg).contains(QLatin1Char('>') + c.text + QLatin1String("</text>")))
            << picture.Svg.constData();
    }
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

// The tests' converter program, which misbehaves as its input asks.
QString standIn()
{
    return ProgramBesideThisOne(QStringLiteral("print_test_converter"));
}

struct ConversionCase
{
    const char* name;
    QByteArray input;
    ConversionEnd end;
    QByteArray output;
    QString error;
};

TEST(BoundedConversion, ARunawayConverterIsStoppedByItsBound)
{
    const ConversionBounds bounds{64 << 20, 2, 4000, 1 << 20};
    const auto descriptors = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
    const qsizetype openBefore = descriptors();
    const ConversionCase cases[] = {
        {"spins without end", "spin", ConversionEnd::OverBounds, {}, {}},
        {"takes memory without end", "eat", ConversionEnd::OverBounds, {}, {}},
        {"crashes", "crash", ConversionEnd::OverBounds, {}, {}},
        {"writes more than the largest result", "flood", ConversionEnd::OverBounds, {}, {}},
        {"sleeps past the waiting time", "sleep 60000\n", ConversionEnd::OverBounds, {}, {}},
        {"refuses the input", "refuse", ConversionEnd::Failed, {}, QStringLiteral("読めません。")},
        {"converts", "abc", ConversionEnd::Done, "abcabc", {}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const ConversionResult result = RunBoundedConversion(standIn(), "wmf", c.input, bounds);
        EXPECT_EQ(result.End, c.end);
        EXPECT_EQ(result.Output, c.output);
        EXPECT_EQ(result.Error, c.error);
        // Within the waiting bound and a margin for a busy machine, never unbounded.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    // No converter is left behind, and no descriptor of a conversion stays open.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(descriptors(), openBefore);
}

// A converter is trusted by who may change it and its folder, not by the umask it was built
// under: one of this account's private group (umask 002) converts; one another account or a
// shared group may change, or that sits where another account may replace it, is not started.
TEST(BoundedConversion, AConverterIsTrustedOnlyWhereNoOtherAccountCanChangeIt)
{
    const bool privateGroup = IsPrivateGroupOf(::geteuid(), ::getegid());
    const std::optional<gid_t> other = GroupOfAnotherName();
    struct Case
    {
        const char* name;
        mode_t fileMode;
        bool otherGroup; // else the account's primary group
        mode_t folderMode;
        bool foreignFolder; // owned by another account (root only can make one)
        bool trusted;
    };
    const Case cases[] = {
        {"built under umask 022", 0755, false, 0755, false, true},
        {"built under umask 002 in the account's private group", 0775, false, 0775, false, true},
        {"writable by every account", 0777, false, 0755, false, false},
        {"writable by a shared group of another name", 0775, true, 0755, false, false},
        {"in a folder every account may write", 0755, false, 0777, false, false},
        {"in a folder of another account", 0755, false, 0755, true, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool groupWritable = (c.fileMode & S_IWGRP) != 0 || (c.folderMode & S_IWGRP) != 0;
        if ((groupWritable && !c.otherGroup && !privateGroup) || (c.otherGroup && !other)
            || (c.foreignFolder && ::geteuid() != 0))
            continue; // a set-up this account cannot make here
        QTemporaryDir dir;
        const QString folder = dir.filePath(QString::number(++index));
        const QByteArray encodedFolder = QFile::encodeName(folder);
        ASSERT_EQ(::mkdir(encodedFolder.constData(), 0700), 0);
        const QString copy = folder + QStringLiteral("/converter");
        ASSERT_TRUE(QFile::copy(standIn(), copy));
        const QByteArray encoded = QFile::encodeName(copy);
        ASSERT_EQ(::chown(encoded.constData(), uid_t(-1), c.otherGroup ? *other : ::getegid()), 0);
        ASSERT_EQ(::chmod(encoded.constData(), c.fileMode), 0);
        if (c.foreignFolder) {
            ASSERT_EQ(::chown(encodedFolder.constData(), 65534, 65534), 0); // nobody
        }
        ASSERT_EQ(::chmod(encodedFolder.constData(), c.folderMode), 0);
        const ConversionResult result = RunBoundedConversion(copy, "wmf", "abc", ConversionBounds{});
        EXPECT_EQ(result.End, c.trusted ? ConversionEnd::Done : ConversionEnd::Failed);
        EXPECT_EQ(result.Output, c.trusted ? QByteArray("abcabc") : QByteArray());
        if (!c.trusted) {
            EXPECT_TRUE(result.Error.contains(copy)) << qPrintable(result.Error);
        }
    }
    const ConversionResult missing = RunBoundedConversion(QStringLiteral("/nonexistent/converter"), "wmf", "abc", ConversionBounds{});
    EXPECT_EQ(missing.End, ConversionEnd::Failed);
    EXPECT_TRUE(missing.Error.contains(QStringLiteral("/nonexistent/converter"))) << qPrintable(missing.Error);
}

// While another thread of the program loads and unloads a library again and again, so
// that it holds the loader's lock at any moment a converter is started.
TEST(BoundedConversion, ConvertsWhileAnotherThreadLoadsLibraries)
{
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::thread loader([&] {
        while (!stop) {
            if (void* library = ::dlopen("libutil.so.1", RTLD_NOW | RTLD_LOCAL)) {
                ::dlclose(library);
                ++loads;
            }
        }
    });
    const ConversionBounds bounds{256 << 20, 10, 10000, 32 << 20};
    int converted = 0;
    for (int i = 0; i < 40; ++i) {
        const ConversionResult result =
            RunBoundedConversion(ProgramBesideThisOne(QStringLiteral("qxmetafile")), "wmf", TestWmf(), bounds);
        converted += result.End == ConversionEnd::Done && result.Output.contains("<svg") ? 1 : 0;
    }
    stop = true;
    loader.join();
    EXPECT_GT(loads.load(), 0);
    EXPECT_EQ(converted, 40);
}

// The pids of the running processes whose parent is parent, named name.
std::vector<pid_t> childrenOf(pid_t parent, const QByteArray& name)
{
    std::vector<pid_t> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, the fields after it not.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (open > 0 && close > open && fields.size() > 1 && fields[1].toInt() == parent
            && name.startsWith(line.mid(open + 1, close - open - 1)))
            found.push_back(pid);
    }
    return found;
}

// The processor time a process has used, in clock ticks; -1 when it is gone.
long long cpuTicksOf(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // After "pid (comm) ": state is the first field, utime the 12th and stime the 13th.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Waits for done() to hold, checking every 10 ms; the bound only keeps a broken run from
// hanging, however busy the machine.
bool waitUntil(const std::function<bool()>& done)
{
    const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > bound)
            return false;
        ::usleep(10000);
    }
    return true;
}

TEST(BoundedConversion, AConverterEndsWithTheProcessThatStartedIt)
{
    // Orphans of this test's children come to this process, which can wait for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // A shell stands for the printing program: it starts a converter that spins, naming
    // itself as the parent, and is killed. The converter's processor time is the test's
    // own, far past anything the test waits for.
    const QByteArray program = QFile::encodeName(standIn());
    const QByteArray script = "printf spin | '" + program + "' wmf $$ 67108864 600";
    const char* argv[] = {"sh", "-c", script.constData(), nullptr};
    pid_t shell = -1;
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    std::vector<pid_t> converters;
    EXPECT_TRUE(waitUntil([&] {
        converters = childrenOf(shell, "print_test_converter");
        return !converters.empty();
    }));
    ASSERT_EQ(converters.size(), 1u);
    // Past its start and spinning (a parent gone before that is the next test's case):
    // a fifth of a second of processor time is more than its start takes.
    const pid_t converter = converters.front();
    EXPECT_TRUE(waitUntil([&] { return cpuTicksOf(converter) >= sysconf(_SC_CLK_TCK) / 5; }));
    ::kill(shell, SIGKILL);
    ASSERT_EQ(::waitpid(shell, nullptr, 0), shell);
    // The converter is killed with it, long before its processor time runs out.
    int status = 0;
    pid_t ended = 0;
    EXPECT_TRUE(waitUntil([&] {
        ended = ::waitpid(converter, &status, WNOHANG);
        return ended != 0;
    }));
    if (ended == 0) {
        ::kill(converter, SIGKILL);
        ::waitpid(converter, nullptr, 0);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_EQ(ended, converter);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(BoundedConversion, AConverterWhoseParentIsNotTheOneNamedDoesNotConvert)
{
    const QByteArray program = QFile::encodeName(standIn());
    // The shell's parent is this process, not the shell named.
    const QByteArray script = "printf abc | '" + program + "' wmf $PPID 67108864 60";
    const char* argv[] = {"sh", "-c", script.constData(), nullptr};
    pid_t shell = -1;
    ASSERT_EQ(::posix_spawn(&shell, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(shell, &status, 0), shell);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kConverterUsage);
}

// A converter the program will not start (another account could have changed it): the page
// shows the picture's box with a word in it, never a blank where the picture should be.
TEST_F(Metafiles, ARefusedConverterLeavesTheBoxAndAWordOnThePage)
{
    QTemporaryDir folder;
    const QString untrusted = folder.filePath(QStringLiteral("converter"));
    ASSERT_TRUE(QFile::copy(standIn(), untrusted));
    ASSERT_EQ(::chmod(QFile::encodeName(untrusted).constData(), 0777), 0);
    const QString file = write(QStringLiteral("picture.wmf"), "abc");
    RecordingPageCanvas canvas(kDpi, false);
    drawRecord(QStringLiteral("IMAGE;100;100;900;400;%1;0;").arg(file), MetafileCache(ConversionBounds{}, untrusted), canvas);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(canvas.Calls(QStringLiteral("Picture")).isEmpty());
    const auto frames = canvas.Calls(QStringLiteral("Rectangle"));
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.first().Rect, QRect(QPoint(100, 100), QPoint(900, 400)));
    const auto words = canvas.Calls(QStringLiteral("TextOut"));
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words.first().Text, QStringLiteral("図を表示できません"));
    EXPECT_TRUE(frames.first().Rect.contains(words.first().Rect.topLeft()));
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(untrusted)) << qPrintable(log.first()); // the refusal's reason
}

TEST_F(Metafiles, AConversionOverItsBoundDrawsTheBoxFrameAndIsLogged)
{
    const QString file = write(QStringLiteral("runaway.wmf"), "spin");
    RecordingPageCanvas canvas(kDpi, false);
    drawRecord(QStringLiteral("IMAGE;100;100;900;400;%1;0;").arg(file), MetafileCache(ConversionBounds{64 << 20, 1, 2000, 1 << 20}, standIn()),
           canvas);
    ASSERT_FALSE(HasFatalFailure());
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

namespace {

TEST_F(Metafiles, TheConversionsOfAPageAndOfAJobAreBoundedAsAWhole)
{
    // Eight converters that each take their whole bound of 3 s: 24 s for the page alone.
    QStringList records;
    for (int i = 0; i < 8; ++i)
        records << QStringLiteral("IMAGE;%1;0;%2;100;%3;0;")
                       .arg(i * 100)
                       .arg(i * 100 + 90)
                       .arg(write(QStringLiteral("slow%1.wmf").arg(i), "sleep 60000\n"));
    TPPgvDEF def;
    def.DataFile = WritePgvFile(dir, QStringLiteral("page.pgv"), records);
    PageInterpreter engine(def);
    engine.Metafiles() = MetafileCache(ConversionBounds{64 << 20, 60, 3000, 1 << 20}, standIn(), {4000, 5000});
    // The page's time (4 s): the first converter reaches its own bound, the second is cut
    // short by the page's; the job has 1 s left. A repaint of the page finds the page's
    // time spent and converts nothing. The next page has its own time, but its second
    // converter is cut short by the job's time; a page after it has none left.
    // A picture's line is logged once per job.
    const struct
    {
        const char* name;
        int page;
        int conversions;
        int logLines;
        const char* lastLogged;
    } draws[] = {
        {"first drawing", 1, 2, 8, "このページの図の変換が時間の上限"},
        {"repaint", 1, 2, 0, nullptr},
        {"the next page", 2, 3, 0, nullptr},
        {"a page with no time left in the job", 3, 3, 0, nullptr},
    };
    for (const auto& d : draws) {
        SCOPED_TRACE(d.name);
        RemoveErrorLog();
        RecordingPageCanvas canvas(kDpi, false);
        PgvTextFile f;
        ASSERT_TRUE(f.Open(def.DataFile));
        engine.CurrentPage = d.page;
        const auto start = std::chrono::steady_clock::now();
        engine.ImageOutPage(PageKind::DAT, f, canvas, kDpi, 1.0, 1.0, 10, false, 0, 0, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_EQ(engine.Metafiles().Conversions(), d.conversions);
        // Every picture shows as its frame.
        EXPECT_EQ(canvas.Calls(QStringLiteral("Rectangle")).size(), 8);
        const QStringList log = ErrorLogLines();
        EXPECT_EQ(log.size(), d.logLines) << qPrintable(log.join(QLatin1Char('\n')));
        if (d.lastLogged && !log.isEmpty()) {
            EXPECT_TRUE(log.last().contains(QString::fromUtf8(d.lastLogged))) << qPrintable(log.last());
        }
    }
    EXPECT_EQ(engine.Metafiles().Get(dir.filePath(QStringLiteral("slow7.wmf")), true).Error,
              QStringLiteral("この印刷の図の変換が時間の上限に達したため、枠だけを描画します。"));
    // A new job has its time again.
    engine.Metafiles().Clear();
    EXPECT_EQ(engine.Metafiles().Get(dir.filePath(QStringLiteral("slow0.wmf")), true).Error,
              QStringLiteral("図の変換が時間またはメモリーの上限を超えたため、枠だけを描画します。"));
    EXPECT_EQ(engine.Metafiles().Conversions(), 4);
}

TEST_F(Metafiles, PicturesPastTheMemoryKeptAreConvertedOncePerJob)
{
    // Three pictures of 25 MB: more than the memory keeps.
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << write(QStringLiteral("large%1.wmf").arg(i), "svg 25000000");
    ASSERT_GT(3 * 25000000, MetafileCache::kMaxCachedBytes);
    // The bounds are the test's own and far past what the stand-in takes, whatever the
    // load: a conversion cut short would be converted again and tell nothing.
    MetafileCache cache(ConversionBounds{256 << 20, 600, 600000, 32 << 20}, standIn(), {600000, 600000});
    for (int repaint = 0; repaint < 3; ++repaint)
        for (const QString& file : files) {
            SCOPED_TRACE(qPrintable(QStringLiteral("repaint %1 %2").arg(repaint).arg(file)));
            const MetafileCache::Picture& picture = cache.Get(file, true);
            EXPECT_EQ(picture.Svg.size(), 25000000) << qPrintable(picture.Error);
            EXPECT_TRUE(picture.Svg.endsWith("</svg>"));
        }
    EXPECT_EQ(cache.Conversions(), 3);
    // A new job converts again.
    cache.Clear();
    EXPECT_EQ(cache.Get(files.last(), true).Svg.size(), 25000000);
    EXPECT_EQ(cache.Conversions(), 4);
}

} // namespace

namespace {

TEST_F(Metafiles, PicturesThatTheTemporaryFolderCannotTakeAreLoggedOnce)
{
    // As on a full disk: the job's file of pictures takes no more than a few bytes.
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << write(QStringLiteral("large%1.wmf").arg(i), "svg 25000000");
    RemoveErrorLog();
    MetafileCache cache(ConversionBounds{256 << 20, 600, 600000, 32 << 20}, standIn(), {600000, 600000});
    WithFileSizeLimit(4096, [&] {
        for (int repaint = 0; repaint < 3; ++repaint)
            for (const QString& file : files)
                EXPECT_EQ(cache.Get(file, true).Svg.size(), 25000000);
    });
    // The two pictures memory keeps are converted once, the third at every drawing.
    EXPECT_EQ(cache.Conversions(), 5);
    const QStringList log = ErrorLogLines();
    ASSERT_EQ(log.size(), 1) << qPrintable(log.join(QLatin1Char('\n')));
    EXPECT_TRUE(log.first().contains(QStringLiteral("一時ファイルにも置けない"))) << qPrintable(log.first());
}

} // namespace
