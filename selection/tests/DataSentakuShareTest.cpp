// The share buttons of the data selection on a shared root in the test folder: a data set
// taken out and stored back, a consolidated set with a damaged child that is never stored
// back, and a local row that already holds data.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>

#include <sys/stat.h>

#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "core/TAppInfoRec.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSharedRoots.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataSentakuBox.h"
#include "selection/TDataSyosaiInfoBox.h"
#include "selection/TServerSentakuBox.h"
#include "platform/db/FbDatabase.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/ProgressWindowOnScreen.h"
#include "tools/testsupport/WindowClick.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxEdit.h"
#include "ui/controls/TxPlButton.h"

namespace {

// An unreadable file gives a marker text, not empty bytes, so a missing file never passes for an
// empty one. Two missing files would still compare equal, so an equality check relies on the first
// reading having found the file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// Each test starts from record 50 of DATALIST pointing at a data set on a share, and then looks at
// up to three places that must agree: the grid's share column, KYOYULOCK in the catalogue, and
// SHARE_STATUS in the information file of the shared copy. A finished store-back reads "0", 0 and
// 1; a row held here reads "1", 1 and 2.
class DataSentakuShareTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        // Both names get the same value in one go. The tests build the path of the working
        // database and of the shared one by joining DataDbFileName to the folder, so it has to
        // match the file copied from the fixture.
        AppInfo().DataFile = DataDbFileName = QStringLiteral("qxacc.fdb");
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = FixtureLayout::DataRoot(folder.Root()); // the share lies beside it, never inside
        sd.DataDir.clear();
        // The automation is off by default so that a test sees just the transfers it asks for; the
        // carry-out test turns it on for itself.
        sd.KyoyuDataAuto = 0;
        sd.INIFILE = folder.Root() + QStringLiteral("/settings.ini");
        const QString base = folder.Root() + QStringLiteral("/nas");
        // The shared root is the ShareDirName folder below base, while AddSharedRoot is given base
        // itself. The folder is made before the call, and a fatal failure here keeps the test body
        // from running.
        root = JoinPath(base, ShareDirName);
        QDir().mkpath(root);
        QString letter;
        ASSERT_TRUE(AddSharedRoot(base, letter));
        // The fixture's data set, moved onto the share.
        area = JoinPath(root, QStringLiteral("sv0001"));
        // QFile::copy makes no folders, so the target has to exist first. The listing takes plain
        // files of the top level; subfolders of the fixture's data set are not carried over.
        QDir().mkpath(area);
        const QDir local(folder.DataSetFolder(1));
        for (const QString& name : local.entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(local.filePath(name), JoinPath(area, name)));
        // NETDRIVE=1 with the share's path in PASNAME turns record 50 into a shared row, and
        // KYOYULOCK=0 leaves it not taken out. Tests that need it held set the lock themselves.
        exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P, KYOYULOCK=0, ENTTEXT='共有会社' WHERE REC=50"),
             {{"P", area}});
    }
    TPerfectGrid* grid(TDataSentakuBox& box) { return box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")); }
    // Finds the grid row by record number, since a row's position in the list need not follow REC.
    // The cell text must equal the plain number, "50" for 50. The result is -1 when no row
    // matches, so a caller that indexes with it should check first.
    int rowOfRec(TDataSentakuBox& box, int rec)
    {
        for (int r = 0; r < grid(box)->Rows(); ++r)
            if (grid(box)->Cell(r, TDataSentakuBox::colNo) == QString::number(rec))
                return r;
        return -1;
    }
    // Runs the module modally; act runs once the list is shown, then Esc leaves.
    void runModal(TDataSentakuBox& box, const std::function<void()>& act,
                  const QStringList& params = {QStringLiteral("SyoriType=0")})
    {
        // The parameters go in before Run, and the timer is armed before it too: Run blocks in the
        // module's own event loop, and act can be reached only from inside that loop. The box is
        // the timer's context, so nothing fires on a destroyed box.
        box.SetParams(params);
        QTimer::singleShot(50, &box, [this, &box, act] {
            QApplication::setActiveWindow(&box);
            grid(box)->setFocus();
            act();
            // The closing timer is armed after act returns, so a slow act is not cut short. A
            // failed ASSERT inside act leaves just that lambda, and the box is still closed. The
            // result 2 tells this forced end from a module that finished by itself with 1.
            QTimer::singleShot(100, &box, [&box] { box.done(2); });
        });
        box.Run(1);
    }
    QString kyoyuLock(int rec) { return value(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=:R"), {{"R", rec}}); }

    QString root, area;
};

TEST_F(DataSentakuShareTest, TakenOutAndStoredBackFromTheButtons)
{
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    TDataSentakuBox box;
    QString shareAfterGet, shareAfterPut;
    runModal(box, [&] {
        const int row = rowOfRec(box, 50);
        ASSERT_GE(row, 0);
        grid(box)->SetCurrentCell(row, TDataSentakuBox::colName);
        // The answer is set before the click because the question is asked and answered inside the
        // call. Each of the two transfers asks its own question, so each gets its own answer.
        messages.answer(mrYes);
        box.btnKyoyuDataDownClick();
        shareAfterGet = grid(box)->Cell(row, TDataSentakuBox::colShare);
        QFile db(JoinPath(working, DataDbFileName));
        // The bytes added at the end mark the working copy. Finding them at the end of the shared
        // file afterwards proves that this very file travelled back. The close before the
        // store-back flushes them to disk.
        ASSERT_TRUE(db.open(QIODevice::Append));
        db.write("worked on here");
        db.close();
        messages.answer(mrYes);
        box.btnKyoyuDataUpClick();
        shareAfterPut = grid(box)->Cell(row, TDataSentakuBox::colShare);
    });
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データの取得を行います。よろしいですか？")));
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データの保管を行います。よろしいですか？")));
    EXPECT_EQ(shareAfterGet, QStringLiteral("1"));
    EXPECT_EQ(shareAfterPut, QStringLiteral("0"));
    EXPECT_TRUE(readFile(JoinPath(area, DataDbFileName)).endsWith("worked on here"));
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
    TDataInfomation info;
    TDataInfomationRec rec;
    info.ReadDataInfo(area, rec);
    // Status 1 is what a stored-back set shows on the share; while a computer holds it the tests
    // write and expect 2.
    EXPECT_EQ(rec.SHARE_STATUS, 1);
}

// Another program attached to the working copy: a store-back would miss what it commits
// after the copy, a take-out would replace the file under it. Both are refused with a
// message while it stays attached, and go ahead once it has gone.
TEST_F(DataSentakuShareTest, AWorkingCopyAnotherProgramHasOpenIsNeitherStoredBackNorReplaced)
{
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    const QString workingDb = JoinPath(working, DataDbFileName);
    const QString sharedDb = JoinPath(area, DataDbFileName);
    // A file replaced is another file (the copies rename theirs into place); the attached
    // engine rewrites pages of the same file, so its bytes tell nothing.
    const auto fileId = [](const QString& path) {
        // The inode number identifies the file. A failed stat gives 0, so a file that vanished
        // differs from one that was there before.
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    FbDatabase other;
    other.SetDatabaseName(workingDb);
    other.SetParams(Fixture::Params());
    TDataSentakuBox box;
    QString shareWhileOpen, shareAfterPut, shareWhileOpenAgain;
    runModal(box, [&] {
        const int row = rowOfRec(box, 50);
        ASSERT_GE(row, 0);
        grid(box)->SetCurrentCell(row, TDataSentakuBox::colName);
        messages.answer(mrYes);
        box.btnKyoyuDataDownClick();
        // The second connection can open only now, because the take-out just above is what puts
        // the database at workingDb. It stays attached through the store-back that must be
        // refused.
        other.Open();
        const ino_t sharedBefore = fileId(sharedDb);
        messages.answer(mrYes);
        box.btnKyoyuDataUpClick();
        shareWhileOpen = grid(box)->Cell(row, TDataSentakuBox::colShare);
        EXPECT_EQ(fileId(sharedDb), sharedBefore);
        other.Close();
        messages.answer(mrYes);
        box.btnKyoyuDataUpClick();
        shareAfterPut = grid(box)->Cell(row, TDataSentakuBox::colShare);
        // The same click goes through once the connection is closed. The number read before the
        // refused attempt still serves, since that attempt was just shown to leave the shared file
        // in place.
        EXPECT_NE(fileId(sharedDb), sharedBefore);
        other.Open();
        // Taken after the store-back and with the connection open again, so it names the file that
        // the refused take-out must leave alone.
        const ino_t workingBefore = fileId(workingDb);
        messages.answer(mrYes);
        box.btnKyoyuDataDownClick();
        shareWhileOpenAgain = grid(box)->Cell(row, TDataSentakuBox::colShare);
        EXPECT_EQ(fileId(workingDb), workingBefore);
        other.Close();
    });
    EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のオペレータが使用中のため共有データの保管は行えません。")));
    EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のオペレータが使用中のため共有データの取得は行えません。")));
    EXPECT_EQ(shareWhileOpen, QStringLiteral("1"));
    EXPECT_EQ(shareAfterPut, QStringLiteral("0"));
    // The column runs "1" (taken out, store-back refused), "0" (stored back), "0" (second take-out
    // refused). A refusal leaves the state as it was before the click.
    EXPECT_EQ(shareWhileOpenAgain, QStringLiteral("0"));
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
    TDataInfomation info;
    TDataInfomationRec rec;
    info.ReadDataInfo(area, rec);
    EXPECT_EQ(rec.SHARE_STATUS, 1);
}

// The wizard's automatic roads (the check routines themselves, quiet, without the data
// selection's buttons): a working copy another program has open is neither stored back nor
// replaced, and the operator is told so; once it has gone, the store-back goes ahead.
TEST_F(DataSentakuShareTest, TheAutomaticRoadsRefuseAWorkingCopyAnotherProgramHasOpen)
{
    const auto fileId = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    // Reads the catalogue afresh and returns a copy of record 50, or an empty record when it is
    // not listed. A copy does not follow later changes to the lock, so the test fetches a new one
    // before each further check.
    const auto row50 = [] {
        TDataSentakuListCtl list;
        list.Execute(0, 1, false, QString());
        for (const TDataSentakuRec& r : list.FDataList)
            if (r.REC == 50)
                return r;
        return TDataSentakuRec();
    };
    TDataSentakuListCtl ctl;
    TDataSentakuRec row = row50();
    // The check routines return 1 when the transfer went ahead and 0 when it was refused. This
    // first take-out creates the working copy that the other connection attaches to.
    ASSERT_EQ(ctl.KyoyuDataGetCheck(row, 1), 1);
    const QString workingDb = JoinPath(row.DATAPATH, DataDbFileName);
    const QString sharedDb = JoinPath(area, DataDbFileName);
    FbDatabase other;
    other.SetDatabaseName(workingDb);
    other.SetParams(Fixture::Params());

    other.Open();
    const ino_t sharedBefore = fileId(sharedDb);
    // Cleared so that the comparison with a one-element list below covers this step alone: the
    // refusal must be shown once, with no question or other message beside it.
    messages.shown.clear();
    row = row50();
    EXPECT_EQ(ctl.KyoyuDataHokanCheck(row, 1), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("このデータは他のオペレータが使用中のため共有データの保管は行えません。")});
    EXPECT_EQ(fileId(sharedDb), sharedBefore);
    // A refused store-back must keep the row held, otherwise the work in the working copy would
    // lose its claim on the share.
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("1"));
    other.Close();

    row = row50();
    EXPECT_EQ(ctl.KyoyuDataHokanCheck(row, 1), 1);
    EXPECT_NE(fileId(sharedDb), sharedBefore);

    other.Open();
    const ino_t workingBefore = fileId(workingDb);
    messages.shown.clear();
    row = row50();
    EXPECT_EQ(ctl.KyoyuDataGetCheck(row, 1), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("このデータは他のオペレータが使用中のため共有データの取得は行えません。")});
    EXPECT_EQ(fileId(workingDb), workingBefore);
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
    other.Close();
}

