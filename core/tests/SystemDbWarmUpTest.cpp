#include "core/SystemDbWarmUp.h"

#include <atomic>
#include <future>
#include <thread>

#include "platform/db/FbQuery.h"
#include "tools/testsupport/DmTest.h"

namespace {

class SystemDbWarmUpTest : public DmTest
{
protected:
    // Attachments to the system database other than the data module's own.
    int otherAttachments()
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                     "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"));
        q.Open();
        const int count = q.Field(0).AsInteger();
        q.Close();
        tr.Commit();
        return count;
    }
};

TEST_F(SystemDbWarmUpTest, AttachesTheStandAloneSystemDatabaseAndLetsItGo)
{
    ConnectMode = cmStandAlone;
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    std::promise<void> attached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    {
        // The worker waits in the callback, its attachment open, until the count is taken.
        SystemDbWarmUp warmUp([&] {
            attached.set_value();
            released.wait();
        });
        attached.get_future().wait();
        EXPECT_EQ(otherAttachments(), 1);
        release.set_value();
    }
    EXPECT_EQ(otherAttachments(), 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Nothing to attach: the hand-on comes at once, on the caller's thread, so that what waits
// for the warm-up does not wait for ever.
TEST_F(SystemDbWarmUpTest, AServerConnectionStartsNothingAndHandsOnAtOnce)
{
    ConnectMode = cmClientServer;
    std::thread::id calledOn;
    SystemDbWarmUp warmUp([&] { calledOn = std::this_thread::get_id(); });
    ConnectMode = cmStandAlone;
    EXPECT_EQ(calledOn, std::this_thread::get_id());
}

TEST_F(SystemDbWarmUpTest, AMissingDatabaseStaysSilentAndStillHandsOn)
{
    ConnectMode = cmStandAlone;
    SystemDef().SYSDIR = folder.SysDir() + QStringLiteral("/missing");
    std::atomic<bool> called{false};
    {
        SystemDbWarmUp warmUp([&] { called = true; });
    }
    EXPECT_TRUE(called);
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
