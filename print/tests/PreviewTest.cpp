// The preview window on the fake printer: paging and jump, pages over a form, the
// outcome, orientation per page, margins, saving a job as a file set and opening one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QHelpEvent>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <functional>

#include "PrintTestSupport.h"
#include "core/MessageHook.h"
#include "print/PageInterpreter.h"
#include "print/PgvHeader.h"
#include "print/PgvTextFile.h"
#include "print/TImageDispForm.h"
#include "print/TPPgvDEF.h"
#include "print/Tfmyohaku.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

// The print settings are one shared record that outlives a single test, so each test starts by
// setting it afresh. The folder, the fake printer and the message recorder are new for each test.
class Preview : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log is removed first, so that a test which expects it to be empty sees only its own
        // entries.
        RemoveErrorLog();
        // The whole record is replaced before single fields are set. Doing it afterwards would
        // wipe out the paper, the printer and the title.
        PgvDef() = TPPgvDEF();
        PgvDef().PaperSize = 9;
        PgvDef().PrinterIndex = 0;
        PgvDef().Title = QStringLiteral("一覧");
    }

    // A print file of the pages given, each a list of records.
    QString job(const QList<QStringList>& pages, const QString& name, const QStringList& header = TestHeader())
    {
        QStringList lines = header;
        // Separators stand between pages only. One after the last page would count as a further,
        // empty page.
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                lines << QStringLiteral("E;");
            lines << pages.at(i);
        }
        // The files of a test share one folder, so a test that needs two jobs at the same time has
        // to give them different names.
        return WritePgvFile(dir, name, lines);
    }
    QString numberedJob(int count, const QString& name = QStringLiteral("job.pgv"))
    {
        // Two pages give the texts p1 and p2, which lets a test tell from the printed text which
        // page came out.
        QList<QStringList> pages;
        for (int n = 1; n <= count; ++n)
            pages << QStringList{QStringLiteral("TEXT;100;100;p%1;").arg(n)};
        return job(pages, name);
    }

    // A window on the shared record, shown and activated as the preview entry leaves it.
    std::unique_ptr<TImageDispForm> openWindow(const QString& data, const QString& form = QString())
    {
        // The window takes its files from the shared record, so they are set before it is made. A
        // test that needs other settings from the start changes them before calling this.
        PgvDef().DataFile = data;
        PgvDef().FormFile = form;
        auto window = std::make_unique<TImageDispForm>();
        window->Prepare();
        window->resize(1000, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        return window;
    }

    QTemporaryDir dir;
    FakePrinter printer;
    MessageRecorder messages;
};

TEST_F(Preview, PagingStaysWithinTheJob)
{
    auto window = openWindow(numberedJob(3));
    ASSERT_EQ(window->TotalPages(), 3);
    QString typed;
    // Stands in for the page box. It reads the variable when it is called, so a step sets the text
    // first and then jumps. Returning true means that the box was accepted.
    window->Dialogs.AskPage = [&typed](QWidget*, QString& text) {
        text = typed;
        return true;
    };
    struct Step { const char* name; std::function<void()> act; int page; };
    // The steps run in this order on one window, and each expected page builds on the step before.
    // The jumps to 0, 4 and "abc" are refused, so the page stays at 3 until the jump to 2.
    const Step steps[] = {
        {"previous on page 1", [&] { window->GoPrevious(); }, 1},
        {"next", [&] { window->GoNext(); }, 2},
        {"last", [&] { window->GoLast(); }, 3},
        {"next on the last page", [&] { window->GoNext(); }, 3},
        {"jump to 0", [&] { typed = QStringLiteral("0"); window->JumpPage(); }, 3},
        {"jump past the total", [&] { typed = QStringLiteral("4"); window->JumpPage(); }, 3},
        {"jump to letters", [&] { typed = QStringLiteral("abc"); window->JumpPage(); }, 3},
        {"jump to 2", [&] { typed = QStringLiteral("2"); window->JumpPage(); }, 2},
        {"first", [&] { window->GoFirst(); }, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(window->CurrentPage(), s.page);
        // The label is checked after the refused steps as well, so it must not show a page that
        // was not reached.
        EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblPage"))->text(), QStringLiteral("%1 / 3").arg(s.page));
    }
}

// The page-jump box shows its whole prompt: the prompt's box holds the text's advance and ink,
// and lies inside the window; the box proposes page 1 and hands back what was typed.
TEST_F(Preview, PageJumpPromptFitsItsBox)
{
    const QString prompt = QStringLiteral("表示したいページ番号を入力してください");
    QString seen;
    // The starting values make the checks at the end fail if the timer never gets to measure the
    // box: -1 is less than 0, and inside stays false.
    int room = -1, need = 0;
    bool inside = false;
    // The timer is set before AskPage because that call does not return until the box is closed.
    // The box runs its own event loop, and in that loop this code measures it, types the answer
    // and accepts it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QLabel* label = nullptr;
        // The label belongs to Qt's input box and is found by its text, which has to match the
        // prompt exactly.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text() == prompt)
                label = l;
        ASSERT_NE(label, nullptr);
        const QFontMetrics fm = label->fontMetrics();
        // The ink may reach further than the advance, so the larger of the two is needed. right()
        // is the last column inside the rectangle, so a box from 0 that is 100 wide has 99 there,
        // and 1 is added to get the width.
        need = std::max(fm.horizontalAdvance(prompt), fm.boundingRect(prompt).right() + 1);
        room = label->contentsRect().width();
        inside = dialog->rect().contains(label->geometry());
        seen = dialog->textValue();
        dialog->setTextValue(QStringLiteral("2"));
        dialog->accept();
    });
    QString text;
    EXPECT_TRUE(DefaultImageDispDialogs().AskPage(nullptr, text));
    EXPECT_GE(room, need);
    EXPECT_TRUE(inside);
    EXPECT_EQ(seen, QStringLiteral("1"));
    EXPECT_EQ(text, QStringLiteral("2"));
}