// The buttons as the operator's mouse meets them: press and release go through the window
// system to the form's window, and the focus stays on the grid in between.
TEST_F(DataSentakuShareTest, TheShareButtonsAnswerTheMouse)
{
    TDataSentakuBox box;
    QString shareAfterGet, shareAfterPut;
    // Joined with && on each press, so a single loss of focus in either click stays recorded to
    // the end.
    bool gridKeptFocus = true;
    runModal(box, [&] {
        const int row = rowOfRec(box, 50);
        ASSERT_GE(row, 0);
        grid(box)->SetCurrentCell(row, TDataSentakuBox::colName);
        // Works in the form's coordinates because the events go to the form's window, where Qt
        // looks up the widget under the point. The focus is read between press and release, as a
        // button that takes focus on a click would have it by then. A failed ASSERT leaves only
        // this lambda, not the test.
        const auto click = [&](const char* name) {
            auto* button = box.findChild<QPushButton*>(QLatin1String(name));
            ASSERT_TRUE(button && button->isEnabled()) << name;
            const QPoint at = button->mapTo(&box, button->rect().center());
            QTest::mousePress(box.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            gridKeptFocus = gridKeptFocus && QApplication::focusWidget() == grid(box);
            QTest::mouseRelease(box.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        };
        messages.answer(mrYes);
        click("btnKyoyuDataDown");
        shareAfterGet = grid(box)->Cell(row, TDataSentakuBox::colShare);
        messages.answer(mrYes);
        click("btnKyoyuDataUp");
        shareAfterPut = grid(box)->Cell(row, TDataSentakuBox::colShare);
    });
    EXPECT_TRUE(gridKeptFocus);
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データの取得を行います。よろしいですか？")));
    EXPECT_TRUE(messages.contains(QStringLiteral("共有データの保管を行います。よろしいですか？")));
    EXPECT_EQ(shareAfterGet, QStringLiteral("1"));
    EXPECT_EQ(shareAfterPut, QStringLiteral("0"));
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
}

// Another computer holds the shared copy: 共有取得 and 共有保管 are refused with a box that is
// not under the progress window (nor greyed with the list under it) and takes Return, a click
// and Esc; the list goes on and takes its keys again.
TEST_F(DataSentakuShareTest, ARefusalForAnotherComputersHoldTakesEveryAnswer)
{
    // One way of answering the box: name labels the failure trace, press carries it out on the
    // open dialog.
    struct Answer
    {
        const char* name;
        std::function<void(QDialog&)> press;
    };
    const Answer answers[] = {
        {"Return", [](QDialog& dlg) { QTest::keyClick(dlg.focusWidget() ? dlg.focusWidget() : &dlg, Qt::Key_Return); }},
        {"a click", [](QDialog& dlg) {
             auto* ok = dlg.findChild<QWidget*>(QStringLiteral("btnOK"));
             if (!ok || !ok->isVisible())
                 ok = dlg.findChild<QWidget*>(QStringLiteral("btnCancel")); // a single OK stands there
             ClickThroughWindow(ok);
         }},
        {"Esc", [](QDialog& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
    };
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    // Six rounds: take-out and store-back, each with three answers. The catalogue lock and the
    // share's status are put back at the start of each round, because the round before leaves the
    // share claimed by another computer.
    for (const bool store : {false, true}) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(store ? "共有保管, " : "共有取得, ") + a.name);
            exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC=50"));
            TDataInfomation().WriteShareStatus(area, 1);
            messages.shown.clear();
            // Three flags start at the value that fails the checks below, so a round in which no
            // dialog appears cannot pass: progressOnScreen would stay true and boxEnabled false.
            // Only answered starts true, and it turns false when the time limit ends the box.
            bool progressOnScreen = true, boxEnabled = false, answered = true, listEnabledAfter = false;
            TDataSentakuBox box;
            runModal(box, [&] {
                grid(box)->SetCurrentCell(rowOfRec(box, 50), TDataSentakuBox::colName);
                if (store) { // taken out here first, then claimed by another computer
                    messages.answer(mrYes);
                    box.btnKyoyuDataDownClick();
                }
                // Written after the optional take-out, so in the store round it replaces this
                // computer's claim. Status 2 with a foreign SHARE_HOLDER is what the button then
                // has to refuse.
                TDataInfomation info;
                info.WriteShareStatus(area, 2);
                info.WriteIniValue(area, QStringLiteral("DATASTS"), false, QStringLiteral("OTHERPC:/home/other/0050"),
                                   QStringLiteral("SHARE_HOLDER"));
                messages.onDialog = [&](QObject* dialog) {
                    auto* dlg = qobject_cast<QDialog*>(dialog);
                    // Read before exec, at the moment the box is about to appear, when a progress
                    // window left standing would cover it.
                    progressOnScreen = ProgressWindowOnScreen() != nullptr;
                    // A timer of 0 ms fires once exec has started the dialog's event loop, so the
                    // answer meets a box that is already shown and modal.
                    QTimer::singleShot(0, dlg, [&, dlg] {
                        boxEnabled = dlg->isEnabled();
                        a.press(*dlg);
                    });
                    // Far past what the test waits for: a box that takes nothing fails the test
                    // instead of holding it.
                    QTimer::singleShot(60000, dlg, [dlg] { dlg->done(-1); });
                    const int result = dlg->exec();
                    // Only the time limit closes the box with -1, so any other result means that
                    // the key or click was taken.
                    answered = result != -1;
                    return result;
                };
                messages.answer(mrYes);
                if (store)
                    box.btnKyoyuDataUpClick();
                else
                    box.btnKyoyuDataDownClick();
                // The handler refers to locals of this round, so it is removed before they go out
                // of scope. The state of the list is read next, while it is still open and before
                // runModal closes it.
                messages.onDialog = nullptr;
                listEnabledAfter = box.isEnabled() && ProgressWindowOnScreen() == nullptr;
            });
            EXPECT_TRUE(messages.contains(QStringLiteral("共有データは現在使用されています。")))
                << qPrintable(messages.texts().join(u'|'));
            EXPECT_TRUE(answered) << "the box took no answer";
            EXPECT_FALSE(progressOnScreen);
            EXPECT_TRUE(boxEnabled);
            EXPECT_TRUE(listEnabledAfter);
            // Removes the working copy, so the next round's take-out does not meet files left by
            // this one.
            fnRemoveDirectory(working, false, false);
        }
    }
}

TEST_F(DataSentakuShareTest, ADamagedChildIsNeverStoredBack)
{
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    // The child's folder exists but stays empty, while the parent gets a complete database. Making
    // the child path also makes the parent folder that the copy below needs.
    QDir().mkpath(JoinPath(working, QStringLiteral("001")));
    QFile::copy(JoinPath(area, DataDbFileName), JoinPath(working, DataDbFileName));
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1, KYOYULOCK=1 WHERE REC=50"));
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, NETDRIVE, KYOYULOCK, GASSAN, "
                        "DATA_STATUS) VALUES (50, 1, 10000, '支店', :P, 1, 1, 10, 1)"),
         {{"P", JoinPath(area, QStringLiteral("001"))}});
    const QByteArray shared = readFile(JoinPath(area, DataDbFileName));
    TDataSentakuBox box;
    int manual = -1, automatic = -1;
    size_t boxesAfterManual = 0;
    runModal(box, [&] {
        grid(box)->SetCurrentCell(rowOfRec(box, 50), TDataSentakuBox::colName);
        // The argument 0 is the store-back with messages, 1 the automatic one. The box count is
        // taken between the two calls, so any message from the second would show as a difference.
        manual = box.KyoyuDataHokan(0);
        boxesAfterManual = messages.shown.size();
        automatic = box.KyoyuDataHokan(1);
    });
    EXPECT_EQ(manual, 0);
    EXPECT_EQ(automatic, 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。")));
    EXPECT_EQ(messages.shown.size(), boxesAfterManual); // the automatic store says nothing
    EXPECT_EQ(readFile(JoinPath(area, DataDbFileName)), shared);
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("1"));
}

