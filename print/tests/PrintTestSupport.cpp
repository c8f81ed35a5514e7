/*
 * Sets up the process the print tests run in and implements the printer they print to. The
 * environment is registered during static initialization, so its SetUp has run before the first
 * test asks for a path or a widget. A FakePrinter must be constructed before the tested code
 * prints. BeginJob then appends a record to Jobs, PaintPage, EndJob and AbortJob change the last
 * record, and PageTexts reads them all back.
 */
#include "PrintTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "platform/text/Cp932.h"
#include "print/PgvErrorLog.h"
#include "print/PgvHeader.h"
#include "print/PgvTextFile.h"
#include "print/TNowPrintingdlg.h"

namespace {

class PrintTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("HOME", m_home.path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
        // QApplication keeps references to argc and argv, so they must outlive this call.
        static int argc = 1;
        static char name[] = "print_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            m_app = new QApplication(argc, argv);
    }

private:
    QTemporaryDir m_home;
    QApplication* m_app = nullptr;
};

// googletest takes ownership of the environment and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PrintTestEnvironment);

} // namespace

QString TestDocumentsFolder()
{
    return QDir::homePath() + QStringLiteral("/Documents");
}

TNowPrintingdlg* ShownPrintingDialog()
{
    // The list includes hidden windows too, hence the visibility check.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TNowPrintingdlg*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

void PressCloseBox(QWidget* window)
{
    // As the window system sends it: to the window's surface, marked as the operator's.
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    // windowHandle() is null until the widget has a native window, so show the window first.
    QApplication::sendEvent(window->windowHandle(), &close);
}

QStringList ErrorLogLines()
{
    return ReadPgvLines(PgvErrorLogPath());
}

void RemoveErrorLog()
{
    QFile::remove(PgvErrorLogPath());
}

void WritePgvFile(const QString& path, const QStringList& lines)
{
    QFile f(path);
    // A failed ASSERT returns from this function only; the overload below still returns its path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    for (const QString& line : lines)
        f.write(Cp932::FromUnicode(line + QStringLiteral("\r\n")));
}

QString WritePgvFile(const QTemporaryDir& dir, const QString& name, const QStringList& lines)
{
    const QString path = dir.filePath(name);
    WritePgvFile(path, lines);
    return path;
}

QStringList TestHeader()
{
    PgvHeaderFields h;
    h.Path = QStringLiteral("/tmp");
    h.Date = QStringLiteral("2024/04/01");
    h.Title = QStringLiteral("テスト");
    h.PageNoFormat = QStringLiteral("(%d/%d)");
    return PgvHeaderLines(h);
}

FakePrinter::FakePrinter()
{
    SetCurrentPrinter(this);
}

FakePrinter::~FakePrinter()
{
    // Leaves no current printer instead of restoring an earlier one, so two fakes must not
    // overlap.
    SetCurrentPrinter(nullptr);
}

bool FakePrinter::ExecPrintDialog(TStartPrintDlg& holder)
{
    ++DialogShown;
    return Dialog ? Dialog(holder) : true;
}

bool FakePrinter::BeginJob(const QString& title)
{
    FakeJob job;
    job.Title = title;
    // Copied now, so a later SetDevMode does not alter this job's record.
    job.Orientation = Mode.Orientation;
    job.Copies = Mode.Copies;
    Jobs.append(job);
    return true;
}

void FakePrinter::PaintPage(const RecordingPageCanvas& page)
{
    // Needs a job begun before. The page is stored before OnPage runs, so the callback can already
    // find it in Jobs.
    Jobs.last().Pages.append(page.Calls());
    if (OnPage)
        OnPage(++m_pagesPainted);
}

bool FakePrinter::EndJob()
{
    Jobs.last().Ended = true;
    return true;
}

void FakePrinter::AbortJob()
{
    Jobs.last().Aborted = true;
}

QList<QStringList> FakePrinter::PageTexts() const
{
    QList<QStringList> pages;
    for (const FakeJob& job : Jobs) {
        for (const QList<CanvasCall>& page : job.Pages) {
            QStringList texts;
            for (const CanvasCall& c : page) {
                if (c.Op == u"TextOut")
                    texts << c.Text;
            }
            // A page without text adds an empty list, which keeps the indexes in step with the
            // pages.
            pages << texts;
        }
    }
    return pages;
}