TEST_F(Preview, DataPagesOverAFormMakeWholeFormRounds)
{
    struct Case { const char* name; int dataPages; int formPages; int total; };
    // The total is the number of data pages, rounded up to a whole multiple of the form's pages.
    // Three pages over a two-page form need two rounds, which makes 4, and one page over the same
    // form makes 2.
    const Case cases[] = {
        {"three pages over a one-page form", 3, 1, 3},
        {"three pages over a two-page form", 3, 2, 4},
        {"one page over a two-page form", 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form and the data have names of their own, as both are written to the same folder
        // and the window needs them together.
        const QString form = numberedJob(c.formPages, QStringLiteral("form.pgf"));
        auto window = openWindow(numberedJob(c.dataPages), form);
        EXPECT_EQ(window->TotalPages(), c.total);
    }
}

TEST_F(Preview, OutcomeOfTheWaysToClose)
{
    struct Case { const char* name; bool prev; bool next; const char* button; int outcome; };
    // Closing by the title bar does not always equal the close button. Without form buttons it
    // gives 1 where the button gives 0; with them both give 0, so that 1 can stand for the next
    // form.
    const Case cases[] = {
        {"close box without form buttons", false, false, nullptr, 1},
        {"close button without form buttons", false, false, "btnClose", 0},
        {"close box with form buttons", true, true, nullptr, 0},
        {"previous form", true, true, "btnPrevForm", -1},
        {"next form", true, true, "btnNextForm", 1},
        {"close button with form buttons", true, true, "btnClose", 0},
    };
    const QString data = numberedJob(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the shared settings, so that the buttons chosen for one case do not carry over
        // into the next.
        TPPgvDEF def = PgvDef();
        def.DataFile = data;
        def.PrevFormButton = c.prev;
        def.NextFormButton = c.next;
        // Runs in place of the modal loop and acts as the user would, by a click or by closing the
        // window. It returns mrOk in each case, so the differing outcomes come from what was done
        // to the window and not from this value.
        messages.onDialog = [&c](QObject* dialog) {
            auto* window = qobject_cast<TImageDispForm*>(dialog);
            window->show();
            QApplication::setActiveWindow(window);
            if (c.button)
                window->findChild<QToolButton*>(QLatin1String(c.button))->click();
            else
                window->close();
            return int(mrOk);
        };
        EXPECT_EQ(ImagePreview(def), c.outcome);
    }
}

TEST_F(Preview, AMissingFileShowsNothing)
{
    TPPgvDEF def = PgvDef();
    def.DataFile = dir.filePath(QStringLiteral("none.pgv"));
    // A missing file gives 0, the same as the close button. Only the message, which names the
    // file, tells the user what happened.
    EXPECT_EQ(ImagePreview(def), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("<%1> が見つかりません。").arg(def.DataFile)));
}

