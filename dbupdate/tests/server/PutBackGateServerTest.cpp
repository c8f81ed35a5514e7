// The version-up's put-back of a data set through the loopback server, in both server modes:
// held through the data-set gate and given back, and refused with the true reason, nothing
// changed, while another program has one of a consolidated set's distributed sets open; and,
// killed under the operator's own lock on the row, put right at the next start.
#include "core/AppGlobals.h"
#include "core/ServerRowWork.h"
#include "dbupdate/tests/PutBackGateTest.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/CrashChild.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/ServerEnv.h"


#include <optional>

namespace {

// Before any fixture is made: its folders then lie where the server's file routines may act.
const bool kPutBackFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);

class PutBackGateServerTest : public PutBackGateTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kPutBackFixturesInRoot);
        PutBackGateTest::SetUp();
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        TSystemDef& sd = SystemDef();
        sd.HOSTNAME = server.NamedHost();
        sd.USER = server.user;
        sd.PASSWORD = server.password;
        consolidate();
    }

    ServerEnv server;
};

TEST_F(PutBackGateServerTest, APutBackThroughTheServerIsHeldAndRefusedWhileADistributedSetIsInUse)
{
    const char failed[] = "更新前データの復元に失敗しました。";
    for (TConnectMode mode : {cmClientServer, cmServerBased}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ConnectMode = mode;

        // Another program on the distributed set: refused, nothing changed.
        messages.shown.clear();
        std::optional<AttachmentHolder> other;
        QStringList before;
        QStringList after;
        messages.onShown = [&](const TMessage& message) {
            if (after.isEmpty() && message.text.contains(QString::fromUtf8(failed)))
                after = state();
        };
        runFailingVersionUp([&] {
            other.emplace(server.host + u':' + child + QStringLiteral("/qxacc.fdb"), QString(), server.user, server.password);
            ASSERT_TRUE(other->Holding()) << other->Output().constData();
            before = state();
        });
        messages.onShown = nullptr;
        EXPECT_TRUE(messages.contains(QStringLiteral("分散データを他のプログラムが使用中です。")))
            << messages.texts().join(u'|').toStdString();
        EXPECT_TRUE(messages.contains(child));
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(after, before);
        other.reset();

        // The next run puts the cut run's backup back first; here a run of its own whose step
        // fails puts back under the hold and gives it back.
        removeRunFolders();
        messages.shown.clear();
        QStringList recordsDuring;
        bool childOpenDuring = true;
        runFailingVersionUp({}, std::make_unique<WatchedPutBack>([&] {
            recordsDuring = runRecords();
            childOpenDuring = DataSetOpens(child);
        }));
        EXPECT_FALSE(messages.contains(QString::fromUtf8(failed))) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(recordsDuring, QStringList({QStringLiteral("RUNHOLD:0-1"), QStringLiteral("RUNLOCK:0-1")}));
        EXPECT_FALSE(childOpenDuring);
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        EXPECT_TRUE(DataSetOpens(set));
        EXPECT_TRUE(DataSetOpens(child));
        EXPECT_EQ(CutRestoreLeftovers(set), QStringList());
    }
}

// In the child: the put-back of the parent's consolidated data set 1 through the server, in
// client-server mode, killed at the point it was given.
TEST_F(PutBackGateServerTest, Child)
{
    if (!IsCrashChild())
        GTEST_SKIP() << "runs only as the child of a kill test";
    ConnectMode = cmClientServer;
    cutPutBackInChild(SystemDef().HOSTNAME);
}

// The version-up of the set the operator has open (their own lock on the row) puts its backup
// back through the server and is killed once the hold is recorded and the databases are shut
// down: the next start brings the row's databases online and clears the hold, and the
// operator's lock stays theirs.
TEST_F(PutBackGateServerTest, APutBackKilledUnderTheOperatorsOwnLockIsPutRightAtTheNextStart)
{
    struct Case
    {
        const char* name;
        const char* point;
        bool setShutDown; // the restore, not the gate, shuts the set's own database down
    };
    const Case cases[] = {
        {"killed with the hold recorded and the distributed set shut down", "gate-shut-down", false},
        {"killed with the set shut down by the restore, its copy validated", "restore-shut-down", true},
    };
    ConnectMode = cmClientServer;
    const QString ownLock = QString::number(kOperator);
    exec(QStringLiteral("UPDATE DATALIST SET DATALOCK=:L WHERE REC=1"), {{"L", kOperator}});
    const QString version = setVersion(SystemDef().HOSTNAME);
    ASSERT_FALSE(version.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        removeRunFolders();
        QString output;
        ASSERT_TRUE(RunCrashChild(QStringLiteral("PutBackGateServerTest.Child"), c.point, killChildEnvironment(), &output))
            << output.toStdString();
        EXPECT_EQ(runRecords(), QStringList{QStringLiteral("RUNHOLD:0-1")}) << "the cut left the hold recorded, no run lock";
        EXPECT_FALSE(DataSetOpens(child)) << "the cut left the distributed set shut down";
        EXPECT_EQ(DataSetOpens(set), !c.setShutDown);
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), ownLock);

        // The next start: the data selection's list read puts right what the gone run left.
        TDataSentakuListCtl list;
        list.FConnectMode = ConnectMode;
        list.SetDataPlaceRec(SystemDef().サーバのデータの場所);
        EXPECT_EQ(ClearEndedRowRuns(list), 0) << "no run lock of the cut put-back to free";
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), ownLock);
        EXPECT_TRUE(DataSetOpens(set));
        EXPECT_TRUE(DataSetOpens(child));
        EXPECT_EQ(CutRestoreLeftovers(set), QStringList()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(CutRestoreLeftovers(child), QStringList());
        EXPECT_EQ(setVersion(SystemDef().HOSTNAME), version);
    }
}

} // namespace
