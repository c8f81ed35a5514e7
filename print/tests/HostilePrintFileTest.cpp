// Print files made to hurt the preview: huge counts and sizes, forms and pictures
// read from devices or from outside the job's folders, endless text. Each page is
// painted by the preview window in a child process under a memory and CPU limit; it
// must end normally, and every record drawn otherwise than it asks is in the error
// log with its line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "PrintTestSupport.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

// Address space the child may add to what it has: a page at screen resolution needs
// a few MB; the faults this guards against took 900 MB and more.
constexpr rlim_t kExtraAddressSpace = 400u << 20;
constexpr rlim_t kCpuSeconds = 30;

rlim_t currentAddressSpace()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return static_cast<rlim_t>(statm.readAll().split(' ').value(0).toULongLong()) * sysconf(_SC_PAGESIZE);
}

// Runs work in a child under the limits; true when it ended by itself with status 0.
bool endsWithinLimits(const std::function<void()>& work)
{
    const rlim_t limit = currentAddressSpace() + kExtraAddressSpace;
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit memory{limit, limit};
        const rlimit cpu{kCpuSeconds, kCpuSeconds};
        setrlimit(RLIMIT_AS, &memory);
        setrlimit(RLIMIT_CPU, &cpu);
        try {
            work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct HostileCase
{
    const char* name;
    std::function<QStringList(const QTemporaryDir& job, const QTemporaryDir& elsewhere)> records;
    const char* logged; // the keyword logged, nullptr when the page draws as it is
};

QString megabyteText()
{
    QString text;
    for (int i = 0; i < (1 << 20) / 8; ++i)
        text += QStringLiteral("勘定科目残高 ");
    return text;
}

const HostileCase kCases[] = {
    {"two billion digit separators",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("SLINE;1000;100;300;2000000000;1;0;黒;;10;")}; },
     "ImageOut.(SLINE)"},
    {"a multiplied fill four metres square",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("FRECT;0;0;40000;40000;黄;2;")}; },
     "ImageOut.(FRECT)"},
    {"a form read from a device",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("FORM;/dev/zero;FALSE;0;0;")}; },
     "ImageOut.(FORM)"},
    {"a form outside the job's folders",
     [](const auto&, const QTemporaryDir& elsewhere) {
         return QStringList{QStringLiteral("FORM;%1;TRUE;0;0;").arg(WritePgvFile(elsewhere, QStringLiteral("outside.pgf"),
                                                                                  {QStringLiteral("TEXT;1;1;secret;")}))};
     },
     "ImageOut.(FORM)"},
    {"a picture linked to a device",
     [](const QTemporaryDir& job, const auto&) {
         const QString link = job.filePath(QStringLiteral("zero.bmp"));
         QFile::link(QStringLiteral("/dev/zero"), link);
         return QStringList{QStringLiteral("IMAGE;0;0;500;500;%1;0;").arg(link)};
     },
     "ImageOut.(IMAGE)"},
    {"a megabyte of text in a memo",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("MEMO;100;100;1000;600;%1;1;;10;;黒;").arg(megabyteText())}; },
     nullptr},
    {"a megabyte of spread text",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("UTEXT;100;100;%1;;10;;;;1800;").arg(megabyteText())}; },
     "ImageOut.(UTEXT)"},
    {"the largest font size",
     [](const auto&, const auto&) { return QStringList{QStringLiteral("TEXT;100;100;大;;2147483647;")}; }, nullptr},
    {"positions and widths past any page",
     [](const auto&, const auto&) {
         return QStringList{QStringLiteral("LINE;-2147483648;0;2147483647;2147483647;2147483647;0;黒;"),
                            QStringLiteral("BP;2147483647;2147483647;1;0;黒;"), QStringLiteral("LINEB;2147483647;-5;")};
     },
     nullptr},
};

class HostilePrintFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveErrorLog();
        PgvDef() = TPPgvDEF();
        PgvDef().PaperSize = 9;
        PgvDef().PrinterIndex = 0;
    }

    FakePrinter printer;
    MessageRecorder messages;
};

TEST_F(HostilePrintFiles, ThePreviewPaintsEachWithinBoundsAndLogsTheRecord)
{
    for (const HostileCase& c : kCases) {
        SCOPED_TRACE(c.name);
        RemoveErrorLog();
        QTemporaryDir job;
        QTemporaryDir elsewhere;
        const QStringList records = c.records(job, elsewhere);
        PgvDef().DataFile = WritePgvFile(job, QStringLiteral("job.pgv"), TestHeader() + records);
        TImageDispForm window;
        window.Prepare();
        window.resize(1000, 800);
        window.show();
        QApplication::setActiveWindow(&window);
        auto* box = window.findChild<QWidget*>(QStringLiteral("PaintBox1"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(endsWithinLimits([&] {
            QImage image(box->size(), QImage::Format_RGB32);
            // A page is painted again and again as the window is used.
            for (int paint = 0; paint < 3; ++paint) {
                QPainter painter(&image);
                window.PaintPage(painter);
            }
        }));
        const QString log = ErrorLogLines().join(QLatin1Char('\n'));
        EXPECT_FALSE(log.contains(QStringLiteral("メモリー不足"))) << qPrintable(log);
        if (c.logged) {
            // Logged once, with the record's line.
            EXPECT_EQ(log.count(QLatin1String(c.logged)), 1) << qPrintable(log);
            EXPECT_TRUE(log.contains(records.first().left(40))) << qPrintable(log);
        } else {
            EXPECT_TRUE(log.isEmpty()) << qPrintable(log);
        }
    }
}

} // namespace