TEST_F(Preview, APageInTheOtherOrientationTurnsThePaper)
{
    // Only page 2 carries an ORIENTATION record. Page 1 relies on the job's own setting.
    auto window = openWindow(job({{QStringLiteral("TEXT;1;1;p1;")},
                                  {QStringLiteral("ORIENTATION;1;"), QStringLiteral("TEXT;1;1;p2;")}},
                                 QStringLiteral("turn.pgv")));
    const QSize portrait = window->PaperPanelSize();
    // The panel must not be square or wide at the start, or the transposed size below would prove
    // nothing.
    ASSERT_GT(portrait.height(), portrait.width());
    window->GoNext();
    EXPECT_EQ(printer.Orientation(), 1);
    EXPECT_EQ(window->PaperPanelSize(), portrait.transposed());
    // Going back has to restore the job's orientation, although page 1 has no record that asks for
    // it. Keeping the setting of the last page shown would leave page 1 turned.
    window->GoPrevious();
    EXPECT_EQ(printer.Orientation(), 0);
    EXPECT_EQ(window->PaperPanelSize(), portrait);
}

TEST_F(Preview, ZoomStaysWithinFiveToTwenty)
{
    auto window = openWindow(numberedJob(1));
    // Gives both loops a known starting point instead of relying on the zoom that the window opens
    // with.
    window->Zoom100();
    for (int i = 0; i < 12; ++i)
        window->ZoomIn();
    EXPECT_EQ(window->Zoom(), 20);
    for (int i = 0; i < 20; ++i)
        window->ZoomOut();
    EXPECT_EQ(window->Zoom(), 5);
    // The zoom counts in steps of 10 %, so 5 is shown as 50% and the upper limit of 20 stands for
    // 200%.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblZoom"))->text(), QStringLiteral("50%"));
}

TEST_F(Preview, MarginsAndRatiosComeBackFromTheMarginDialog)
{
    auto window = openWindow(numberedJob(1));
    // These are set after the window was opened, so the margin dialog has to read the shared
    // record when it is called and not a copy made earlier.
    PgvDef().TopMargin = 30;
    PgvDef().VRatio = 1020;
    PgvDef().HRatio = 900;
    struct Shown { bool spacing; int height; QString top, vertical, horizontal; } shown{};
    // Plays the user: notes what the dialog offers, changes the left margin alone and presses OK.
    // The result is read after the click, because the click is what sets it.
    window->Dialogs.RunMargins = [&shown](Tfmyohaku& dialog) {
        shown = {dialog.FormHeight() == 320, dialog.FormHeight(),
                 dialog.findChild<QLineEdit*>(QStringLiteral("edtTop"))->text(),
                 dialog.findChild<QLineEdit*>(QStringLiteral("edtVertical"))->text(),
                 dialog.findChild<QLineEdit*>(QStringLiteral("edtHorizontal"))->text()};
        dialog.findChild<QLineEdit*>(QStringLiteral("edtLeft"))->setText(QStringLiteral("-20"));
        dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        return dialog.result() == QDialog::Accepted;
    };
    window->Margins();
    EXPECT_TRUE(shown.spacing);
    EXPECT_EQ(shown.top, QStringLiteral("30"));
    // Ratios are kept in thousandths and shown as the difference from 1000, so 1020 appears as 20.
    EXPECT_EQ(shown.vertical, QStringLiteral("20"));
    EXPECT_EQ(shown.horizontal, QStringLiteral("0")); // 900 is outside 950-1050
    EXPECT_EQ(PgvDef().TopMargin, 30);
    EXPECT_EQ(PgvDef().LeftMargin, -20);
    EXPECT_EQ(PgvDef().VRatio, 1020);
    // The ratio that was out of range was offered as 0, and accepting the dialog writes that back
    // as 1000. The old 900 is gone even though the user did not touch the field.
    EXPECT_EQ(PgvDef().HRatio, 1000);
    // The engine counts from the printable area: A4 (210 x 297 mm) printable 200 x 287
    // leaves a border of 5 mm (50) on each side.
    EXPECT_EQ(PageInterpreter::Engine().LeftMargin, -20 - 50);
    EXPECT_EQ(PageInterpreter::Engine().TopMargin, 30 - 50);
    EXPECT_EQ(PageInterpreter::Engine().VRatio, 1020);

    // On another paper only the margins are offered and taken.
    printer.Mode.PaperCode = 11;
    // The same handler runs again and still reads the two ratio fields, so the smaller dialog has
    // to contain them too.
    window->Margins();
    EXPECT_FALSE(shown.spacing);
    EXPECT_EQ(shown.height, 220);
    // The ratio is left as it was before, since this dialog does not take it over.
    EXPECT_EQ(PgvDef().VRatio, 1020);
}

