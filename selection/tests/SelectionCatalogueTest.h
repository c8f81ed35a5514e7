#pragma once
// For the tests of the data-selection module's catalogue operations: the fixture catalogue
// with operator 10 logged on as an administrator, data set 1 at rest in row 1 and row 2 a
// free row with a folder of its own; the module opened on it and its rows chosen by number.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

#include "core/TAppInfoRec.h"
#include "core/TDataInfomation.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/TDataSentakuBox.h"
#include "tools/testsupport/SystemDbTest.h"
#include "tools/fixture/Fixture.h"

class SelectionCatalogueTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        AppInfo().DataFile = QStringLiteral("qxacc.fdb");
        TSystemDef& sd = SystemDef();
        sd.DATAROOT = folder.Root();
        sd.USER = Fixture::User();
        sd.OPNO = 100000010;
        sd.LOGINCODE = 10;
        sd.OPNAME = QStringLiteral("山田太郎");
        sd.JOBLEVEL = 9;
        source = folder.DataSetFolder(1);
        target = folder.SysDir() + QStringLiteral("/0002");
        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=2"), {{"P", target}});
        TDataInfomation info;
        TDataInfomationRec rec;
        ASSERT_TRUE(info.ReadDataBaseInfo(source, rec));
        rec.STATUS = 1;
        info.WriteIniFile(source, QString(), rec);
    }

    // The program's work folders in the test's folder; the path of a save folder beside them.
    QString useWorkFolders()
    {
        TSystemDef& sd = SystemDef();
        sd.TEMPDIR = folder.Root() + QStringLiteral("/temp");
        sd.SVBACKUPDIR = folder.Root() + QStringLiteral("/svtemp");
        QDir().mkpath(sd.TEMPDIR);
        QDir().mkpath(sd.SVBACKUPDIR);
        return folder.Root() + QStringLiteral("/usb");
    }

    static std::unique_ptr<TDataSentakuBox> openModule(const QStringList& params)
    {
        auto module = std::make_unique<TDataSentakuBox>();
        module->SetParams(params);
        reloadList(*module);
        return module;
    }
    // The list read again from the catalogue and the grid filled anew.
    static void reloadList(TDataSentakuBox& module)
    {
        module.ListLoad();
        module.GridFill(-1);
    }
    static TPerfectGrid* gridOf(TDataSentakuBox& module)
    {
        return module.findChild<TPerfectGrid*>(QStringLiteral("PerfectGrid1"));
    }
    // Makes the row of the catalogue row rec (a distributed set: its child number) current.
    static void selectRow(TDataSentakuBox& module, int rec, int child = 0)
    {
        TPerfectGrid* grid = gridOf(module);
        for (int r = 0; r < grid->Rows(); ++r) {
            const TDataListRec* row = module.GetRowRecord(r);
            if (row && row->REC == rec && row->ROWNO == child) {
                grid->SetCurrentCell(r, 0);
                return;
            }
        }
        ADD_FAILURE() << "no row " << rec << "/" << child;
    }
    // F2 on catalogue row `from`, then F2 on row `to`: the paste's result.
    static bool copyAndPaste(TDataSentakuBox& module, int from, int to)
    {
        selectRow(module, from);
        module.FCopyMode = 1;
        module.DataCopyPaste();
        selectRow(module, to);
        module.FCopyMode = 0;
        const bool pasted = module.DataCopyPaste();
        module.FCopySrcPath.clear();
        return pasted;
    }
    static int status(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataInfo(dataFolder, rec);
        return rec.STATUS;
    }
    static QString shougou(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        TDataInfomation().ReadDataBaseInfo(dataFolder, rec);
        return rec.SHOUGOU;
    }

    // A data set's files copied into another folder, as an operator copies one in by hand.
    static void copyDataSetFiles(const QString& from, const QString& to)
    {
        ASSERT_TRUE(QDir().mkpath(to));
        for (const QString& name : QDir(from).entryList(QDir::Files))
            ASSERT_TRUE(QFile::copy(from + u'/' + name, to + u'/' + name));
    }

    // For a child run of a test (a kill or a race): this test's system database, data root and
    // work folder, and the folder with the backup an F7 of the child restores from.
    static QProcessEnvironment childEnvironment(const QString& backupFolder)
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_KILL_SYSDIR"), SystemDef().SYSDIR);
        env.insert(QStringLiteral("QX_KILL_ROOT"), SystemDef().DATAROOT);
        env.insert(QStringLiteral("QX_KILL_TEMP"), SystemDef().TEMPDIR);
        env.insert(QStringLiteral("QX_KILL_BACKUP"), backupFolder);
        return env;
    }
    // In the child: the parent's system database, data root and work folder (childEnvironment).
    void useParentsSystem()
    {
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = qEnvironmentVariable("QX_KILL_SYSDIR");
        sd.DATAROOT = qEnvironmentVariable("QX_KILL_ROOT");
        sd.TEMPDIR = qEnvironmentVariable("QX_KILL_TEMP");
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }

    QString source; // data set 1
    QString target; // the free row 2's folder
};
