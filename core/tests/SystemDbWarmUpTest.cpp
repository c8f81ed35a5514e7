#include "core/SystemDbWarmUp.h"

#include "platform/db/FbQuery.h"
#include "tools/testsupport/DmTest.h"

namespace {

class SystemDbWarmUpTest : public DmTest
{
protected:
    // Attachments to the system database other than the data module's own, counted from
    // the engine's own record, so that one left open is seen.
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

// The warm-up's attachment is gone when it returns, or when its thread is joined, whether
// the database is there (the stand-alone settings') or not, and nothing is shown either way.
TEST_F(SystemDbWarmUpTest, LeavesNoAttachmentAndShowsNothing)
{
    struct Case
    {
        const char* name;
        TConnectMode mode;
        bool missing;
    };
    const Case cases[] = {
        {"the stand-alone system database", cmStandAlone, false},
        {"a missing system database", cmStandAlone, true},
        {"a server connection", cmClientServer, false},
    };
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    const QString sysDir = SystemDef().SYSDIR;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.mode;
        SystemDef().SYSDIR = c.missing ? folder.SysDir() + QStringLiteral("/missing") : sysDir;
        StartSystemDbWarmUp();
        EXPECT_EQ(SystemDbWarmUpRunning(), c.mode == cmStandAlone);
        // The thread took its settings when it started.
        ConnectMode = cmStandAlone;
        SystemDef().SYSDIR = sysDir;
        ASSERT_TRUE(EndSystemDbWarmUp(60000));
        EXPECT_FALSE(SystemDbWarmUpRunning());
        EXPECT_EQ(otherAttachments(), 0);
        EXPECT_TRUE(messages.shown.empty());
    }
}

} // namespace
