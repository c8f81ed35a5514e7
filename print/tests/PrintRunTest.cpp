// The printing run on the fake printer: jobs, pages, orientation, copies, page
// ranges, forms, messages, refusals and cancelling; the device-setting routines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <functional>

#include "PrintTestSupport.h"
#include "core/MessageHook.h"
#include "tools/testsupport/MessageRecorder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/PressTarget.h"
#include "tools/testsupport/TestXServer.h"
#include "tools/testsupport/XInputChild.h"
#include "tools/testsupport/WindowClick.h"
#include "print/PageInterpreter.h"
#include "print/PrintDataFile.h"
#include "print/PrintRunner.h"
#include "print/TImageDispForm.h"
#include "print/TNowPrintingdlg.h"
#include "print/TPPgvDEF.h"
#include "print/TPagivent.h"
#include "print/TVDBPrint.h"

namespace {

// Each test writes print files into a temporary folder, runs them against FakePrinter and then
// reads the recorded jobs: their pages, copies, orientation and whether they were ended or
// aborted. Message boxes go to the recorder, so no test waits for an operator.
class PrintingRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RemoveErrorLog();
        // The record behind PgvDef() is shared by the whole process, so it is put back to its
        // defaults lest one test's settings reach the next.
        PgvDef() = TPPgvDEF();
        // The cancel question "印刷を中止しますか？" is answered Yes or No.
        messages.onDialog = [this](QObject*) { return int(answerYes ? mrYes : mrNo); };
        printer.Printable = QSize(210, 297); // no border: positions are the records'
    }

    // A print file of the pages given, each a list of records.
    QString job(const QList<QStringList>& pages, const QString& name = QStringLiteral("job.pgv"))
    {
        // The header comes first, then the pages with "E;" between them and none after the last:
        // three pages give two separators. Calls that keep the default name share one path, so a
        // test needing two files at once must name them.
        QStringList lines = TestHeader();
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0)
                lines << QStringLiteral("E;");
            lines << pages.at(i);
        }
        const QString path = dir.filePath(name);
        WritePgvFile(path, lines);
        return path;
    }

    // Pages whose only record is the text "p<n>".
    QString numberedJob(int count)
    {
        // numberedJob(3) gives pages with the texts p1, p2 and p3, so a list of page texts shows
        // which pages came out and in what order.
        QList<QStringList> pages;
        for (int n = 1; n <= count; ++n)
            pages << QStringList{QStringLiteral("TEXT;100;100;p%1;").arg(n)};
        return job(pages);
    }

    // A record that prints at once on the first printer, without the printer dialog. Tests that
    // need the dialog switch PrinterDialog on and set printer.Dialog. Paper size 9 is A4.
    TPPgvDEF record(const QString& data, const QString& form = QString())
    {
        TPPgvDEF def;
        def.DataFile = data;
        def.FormFile = form;
        def.JobName = QStringLiteral("一覧");
        def.PaperSize = 9;
        def.PrinterDialog = false;
        def.PrinterIndex = 0;
        return def;
    }

    // Lets a nested brace list stand inside EXPECT_EQ: the call's parentheses keep the
    // preprocessor from splitting the list at its commas.
    static QList<QStringList> pages(std::initializer_list<QStringList> list) { return QList<QStringList>(list); }

    // Acts once on the printing window, at the third page of the run's job; stillShown tells
    // whether the window was still up after the act.
    void atThirdPage(const std::function<void(TNowPrintingdlg&)>& act)
    {
        acted = false;
        stillShown = false;
        // The hook stays on the printer after this method returns, so act is copied into it.
        // Whatever act refers to must live until the run ends or the hook is replaced.
        printer.OnPage = [this, act](int) {
            // The third page is told by the recorded pages of the latest job, not by the number
            // the hook is given. Later pages, and a further job, are ignored once the act is done.
            if (acted || printer.Jobs.last().Pages.size() != 3)
                return;
            // Set before the act, because the act handles events while the run is still inside
            // this page.
            acted = true;
            TNowPrintingdlg* dialog = ShownPrintingDialog();
            // A failed ASSERT leaves only this lambda, not the test. stillShown then stays false,
            // so the test that checks it fails as well.
            ASSERT_TRUE(dialog);
            act(*dialog);
            stillShown = ShownPrintingDialog() == dialog;
        };
    }

    // The preview shows a job of numbered pages; its printer set-up counts what reaches it.
    void showLongJob(TImageDispForm& preview, int pageCount, int& setUps)
    {
        // The preview takes its job from the shared record, so that has to be filled before
        // Prepare.
        PgvDef() = record(numberedJob(pageCount));
        // Counts the call and returns false, as if the set-up had been cancelled. The counter is
        // held by reference and belongs to the caller.
        preview.Dialogs.PrinterSetup = [&setUps] { return ++setUps, false; };
        preview.Prepare();
        preview.resize(1000, 800);
        preview.show();
    }

    QTemporaryDir dir;
    FakePrinter printer;
    MessageRecorder messages;
    // Read when the question comes up, not when the handler is installed, so a test can change the
    // answer between two runs. Tests that install their own onDialog no longer depend on it.
    bool answerYes = true;
    bool acted = false;
    bool stillShown = false;
};

