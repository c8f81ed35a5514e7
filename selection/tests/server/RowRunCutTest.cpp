// F3 and paste into a free row through a server of the test's own, cut at their steps: every
// lock the run takes names it, so the next start frees the row and removes what the cut run
// made there, and another operator's F7 into the row goes ahead. F3 over a folder that already
// holds a data set is refused and leaves that data set as it was.
#include <QDir>
#include <QFile>

#include "core/FolderUtils.h"
#include "core/Hooks.h"
#include "platform/text/FaultSeam.h"
#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

const QString kRowFreedText = QStringLiteral("中断された貼り付けまたは復元のデータロックを解除しました。");
const QString kNewSetFreedText = QStringLiteral("中断された新規データ作成のデータロックを解除しました。");

class RowRunCutTest : public OwnServerCatalogueTest
{
protected:
    void TearDown() override
    {
        StartModuleHook = nullptr;
        OwnServerCatalogueTest::TearDown();
    }
    // F3 on row 2 with a wizard that is killed while it is up (FaultPoint "wizard-up").
    static void newData()
    {
        StartModuleHook = [](const QString&, int, const QString&) {
            FaultPoint("wizard-up");
            return 2;
        };
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 2);
        module->NewDataCreate();
    }
    // F2 on row 1, then F2 on row 2.
    static void paste()
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        module->FCopyMode = 1;
        module->DataCopyPaste();
        selectRow(*module, 2);
        module->FCopyMode = 0;
        module->DataCopyPaste();
    }
    QString rowLock() { return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")); }
};

// In the child: F3 or the paste (QX_CUT_ROAD) into row 2 through QX_CUT_HOST, killed at the point.
TEST_F(RowRunCutTest, ChildCuts)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a cut test";
    useParentsServer();
    messages.onDialog = [](QObject*) { return int(mrOk); };
    if (qEnvironmentVariable("QX_CUT_ROAD") == QStringLiteral("new"))
        newData();
    else
        paste();
    ADD_FAILURE() << "the run was not cut";
}

TEST_F(RowRunCutTest, ACutRunsLockAndWorkGoAtTheNextStartAndAnotherOperatorsF7GoesAhead)
{
    struct Case
    {
        const char* name;
        const char* road;
        const char* point;
        bool pastedKept; // the paste's catalogue row was written: its data set stays
    };
    const Case cases[] = {
        {"F3 killed as it holds the row", "new", "new-data-held", false},
        {"F3 killed while the wizard is up", "new", "wizard-up", false},
        {"paste killed as it holds the row", "paste", "server-paste-held", false},
        {"paste killed after its copy", "paste", "server-paste-copied", false},
        {"paste killed after its catalogue row", "paste", "server-paste-finished", true},
    };
    if (!server)
        GTEST_SKIP();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("RowRunCutTest.ChildCuts"), c.point,
                                  cutChildEnvironment({{QStringLiteral("QX_CUT_ROAD"), QString::fromLatin1(c.road)}}), &output))
            << output.toStdString();
        reconnect();
        EXPECT_EQ(rowLock(), QStringLiteral("10")); // what the kill left

        // The next start.
        messages.shown.clear();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        // A cut F3 is told as the new data set it was, a cut paste as a paste.
        const bool newSet = qstrcmp(c.road, "new") == 0;
        EXPECT_TRUE(messages.contains(newSet ? kNewSetFreedText : kRowFreedText)) << messages.texts().join(u'|').toStdString();
        EXPECT_FALSE(messages.contains(newSet ? kRowFreedText : kNewSetFreedText)) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNLOCK:'")), QStringLiteral("0"));
        EXPECT_EQ(QFile::exists(target + QStringLiteral("/qxacc.fdb")), c.pastedKept);
        if (c.pastedKept) {
            EXPECT_EQ(contents(target), contents(source));
            EXPECT_NE(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), QString());
        } else {
            EXPECT_FALSE(QDir(target).exists());
        }
        EXPECT_EQ(entries(SystemDef().SVBACKUPDIR), QStringList());
        module.reset();

        // Another operator's F7 into the row.
        TSystemDef& sd = SystemDef();
        sd.LOGINCODE = 11;
        sd.OPNO = 100000011;
        messages.shown.clear();
        EXPECT_EQ(f7(2), 1) << messages.texts().join(u'|').toStdString();
        EXPECT_FALSE(contents(target).isEmpty());
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        sd.LOGINCODE = 10;
        sd.OPNO = 100000010;

        // Row 2 free again for the next case.
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='', DATACODE='', SHOUGOU='' WHERE REC=2"));
        ASSERT_TRUE(fnRemoveDirectory(target, false, false));
    }
}

// F3 on the free row 2 whose folder holds a data set (copied in, its row lost): refused with a
// box that names the data set, the wizard not started, the row not locked, the data set as it was.
TEST_F(RowRunCutTest, NewDataOverAFolderThatHoldsADataSetIsRefusedUnderEveryNameOfThisComputer)
{
    if (!server)
        GTEST_SKIP();
    copyDataSetFiles(source, target);
    // The database's own header changes with every attach (the refusal reads the data set to
    // name it): its contents stand for it, the other files by their bytes.
    const auto filesBesideTheDatabase = [this] {
        return FolderHashes(target).filter(QRegularExpression(QStringLiteral("^(?!qxacc\\.fdb )")));
    };
    const QString contentsBefore = contents(target);
    const QString company = contentsBefore.section(u'/', 0, 0);
    const QStringList before = filesBesideTheDatabase();
    ASSERT_FALSE(before.isEmpty());
    QString caption, message;
    QStringList lines;
    messages.onDialog = [&](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog)) {
            caption = box->CaptionText;
            message = box->Message;
            lines = box->MemoLines;
        }
        return int(mrOk);
    };
    bool wizardStarted = false;
    StartModuleHook = [&](const QString&, int, const QString&) {
        wizardStarted = true;
        return 2;
    };
    for (const QString& host : serverHostsOfThisComputer()) {
        SCOPED_TRACE(host.toStdString());
        useServer(folder.SysDir(), host, server->Password());
        caption.clear();
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 2);
        module->NewDataCreate();
        EXPECT_FALSE(wizardStarted);
        EXPECT_EQ(caption, QStringLiteral("新規作成"));
        EXPECT_EQ(message, QStringLiteral("このフォルダには既に会計データがあるため、新規作成は行えません。"));
        EXPECT_TRUE(lines.contains(QStringLiteral("　") + target)) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.contains(QStringLiteral("　") + company)) << lines.join(u'|').toStdString();
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(filesBesideTheDatabase(), before);
        EXPECT_EQ(contents(target), contentsBefore);
    }
}

} // namespace