TEST_F(Preview, SavingAJobWritesExactlyItsFileSet)
{
    // The forms and the image lie in another folder than the target, so a file found in the target
    // was put there by the save.
    QTemporaryDir source;
    const QString form1 = WritePgvFile(source, QStringLiteral("a.pgf"), {QStringLiteral("TEXT;1;1;a;")});
    const QString form2 = WritePgvFile(source, QStringLiteral("b.pgf"), {QStringLiteral("TEXT;1;1;b;")});
    const QString pageForm = WritePgvFile(source, QStringLiteral("page.pgf"), {QStringLiteral("TEXT;1;1;f;")});
    const QString image = source.filePath(QStringLiteral("logo.bmp"));
    QImage(4, 4, QImage::Format_RGB32).save(image, "BMP");
    // Page 1 uses one form and the image, page 2 the other form. The page form given to the window
    // is a third one, which comes from the settings and not from a record.
    const QString data = job({{QStringLiteral("FORM;%1;1;100;200;").arg(form1), QStringLiteral("IMAGE;1;2;3;4;%1;1;").arg(image)},
                              {QStringLiteral("FORM;%1;0;5;6;").arg(form2)}},
                             QStringLiteral("src.pgv"));
    PgvDef().ImageOut = true;
    auto window = openWindow(data, pageForm);
    QTemporaryDir target;
    // The proposed name is made from the job's title. The handler returns a different name, and
    // the names of the whole set then follow from that one.
    window->Dialogs.SaveFileName = [&](QWidget*, const QString& proposed) {
        EXPECT_TRUE(proposed.endsWith(QStringLiteral("/一覧.pgv")));
        return target.filePath(QStringLiteral("saved.pgv"));
    };
    window->SaveJob();

    QStringList files = QDir(target.path()).entryList(QDir::Files, QDir::Name);
    // The complete list is compared, so an extra file fails as well as a missing one. The page
    // form takes the job's base name, the forms in the records are numbered in their order, and
    // the image keeps its own name after the base name.
    EXPECT_EQ(files, (QStringList{QStringLiteral("saved.pgf"), QStringLiteral("saved.pgv"),
                                  QStringLiteral("saved_FORMAT-1.pgf"), QStringLiteral("saved_FORMAT-2.pgf"),
                                  QStringLiteral("saved_logo.bmp")}));
    const QStringList saved = ReadPgvLines(target.filePath(QStringLiteral("saved.pgv")));
    EXPECT_EQ(PgvHeaderValue(saved, QStringLiteral("*FORMFILE=")), target.filePath(QStringLiteral("saved.pgf")));
    // Only the path in a FORM record is replaced. The fields behind it must come through
    // unchanged.
    EXPECT_TRUE(saved.contains(QStringLiteral("FORM;%1;1;100;200;").arg(target.filePath(QStringLiteral("saved_FORMAT-1.pgf")))));
    EXPECT_TRUE(saved.contains(QStringLiteral("FORM;%1;0;5;6;").arg(target.filePath(QStringLiteral("saved_FORMAT-2.pgf")))));
    // An IMAGE record changes in two places: the path now names the copy, and the last field goes
    // from 1 to 0.
    EXPECT_TRUE(saved.contains(QStringLiteral("IMAGE;1;2;3;4;%1;0;").arg(target.filePath(QStringLiteral("saved_logo.bmp")))));
    // The content is compared too, because numbered copies could be swapped without the list of
    // names showing it.
    EXPECT_EQ(ReadPgvLines(target.filePath(QStringLiteral("saved_FORMAT-2.pgf"))), QStringList{QStringLiteral("TEXT;1;1;b;")});
}