TEST_F(DataSentakuShareTest, AFreeRowReceivesTheAreaChosenInTheSharedList)
{
    // Captured by reference, so the one handler cancels in the first round and chooses in the
    // second. Any dialog other than the shared list is cancelled as well.
    bool choose = false;
    messages.onDialog = [&choose](QObject* dialog) {
        auto* list = qobject_cast<TServerSentakuBox*>(dialog);
        if (!list || !choose)
            return int(mrCancel);
        // Picks the row by the name SetUp gave record 50, then confirms with F12 and hands back
        // the result which that set on the dialog.
        auto* g = list->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        for (int r = 0; r < g->Rows(); ++r)
            if (g->Cell(r, TServerSentakuBox::colName) == QStringLiteral("共有会社"))
                g->SetCurrentCell(r, 0);
        list->F12Click();
        return list->result();
    };
    const QString before = value(QStringLiteral("SELECT NETDRIVE || '|' || PASNAME FROM DATALIST WHERE REC=60"));
    // The cancelled round comes first because it must find record 60 untouched; the chosen round
    // rewrites its drive flag and path to "1|" plus the shared folder.
    for (bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "chosen" : "cancelled");
        choose = chosen;
        TDataSentakuBox box;
        runModal(box, [&] {
            grid(box)->SetCurrentCell(rowOfRec(box, 60), TDataSentakuBox::colName);
            box.btnKyoyuDataDownClick();
        });
        if (!chosen) {
            EXPECT_EQ(value(QStringLiteral("SELECT NETDRIVE || '|' || PASNAME FROM DATALIST WHERE REC=60")), before);
        }
    }
    EXPECT_EQ(value(QStringLiteral("SELECT NETDRIVE || '|' || PASNAME FROM DATALIST WHERE REC=60")),
              QStringLiteral("1|") + area);
    EXPECT_EQ(kyoyuLock(60), QStringLiteral("1"));
    // The working folder is named by the record number in four digits, 0060 for record 60, and
    // must now hold the database.
    EXPECT_TRUE(QFileInfo::exists(JoinPath(JoinPath(SystemDef().SYSDIR, QStringLiteral("0060")), DataDbFileName)));
    EXPECT_EQ(SystemDef().ZenkaiDrive, QStringLiteral("A"));
}

