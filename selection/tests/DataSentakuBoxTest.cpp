// The data-selection module driven offscreen on a fixture catalogue, as the export wizard
// starts it, and the list filter.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "core/IModuleForm.h"
#include "core/ModuleRegistry.h"
#include "core/TAppInfoRec.h"
#include "core/TDataInfomation.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/DataListFilter.h"
#include "selection/SelectionModules.h"
#include "selection/TDataSentakuBox.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/controls/TxPlButton.h"
#include "ui/dialogs/HtmlHelp.h"
#include "ui/dialogs/TMessageBox.h"
#include "ui/dialogs/TMessageBox2.h"
#include "tools/fixture/Fixture.h"

namespace {

// Against the catalogue rows this suite sets up, these parameters let through REC 1 (type 1, major
// 10) and REC 3 (type 3, major 10). REC 2 falls out because -13 admits only types 1 and 3, and REC
// 4 because its major is 9.
const QStringList kWizardParams = {QStringLiteral("SyoriType=3"), QStringLiteral("JyokenSet=1"),
                                   QStringLiteral("DataType=-13"), QStringLiteral("CodeType=0"),
                                   QStringLiteral("DataVerMajor=10")};

// Closes every message box with detail lines that the message route hands over and keeps
// its caption, main message, detail lines and whether it offered OK alone.
class BoxCloser
{
public:
    struct Shown
    {
        QString caption, message, lines;
        bool okOnly = false;
    };
    // Takes over the recorder's onDialog with a handler that captures this, so the closer must
    // outlive every dialog the recorder may still route. Tests declare it before the module for
    // that reason.
    explicit BoxCloser(MessageRecorder& recorder)
    {
        recorder.onDialog = [this](QObject* dialog) {
            // Any other kind of dialog is answered with OK and not recorded, so the size of shown
            // counts the detail boxes alone.
            auto* box = qobject_cast<TMessageBox*>(dialog);
            if (!box)
                return int(mrOk);
            // The box has to be on screen before its buttons are read: a child of a hidden window
            // reports isVisible() as false, and btnOK would then look hidden in every box.
            box->open();
            Shown s;
            s.caption = box->windowTitle();
            s.message = box->findChild<QLabel*>(QStringLiteral("lblMain"))->text();
            s.lines = box->findChild<QPlainTextEdit*>(QStringLiteral("MessageArea"))->toPlainText();
            auto* right = box->findChild<TxPlButton*>(QStringLiteral("btnCancel"));
            // A box that offers OK alone hides btnOK and turns btnCancel into the OK button, with
            // that caption and modal result 1. All three are checked, because a hidden btnOK by
            // itself would also fit a box that offers only Cancel.
            s.okOnly = !box->findChild<TxPlButton*>(QStringLiteral("btnOK"))->isVisible()
                && right->CaptionA().Caption() == QStringLiteral("OK") && right->ModalResult() == 1;
            shown << s;
            box->reject();
            return box->result();
        };
    }
    QList<Shown> shown;
};

// Tests either call ListLoad and GridFill and work on the hidden module, or go through runModal
// when focus, key captions or the modal result matter. Both ways start from the same four
// catalogue rows.
class DataSentakuBoxTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the folder and the catalogue used below belong to
        // it.
        SystemDbTest::SetUp();
        AppInfo().DataFile = QStringLiteral("qxacc.fdb");
        AppInfo().ZezuroruBlind = 0;
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        // Data set 1 is the current one from the start. A test that wants to see a choice written
        // to DataDir, or not written, has to clear it first, or the comparison with folder 1 would
        // hold without any choice.
        sd.DataDir = folder.DataSetFolder(1);
        sd.USER = Fixture::User();
        // Row 1 is the fixture's corporation at 10.0.0; these rows carry no database.
        setRow(2, QStringLiteral("個人データ"), 2, 10, QStringLiteral("P0002"));
        // Rows 2 and 3 differ from row 1 in their type, and row 4 in its major version, so a row
        // missing from the list points to the one condition that removed it.
        setRow(3, QStringLiteral("医療法人データ"), 3, 10, QStringLiteral("M0003"));
        setRow(4, QStringLiteral("旧版法人データ"), 1, 9, QStringLiteral("C0004"));
    }
    void setRow(int rec, const QString& name, int dataType, int major, const QString& code)
    {
        // This is an UPDATE, so the row with that REC must already be in the catalogue; for an
        // unknown REC nothing changes and no row is added. Code type 1, minor versions 0 and year
        // 2019 are the same for each row set here.
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:N, DATATYPE=:T, CODETYPE=1, VER_MAJOR=:V, VER_MINOR1=0, "
                            "VER_MINOR2=0, DATACODE=:C, NENDO=2019 WHERE REC=:R"),
             {{"N", name}, {"T", dataType}, {"V", major}, {"C", code}, {"R", rec}});
    }
    static TPerfectGrid* grid(TDataSentakuBox& box) { return box.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1")); }
    static QString key(TDataSentakuBox& box, const char* name)
    {
        return box.findChild<QPushButton*>(QLatin1String(name))->text();
    }
    // Grid rows are positions in the filtered list, not catalogue numbers: under the wizard
    // parameters REC 3 stands in grid row 1. The result is -1 when the filter left the record out,
    // so check it before using it as a row.
    static int rowOfRec(TDataSentakuBox& box, int rec)
    {
        for (int r = 0; r < grid(box)->Rows(); ++r)
            if (grid(box)->Cell(r, TDataSentakuBox::colNo) == QString::number(rec))
                return r;
        return -1;
    }
    // Runs the module modally; act runs once the list is shown.
    int runModal(TDataSentakuBox& box, const std::function<void()>& act)
    {
        // The timer is set before Run, since Run does not return until the module closes and act
        // has to fire inside its event loop. With the box as context, the call is dropped if the
        // box is destroyed first.
        QTimer::singleShot(50, &box, [&box, act] {
            QApplication::setActiveWindow(&box);
            // The function keys depend on the list having the focus, so it is given before act
            // reads captions or sends keys.
            grid(box)->setFocus();
            // A failed ASSERT inside act leaves only that lambda. Control comes back here and the
            // Esc below still ends the module, so a failing test does not hang in Run.
            act();
            if (box.isVisible()) // an action that did not close the module leaves by Esc
                QTimer::singleShot(200, &box, [&box] { box.ESCClick(); });
        });
        // The value is how the module was left: the tests here see 1 after a choice, 2 after Esc
        // and 3 when a SyoriType=1 module is closed through its confirmation.
        return box.Run(1);
    }
    QString catalogueFolder(int rec)
    {
        // Trimmed so that blanks around the stored folder name do not count when it is compared
        // with SENTAKUDIR.
        return value(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=:R"), {{"R", rec}}).trimmed();
    }
};

TEST_F(DataSentakuBoxTest, WizardParametersListOnlyTheMatchingDataSets)
{
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    QStringList shown;
    const int result = runModal(box, [&] {
        for (int r = 0; r < grid(box)->Rows(); ++r)
            shown << grid(box)->Cell(r, TDataSentakuBox::colNo);
        // A caption with nothing after the colon is how the module shows a key it does not offer.
        EXPECT_EQ(key(box, "F3"), QStringLiteral("F3:"));
        EXPECT_EQ(key(box, "F12"), QStringLiteral("F12:選択"));
        EXPECT_EQ(key(box, "ESC"), QStringLiteral("ESC:ｷｬﾝｾﾙ"));
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    EXPECT_EQ(box.FJyoken.DATATYPE, -13);
    EXPECT_EQ(box.FJyoken.VERMODE, 1);
    // act only reads and leaves the module open, so the Esc in runModal ends it, which gives 2.
    EXPECT_EQ(result, 2);
}

TEST_F(DataSentakuBoxTest, F12OnARowHandsBackItsFolder)
{
    // Cleared because set-up already put folder 1 here; only a real choice can fill it again.
    SystemDef().DataDir.clear();
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    const int result = runModal(box, [&] {
        const int row = rowOfRec(box, 1);
        ASSERT_GE(row, 0);
        grid(box)->SetCurrentCell(row, 0);
        // The key goes to the grid, which has the focus, and not to the box, so the test also
        // covers the way from the list to the module's F12 action.
        QTest::keyClick(grid(box), Qt::Key_F12);
    });
    EXPECT_EQ(result, 1);
    // A choice writes two places: DataDir gets the full path of the data folder, SENTAKUDIR the
    // folder name as the catalogue holds it.
    EXPECT_EQ(SystemDef().DataDir, folder.DataSetFolder(1));
    EXPECT_EQ(SystemDef().SENTAKUDIR, catalogueFolder(1));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DataSentakuBoxTest, EscHandsBackTheDataSetCurrentAtTheStart)
{
    // A value that is neither empty nor a catalogue folder, so that the check at the end can tell
    // cleared from never touched.
    SystemDef().SENTAKUDIR = QStringLiteral("old");
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    const int result = runModal(box, [&] {
        EXPECT_EQ(grid(box)->CurrentRow(), rowOfRec(box, 1)); // placed on the current data set
        // The cursor is moved to another data set before Esc, to show that leaving this way does
        // not take the row the cursor is on.
        grid(box)->SetCurrentCell(rowOfRec(box, 3), 0);
        QTest::keyClick(grid(box), Qt::Key_Escape);
    });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(SystemDef().DataDir, folder.DataSetFolder(1));
    EXPECT_EQ(SystemDef().SENTAKUDIR, QString());
}

TEST_F(DataSentakuBoxTest, DataSetInUseIsRefusedWithItsStateBox)
{
    TDataInfomation info;
    // Status 2 in the data folder's information marks the set as in use; the catalogue row itself
    // is left as it was.
    info.WriteDataStatus(folder.DataSetFolder(1), 2);
    SystemDef().DataDir.clear();
    BoxCloser closer(messages);
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    bool stayedOpen = false;
    runModal(box, [&] {
        grid(box)->SetCurrentCell(rowOfRec(box, 1), 0);
        box.F12Click();
        // Read inside act, because runModal closes a module that is still open, and after it
        // returns the box is hidden in either case.
        stayedOpen = box.isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(closer.shown.size(), 1);
    const BoxCloser::Shown& shown = closer.shown.first();
    EXPECT_EQ(shown.caption, QStringLiteral("選択データの状態"));
    EXPECT_EQ(shown.message, QStringLiteral("このデータは使用中のため処理が行えません。\n"
                                          "前回、異常終了した場合は情報ボタンを押してデータの状態をクリアして下さい。"));
    EXPECT_TRUE(shown.okOnly);
    const QStringList lines = shown.lines.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("【データフォルダ】"));
    EXPECT_EQ(lines[1], QStringLiteral("　") + folder.DataSetFolder(1));
    EXPECT_EQ(lines[3], QStringLiteral("【オペレータ】"));
    EXPECT_EQ(lines[6], QStringLiteral("【オペレータ名】"));
    EXPECT_EQ(SystemDef().DataDir, QString());
}

TEST_F(DataSentakuBoxTest, F1OpensTheHelpPageOutsideTheWizard)
{
    const auto savedOpener = HtmlHelpOpener;
    QStringList opened;
    // The opener is a global and this lambda holds a reference to a local list, so the saved
    // opener must be put back before the test returns.
    HtmlHelpOpener = [&opened](const QUrl& url) {
        opened << url.toLocalFile();
        return 0;
    };
    SystemDef().HELPDIR = QStringLiteral("/opt/qx/help");
    struct Case { const char* name; QString syoriType; QString caption; QStringList opened; };
    const Case cases[] = {
        {"data selection of the suite", QStringLiteral("SyoriType=1"), QStringLiteral("F1:ヘルプ"),
         {QStringLiteral("/opt/qx/help/zaimu/olm.files/file01.html")}},
        {"the wizard's choice: blank", QStringLiteral("SyoriType=3"), QStringLiteral("F1:"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is shared by both cases through the lambda, and without clearing it the second
        // case would still hold the page opened by the first.
        opened.clear();
        TDataSentakuBox box;
        box.SetParams({c.syoriType});
        QString caption;
        runModal(box, [&] {
            caption = key(box, "F1");
            // F1 is pressed in the wizard case too: its caption is blank there, and the empty list
            // of opened pages proves that the key does nothing either.
            QTest::keyClick(grid(box), Qt::Key_F1);
        });
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(opened, c.opened);
    }
    HtmlHelpOpener = savedOpener;
}

// The hint under the list names only keys the list offers: the suite's selection names F3,
// F5, F6 and F7 and has them; the wizard's, which blanks them, names none of them.
TEST_F(DataSentakuBoxTest, TheHintNamesNoKeyTheListBlanks)
{
    const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n");
    const QString shares = QStringLiteral("共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
    struct Case { const char* name; QString syoriType; QString hint; QStringList keys; };
    // F3 has no caption in either case here, so F5, F6 and F7 are the keys that tell the two
    // apart, along with the middle part of the hint.
    const Case cases[] = {
        {"data selection of the suite", QStringLiteral("SyoriType=1"),
         head + QStringLiteral("空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。\r\n"
                               "選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。\r\n") + shares,
         {QStringLiteral("F3:"), QStringLiteral("F5:ﾃﾞｰﾀ削除"), QStringLiteral("F6:保存"), QStringLiteral("F7:復元")}},
        {"the wizard's choice", QStringLiteral("SyoriType=3"), head + QStringLiteral("空白行は選択できません。\r\n") + shares,
         {QStringLiteral("F3:"), QStringLiteral("F5:"), QStringLiteral("F6:"), QStringLiteral("F7:")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSentakuBox box;
        box.SetParams({c.syoriType});
        QString hint;
        QStringList keys;
        runModal(box, [&] {
            // Brings the captions up to date for the current row before the hint and the keys are
            // read, so both are taken from the same state.
            box.RefreshKeyCaptions();
            hint = box.findChild<QLabel*>(QStringLiteral("HintArea"))->text();
            for (const char* name : {"F3", "F5", "F6", "F7"})
                keys << key(box, name);
        });
        EXPECT_EQ(hint, c.hint);
        EXPECT_EQ(keys, c.keys);
    }
}

// 更新 runs under the progress window, which disables the list's window for its time: the key
// captions after it still follow the list's current row, as before it.
TEST_F(DataSentakuBoxTest, KeyCaptionsFollowTheRowAfterTheListUpdate)
{
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=1")});
    QStringList before, after;
    const auto captions = [&box] {
        QStringList shown;
        for (const char* name : {"F2", "F5", "F6", "F7"})
            shown << key(box, name);
        return shown;
    };
    runModal(box, [&] {
        before = captions();
        // The answer has to be in place before the click, because click() runs the whole update,
        // its question included, before it returns.
        messages.answer(mrYes); // the update's confirmation
        box.findChild<QPushButton*>(QStringLiteral("btnListUpdate"))->click();
        // Read straight after the click, with no refresh and no return to the event loop, so
        // captions left blank by the progress window would show up here.
        after = captions();
    });
    EXPECT_EQ(before, (QStringList{QStringLiteral("F2:コピー"), QStringLiteral("F5:ﾃﾞｰﾀ削除"), QStringLiteral("F6:保存"),
                                   QStringLiteral("F7:復元")}));
    EXPECT_EQ(after, before);
}

TEST_F(DataSentakuBoxTest, TypeOneCloseAsksAndClosesOnlyOnOk)
{
    SystemDef().APPTITLE = QStringLiteral("連動ﾃﾞｰﾀの作成");
    // Answers each confirmation with the box's own buttons: Cancel first, then OK.
    QStringList captions, texts;
    messages.onDialog = [&](QObject* dialog) {
        auto* box = qobject_cast<TMessageBox2*>(dialog);
        if (!box)
            return int(mrOk);
        box->open();
        QStringList shown;
        // Joins the modal results of the visible buttons, for example "1|2" for OK and Cancel, so
        // a missing or additional button changes the text.
        for (const QPushButton* b : box->findChildren<QPushButton*>())
            if (b->isVisible())
                shown << QString::number(b->property("modalResult").toInt());
        captions << shown.join(QLatin1Char('|'));
        texts << box->findChild<QLabel*>(QStringLiteral("Label1"))->text();
        // The captions were appended just above, so size 1 means the first question, which is
        // answered with Cancel. Later ones get OK.
        const QString wanted = captions.size() == 1 ? QStringLiteral("btnButton2") : QStringLiteral("btnButton1");
        box->findChild<QPushButton*>(wanted)->click();
        return box->result();
    };
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=1")});
    bool openAfterCancel = false;
    const int result = runModal(box, [&] {
        // close() asks its question before it returns, so the next line already sees whether
        // Cancel kept the window open.
        box.close(); // the window's close box
        openAfterCancel = box.isVisible();
        if (openAfterCancel)
            box.close();
    });
    EXPECT_TRUE(openAfterCancel);
    EXPECT_EQ(result, 3);
    // One question for each close. A module that closed despite Cancel would skip the second close
    // and leave one entry.
    ASSERT_EQ(captions.size(), 2);
    EXPECT_EQ(captions[0], QStringLiteral("1|2")); // the confirmation kind's own OK and Cancel
    EXPECT_EQ(texts[0], QStringLiteral("連動ﾃﾞｰﾀの作成を終了します。よろしいですか？"));
}

// A lock is kept in three places that have to agree: the list's cell, DATALOCK in the catalogue
// and the status in the data folder's information. The test takes the lock, releases it, then
// tries it against another operator's lock and against a save under way, checking that the refused
// cases leave the recorded status alone.
TEST_F(DataSentakuBoxTest, LockColumnTakesAndReleasesTheOperatorsOwnLockOnly)
{
    TSystemDef& sd = SystemDef();
    sd.OPNAME = QStringLiteral("山田");
    // Closes each state box and keeps its caption and message.
    QStringList boxes;
    messages.onDialog = [&](QObject* dialog) {
        auto* box = qobject_cast<TMessageBox*>(dialog);
        if (!box)
            return int(mrOk);
        // The box is read without being shown and answered with Cancel, so the toggle goes on as
        // if the operator had just closed it.
        boxes << box->CaptionText + QLatin1Char('|') + box->Message;
        return int(mrCancel);
    };
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=0")});
    box.ListLoad();
    box.GridFill(-1);
    ConnectMode = cmClientServer;
    const int row = rowOfRec(box, 1);
    ASSERT_GE(row, 0);
    const QString dataFolder = folder.DataSetFolder(1);
    // Both helpers read the stored state afresh at each call, so they see what the toggle wrote
    // and not what the list shows.
    const auto lockNow = [&] {
        return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")).toInt();
    };
    const auto statusNow = [&] {
        TDataInfomationRec info;
        TDataInfomation().ReadDataInfo(dataFolder, info);
        return int(info.STATUS);
    };

    // Status 0: no information file, and a database the server (one that does not answer here)
    // cannot open: nothing.
    sd.HOSTNAME = QStringLiteral("localhost/1");
    box.ToggleRowLock(row);
    EXPECT_EQ(grid(box)->Cell(row, TDataSentakuBox::colLock), QStringLiteral("0"));
    // From here on the folder has its information, and status 1 is the free state from which a
    // lock can be taken. The same toggle did nothing a moment ago.
    TDataInfomation().WriteDataStatus(dataFolder, 1); // used and closed before

    box.ToggleRowLock(row); // free → locked by this operator (log-in code 10)
    EXPECT_EQ(grid(box)->Cell(row, TDataSentakuBox::colLock), QStringLiteral("10"));
    EXPECT_EQ(lockNow(), 10);
    EXPECT_EQ(statusNow(), 3);

    box.ToggleRowLock(row); // own lock → released
    EXPECT_EQ(grid(box)->Cell(row, TDataSentakuBox::colLock), QStringLiteral("0"));
    EXPECT_EQ(lockNow(), 0);
    // Releasing puts the status back to 1, the value before the lock, so the set can be locked
    // again below.
    EXPECT_EQ(statusNow(), 1);
    EXPECT_TRUE(boxes.isEmpty());

    // Another operator's lock stays and is explained.
    box.ToggleRowLock(row);
    const int me = sd.OPNO;
    // The operator number is changed only while the status is written, so the folder's information
    // names another operator as holder. DATALOCK still holds this operator's 10, so the refusal
    // below has to come from the folder's information.
    sd.OPNO = 10000 * 10000 + 20;
    TDataInfomation().WriteDataStatus(dataFolder, 3);
    sd.OPNO = me;
    box.ToggleRowLock(row);
    EXPECT_EQ(lockNow(), 10);
    EXPECT_EQ(statusNow(), 3);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], QStringLiteral("ロックデータの状態|このデータは違うオペレータによりロックされているため解除は行えません。"));

    // A data set being saved cannot be locked.
    TDataInfomation().WriteDataStatus(dataFolder, 4);
    // The cell is set back to free so that the toggle tries to take a lock. With 10 still in it,
    // the click would count as a release and the saving state would be met on the wrong path.
    grid(box)->SetCell(row, TDataSentakuBox::colLock, QStringLiteral("0"));
    box.ToggleRowLock(row);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], QStringLiteral("選択データの状態|このデータは保存中のため処理が行えません。"));
    EXPECT_EQ(statusNow(), 4);
}

TEST_F(DataSentakuBoxTest, RowMarkedDamagedCannotBeChosen)
{
    exec(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1 WHERE REC=1"));
    SystemDef().DataDir.clear();
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    QString f12;
    bool stayedOpen = false;
    runModal(box, [&] {
        const int row = rowOfRec(box, 1);
        grid(box)->SetCurrentCell(row, 0);
        // Moving the current cell from code is followed by an explicit refresh, so the F12 caption
        // belongs to this row and not to the one before.
        box.RefreshKeyCaptions();
        f12 = key(box, "F12");
        EXPECT_EQ(grid(box)->DrawnRowBackColor(row), QColor(0xFF, 0, 0));
        // The action is called directly although its key is blanked, to show that it refuses the
        // damaged row itself and does not rely on the caption.
        box.F12Click();
        stayedOpen = box.isVisible();
    });
    EXPECT_EQ(f12, QStringLiteral("F12:"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(SystemDef().DataDir, QString());
}

// The keys follow the list's current row whenever the list is the dialog's own focused
// control, also while another window is the active one (a box over it just closed and the
// window system has not given the dialog its activation back yet).
TEST_F(DataSentakuBoxTest, KeysFollowTheRowWhileAnotherWindowIsActive)
{
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=0")});
    QStringList keys;
    runModal(box, [&] {
        grid(box)->SetCurrentCell(rowOfRec(box, 1), 0);
        // A local window, so it is gone when the lambda ends. The module is made active again
        // before that, as runModal then still has to close it.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        box.RefreshKeyCaptions();
        for (const char* name : {"F2", "F5", "F6", "F7"})
            keys << key(box, name);
        QApplication::setActiveWindow(&box);
    });
    EXPECT_EQ(keys, (QStringList{QStringLiteral("F2:コピー"), QStringLiteral("F5:ﾃﾞｰﾀ削除"), QStringLiteral("F6:保存"),
                                 QStringLiteral("F7:復元")}));
}

// A name another tool wrote with bytes that are no Shift_JIS (車, then 85 40): the list still
// loads, the row shows its name with the bytes named and cannot be chosen, and the other row
// is chosen as ever.
TEST_F(DataSentakuBoxTest, ARowWithUnreadableBytesIsMarkedAndTheOthersStayChoosable)
{
    // Cast to OCTETS so that the bytes reach the column as they are; as ordinary text they would
    // have to pass a character set conversion, which has no character for them.
    exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=CAST(:V AS VARCHAR(20) CHARACTER SET OCTETS) WHERE REC=3"),
         {{"V", FbBindValue::Bytes(QByteArray("\x8E\xD4\x85\x40"))}});
    SystemDef().DataDir.clear();
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    QStringList shown;
    QString markedName;
    bool stayedOpen = false;
    const int result = runModal(box, [&] {
        for (int r = 0; r < grid(box)->Rows(); ++r)
            shown << grid(box)->Cell(r, TDataSentakuBox::colNo);
        const int marked = rowOfRec(box, 3);
        ASSERT_GE(marked, 0);
        markedName = grid(box)->Cell(marked, TDataSentakuBox::colName);
        grid(box)->SetCurrentCell(marked, 0);
        // The marked row is tried first and the good row after it in the same run, which shows
        // that the refusal leaves the list usable.
        QTest::keyClick(grid(box), Qt::Key_F12);
        stayedOpen = box.isVisible();
        grid(box)->SetCurrentCell(rowOfRec(box, 1), 0);
        QTest::keyClick(grid(box), Qt::Key_F12);
    });
    EXPECT_EQ(shown, (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // 8E D4 reads as 車. Of the unreadable pair, 85 becomes the replacement character and 40 stays
    // as @, and the note after it names both bytes so that the operator can find them.
    EXPECT_EQ(markedName, QStringLiteral("車\uFFFD@（項目 ENTTEXT のバイト「85 40」は Shift_JIS で読めません。）"));
    EXPECT_TRUE(stayedOpen);
    // The whole list of messages is compared, so this also proves that loading the list and
    // choosing row 1 showed nothing.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("このデータは読み取れない文字を含むため選択できません。\r"
                                                           "項目 ENTTEXT のバイト「85 40」は Shift_JIS で読めません。")});
    EXPECT_EQ(result, 1);
    EXPECT_EQ(SystemDef().DataDir, folder.DataSetFolder(1));
}

TEST_F(DataSentakuBoxTest, OlderDataVersionRowsAreMarkedForUpdate)
{
    TDataSentakuBox box;
    // No conditions are given, so the version 9 row is in the list; the wizard parameters would
    // have filtered it out.
    box.SetParams({QStringLiteral("SyoriType=3")});
    box.ListLoad();
    box.GridFill(-1);
    const int v9 = rowOfRec(box, 4), v10 = rowOfRec(box, 1);
    ASSERT_GE(v9, 0);
    // With false as second argument the check only answers whether the row's data is older: 9.0
    // gives true, 10.0 gives false. The row's update mark stays at 0, as the last line checks.
    EXPECT_TRUE(box.CheckRowVersion(v9, false));
    EXPECT_FALSE(box.CheckRowVersion(v10, false));
    EXPECT_EQ(grid(box)->Cell(v9, TDataSentakuBox::colUpdateLock), QStringLiteral("0")); // untouched
}

TEST_F(DataSentakuBoxTest, HeadingClicksSortAscendingThenDescending)
{
    TDataSentakuBox box;
    box.SetParams({QStringLiteral("SyoriType=3")});
    box.ListLoad();
    box.GridFill(-1);
    // Row -1 stands for the heading. The first click on a column sorts ascending, the next on the
    // same column descending, and a click on another column starts ascending again and takes the
    // arrow off the old heading.
    emit grid(box)->CellClick(-1, 3);
    EXPECT_EQ(box.FSortCol, 3);
    EXPECT_EQ(box.FSortDesc, 0);
    EXPECT_EQ(grid(box)->Heading(3), QStringLiteral("会計年度▲"));
    emit grid(box)->CellClick(-1, 3);
    EXPECT_EQ(box.FSortDesc, 1);
    EXPECT_EQ(grid(box)->Heading(3), QStringLiteral("会計年度▼"));
    emit grid(box)->CellClick(-1, 0);
    EXPECT_EQ(box.FSortCol, 0);
    EXPECT_EQ(box.FSortDesc, 0);
    EXPECT_EQ(grid(box)->Heading(3), QStringLiteral("会計年度"));
}

// The first show scales the form; at the tests' 96 pixels per inch with the operator's font
// equal to the standard one the columns keep their widths, so the period and the name fit.
TEST_F(DataSentakuBoxTest, ShownColumnsKeepTheirWidths)
{
    TDataSentakuBox box;
    box.SetParams(kWizardParams);
    const struct { int col; int width; } cases[] = {
        {TDataSentakuBox::colNo, 56},     {TDataSentakuBox::colCode, 70},   {TDataSentakuBox::colName, 248},
        {TDataSentakuBox::colNendo, 80},  {TDataSentakuBox::colKikan, 180}, {TDataSentakuBox::colFolder, 184},
        {TDataSentakuBox::colVersion, 90}, {TDataSentakuBox::colSharePicture, 32}};
    // The widths are read while the module is shown, since the scaling happens at the first show
    // and a check before it would prove nothing.
    runModal(box, [&] {
        for (const auto& c : cases)
            EXPECT_EQ(grid(box)->ColWidth(c.col), c.width) << c.col;
        EXPECT_TRUE(grid(box)->isColumnHidden(TDataSentakuBox::colLockPicture)); // connection mode 0
        // The texts are measured in the grid's own font. With 4 pixels of padding, the 180 pixel
        // period column leaves 176 for its text and the 56 pixel number column leaves 52.
        const QFontMetrics fm(grid(box)->font());
        // A cell draws its text 2 pixels in from each side.
        EXPECT_LE(fm.horizontalAdvance(QStringLiteral("2019/04/01 ～ 2020/03/31")) + 4,
                  grid(box)->ColWidth(TDataSentakuBox::colKikan));
        EXPECT_LE(fm.horizontalAdvance(QStringLiteral("テスト医療法人データ")) + 4,
                  grid(box)->ColWidth(TDataSentakuBox::colName));
        // Row numbers above 9,999 have five digits, and room is left for six.
        EXPECT_LE(fm.horizontalAdvance(QStringLiteral("120000")) + 4, grid(box)->ColWidth(TDataSentakuBox::colNo));
    });
}

TEST_F(DataSentakuBoxTest, ParametersAndTheirDefaults)
{
    TDataSentakuBox box;
    // An out-of-range processing type is refused with an exception, whereas -1 below is accepted
    // and gives the selection type.
    EXPECT_THROW(box.SetParams({QStringLiteral("SyoriType=6")}), std::runtime_error);
    box.SetParams({QStringLiteral("SyoriType=-1")});
    EXPECT_EQ(box.FSyoriType, syoriSelect);
    box.SetParams({QStringLiteral("ManualFree=1")});
    EXPECT_FALSE(box.FManualFree); // only read with JyokenSet
    EXPECT_EQ(box.FGivenJyoken.JYOKENUSE, 0);
    box.SetParams({QStringLiteral("JyokenSet=1"), QStringLiteral("DataVerMore=9.5"), QStringLiteral("DataVer=8.0"),
                   QStringLiteral("DataVerMajor=10"), QStringLiteral("DataType=x")});
    // Three version parameters are given at once and DataVerMore wins: mode 2 with 9.5, neither
    // the 8.0 of DataVer nor the 10 of DataVerMajor.
    EXPECT_EQ(box.FGivenJyoken.VERMODE, 2);
    EXPECT_EQ(box.FGivenJyoken.DATAVER, QStringLiteral("9.5"));
    // A value that is not a number becomes 0 and raises no error.
    EXPECT_EQ(box.FGivenJyoken.DATATYPE, 0);
    EXPECT_EQ(box.FGivenJyoken.JYOKENUSE, 1);
    box.SetParams({QStringLiteral("SyoriType=5"), QStringLiteral("OnlySA_Syori=Restore"),
                   QStringLiteral("OnlySA_BackupPath=/tmp/x")});
    EXPECT_EQ(box.FOnlySASyori, 1);
    EXPECT_EQ(box.FOnlySABackupPath, QStringLiteral("/tmp/x"));
    box.SetParams({QStringLiteral("FormStyle=7")});
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DataSentakuBoxTest, RegisteredUnderItsModuleId)
{
    // Registration has to run before the form is created, as the id is looked up among the
    // registered modules.
    RegisterSelectionModules();
    std::unique_ptr<QObject> form = CreateModuleForm(QStringLiteral("qmdatasenkaku"));
    ASSERT_NE(form, nullptr);
    // The form comes back as a plain QObject, so both casts are needed: one for the interface
    // through which modules are run, one for the concrete class behind the id.
    EXPECT_NE(dynamic_cast<IModuleForm*>(form.get()), nullptr);
    EXPECT_NE(qobject_cast<TDataSentakuBox*>(form.get()), nullptr);
}

// ---- the filter ----

TDataListRec row(int dataType, int codeType, const QString& name, const QString& code, int major, int minor)
{
    // Fields without a parameter, such as the second minor version and the person in charge, keep
    // the record's defaults.
    TDataListRec r;
    r.DATATYPE = dataType;
    r.CODETYPE = codeType;
    r.ENTTEXT = name;
    r.DATACODE = code;
    r.VER_MAJOR = major;
    r.VER_MINOR1 = minor;
    return r;
}

struct FilterCase {
    const char* name;
    TDataKensakuRec jyoken;
    TDataListRec row;
    bool passes;
};

TDataKensakuRec jyoken(std::function<void(TDataKensakuRec&)> set)
{
    // Starts from a default record and lets the caller set only what its case is about, so a row
    // is refused on the named condition and not on a leftover one.
    TDataKensakuRec j;
    set(j);
    return j;
}

TEST(DataListFilter, Conditions)
{
    // A filler name for the cases in which the name plays no part.
    const QString n = QStringLiteral("ﾃｽﾄ");
    // Versions compare by major first, then minor. As text "10.0" would sort before "9.5", and
    // major times 10 plus minor would make 9.10 and 10.0 both 100; the cases rule out both
    // shortcuts. Names match anywhere, whatever the width or case, while codes match only from the
    // start, whatever the case.
    const FilterCase cases[] = {
        {"-13 admits corporations", jyoken([](auto& j) { j.DATATYPE = -13; }), row(1, 1, n, {}, 10, 0), true},
        {"-13 admits medical corporations", jyoken([](auto& j) { j.DATATYPE = -13; }), row(3, 1, n, {}, 10, 0), true},
        {"-13 refuses individuals", jyoken([](auto& j) { j.DATATYPE = -13; }), row(2, 1, n, {}, 10, 0), false},
        {"-13 refuses free rows", jyoken([](auto& j) { j.DATATYPE = -13; }), row(0, 0, {}, {}, 0, 0), false},
        {"type with any code type", jyoken([](auto& j) { j.DATATYPE = 2; }), row(2, 4, n, {}, 10, 0), true},
        {"type and code type differ", jyoken([](auto& j) { j.DATATYPE = 2; j.CODETYPE = 1; }), row(2, 4, n, {}, 10, 0), false},
        {"name in the other width", jyoken([](auto& j) { j.DATANAME = QStringLiteral("テスト"); }),
         row(1, 1, QStringLiteral("株式会社ﾃｽﾄ"), {}, 10, 0), true},
        {"name in other case", jyoken([](auto& j) { j.DATANAME = QStringLiteral("abc"); }),
         row(1, 1, QStringLiteral("ＡＢＣ商事"), {}, 10, 0), true},
        {"major equal", jyoken([](auto& j) { j.DATAVER = QStringLiteral("10"); j.VERMODE = 1; }), row(1, 1, n, {}, 10, 3), true},
        {"major differs", jyoken([](auto& j) { j.DATAVER = QStringLiteral("10"); j.VERMODE = 1; }), row(1, 1, n, {}, 9, 0), false},
        {"at least 9.5 admits 10.0", jyoken([](auto& j) { j.DATAVER = QStringLiteral("9.5"); j.VERMODE = 2; }),
         row(1, 1, n, {}, 10, 0), true},
        {"at least 9.5 admits 9.6", jyoken([](auto& j) { j.DATAVER = QStringLiteral("9.5"); j.VERMODE = 2; }), row(1, 1, n, {}, 9, 6), true},
        {"at least 9.5 admits 9.5", jyoken([](auto& j) { j.DATAVER = QStringLiteral("9.5"); j.VERMODE = 2; }), row(1, 1, n, {}, 9, 5), true},
        {"at least 9.5 refuses 9.4", jyoken([](auto& j) { j.DATAVER = QStringLiteral("9.5"); j.VERMODE = 2; }), row(1, 1, n, {}, 9, 4), false},
        {"at least 10.0 refuses 9.10", jyoken([](auto& j) { j.DATAVER = QStringLiteral("10.0"); j.VERMODE = 2; }), row(1, 1, n, {}, 9, 10), false},
        {"equal major.minor", jyoken([](auto& j) { j.DATAVER = QStringLiteral("3.0"); }), row(1, 1, n, {}, 3, 0), true},
        {"code prefix ab of AB01", jyoken([](auto& j) { j.DATACODE = QStringLiteral("ab"); }), row(1, 1, n, QStringLiteral("AB01"), 10, 0), true},
        {"code prefix ab of ab", jyoken([](auto& j) { j.DATACODE = QStringLiteral("ab"); }), row(1, 1, n, QStringLiteral("ab"), 10, 0), true},
        {"code prefix ab of xAB", jyoken([](auto& j) { j.DATACODE = QStringLiteral("ab"); }), row(1, 1, n, QStringLiteral("xAB"), 10, 0), false},
        {"code longer than the row's", jyoken([](auto& j) { j.DATACODE = QStringLiteral("AB0"); }), row(1, 1, n, QStringLiteral("AB"), 10, 0), false},
        {"person in charge", jyoken([](auto& j) { j.TANTO = 20; }), row(1, 1, n, {}, 10, 0), false},
    };
    for (const FilterCase& c : cases) {
        // Puts the case's name into a failure message. As the check below is an EXPECT, the
        // remaining cases still run after one fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DataListRowPasses(c.jyoken, c.row), c.passes);
    }
}

} // namespace
