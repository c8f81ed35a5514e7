// A paste the database server copies, killed at each of its steps: the row it held is freed
// at the next start and the work folder it made on the server is gone, no data set has lost
// anything, and the next paste goes ahead by itself. A row a live run holds stays held.
#include "core/tests/backup/BackupTestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "core/RunStamp.h"
#include "core/ServerPaste.h"
#include "core/ServerRowWork.h"
#include "core/TDataSentakuListCtl.h"
#include "platform/text/tests/ProcessNames.h"
#include "tools/fixture/CrashChild.h"

namespace {

const QString kSourceName = QStringLiteral("甲商店");
const QString kTargetName = QStringLiteral("乙商店");
constexpr int32_t kLoginCode = 1;
constexpr int32_t kTargetRec = 2;

class ServerPasteCut : public BackupTest
{
protected:
    void SetUp() override
    {
        // The copy's worker runs on the event loop.
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        BackupTest::SetUp();
        if (!useLoopbackServer())
            GTEST_SKIP() << "no loopback server";
    }

    // A system of its own: data set 1 to paste, data set 2 the row pasted onto.
    void makeSystem()
    {
        FixtureSystem sys;
        sys.dataSets[0].company.shougou = kSourceName;
        FixtureDataSet second;
        second.rec = kTargetRec;
        second.company.shougou = kTargetName;
        sys.dataSets.push_back(second);
        systemFolder = std::make_unique<FixtureTestFolder>(sys);
        useSystem(systemFolder->SysDir(), systemFolder->Root() + QStringLiteral("/svtemp"));
    }

    // This process works on the system database in sysDir through the loopback server.
    void useSystem(const QString& sysDir, const QString& serverWork)
    {
        TSystemDef& sd = SystemDef();
        sd.SYSDIR = sysDir;
        sd.SVBACKUPDIR = serverWork;
        sd.LOGINCODE = kLoginCode;
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(d->fnAccDefConnected(sd.HOSTNAME));
    }

    QString shougou(int rec) const
    {
        return value(server.NamedHost() + QLatin1Char(':') + systemFolder->AccountingDatabase(rec), params,
                     QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    }
    QString catalogue(const QString& sql) const
    {
        return value(server.NamedHost() + QLatin1Char(':') + systemFolder->SystemDatabase(), params, sql);
    }
    QString rowLock() const
    {
        return catalogue(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=%1").arg(kTargetRec));
    }
    QString runRows() const
    {
        return catalogue(QStringLiteral("SELECT COUNT(*) FROM SYSREG WHERE SCODE STARTING WITH 'RUNLOCK:'"));
    }
    ServerPasteResult paste(TDataSentakuListCtl& list) const
    {
        return PasteOnServer(list, kTargetRec, systemFolder->DataSetFolder(1), systemFolder->DataSetFolder(kTargetRec));
    }
    QString workFolder() const { return SystemDef().SVBACKUPDIR + QStringLiteral("/paste-0-2"); }

    std::unique_ptr<FixtureTestFolder> systemFolder;

private:
    int m_argc = 1;
    char m_arg0[8] = "test";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// In the child: the paste of data set 1 onto row 2 of the system in QX_PASTE_SYSDIR.
TEST_F(ServerPasteCut, CrashChildPastes)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a crash test";
    useSystem(qEnvironmentVariable("QX_PASTE_SYSDIR"), qEnvironmentVariable("QX_PASTE_WORK"));
    TDataSentakuListCtl list;
    PasteOnServer(list, kTargetRec, qEnvironmentVariable("QX_PASTE_SOURCE"),
                  qEnvironmentVariable("QX_PASTE_TARGET"));
    ADD_FAILURE() << "the paste was to be killed";
}

TEST_F(ServerPasteCut, EveryCutFreesTheRowAndTheNextPasteGoesAhead)
{
    struct Case
    {
        const char* point;
        QString target; // the target's data after the cut
    };
    const Case cases[] = {
        {"server-paste-held", kTargetName},
        {"server-paste-copied", kSourceName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point);
        makeSystem();
        QProcessEnvironment env;
        env.insert(QStringLiteral("QX_PASTE_SYSDIR"), systemFolder->SysDir());
        env.insert(QStringLiteral("QX_PASTE_WORK"), SystemDef().SVBACKUPDIR);
        env.insert(QStringLiteral("QX_PASTE_SOURCE"), systemFolder->DataSetFolder(1));
        env.insert(QStringLiteral("QX_PASTE_TARGET"), systemFolder->DataSetFolder(kTargetRec));
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("ServerPasteCut.CrashChildPastes"), c.point, env, &output))
            << output.toStdString();
        ASSERT_EQ(rowLock(), QString::number(kLoginCode)); // what the kill left
        ASSERT_EQ(runRows(), QStringLiteral("1"));

        // The next start.
        TDataSentakuListCtl list;
        EXPECT_EQ(ClearEndedRowRuns(list), 1);
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(runRows(), QStringLiteral("0"));
        EXPECT_FALSE(QFileInfo::exists(workFolder()));
        EXPECT_EQ(shougou(1), kSourceName);
        EXPECT_EQ(shougou(kTargetRec), c.target);
        EXPECT_EQ(ClearEndedRowRuns(list), 0); // nothing freed twice

        EXPECT_EQ(paste(list), ServerPasteResult::Copied) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(shougou(kTargetRec), kSourceName);
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(runRows(), QStringLiteral("0"));
        EXPECT_FALSE(QFileInfo::exists(workFolder()));
        EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        d->IBDatabaseDEF.Close();
    }
}

TEST_F(ServerPasteCut, ARowALiveRunHoldsStaysHeld)
{
    makeSystem();
    struct Case
    {
        const char* name;
        QString stamp; // the holder's; empty: this live process
    };
    const Case cases[] = {
        {"a live run of this computer", QString()},
        {"a run of another computer", QStringLiteral("another-computer:1")},
        {"a run of a computer with this machine id and another name", ProcessNames(ProcessIdentity::This()).ClonedComputer.Text()},
        {"a run in a namespace of its own", ProcessNames(ProcessIdentity::This()).OtherPidSpace.Text()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSentakuListCtl list;
        ASSERT_TRUE(list.TakeRunDataLock(kTargetRec, kLoginCode));
        if (!c.stamp.isEmpty())
            exec(server.NamedHost() + QLatin1Char(':') + systemFolder->SystemDatabase(), params,
                 QStringLiteral("UPDATE SYSREG SET STEXT='%1' WHERE SCODE='RUNLOCK:0-2'").arg(c.stamp));
        EXPECT_EQ(ClearEndedRowRuns(list), 0);
        EXPECT_EQ(paste(list), ServerPasteResult::Held);
        EXPECT_EQ(rowLock(), QString::number(kLoginCode));
        EXPECT_EQ(shougou(kTargetRec), kTargetName);
        ASSERT_TRUE(list.ReleaseRunDataLock(kTargetRec, kLoginCode));
        EXPECT_EQ(rowLock(), QStringLiteral("0"));
        EXPECT_EQ(runRows(), QStringLiteral("0"));
    }
}

} // namespace
