// The file and folder choice dialogs: the remembered folders of history.ini, the write
// check with its documents-folder way out, and the default-place choice.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/IniUtils.h"
#include "core/TSystemDef.h"
#include "selection/TFileOperationBox.h"
#include "selection/TFileOperationBoxEx1.h"
#include "tools/testsupport/MessageRecorder.h"
#include "ui/controls/TxPlButton.h"

namespace {

// Runs the dialogs against real folders in a temporary directory: a test sets the public fields,
// calls Setup to fill the folder list, opens the dialog and presses controls found by object name.
// One history.ini below SystemDef().INIDIR carries the state: writeHistory seeds it, the dialog
// reads and rewrites it, and historyLines reads the outcome back. Message boxes go through the
// recorder, so an answer has to be given before the press that asks the question.
class FileOperationBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so nothing is written below
        // an invalid path.
        ASSERT_TRUE(dir.isValid());
        // The reset comes before the assignment, so that it cannot undo the path set next.
        ResetSystemDef();
        SystemDef().INIDIR = dir.filePath(QStringLiteral("ini"));
    }
    QString place(int n) const
    {
        const QString p = dir.filePath(QStringLiteral("place%1").arg(n));
        // The folder is created as well as named, so it passes the write check; asking for the
        // same number again gives the same path.
        QDir().mkpath(p);
        return p;
    }
    QString histPath() const { return SystemDef().INIDIR + QStringLiteral("/history.ini"); }
    void writeHistory(const QStringList& folders) const
    {
        QStringList lines;
        // Entries are numbered from 1 and in list order, so folders[0] becomes HIST1, the newest.
        for (int i = 0; i < folders.size(); ++i)
            lines << QStringLiteral("HIST%1=%2").arg(i + 1).arg(folders[i]);
        QDir().mkpath(SystemDef().INIDIR);
        // ASSERT leaves only this helper, not the test that called it. An empty list has to clear
        // the section: the third case of the first test follows two that leave eight entries.
        ASSERT_TRUE(fnWriteIniSection(histPath(), QStringLiteral("DataBackFolder"), lines.join(QStringLiteral("\r\n"))));
    }
    QStringList historyLines() const
    {
        // Skipping empty parts makes an empty section an empty list, not a list with one empty
        // line.
        return fnReadIniSection(histPath(), QStringLiteral("DataBackFolder")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The data-selection module's save choice.
    static void prepare(TFileOperationBox& box, const QString& defaultFolder)
    {
        box.Mode = 3;
        box.UseHistory = 1;
        box.HistFolder = SystemDef().INIDIR;
        box.HistFile = QStringLiteral("history.ini");
        box.HistSection = QStringLiteral("DataBackFolder");
        box.DefaultFolder = defaultFolder;
        // Setup comes last because it fills the list from the fields above; tests read the list
        // before the dialog is opened.
        box.Setup(1);
    }
    static QComboBox* list(TFileOperationBox& box) { return box.findChild<QComboBox*>(QStringLiteral("cmbFileSelect")); }
    static void ok(TFileOperationBox& box) { box.findChild<TxPlButton*>(QStringLiteral("btnOK"))->Click(); }

    QTemporaryDir dir;
    MessageRecorder messages;
};

TEST_F(FileOperationBoxTest, ChosenFolderGoesFirstWithoutDuplicatesAndANinthDropsTheOldest)
{
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << place(i);
    struct Case { const char* name; QStringList before; int choose; QString defaultFolder; QStringList after; };
    // choose is an index into the offered list, which has the default folder after the remembered
    // ones. With eight remembered, index 8 is place(9); index 4 is place(5), which moves to the
    // front while the others keep their order.
    const Case cases[] = {
        {"a ninth folder drops the oldest", eight, 8, place(9),
         {place(9), place(1), place(2), place(3), place(4), place(5), place(6), place(7)}},
        {"a remembered folder moves to the front", eight, 4, place(1),
         {place(5), place(1), place(2), place(3), place(4), place(6), place(7), place(8)}},
        {"the first history entry", {}, 0, place(3), {place(3)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten for each case, since the OK press of the case before changed the file.
        writeHistory(c.before);
        TFileOperationBox box;
        prepare(box, c.defaultFolder);
        // open() returns at once, where exec() would wait for a user.
        box.open();
        list(box)->setCurrentIndex(c.choose);
        ok(box);
        EXPECT_EQ(box.result(), 1);
        EXPECT_EQ(box.ResultPath, c.after.first());
        QStringList expected;
        // Building the whole lines checks the numbering too: it must run from HIST1 without gaps.
        for (int i = 0; i < c.after.size(); ++i)
            expected << QStringLiteral("HIST%1=%2").arg(i + 1).arg(c.after[i]);
        EXPECT_EQ(historyLines(), expected);
    }
}

TEST_F(FileOperationBoxTest, HistoryIsOfferedNewestFirstThenTheDefaultFolder)
{
    writeHistory({place(2), place(1)});
    TFileOperationBox box;
    prepare(box, place(7));
    QStringList items;
    for (int i = 0; i < list(box)->count(); ++i)
        items << list(box)->itemText(i);
    EXPECT_EQ(items, (QStringList{place(2), place(1), place(7)}));
    EXPECT_EQ(list(box)->currentIndex(), 0);

    TFileOperationBox without; // no history file named: only the default folder
    without.Mode = 3;
    without.DefaultFolder = place(7);
    without.Setup(1);
    EXPECT_EQ(list(without)->count(), 1);
    EXPECT_EQ(list(without)->itemText(0), place(7));
}

TEST_F(FileOperationBoxTest, HistoryDeleteKeepsTheCurrentFolderAlone)
{
    writeHistory({place(1), place(2), place(3)});
    TFileOperationBox box;
    prepare(box, place(1));
    // Index 1 is place(2), neither the first entry nor the default folder, so keeping either of
    // those by mistake would show.
    list(box)->setCurrentIndex(1);
    // Given before the click, because the question is asked and answered before click() returns.
    messages.answer(mrOk);
    box.findChild<QPushButton*>(QStringLiteral("btnHistDelete"))->click();
    EXPECT_TRUE(messages.contains(QStringLiteral("履歴を削除します。よろしいですか？")));
    EXPECT_EQ(list(box)->count(), 1);
    EXPECT_EQ(list(box)->currentText(), place(2));
    EXPECT_EQ(historyLines(), QStringList{QStringLiteral("HIST1=") + place(2)});
}

TEST_F(FileOperationBoxTest, FolderThisUserCannotWriteOffersTheDocumentsFolder)
{
    // No account can create a folder below a plain file, whereas permission bits would not stop a
    // test run as root.
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = blocker.fileName() + QStringLiteral("/save"); // below a plain file
    struct Case { const char* name; int answer; bool closed; };
    const Case cases[] = {{"no keeps the dialog open", mrNo, false}, {"yes takes the documents folder", mrYes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFileOperationBox box;
        prepare(box, unwritable);
        box.open();
        messages.answer(c.answer);
        ok(box);
        EXPECT_EQ(!box.isVisible(), c.closed);
        EXPECT_TRUE(messages.contains(QStringLiteral("代わりに［ドキュメント］フォルダに保存しますか？")));
        // The documents folder depends on the account running the test, so only the move away from
        // the refused path is checked.
        if (c.closed) {
            EXPECT_NE(box.ResultPath, unwritable);
        }
    }
}

TEST_F(FileOperationBoxTest, FileModeNeedsAFileName)
{
    TFileOperationBox box;
    box.Mode = 1;
    box.DefaultFolder = place(1);
    box.Setup(1);
    box.open();
    ok(box);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(messages.contains(QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r")));
    // The blanks around the name are dropped before it is joined to the folder, giving
    // place(1)/qxacc.fbk.
    box.findChild<QLineEdit*>(QStringLiteral("txtFileName"))->setText(QStringLiteral(" qxacc.fbk "));
    ok(box);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.ResultPath, place(1) + QStringLiteral("/qxacc.fbk"));
}

TEST_F(FileOperationBoxTest, DefaultPlaceClosesWithoutAnyCheck)
{
    TFileOperationBoxEx1 box;
    box.Mode = 2;
    box.Setup(1); // no folder offered at all
    box.open();
    // This choice switches the folder list off, so OK succeeds although the list has nothing to
    // offer.
    box.SelectChoice(2);
    EXPECT_FALSE(list(box)->isEnabled());
    ok(box);
    EXPECT_EQ(box.result(), 1);
    EXPECT_EQ(box.Choice, 2);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