TEST_F(DataSentakuShareTest, FetchOnALocalRowWithDataOnlySaysSo)
{
    TDataSentakuBox box;
    runModal(box, [&] {
        grid(box)->SetCurrentCell(rowOfRec(box, 1), TDataSentakuBox::colName);
        box.btnKyoyuDataDownClick();
    });
    // Comparing the whole list shows that no take-out question came before or after this message.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("選択したフォルダには既にデータが登録されています。\r")});
}

// New data made on a shared row this operator holds goes onto the share at once, and the
// row stays held; a wizard that is cancelled stores nothing but leaves the row held too.
TEST_F(DataSentakuShareTest, NewDataOnAHeldSharedRowIsStoredBackAndStaysHeld)
{
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    const QByteArray shared = readFile(JoinPath(area, DataDbFileName));
    // Cancelled (2) runs before made (1). The made round changes the shared file, after which it
    // would no longer match the bytes kept in shared.
    for (const int wizard : {2, 1}) {
        SCOPED_TRACE(wizard == 1 ? "made" : "cancelled");
        fnRemoveDirectory(working, false, false);
        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1 WHERE REC=50"));
        TDataInfomation().WriteShareStatus(area, 2, working);
        // Takes the wizard's place and returns its result. For 1 it first leaves a database with a
        // recognisable ending in the working folder, as a finished wizard would leave new data;
        // for 2 it writes nothing.
        StartModuleHook = [&](const QString&, int, const QString&) {
            if (wizard == 1) {
                QFile::copy(JoinPath(area, DataDbFileName), JoinPath(working, DataDbFileName));
                QFile db(JoinPath(working, DataDbFileName));
                EXPECT_TRUE(db.open(QIODevice::Append));
                db.write("new data");
            }
            return wizard;
        };
        TDataSentakuBox box;
        runModal(box, [&] {
            grid(box)->SetCurrentCell(rowOfRec(box, 50), TDataSentakuBox::colName);
            EXPECT_TRUE(box.NewDataCreate());
        });
        // The hook is global and refers to locals of this round, so it is cleared before they go.
        StartModuleHook = nullptr;
        if (wizard == 1) {
            EXPECT_TRUE(readFile(JoinPath(area, DataDbFileName)).endsWith("new data"));
        } else {
            EXPECT_EQ(readFile(JoinPath(area, DataDbFileName)), shared);
        }
        EXPECT_EQ(kyoyuLock(50), QStringLiteral("1"));
        TDataInfomationRec rec;
        TDataInfomation().ReadDataInfo(area, rec);
        EXPECT_EQ(rec.SHARE_STATUS, 2);
    }
}