TEST_F(Preview, OpeningASavedJobAndCancellingIt)
{
    // These settings, and the paper set by the fixture, differ from those in the saved job below,
    // so both taking them over and putting them back can be seen.
    PgvDef().ImageOut = true;
    PgvDef().TopMargin = 7;
    const QString original = numberedJob(1);
    auto window = openWindow(original);

    const QString notAJob = WritePgvFile(dir, QStringLiteral("other.pgv"), {QStringLiteral("*OTHER*"), QStringLiteral("E;")});
    QStringList header = TestHeader();
    // The lines are changed in place, so the header keeps its marker, its length and its order.
    for (QString& line : header) {
        if (line.startsWith(QLatin1String("*PAPERSIZE=")))
            line = QStringLiteral("*PAPERSIZE=11");
        else if (line.startsWith(QLatin1String("*TOPMARGIN=")))
            line = QStringLiteral("*TOPMARGIN=25");
        else if (line.startsWith(QLatin1String("*NETC1=")))
            line = QStringLiteral("*NETC1=$00FF00");
    }
    const QString saved = job({{QStringLiteral("TEXT;1;1;s1;")}, {QStringLiteral("TEXT;1;1;s2;")}},
                              QStringLiteral("saved.pgv"), header);
    QString chosen;
    // The handler returns whatever the variable holds at the time of the call, so one handler
    // serves both attempts.
    window->Dialogs.OpenFileName = [&chosen](QWidget*, const QString&) { return chosen; };

    chosen = notAJob;
    window->OpenJob();
    EXPECT_TRUE(messages.contains(QStringLiteral("[PAGIVENT]印刷ファイルではありません。")));
    // A refused file must leave the window on the job it was showing.
    EXPECT_EQ(window->DataFileInUse(), original);

    chosen = saved;
    window->OpenJob();
    EXPECT_EQ(window->DataFileInUse(), saved);
    EXPECT_EQ(window->TotalPages(), 2);
    EXPECT_EQ(PgvDef().PaperSize, 11);
    EXPECT_EQ(PgvDef().TopMargin, 25);
    // Opening a job also brings in its colours; $00FF00 in the header is read as a hexadecimal
    // number.
    EXPECT_EQ(PgvDef().Colors.NetColor1, 0x00FF00);
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("btnCancelOpen"))->isEnabled());

    // Cancelling goes back to the earlier file and also to the settings that opening had replaced.
    // If only the file came back, the old job would be shown on paper 11 with a top margin of 25.
    window->CancelOpen();
    EXPECT_EQ(window->DataFileInUse(), original);
    EXPECT_EQ(window->TotalPages(), 1);
    EXPECT_EQ(PgvDef().PaperSize, 9);
    EXPECT_EQ(PgvDef().TopMargin, 7);
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("btnCancelOpen"))->isEnabled());
}

TEST_F(Preview, PrintingFromThePreviewKeepsThePageShown)
{
    PgvDef().PrinterDialog = false;
    auto window = openWindow(numberedJob(3));
    window->GoNext();

    window->PrintCurrent();
    ASSERT_EQ(printer.Jobs.size(), 1);
    // The texts are listed page by page over the jobs printed so far. This first entry is
    // therefore skipped with mid(1) when the second job is checked.
    EXPECT_EQ(printer.PageTexts(), (QList<QStringList>{{QStringLiteral("p2")}}));
    EXPECT_EQ(window->CurrentPage(), 2);
    EXPECT_EQ(window->TotalPages(), 3);

    window->PrintAll();
    EXPECT_EQ(printer.DialogShown, 1); // the preview's print always asks
    EXPECT_EQ(printer.PageTexts().mid(1), (QList<QStringList>{{QStringLiteral("p1")}, {QStringLiteral("p2")},
                                                              {QStringLiteral("p3")}}));
    // Printing went through pages 1 to 3, yet the window must still show page 2, and the setting
    // for the printer dialog must be as it was before.
    EXPECT_EQ(window->CurrentPage(), 2);
    EXPECT_FALSE(PgvDef().PrinterDialog);

    // Without permission to print the buttons do nothing.
    PgvDef().Permit = false;
    // The first window is still open on job.pgv, so this one gets a file of its own. The
    // permission is taken away before the window is made, because the state of the button is
    // checked right after that.
    auto refused = openWindow(numberedJob(1, QStringLiteral("one.pgv")));
    EXPECT_FALSE(refused->findChild<QToolButton*>(QStringLiteral("btnPrint"))->isEnabled());
    refused->PrintAll();
    // The two jobs are those of the first window. PrintAll is called directly here, so the refusal
    // cannot rest on the disabled button alone.
    EXPECT_EQ(printer.Jobs.size(), 2);
}

