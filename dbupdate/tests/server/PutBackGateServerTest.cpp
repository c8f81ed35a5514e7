// The version-up's put-back of a data set through the loopback server, in both server modes:
// held through the data-set gate and given back, and refused with the true reason, nothing
// changed, while another program has one of a consolidated set's distributed sets open.
#include "core/AppGlobals.h"
#include "dbupdate/tests/PutBackGateTest.h"
#include "tools/fixture/AttachmentHolder.h"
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
        for (const QString& run : QDir(SystemDef().TEMPDIR).entryList({QStringLiteral("dataup-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(QDir(SystemDef().TEMPDIR).filePath(run)).removeRecursively();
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

} // namespace
