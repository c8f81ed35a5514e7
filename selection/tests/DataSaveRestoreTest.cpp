// Saving a data set of the data-selection module into a folder and restoring it into
// another row, on the fixture catalogue.
#include <QDir>
#include <QFile>

#include <memory>

#include "core/TAppInfoRec.h"
#include "core/TDataInfomation.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/BackupWorkerRun.h"
#include "selection/TDataSentakuBox.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

class DataSaveRestoreTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        AppInfo().DataFile = QStringLiteral("qxacc.fdb");
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        sd.USER = QStringLiteral("SYSDBA");
        sd.OPNO = 100000010;
        sd.LOGINCODE = 10;
        sd.JOBLEVEL = 9;
        QDir().mkpath(sd.TEMPDIR);
        source = folder.DataSetFolder(1);
        target = folder.SysDir() + QStringLiteral("/0002");
        backupFolder = folder.Root() + QStringLiteral("/usb");
        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=2"), {{"P", target}});
        module = std::make_unique<TDataSentakuBox>();
        module->SetParams({QStringLiteral("SyoriType=0")});
        module->ListLoad();
        module->GridFill(-1);
    }
    void TearDown() override
    {
        module.reset();
        SystemDbTest::TearDown();
    }
    void selectRec(int rec)
    {
        auto* grid = module->findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
        for (int r = 0; r < grid->Rows(); ++r)
            if (grid->Cell(r, TDataSentakuBox::colNo) == QString::number(rec))
                grid->SetCurrentCell(r, 0);
    }
    static TDataInfomationRec databaseInfo(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataBaseInfo(dataFolder, rec);
        return rec;
    }

    QString source, target, backupFolder;
    std::unique_ptr<TDataSentakuBox> module;
};

TEST_F(DataSaveRestoreTest, SavedDataSetRestoresIntoAFreeRowAsItWas)
{
#ifndef QX_HAS_BACKUP_WORKER
    GTEST_SKIP() << "the backup and restore worker is not on this branch yet";
#else
    selectRec(1);
    ASSERT_EQ(module->DataHozon(backupFolder), 1);
    ASSERT_TRUE(QFile::exists(backupFolder + QStringLiteral("/qxacc.fbk")));
    EXPECT_EQ(QDir(backupFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("qxacc.fbk")});

    selectRec(2);
    ASSERT_EQ(module->DataFukugen(backupFolder), 1);
    const TDataInfomationRec saved = databaseInfo(source), restored = databaseInfo(target);
    EXPECT_EQ(restored.SHOUGOU, saved.SHOUGOU);
    EXPECT_EQ(restored.KISHU, saved.KISHU);
    EXPECT_EQ(restored.SIWAKE, saved.SIWAKE);
    EXPECT_EQ(restored.TOTALSIWAKE, saved.TOTALSIWAKE);
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")), saved.DATALISTNAME);
    TDataInfomationRec state;
    TDataInfomation().ReadDataInfo(target, state);
    EXPECT_EQ(state.STATUS, 1);
    // The operator's backup keeps its zone block; only the work copy loses it.
    TBackupRestoreThread zone(true);
    EXPECT_TRUE(zone.ReadZoneInfo(backupFolder + QStringLiteral("/qxacc.fbk"), false));
    EXPECT_EQ(zone.SHOUGOU, saved.SHOUGOU);
#endif
}

TEST_F(DataSaveRestoreTest, RestoreFromAFolderWithoutABackupNamesTheFileAndChangesNothing)
{
    QDir().mkpath(backupFolder);
    selectRec(2);
    EXPECT_EQ(module->DataFukugen(backupFolder), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("この場所には、バックアップファイル(qxacc.fbk)がありませんでした。")));
    EXPECT_FALSE(QFile::exists(target + QStringLiteral("/qxacc.fdb")));
    EXPECT_EQ(value(QStringLiteral("SELECT COALESCE(ENTTEXT, '') FROM DATALIST WHERE REC=2")), QString());
}

TEST_F(DataSaveRestoreTest, SaveIntoTheTemporaryFolderIsRefused)
{
    selectRec(1);
    EXPECT_EQ(module->DataHozon(SystemDef().TEMPDIR), 0);
    EXPECT_TRUE(messages.contains(QStringLiteral("このフォルダは選択出来ません。他の場所を選んで下さい。")));
    EXPECT_FALSE(QFile::exists(SystemDef().TEMPDIR + QStringLiteral("/qxacc.fbk")));
}

} // namespace