TEST_F(PrintingRun, ALandscapePageIsAJobOfItsOwn)
{
    TPPgvDEF def = record(job({{QStringLiteral("TEXT;1;1;p1;")},
                               {QStringLiteral("ORIENTATION;1;"), QStringLiteral("TEXT;1;1;p2;")},
                               {QStringLiteral("TEXT;1;1;p3;")}}));
    // PrintDataFile returns -1 when the run went through and 0 when it was refused or cancelled.
    // The tests below rely on these two values.
    EXPECT_EQ(PrintDataFile(def), -1);
    ASSERT_EQ(printer.Jobs.size(), 3);
    // A job has one orientation, so the landscape second page closes the first job and the third
    // page needs another: 0, 1, 0.
    const int orientations[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(printer.Jobs.at(i).Orientation, orientations[i]);
        EXPECT_EQ(printer.Jobs.at(i).Pages.size(), 1);
        EXPECT_EQ(printer.Jobs.at(i).Title, QStringLiteral("一覧"));
        EXPECT_TRUE(printer.Jobs.at(i).Ended);
    }
    EXPECT_EQ(printer.PageTexts(), pages({{"p1"}, {"p2"}, {"p3"}}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(PrintingRun, AMessagePageEndsItsJobAndShowsTheText)
{
    TPPgvDEF def = record(job({{QStringLiteral("TEXT;1;1;p1;"), QStringLiteral("MESSAGE;用紙を替えてください;")},
                               {QStringLiteral("TEXT;1;1;p2;")},
                               {QStringLiteral("TEXT;1;1;p3;")}}));
    EXPECT_EQ(PrintDataFile(def), -1);
    // The message belongs to page 1, so the first job ends with that page. Pages 2 and 3 then
    // share the second job, since no message separates them.
    ASSERT_EQ(printer.Jobs.size(), 2);
    EXPECT_EQ(printer.Jobs.at(0).Pages.size(), 1);
    EXPECT_EQ(printer.Jobs.at(1).Pages.size(), 2);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("用紙を替えてください")});
}

TEST_F(PrintingRun, APageRangePrintsEachPageOverTheForm)
{
    const QString form = dir.filePath(QStringLiteral("form.pgf"));
    // The form has a single page, yet it must lie under both printed pages: a form shorter than
    // the data is used again.
    WritePgvFile(form, {QStringLiteral("TEXT;1;1;FORM;")});
    TPPgvDEF def = record(numberedJob(5), form);
    def.PrinterDialog = true;
    // Stands in for the printer dialog. It is offered the range of the file, 1 to 5, and chooses 2
    // to 3. Returning true means print.
    printer.Dialog = [](TStartPrintDlg& holder) {
        EXPECT_EQ(holder.MinPage, 1);
        EXPECT_EQ(holder.MaxPage, 5);
        holder.PageNumbers = true;
        holder.FromPage = 2;
        holder.ToPage = 3;
        return true;
    };
    EXPECT_EQ(PrintDataFile(def), -1);
    EXPECT_EQ(printer.DialogShown, 1);
    ASSERT_EQ(printer.Jobs.size(), 1);
    // The form's text comes before the data's on each page, so the data is drawn over the form.
    // The pages keep their own contents: p2 and p3, not p1 and p2.
    EXPECT_EQ(printer.PageTexts(), pages({{"FORM", "p2"}, {"FORM", "p3"}}));
}

TEST_F(PrintingRun, AFormLongerThanTheDataPrintsItsRemainingPages)
{
    const QString form = dir.filePath(QStringLiteral("form.pgf"));
    WritePgvFile(form, {QStringLiteral("TEXT;1;1;F1;"), QStringLiteral("E;"), QStringLiteral("TEXT;1;1;F2;"),
                        QStringLiteral("E;"), QStringLiteral("TEXT;1;1;F3;")});
    // One data page against three form pages: the first carries both texts, the other two the form
    // alone.
    TPPgvDEF def = record(numberedJob(1), form);
    EXPECT_EQ(PrintDataFile(def), -1);
    EXPECT_EQ(printer.PageTexts(), pages({{"F1", "p1"}, {"F2"}, {"F3"}}));

    // With form printing off only the data is printed.
    printer.Jobs.clear();
    def.FormPrint = false;
    EXPECT_EQ(PrintDataFile(def), -1);
    EXPECT_EQ(printer.PageTexts(), pages({{"p1"}}));
}

TEST_F(PrintingRun, CellSectionsFollowTheFormPages)
{
    const QString form = dir.filePath(QStringLiteral("form.pgf"));
    // The form's "&" records say where section X goes, at 100 on its first page and at 500 on its
    // second. The data's "@" records name the section and give its text without a position.
    WritePgvFile(form, {QStringLiteral("&;100;100;X;"), QStringLiteral("E;"), QStringLiteral("&;100;500;X;")});
    // Three data pages over two form pages use the form as 1, 2, 1, so the third text is back at
    // 100.
    TPPgvDEF def = record(job({{QStringLiteral("@;X;p1;")}, {QStringLiteral("@;X;p2;")}, {QStringLiteral("@;X;p3;")}}), form);
    EXPECT_EQ(PrintDataFile(def), -1);
    QStringList placed;
    for (const QList<CanvasCall>& page : printer.Jobs.first().Pages) {
        for (const CanvasCall& c : page) {
            if (c.Op == u"TextOut")
                placed << QStringLiteral("%1@%2").arg(c.Text).arg(c.Rect.top());
        }
    }
    // The extra parentheses keep the macro from taking the commas of the brace list as separators
    // of its own arguments.
    EXPECT_EQ(placed, (QStringList{"p1@100", "p2@500", "p3@100"}));
}

TEST_F(PrintingRun, CollatedCopiesAreRunsOfOneCopy)
{
    TPPgvDEF def = record(numberedJob(2));
    // Three collated copies become three jobs of both pages with a copy count of 1 each. If the
    // count went to the printer as well, it would multiply the paper.
    def.Copies = 3;
    def.PrinterDialog = true;
    printer.Dialog = [](TStartPrintDlg& holder) {
        holder.Collate = true;
        return true;
    };
    EXPECT_EQ(PrintDataFile(def), -1);
    ASSERT_EQ(printer.Jobs.size(), 3);
    for (const FakeJob& j : printer.Jobs) {
        EXPECT_EQ(j.Copies, 1);
        EXPECT_EQ(j.Pages.size(), 2);
    }

    // Without collating the printer makes the copies.
    printer.Jobs.clear();
    printer.Dialog = nullptr;
    // The record was handed to the first run by reference, so the count is set again rather than
    // relying on what that run left in it.
    def.Copies = 3;
    EXPECT_EQ(PrintDataFile(def), -1);
    ASSERT_EQ(printer.Jobs.size(), 1);
    EXPECT_EQ(printer.Jobs.first().Copies, 3);
}

TEST_F(PrintingRun, RefusedFilesPrintNothing)
{
    const QString wrong = dir.filePath(QStringLiteral("wrong.pgv"));
    WritePgvFile(wrong, {QStringLiteral("*PAGEVENT*******"), QStringLiteral("TEXT;1;1;x;")});
    const QString missing = dir.filePath(QStringLiteral("missing.pgv"));
    // The data here is good, so the third case can only be refused because of its form.
    const QString good = numberedJob(1);
    struct Case
    {
        const char* name;
        QString data;
        QString form;
        QString message;
    };
    const Case cases[] = {
        {"another marker", wrong, QString(), QStringLiteral("<PAGIVENT>印刷データではありません。")},
        {"no data file", missing, QString(), QStringLiteral("<%1> が見つかりません。").arg(missing)},
        {"no form file", good, missing, QStringLiteral("<%1> が見つかりません。").arg(missing)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder keeps messages from one case to the next. Without clearing, the comparison
        // with a single text would fail from the second case on.
        messages.shown.clear();
        TPPgvDEF def = record(c.data, c.form);
        EXPECT_EQ(PrintDataFile(def), 0);
        EXPECT_EQ(messages.texts(), QStringList{c.message});
        EXPECT_TRUE(printer.Jobs.isEmpty());
    }
}

TEST_F(PrintingRun, CancelAnsweredYesStopsAfterTheCurrentPage)
{
    // Presses the button from inside the run, while page 1 is being handled. The hook stays set
    // for the second run below, where the same press is answered No.
    printer.OnPage = [](int page) {
        if (page != 1)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TNowPrintingdlg*>(w))
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        }
    };
    TPPgvDEF def = record(numberedJob(10));
    EXPECT_EQ(PrintDataFile(def), 0);
    ASSERT_EQ(printer.Jobs.size(), 1);
    // Of ten pages only the one in progress was made, and the job was aborted rather than ended.
    EXPECT_EQ(printer.Jobs.first().Pages.size(), 1);
    EXPECT_TRUE(printer.Jobs.first().Aborted);

    // Answered No, the run goes on.
    printer.Jobs.clear();
    answerYes = false;
    EXPECT_EQ(PrintDataFile(def), -1);
    ASSERT_EQ(printer.Jobs.size(), 1);
    EXPECT_EQ(printer.Jobs.first().Pages.size(), 10);
}