// Carried out with the automation on, a shared data set is fetched, saved for the carry,
// and stored back to the share again, so it is not left held by this computer.
TEST_F(DataSentakuShareTest, CarryingOutASharedDataSetStoresItBackAfterTheSave)
{
    TSystemDef& sd = SystemDef();
    sd.KyoyuDataAuto = 1;
    sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
    sd.WINTEMPDIR = folder.Root() + QStringLiteral("/wintemp");
    QDir().mkpath(sd.TEMPDIR);
    QDir().mkpath(sd.WINTEMPDIR);
    TDataSentakuBox box;
    runModal(box, [&] {
        grid(box)->SetCurrentCell(rowOfRec(box, 50), TDataSentakuBox::colName);
        box.F12Click();
    }, {QStringLiteral("SyoriType=5"), QStringLiteral("OnlySA_Syori=Backup"), QStringLiteral("OnlySA_BackupPath=") + sd.WINTEMPDIR});
    // The module has to close itself with 1. Had it stayed open, the timer in runModal would have
    // ended it with 2, and the messages printed here would help to tell why.
    EXPECT_EQ(box.result(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(QFile::exists(sd.WINTEMPDIR + QStringLiteral("/qxacc.fbk")));
    EXPECT_EQ(kyoyuLock(50), QStringLiteral("0"));
    TDataInfomationRec rec;
    TDataInfomation().ReadDataInfo(area, rec);
    EXPECT_EQ(rec.SHARE_STATUS, 1);
}

// 情報 on a shared data set this operator has taken out: the name entered reaches the
// shared catalogue and the shared copy's information file, so the shared list shows it.
TEST_F(DataSentakuShareTest, DetailsOnATakenSharedRowRenameItInTheSharedCatalogue)
{
    // The row is made to look taken out by copying the files and setting the lock by hand, so this
    // test does not depend on the take-out button.
    const QString working = JoinPath(SystemDef().SYSDIR, QStringLiteral("0050"));
    QDir().mkpath(working);
    for (const QString& name : QDir(area).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(JoinPath(area, name), JoinPath(working, name)));
    exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1, KISHU='2019-04-01', KIMATU='2020-03-31' WHERE REC=50"));
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=0")});
    // The list is filled without running the module: parameters, then the load, then the grid. The
    // search for the row comes last, as it reads the grid's cells.
    box.ListLoad();
    box.GridFill(-1);
    const int row = rowOfRec(box, 50);
    ASSERT_GE(row, 0);
    grid(box)->SetCurrentCell(row, TDataSentakuBox::colName);
    messages.onDialog = [](QObject* dialog) {
        auto* details = qobject_cast<TDataSyosaiInfoBox*>(dialog);
        if (!details)
            return int(mrOk);
        // open() shows the dialog and returns at once, where exec() would block here; the name can
        // then be typed in and OK pressed in the same handler. Dialogs of another kind are
        // answered with OK.
        details->open();
        details->findChild<TxEdit*>(QStringLiteral("txtListName"))->setText(QStringLiteral("改名した共有会社"));
        details->findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click();
        return details->result();
    };
    box.findChild<QPushButton*>(QStringLiteral("btnDataInfo"))->click();

    // The shared catalogue is looked up by the folder's path, so the new name must have reached
    // the entry of this very data set.
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM SERVERDATALIST WHERE PASNAME=:P"), {{"P", area}}),
              QStringLiteral("改名した共有会社"));
    TDataInfomationRec shared;
    TDataInfomation().ReadDataInfo(area, shared);
    EXPECT_EQ(shared.DATALISTNAME, QStringLiteral("改名した共有会社"));
}

} // namespace
