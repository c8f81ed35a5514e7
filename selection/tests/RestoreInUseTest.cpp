// F7 while another program attaches to the row's data set after the restore's own check of who
// is attached: the engine refuses the restore's shutdown before the swap, and the operator is
// told as the check tells it, in no other box; nothing of the set changes.
#include <QFile>

#include <sys/stat.h>

#include "selection/tests/SelectionCatalogueTest.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/GatedChild.h"
#include "ui/dialogs/TMessageBox.h"

namespace {

const QString kInUseTold = QStringLiteral("このデータは、他のオペレータが使用中のため復元処理を行うことが出来ません。\r"
                                          "データベースの復元処理を中止しました。");

class RestoreInUseTest : public SelectionCatalogueTest
{
protected:
    void SetUp() override
    {
        SelectionCatalogueTest::SetUp();
        backupFolder = useWorkFolders();
    }
    // Every box shown: through the message hook and as a message dialog.
    QStringList told() const { return messages.texts() + boxes; }

    QString backupFolder;
    QStringList boxes;
};

// In the child: F7 on row 1 from the parent's backup, on the parent's catalogue and data sets,
// paused where QX_FAULT_PAUSE says while the parent attaches another program to the set.
TEST_F(RestoreInUseTest, F7Child)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a race test";
    ASSERT_NO_FATAL_FAILURE(useParentsSystem());
    messages.onDialog = [this](QObject* dialog) {
        if (auto* box = qobject_cast<TMessageBox*>(dialog))
            boxes << box->Message;
        return int(mrOk);
    };
    auto module = openModule({QStringLiteral("SyoriType=0")});
    selectRow(*module, 1);
    EXPECT_NE(module->DataFukugen(qEnvironmentVariable("QX_KILL_BACKUP")), 1);
    const QStringList shown = told();
    EXPECT_EQ(shown.filter(kInUseTold).size(), 1) << shown.join(u'|').toStdString();
    EXPECT_EQ(shown.filter(QStringLiteral("データベースのリストアに失敗しました。")), QStringList()) << shown.join(u'|').toStdString();
}

// A program that attaches once F7's check has passed and its restore is written beside the set,
// before the set is shut down for the swap: F7 is refused as one attached before it, and the set
// is as it was: its files, its database (the same file, its company, online), no work file, its
// row free.
TEST_F(RestoreInUseTest, AProgramAttachingBeforeTheShutdownIsToldAsInUseAndNothingChanges)
{
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        ASSERT_EQ(module->DataHozon(backupFolder), 1);
    }
    const QString database = source + QStringLiteral("/qxacc.fdb");
    const QStringList filesBefore = TreeHashesBesideDatabases({source});
    const QString company = shougou(source);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &st), 0);
    const ino_t inode = st.st_ino;

    QProcessEnvironment env = childEnvironment(backupFolder);
    env.insert(QStringLiteral("QX_FAULT_PAUSE"), QStringLiteral("restore-written"));
    d->IBDatabaseDAT.Close(); // this program's own attachment is another program's to the child
    GatedChild child(QStringLiteral("RestoreInUseTest.F7Child"), env);
    ASSERT_TRUE(child.PausedAt("restore-written")) << child.Output().constData();
    AttachmentHolder other(database, QString());
    ASSERT_TRUE(other.Holding()) << other.Output().constData();
    ASSERT_TRUE(child.Release());
    const ChildEnd end = child.Finished();
    EXPECT_TRUE(end.ended && end.signal == 0 && end.exitCode == 0) << end.output.toStdString();
    other.Kill();

    EXPECT_EQ(TreeHashesBesideDatabases({source}).join(u'\n').toStdString(), filesBefore.join(u'\n').toStdString());
    ASSERT_EQ(::stat(QFile::encodeName(database).constData(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(shougou(source), company);
    EXPECT_TRUE(DataSetOpens(source));
    EXPECT_EQ(CutRestoreLeftovers(source), QStringList());
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUN'")), QStringLiteral("0"));
}

} // namespace