// A printer at which the operator acts on the printing window while the finished job is handed
// over: by default a click on ｷｬﾝｾﾙ.
class ActedOnWhileHandedOver : public FakePrinter
{
public:
    bool EndJob() override
    {
        TNowPrintingdlg* dialog = ShownPrintingDialog();
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"));
        // Button state and label are read before the act, so they show what the operator had in
        // front of him at that moment.
        CancelEnabled = cancel->isEnabled();
        Said = dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        Act(*dialog);
        StillShown = dialog->isVisible();
        // The fake's own EndJob comes last. The act therefore happens while the job is not yet
        // recorded as ended.
        return FakePrinter::EndJob();
    }
    std::function<void(TNowPrintingdlg&)> Act = [](TNowPrintingdlg& dialog) {
        ClickThroughWindow(dialog.findChild<QPushButton*>(QStringLiteral("btnCancel")));
    };
    bool CancelEnabled = true;
    QString Said;
    bool StillShown = false;
};

// ｷｬﾝｾﾙ at each moment of a job: before the run starts nothing is printed, between pages the
// job is dropped (CancelAnsweredYesStopsAfterTheCurrentPage), and once the job is being handed
// over the button is greyed with the reason, so the job the printer gets is never told as
// cancelled.
TEST_F(PrintingRun, ACancelEitherKeepsTheJobFromThePrinterOrIsRefusedWithTheReason)
{
    int asked = 0;
    // Replaces the fixture's handler with one that counts the questions and answers Yes. The count
    // tells a refused press, which asks nothing, from one that asked and was answered.
    messages.onDialog = [&](QObject*) {
        ++asked;
        return int(mrYes);
    };
    {
        SCOPED_TRACE("before the run starts");
        QObject watch;
        // The printing window is created inside PrintDataFile, out of this test's reach, so a
        // timer looks for it each millisecond. It fires when the run handles events.
        QTimer look;
        look.setInterval(1);
        QObject::connect(&look, &QTimer::timeout, &watch, [&] {
            if (TNowPrintingdlg* dialog = ShownPrintingDialog()) {
                // Stopped before the click, because the click opens the question and events
                // handled meanwhile could fire the timer again and press a second time.
                look.stop();
                ClickThroughWindow(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")));
            }
        });
        look.start();
        TPPgvDEF def = record(numberedJob(2));
        EXPECT_EQ(PrintDataFile(def), 0);
        EXPECT_EQ(asked, 1);
        // No job at all, not even an aborted one: the cancel came before the printer was started.
        EXPECT_TRUE(printer.Jobs.isEmpty());
    }
    {
        SCOPED_TRACE("while the job is handed over");
        asked = 0;
        // Made after the fixture's printer, this one gets the run, which is why the checks below
        // read handing.Jobs and not printer.Jobs.
        ActedOnWhileHandedOver handing;
        TPPgvDEF def = record(numberedJob(2));
        EXPECT_EQ(PrintDataFile(def), -1);
        // A greyed button swallows the click, so asked stays 0 and the job ends whole with both
        // pages.
        EXPECT_FALSE(handing.CancelEnabled);
        EXPECT_EQ(handing.Said, QStringLiteral(" 印刷データをプリンターへ渡しています。中止はできません。"));
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(handing.Jobs.size(), 1);
        EXPECT_TRUE(handing.Jobs.first().Ended);
        EXPECT_EQ(handing.Jobs.first().Pages.size(), 2);
    }
}

// What an operator does while a long print started from the preview runs, each act through
// the window system or as a key: Esc and the printing window's close box take its ｷｬﾝｾﾙ (the
// question), the preview's 印刷, 頁印刷 and ﾌﾟﾘﾝﾀ and a window open before the print (F8, clicks,
// Esc) take nothing, alone or after the question: the window stays up for the whole run, no
// second run starts inside it, and the run ends in one job, printed or dropped.
TEST_F(PrintingRun, WhileALongPrintRunsOnlyItsCancelTakesThePresses)
{
    // Long enough that at page 3 nearly the whole run is still ahead, so a second run or a lost
    // page would show in the counts.
    constexpr int kPages = 300;
    using Act = std::function<void(TNowPrintingdlg&, TImageDispForm&, PressTarget&)>;
    const Act esc = [](TNowPrintingdlg& dialog, TImageDispForm&, PressTarget&) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
    };
    const Act closeBox = [](TNowPrintingdlg& dialog, TImageDispForm&, PressTarget&) { PressCloseBox(&dialog); };
    // Presses the three buttons one after another through the window system, as an operator would,
    // rather than calling their slots.
    const Act previewButtons = [](TNowPrintingdlg&, TImageDispForm& preview, PressTarget&) {
        for (const char* name : {"btnPrint", "btnPrintPage", "btnPrinterSetup"})
            ClickThroughWindow(preview.findChild<QToolButton*>(QLatin1String(name)));
    };
    const Act otherWindow = [](TNowPrintingdlg&, TImageDispForm&, PressTarget& other) { other.Press(); };
    // Joins two acts into one. The lambda copies both, as the parameters are gone by the time the
    // act is carried out.
    const auto then = [](Act first, Act second) {
        return [=](TNowPrintingdlg& dialog, TImageDispForm& preview, PressTarget& other) {
            first(dialog, preview, other);
            second(dialog, preview, other);
        };
    };
    const struct
    {
        const char* name;
        Act act;
        bool answerYes;
        // The number of cancel questions expected. Pressing the preview's buttons or the other
        // window must add none, so a combined act still asks once.
        int asked;
        bool printed;
    } cases[] = {
        {"Esc, answered No", esc, false, 1, true},
        {"Esc, answered Yes", esc, true, 1, false},
        {"the close box, answered No", closeBox, false, 1, true},
        {"the close box, answered Yes", closeBox, true, 1, false},
        {"印刷, 頁印刷 and ﾌﾟﾘﾝﾀ", previewButtons, true, 0, true},
        {"Esc answered No, then 印刷, 頁印刷 and ﾌﾟﾘﾝﾀ", then(esc, previewButtons), false, 1, true},
        {"the close box answered Yes, then 印刷, 頁印刷 and ﾌﾟﾘﾝﾀ", then(closeBox, previewButtons), true, 1, false},
        {"F8, clicks and Esc at a window open before", then(esc, otherWindow), false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The printer is shared by the cases, so its jobs and its dialog count are cleared for
        // each.
        printer.Jobs.clear();
        printer.DialogShown = 0;
        int asked = 0;
        messages.onDialog = [&](QObject*) {
            ++asked;
            return int(c.answerYes ? mrYes : mrNo);
        };
        // Created before the print starts: the case is about a window that was already open then.
        PressTarget other; // the window a print was started from, F8 of the data selection
        TImageDispForm preview;
        int setUps = 0;
        showLongJob(preview, kPages, setUps);
        QApplication::setActiveWindow(&preview);
        // The act refers to this turn's dialog, preview and window. That is why the hook is taken
        // off again after the run, before they go out of scope.
        atThirdPage([&](TNowPrintingdlg& dialog) { c.act(dialog, preview, other); });
        ClickThroughWindow(preview.findChild<QToolButton*>(QStringLiteral("btnPrint"))); // the whole print
        printer.OnPage = nullptr;
        // Checked for Yes as well: after the question the window is still up, and it goes away
        // only with the run.
        EXPECT_TRUE(stillShown);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(printer.DialogShown, 1); // the first print's own
        // The preview's printer set-up was not opened during the run, not even by the press on its
        // button.
        EXPECT_EQ(setUps, 0);
        EXPECT_EQ(other.Acted(), 0);
        ASSERT_EQ(printer.Jobs.size(), 1);
        // Ended and Aborted exclude each other here. The page count is compared only for a printed
        // job, as a dropped one stops partway.
        EXPECT_EQ(printer.Jobs.first().Ended, c.printed);
        EXPECT_EQ(printer.Jobs.first().Aborted, !c.printed);
        if (c.printed) {
            EXPECT_EQ(printer.Jobs.first().Pages.size(), kPages);
        }
        EXPECT_EQ(ShownPrintingDialog(), nullptr);
    }
}

// Esc and the close box while the job is handed over are refused as ｷｬﾝｾﾙ is: nothing asks, the
// window stays up saying why, and the job reaches the printer whole.
TEST_F(PrintingRun, EscAndTheCloseBoxWhileTheJobIsHandedOverAreRefusedWithTheReason)
{
    int asked = 0;
    messages.onDialog = [&](QObject*) {
        ++asked;
        return int(mrYes);
    };
    const struct
    {
        const char* name;
        std::function<void(TNowPrintingdlg&)> act;
    } cases[] = {
        {"Esc", [](TNowPrintingdlg& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"the close box", [](TNowPrintingdlg& dialog) { PressCloseBox(&dialog); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActedOnWhileHandedOver handing;
        // Replaces the default click on the button by this case's way of closing the window.
        handing.Act = c.act;
        TPPgvDEF def = record(numberedJob(2));
        EXPECT_EQ(PrintDataFile(def), -1);
        EXPECT_EQ(asked, 0);
        // Esc and the close box would normally close a dialog. Here the window has to stay, with
        // the reason in its label.
        EXPECT_TRUE(handing.StillShown);
        EXPECT_EQ(handing.Said, QStringLiteral(" 印刷データをプリンターへ渡しています。中止はできません。"));
        ASSERT_EQ(handing.Jobs.size(), 1);
        EXPECT_TRUE(handing.Jobs.first().Ended);
        EXPECT_EQ(handing.Jobs.first().Pages.size(), 2);
    }
}

// In the child of the test below, on an X server: a long print started from the preview, at
// whose third page the operator presses Esc in the printing window (the question answered No),
// then clicks the preview's 印刷, 頁印刷 and ﾌﾟﾘﾝﾀ, and last presses F12 in the printing window,
// which tells the child that everything before it has come.
TEST_F(PrintingRun, XInputChild)
{
    // In an ordinary run of the tests this one is skipped, as it waits for key presses that only
    // the parent test sends.
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of the real-input print test";
    constexpr int kPages = 300;
    int asked = 0;
    messages.onDialog = [&](QObject*) {
        ++asked;
        return int(mrNo);
    };
    TImageDispForm preview;
    int setUps = 0;
    showLongJob(preview, kPages, setUps);
    // The window must be on the screen before its buttons' screen positions are worked out and
    // clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    bool lastKeyCame = false;
    struct LastKeyFilter : QObject
    {
        bool& came;
        explicit LastKeyFilter(bool& c) : came(c) {}
        // Only watches: returning false lets each event go on to its receiver, so the run behaves
        // as it would without the filter.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12)
                came = true;
            return false;
        }
    } filter(lastKeyCame);
    // Qt calls the filter installed last first. The run's own filter therefore comes before this
    // one, which sees only what that one lets through.
    qApp->installEventFilter(&filter); // before the run's wait, so after it in turn
    atThirdPage([&](TNowPrintingdlg& dialog) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The line is "ready", the window's id and an x and y for each of the three buttons,
        // separated by blanks. The parent splits it by position, so both ends must change
        // together.
        QString line = QStringLiteral("ready %1").arg(dialog.winId());
        for (const char* name : {"btnPrint", "btnPrintPage", "btnPrinterSetup"}) {
            auto* button = preview.findChild<QToolButton*>(QLatin1String(name));
            const QPoint at = button->mapToGlobal(button->rect().center());
            line += QStringLiteral(" %1 %2").arg(at.x()).arg(at.y());
        }
        std::printf("%s\n", qPrintable(line));
        // Output to a pipe is buffered. Without the flush the parent could wait for a line still
        // held here while this process waits for the parent's keys.
        std::fflush(stdout);
        // Holds the run at page 3 while events are still handled, so the Esc and the clicks arrive
        // in the middle of the print. The limit is 60 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return lastKeyCame; }, 60000)) << "F12 never came";
    });
    // Returns when the print is over, so the checks below see the finished run.
    preview.PrintAll();
    qApp->removeEventFilter(&filter);
    // Shows that page 3 was reached and the act took place. Without it, missing input could be
    // mistaken for input that was ignored.
    EXPECT_TRUE(acted);
    EXPECT_TRUE(stillShown);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(printer.DialogShown, 1);
    EXPECT_EQ(setUps, 0);
    ASSERT_EQ(printer.Jobs.size(), 1);
    EXPECT_TRUE(printer.Jobs.first().Ended);
    EXPECT_EQ(printer.Jobs.first().Pages.size(), kPages);
}

// Esc and clicks through a real X server during a long print: Esc asks, the preview's buttons
// start nothing, one job of every page.
TEST(PrintingRunXInput, EscAndThePreviewsButtonsDuringALongPrint)
{
    ASSERT_FALSE(XInputChild::XdotoolPath().isEmpty()) << "xdotool is not installed (scripts/setup installs it)";
    TestXServer xserver;
    ASSERT_FALSE(xserver.Display().isEmpty()) << "Xvfb did not start";
    // Starts the test named here in a process of its own on this X server. The name must match
    // XInputChild above.
    XInputChild child(xserver, QStringLiteral("PrintingRun.XInputChild"));
    // Waits for the child's line and takes what follows "ready ". Seven parts are expected: the
    // window's id and three pairs of coordinates.
    const QStringList at = child.WaitFor("ready ").split(u' ');
    ASSERT_EQ(at.size(), 7) << child.Output().constData();
    // No window manager gives the printing window the keyboard: the X server is told to.
    EXPECT_TRUE(child.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), at[0]}));
    EXPECT_TRUE(child.Xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // Steps through the pairs at 1, 3 and 5, moving the pointer to each position and clicking
    // there.
    for (int i = 1; i + 1 < at.size(); i += 2)
        EXPECT_TRUE(child.Xdotool({QStringLiteral("mousemove"), at[i], at[i + 1], QStringLiteral("click"), QStringLiteral("1")}));
    // The clicks were on the preview, so the keyboard is given to the printing window again before
    // F12.
    EXPECT_TRUE(child.Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), at[0]}));
    // Sent last, as it ends the child's wait. A key sent earlier would let the run go on before
    // the clicks had come.
    EXPECT_TRUE(child.Xdotool({QStringLiteral("key"), QStringLiteral("F12")}));
    EXPECT_TRUE(child.Finish()) << child.Output().constData();
}

