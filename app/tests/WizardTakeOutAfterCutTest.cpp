// The program's automatic take-out of a shared data set (the automation ticked) after a take-out
// of the same set on this computer was cut (the program killed) at one of its holds or after its
// copy: what the gone run left is given back first, as the data selection's list read does, so
// the set is taken out without the list being opened, and every database is online after.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/DataConnection.h"
#include "app/tests/AppTestApp.h"
#include "core/AppGlobals.h"
#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/TDataSentakuListCtl.h"
#include "core/TSharedRoots.h"
#include "tools/fixture/CrashChild.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/testsupport/SystemDbTest.h"
#include "ui/dialogs/TxAnimeProgressDialog.h"

namespace {

// Which copy of the set a folder holds: told by a mark file that goes with the set's files.
QString takeOutMarkOf(const QString& folder)
{
    return JoinPath(folder, QStringLiteral("qxacc.mark"));
}

QByteArray takeOutMarkIn(const QString& folder)
{
    QFile f(takeOutMarkOf(folder));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

class WizardTakeOutAfterCut : public SystemDbTest
{
protected:
    void SetUp() override
    {
        TestApp();
        SystemDbTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        const bool child = IsCrashChild();
        if (child) { // the parent's system and shared root
            SystemDef().SYSDIR = qEnvironmentVariable("QX_TAKEOUT_SYSDIR");
            AddSafeDirectoryRoot(SystemDef().SYSDIR);
            d->IBDatabaseDEF.Close();
            ASSERT_TRUE(d->fnAccDefConnected(QString()));
        }
        const QString base = child ? qEnvironmentVariable("QX_TAKEOUT_BASE") : folder.Root() + QStringLiteral("/nas");
        SystemDef().INIFILE = QFileInfo(base).path() + QStringLiteral("/settings.ini");
        area = JoinPath(JoinPath(base, ShareDirName), QStringLiteral("sv0001"));
        if (child)
            return;
        QDir().mkpath(JoinPath(base, ShareDirName));
        QString letter;
        ASSERT_TRUE(AddSharedRoot(base, letter));
    }
    // Row 50 as the list reads it.
    TDataSentakuRec row50()
    {
        TDataSentakuListCtl list;
        list.Execute(0, 1, false, QString());
        for (const TDataSentakuRec& r : list.FDataList)
            if (r.REC == 50)
                return r;
        ADD_FAILURE() << "no row 50";
        return {};
    }
    void sharedSet()
    {
        QDir().mkpath(area);
        ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), JoinPath(area, DataDbFileName)));
        QFile mark(takeOutMarkOf(area));
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly) && mark.write("shared v0") == 9);
        mark.close();
        TDataInfomationRec rec;
        rec.DATALISTNAME = rec.SHOUGOU = QStringLiteral("共有会社");
        TDataInfomation().WriteIniFile(area, QString(), rec);
        exec(QStringLiteral("UPDATE DATALIST SET NETDRIVE=1, PASNAME=:P, KYOYULOCK=0, ENTTEXT='共有会社' WHERE REC=50"),
             {{"P", area}});
    }

    QString area;
};

// In the child: the take-out of row 50, as the data selection asks it.
TEST_F(WizardTakeOutAfterCut, CrashChildTakesOut)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    TDataSentakuRec r = row50();
    EXPECT_EQ(TDataSentakuListCtl().KyoyuDataGetCheck(r, 0), 1);
}

TEST_F(WizardTakeOutAfterCut, TheAutomaticTakeOutGivesBackWhatTheCutRunLeftAndGoesAhead)
{
    struct Case
    {
        const char* name;
        const char* point;
    };
    const Case cases[] = {
        {"the working copy held", "gate-shut-down"},
        {"the shared area held", "area-gate-shut-down"},
        {"the shared copy copied", "take-out-copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sharedSet();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_TAKEOUT_SYSDIR"), folder.SysDir());
        env.insert(QStringLiteral("QX_TAKEOUT_BASE"), folder.Root() + QStringLiteral("/nas"));
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("WizardTakeOutAfterCut.CrashChildTakesOut"), c.point, env, &output))
            << output.toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=50")), QString::number(SystemDef().LOGINCODE)); // the cut run's

        // The next start's automatic take-out, the list not opened.
        const QString local = row50().DATAPATH;
        SystemDef().DataDir = local;
        messages.shown.clear();
        {
            TxAnimeProgressDialog progress;
            DataConnection connection(progress, nullptr, 0, QString());
            EXPECT_EQ(connection.ReceiveShareData(true), 1) << messages.texts().join(u'|').toStdString();
        }
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(takeOutMarkIn(local), QByteArray("shared v0"));
        EXPECT_EQ(value(QStringLiteral("SELECT KYOYULOCK || '|' || DATALOCK FROM DATALIST WHERE REC=50")), QStringLiteral("1|0"));
        TDataInfomationRec shared;
        TDataInfomation().ReadDataInfo(area, shared);
        EXPECT_EQ(shared.SHARE_STATUS, 2);
        EXPECT_EQ(shared.SHARE_HOLDER, TDataInfomation::ShareHolder(local));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNHOLD:' OR SCODE STARTING WITH 'RUNLOCK:'")),
                  QStringLiteral("0"));
        for (const QString& set : {area, local})
            EXPECT_TRUE(DataSetOpens(set)) << set.toStdString();

        exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=0 WHERE REC=50"));
        ASSERT_TRUE(QDir(area).removeRecursively());
        ASSERT_TRUE(QDir(local).removeRecursively());
    }
}

} // namespace
