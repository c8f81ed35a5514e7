// Copying a data set between a shared area and this computer's working copy: a store-back
// replaces the shared copy whole or not at all, and a fetch never overwrites a working
// copy this operator still holds.
#include <QDir>
#include <QFile>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "core/tests/FileBytes.h"
#include "tools/testsupport/DmTest.h"

namespace {

class ShareDataCopyTest : public DmTest
{
protected:
    void SetUp() override
    {
        DmTest::SetUp();
        DataDbFileName = QStringLiteral("qxacc.fdb");
        SystemDef().OPNO = 100000010;
        shareRoot = folder.Root() + QStringLiteral("/share/QXSHARE");
        area = shareRoot + QStringLiteral("/sv0001");
        local = folder.Root() + QStringLiteral("/local/0001");
        AddSafeDirectoryRoot(shareRoot);
        QDir().mkpath(area);
        QDir().mkpath(local);
        writeFile(area + QStringLiteral("/qxacc.fdb"), "shared copy");
        writeFile(local + QStringLiteral("/qxacc.fdb"), "worked on here");
        // Taken out by this operator: both sides say so.
        info.WriteDataStatus(area, 1);
        info.WriteShareStatus(area, 2);
        info.WriteDataStatus(local, 1);
        info.WriteShareStatus(local, 2);
    }
    int shareStatus(const QString& dataFolder)
    {
        TDataInfomationRec rec;
        info.ReadDataInfo(dataFolder, rec);
        return rec.SHARE_STATUS;
    }

    TDataInfomation info;
    QString shareRoot, area, local;
};

TEST_F(ShareDataCopyTest, StoreBackReplacesTheSharedCopyAndKeepsItsOtherContent)
{
    QDir().mkpath(area + QStringLiteral("/001"));
    writeFile(area + QStringLiteral("/001/note.txt"), "child");

    EXPECT_EQ(info.PutShareData(area, local, 1), 1);
    EXPECT_EQ(readFile(area + QStringLiteral("/qxacc.fdb")), QByteArray("worked on here"));
    EXPECT_EQ(readFile(area + QStringLiteral("/001/note.txt")), QByteArray("child"));
    EXPECT_EQ(shareStatus(area), 1);
    EXPECT_EQ(shareStatus(local), 1);
    EXPECT_EQ(QDir(shareRoot).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("sv0001")});
}

// The break: a folder of the area lies so deep that its path is valid there but too long
// under the (longer) folder the new copy is built in.
TEST_F(ShareDataCopyTest, StoreBackThatBreaksOffLeavesTheSharedCopyAsItWas)
{
    QString deep = area + QStringLiteral("/zz");
    while (deep.size() + 201 < 4090)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    deep += QLatin1Char('/') + QString(4090 - deep.size() - 1, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));

    EXPECT_EQ(info.PutShareData(area, local, 1), 0);
    EXPECT_EQ(readFile(area + QStringLiteral("/qxacc.fdb")), QByteArray("shared copy"));
    EXPECT_EQ(shareStatus(area), 2); // still taken out, on both sides
    EXPECT_EQ(shareStatus(local), 2);
    EXPECT_EQ(QDir(shareRoot).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("sv0001")});
}

TEST_F(ShareDataCopyTest, FetchNeverOverwritesAWorkingCopyThisOperatorHolds)
{
    // Held here, the take-out is this working copy's already: it stands, nothing is copied.
    struct Case { const char* name; int holder; int result; QByteArray localAfter; };
    const Case cases[] = {
        {"held here: the working copy stays", 100000010, 1, "worked on here"},
        {"held by another: the shared copy is brought", 100000020, -1, "shared copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(local + QStringLiteral("/qxacc.fdb"), "worked on here");
        SystemDef().OPNO = c.holder;
        info.WriteShareStatus(area, 2);
        SystemDef().OPNO = 100000010;
        EXPECT_EQ(info.GetShareData(area, local, 1), c.result);
        EXPECT_EQ(readFile(local + QStringLiteral("/qxacc.fdb")), c.localAfter);
    }
}

} // namespace