// The progress dialog names each page as the printer gets it, the first one too, within the
// printer job: a run of collated copies starts again at page 1.
TEST_F(PrintingRun, TheProgressDialogShowsThePrinterPage)
{
    QStringList seen;
    // Notes title, label, button text and page number of the window at each page, joined by bars,
    // so one string comparison covers all four.
    printer.OnPage = [&](int) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<TNowPrintingdlg*>(w)) {
                seen << dialog->windowTitle() + QLatin1Char('|')
                            + dialog->findChild<QLabel*>(QStringLiteral("Label1"))->text() + QLatin1Char('|')
                            + dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->text() + QLatin1Char('|')
                            + dialog->findChild<QLabel*>(QStringLiteral("lblPage"))->text();
            }
        }
    };
    const struct
    {
        const char* name;
        std::function<int()> print;
        QStringList pages;
    } cases[] = {
        {"three pages", [this] { TPPgvDEF def = record(numberedJob(3));
                                 return PrintDataFile(def); },
         {QStringLiteral("(Page=1)"), QStringLiteral("(Page=2)"), QStringLiteral("(Page=3)")}},
        {"the current page alone", [this] { TPPgvDEF def = record(numberedJob(3));
                                            // Page 2 of the file is printed, yet the window shows
                                            // page 1: it counts the pages of the printer job, not
                                            // those of the file.
                                            return PrintCurrentPage(def, 2, 0); },
         {QStringLiteral("(Page=1)")}},
        {"two collated copies", [this] {
             // Two copies of two pages run as two jobs, and the count starts again with the
             // second: 1, 2, 1, 2.
             TPPgvDEF def = record(numberedJob(2));
             def.Copies = 2;
             def.Collate = 1;
             return PrintDataFile(def);
         },
         {QStringLiteral("(Page=1)"), QStringLiteral("(Page=2)"), QStringLiteral("(Page=1)"), QStringLiteral("(Page=2)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        EXPECT_EQ(c.print(), -1);
        QStringList expected;
        for (const QString& page : c.pages)
            expected << QStringLiteral("印刷| 印刷中です。|ｷｬﾝｾﾙ|") + page;
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(PrintingRun, TheDialogCancelledPrintsNothing)
{
    TPPgvDEF def = record(numberedJob(2));
    def.PrinterDialog = true;
    def.Orientation = 1;
    // Returning false is the operator's cancel in the printer dialog.
    printer.Dialog = [](TStartPrintDlg&) { return false; };
    EXPECT_EQ(PrintDataFile(def), 0);
    EXPECT_TRUE(printer.Jobs.isEmpty());
    // The record's orientation had already been set on the printer before the dialog was refused,
    // and it stays there.
    EXPECT_EQ(printer.Mode.Orientation, 1);
}

TEST_F(PrintingRun, TheCurrentPageAlone)
{
    TPPgvDEF def = record(job({{QStringLiteral("TEXT;1;1;p1;")},
                               {QStringLiteral("TEXT;1;1;p2;")},
                               {QStringLiteral("ORIENTATION;1;"), QStringLiteral("TEXT;1;1;p3;")},
                               {QStringLiteral("TEXT;1;1;p4;")}}));
    // Four copies are asked for, but the page is printed once: the job's count below is 1.
    def.Copies = 4;
    // Page 3 is the landscape one, and the last argument gives that orientation. Other calls for
    // portrait pages pass 0.
    EXPECT_EQ(PrintCurrentPage(def, 3, 1), -1);
    ASSERT_EQ(printer.Jobs.size(), 1);
    EXPECT_EQ(printer.Jobs.first().Orientation, 1);
    EXPECT_EQ(printer.Jobs.first().Copies, 1);
    EXPECT_EQ(printer.PageTexts(), pages({{"p3"}}));
    EXPECT_EQ(printer.Mode.Orientation, 1);

    printer.Jobs.clear();
    // An empty file name is refused before a job is started, with a message and 0.
    TPPgvDEF none = record(QString());
    EXPECT_EQ(PrintCurrentPage(none, 1, 0), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("印刷ファイルの指定がありません。")});
    EXPECT_TRUE(printer.Jobs.isEmpty());
}

// A runner that counts previews instead of showing them. It registers itself when made and takes
// itself off when destroyed, so the global pointer does not outlive the object.
class PreviewOnly : public PrintRunner
{
public:
    PreviewOnly() { SetPrintRunner(this); }
    ~PreviewOnly() override { SetPrintRunner(nullptr); }
    int Preview(TPPgvDEF&) override { return ++previews, 1; }
    bool Print(TPPgvDEF& def) override { return PrintDataFile(def) == -1; }
    int previews = 0;
};

TEST_F(PrintingRun, WithoutPermissionThePreviewShows)
{
    PreviewOnly runner;
    TPPgvDEF def = record(numberedJob(1));
    // Without permission the job goes to the runner's preview. PrintDataFile returns 0 because
    // nothing was printed.
    def.Permit = false;
    EXPECT_EQ(PrintDataFile(def), 0);
    EXPECT_EQ(runner.previews, 1);
    EXPECT_TRUE(printer.Jobs.isEmpty());
}

TEST_F(PrintingRun, ADirectPrintKeepsAZoomUpTo15)
{
    // Pairs of the zoom asked for and the zoom drawn. 12 is kept, while 20 lies above 15 and
    // becomes 10, not 15. A 4 is too small and becomes 10 as well.
    const std::pair<int, int> cases[] = {{12, 12}, {20, 10}, {4, 10}};
    for (const auto& [zoom, drawn] : cases) {
        SCOPED_TRACE(zoom);
        printer.Jobs.clear();
        TPPgvDEF def = record(numberedJob(1));
        def.Zoom = zoom;
        EXPECT_EQ(PrintDataFile(def), -1);
        const QList<CanvasCall> page = printer.Jobs.first().Pages.first();
        ASSERT_FALSE(page.isEmpty());
        // The zoom has to come first on the page, before anything is drawn with it.
        EXPECT_EQ(page.first().Op, QStringLiteral("Zoom"));
        EXPECT_EQ(page.first().Value, drawn);
    }
}

TEST_F(PrintingRun, TheMarginsCountFromThePrintableArea)
{
    printer.Printable = QSize(200, 287); // 5 mm unprintable on each side of A4
    TPPgvDEF def = record(job({{QStringLiteral("LINE;0;0;10;0;")}}));
    def.LeftMargin = 100;
    def.TopMargin = 30;
    EXPECT_EQ(PrintDataFile(def), -1);
    const QList<CanvasCall> page = printer.Jobs.first().Pages.first();
    EXPECT_EQ(page.last().Op, QStringLiteral("Line"));
    // Units are tenths of a millimetre and the unprintable border is 50 of them. The line's start
    // at 0,0 moves to 100 - 50 = 50 across and 30 - 50 = -20 down. The negative value is passed
    // on, not raised to 0.
    EXPECT_EQ(page.last().From, QPoint(50, -20));
}

TEST_F(PrintingRun, PagiventPrintRunsTheJob)
{
    TPagivent pgv;
    pgv.SetDataFile(dir.filePath(QStringLiteral("list.pgv")));
    pgv.SetTitle(QStringLiteral("データ一覧"));
    pgv.SetPrnDlg(false);
    // The file is written by Open, Text, NewPage and Close in this order, and Print comes only
    // after Close. Each step is an ASSERT, because the later ones make no sense without it.
    ASSERT_TRUE(pgv.Open(false));
    ASSERT_TRUE(pgv.Text(100, 100, QStringLiteral("一"), QString(), 10, QString(), QStringLiteral("黒"),
                         QStringLiteral("OFF"), QStringLiteral("LEFT"), 0));
    ASSERT_TRUE(pgv.NewPage());
    ASSERT_TRUE(pgv.Text(100, 100, QStringLiteral("二"), QString(), 10, QString(), QStringLiteral("黒"),
                         QStringLiteral("OFF"), QStringLiteral("LEFT"), 0));
    ASSERT_TRUE(pgv.Close());
    EXPECT_TRUE(pgv.Print());
    EXPECT_EQ(pgv.PreviewCloseNum(), 1);
    ASSERT_EQ(printer.Jobs.size(), 1);
    EXPECT_EQ(printer.Jobs.first().Title, QStringLiteral("データ一覧"));
    EXPECT_EQ(printer.PageTexts(), pages({{"一"}, {"二"}}));
    // The data file is removed once the job has been printed, so it cannot be printed again from
    // the same path.
    EXPECT_FALSE(QFile::exists(pgv.DataFile()));
}

// The length stands before the width here, while the fake's paper list gives the width first: A4
// is 2970 and 2100 in a case, 2100 and 2970 in the list.
struct PaperCase
{
    const char* name;
    QString paperName;
    int length;
    int width;
    int code;
};

TEST(TVDBPrint, GetPaperNumber)
{
    FakePrinter printer;
    printer.PaperList = {{QStringLiteral("Letter"), 1, 2159, 2794},
                         {QStringLiteral("A4"), 9, 2100, 2970},
                         {QStringLiteral("B4"), 12, 2570, 3640}};
    // -7 is the value handed in for "not found", chosen so that it cannot be one of the listed
    // codes. In the first case the name wins: the size given is A4's, but B4's 12 comes back. A
    // difference of 5 tenths of a millimetre still matches, one of 10 does not.
    const PaperCase cases[] = {
        {"exact name", QStringLiteral("B4"), 2970, 2100, 12},
        {"size within 1 mm", QString(), 2975, 2095, 9},
        {"size exactly", QString(), 2970, 2100, 9},
        {"1 mm off is outside", QString(), 2980, 2100, -7},
        {"length 0", QString(), 0, 2100, -7},
        {"width 0", QString(), 2970, 0, -7},
        {"a name in another case is no name", QStringLiteral("a4"), 0, 0, -7},
    };
    TVDBPrint vdb;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vdb.GetPaperNumber(c.paperName, c.length, -7, c.width), c.code);
    }
}

TEST(TVDBPrint, DeviceSettingsOfARecord)
{
    FakePrinter printer;
    // The printer starts with settings of its own, so the checks can tell a value taken from the
    // record from one left alone: Duplex changes from 1 to 3, ColorMode stays 2.
    printer.Mode.ColorMode = 2;
    printer.Mode.Duplex = 1;
    TPPgvDEF def;
    def.Scale = 80;
    def.Copies = 2;
    def.ColorMode = 0; // leaves the printer's
    def.Duplex = 3;
    def.PrintQuality = 0;
    def.Collate = 1;
    TVDBPrint vdb;
    vdb.SetDevMode(def);
    EXPECT_EQ(printer.Mode.Scale, 80);
    EXPECT_EQ(printer.Mode.Copies, 2);
    EXPECT_EQ(printer.Mode.ColorMode, 2);
    EXPECT_EQ(printer.Mode.Duplex, 3);
    EXPECT_EQ(printer.Mode.Collate, 1);
    // Setting a value also marks its field as used in the mask.
    EXPECT_TRUE(printer.Mode.FieldMask & kDmCollate);

    // A user paper size marks both length and width. The reset has to clear both marks and the
    // length again, or the printer would still be told of a size of its own.
    vdb.SetUserPaperSize(2000, 1000);
    EXPECT_EQ(printer.Mode.FieldMask & (kDmPaperLength | kDmPaperWidth), kDmPaperLength | kDmPaperWidth);
    vdb.ResetUserPaperSize();
    EXPECT_EQ(printer.Mode.PaperLength, 0);
    EXPECT_EQ(printer.Mode.FieldMask & (kDmPaperLength | kDmPaperWidth), 0);

    printer.Mode.DeviceName = QStringLiteral("Fake");
    printer.Mode.Orientation = 1;
    printer.Index = 0;
    TPPgvDEF back;
    // The other direction, from the printer into an empty record. The 2 copies are still those set
    // by SetDevMode above, and the printer index comes from the printer itself, not from its mode.
    vdb.GetDevMode(back);
    EXPECT_EQ(back.DeviceName, QStringLiteral("Fake"));
    EXPECT_EQ(back.Orientation, 1);
    EXPECT_EQ(back.Copies, 2);
    EXPECT_EQ(back.PrinterIndex, 0);
}

} // namespace