// The font of the hint a widget shows when the mouse rests on it.
QFont hintFontOf(QWidget* w)
{
    QToolTip::hideText();
    // Qt shows a hint when it gets this event, so no real mouse movement or waiting is needed.
    // sendEvent delivers it before returning, which allows the search for the hint to follow at
    // once.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &help);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The window that Qt uses for hints belongs to no public class, so it is recognised by its
        // class name among the top-level widgets.
        if (top->inherits("QTipLabel") && top->isVisible())
            return top->font();
    }
    // The failure is recorded but does not end the test. The default font is returned so that the
    // caller can go on with its other checks.
    ADD_FAILURE() << "no hint shown";
    return QFont();
}

TEST_F(Preview, ToolBarHintsShowInTheSystemFont)
{
    auto window = openWindow(numberedJob(1));
    for (const char* name : {"btnPrint", "btnZoomIn", "btnNext"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(hintFontOf(window->findChild<QToolButton*>(QLatin1String(name))).family(), QStringLiteral("System"));
    }
    // Hints elsewhere in the process keep the application's font.
    QPushButton other(QStringLiteral("other"));
    other.setToolTip(QStringLiteral("other hint"));
    other.show();
    EXPECT_NE(hintFontOf(&other).family(), QStringLiteral("System"));
    QToolTip::hideText();
}

TEST_F(Preview, EachPageIsPaintedOverItsFormPage)
{
    // Data pages name themselves at the top; the two form pages fill a box, on the left
    // on odd pages and on the right on even ones.
    const QString data = job({{QStringLiteral("TEXT;100;100;PAGE 1;;20;")},
                              {QStringLiteral("TEXT;100;100;PAGE 2;;20;")},
                              {QStringLiteral("TEXT;100;100;PAGE 3;;20;")}},
                             QStringLiteral("job.pgv"));
    const QString form = job({{QStringLiteral("FRECT;100;1500;600;1700;黒;0;")}, {QStringLiteral("FRECT;1100;1500;1600;1700;黒;0;")}},
                             QStringLiteral("form.pgf"));
    // Three data pages over two form pages: page 3 starts the form again, so it is expected over
    // form page 1.
    auto window = openWindow(data, form);
    // The conversion below holds at 100 % only, so the zoom must not depend on how the window
    // opened.
    window->Zoom100();
    QWidget* box = window->findChild<QWidget*>(QStringLiteral("PaintBox1"));
    // At 100 % a 0.1 mm is dpi / 254 pixels, from the printable area's corner 5 mm in.
    const double k = window->logicalDpiX() / 254.0;
    // At 96 dpi k is about 0.378, so x = 100 lands at (100 - 50) * 0.378, which rounds to pixel
    // 19.
    auto at = [k](int x, int y) { return QPoint(qRound((x - 50) * k), qRound((y - 50) * k)); };
    const QRect title(at(100, 100), at(500, 200));
    // Counts pixels darker than middle grey. bottom() and right() of a QRect are the last row and
    // column inside it, so the loops include them.
    auto darkIn = [](const QImage& image, const QRect& r) {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    };
    QList<QImage> titles;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        if (page > 1)
            window->GoNext();
        QImage image(box->size(), QImage::Format_RGB32);
        // The image starts black, so the white expected on the empty side can only come from the
        // page being painted. A paint that did nothing would fail there.
        image.fill(Qt::black);
        QPainter painter(&image);
        window->PaintPage(painter);
        // The painter has to be finished before the pixels of its image are read.
        painter.end();
        EXPECT_GT(darkIn(image, title), 20); // the page's title is drawn
        // Only the title area is kept. The form boxes alternate from page to page and would make
        // whole images differ even if the titles did not.
        titles << image.copy(title);
        // These points are the middles of the two form boxes, for example x = (100 + 600) / 2 =
        // 350, so rounding at the edges does not matter.
        const QPoint left = at(350, 1600);
        const QPoint right = at(1350, 1600);
        EXPECT_EQ(image.pixelColor(page % 2 == 1 ? left : right), QColor(Qt::black));
        EXPECT_EQ(image.pixelColor(page % 2 == 1 ? right : left), QColor(Qt::white));
    }
    // Each page shows its own title.
    EXPECT_NE(titles.at(0), titles.at(1));
    EXPECT_NE(titles.at(1), titles.at(2));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(ErrorLogLines().isEmpty());
}

} // namespace
