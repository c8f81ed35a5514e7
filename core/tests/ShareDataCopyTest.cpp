// Copying a data set between a shared area and this computer's working copy: a store-back
// replaces the shared copy whole or not at all, and a fetch never overwrites a working
// copy this operator still holds.
#include <QDir>
#include <QFile>

#include "core/FolderUtils.h"
#include "core/TDataInfomation.h"
#include "platform/text/TIniFile.h"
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
        // Taken out into this working copy: both sides say so.
        info.WriteDataStatus(area, 1);
        info.WriteShareStatus(area, 2, local);
        info.WriteDataStatus(local, 1);
        info.WriteShareStatus(local, 2, local);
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

// The hold is this computer's and its group's: whoever of the group fetches, a working copy held
// here stays. Held by another computer, the shared copy is brought only into a working copy that
// does not say it holds it (work not yet stored back is never overwritten).
TEST_F(ShareDataCopyTest, FetchNeverOverwritesAWorkingCopyThisComputerHolds)
{
    const QString elsewhere = QStringLiteral("0123456789abcdef0123456789abcdef/pc_b:") + local;
    struct Case { const char* name; int fetcher; QString holder; int localShare; int result; QByteArray localAfter; };
    const Case cases[] = {
        {"held here: the working copy stays", 100000010, TDataInfomation::ShareHolder(local), 2, 1, "worked on here"},
        {"held here, fetched by another operator of the group", 100000020, TDataInfomation::ShareHolder(local), 2, 1,
         "worked on here"},
        {"held by another computer, the working copy holding work", 100000010, elsewhere, 2, -1, "worked on here"},
        {"held by another computer, the working copy stored back", 100000010, elsewhere, 1, -1, "shared copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(local + QStringLiteral("/qxacc.fdb"), "worked on here");
        info.WriteShareStatus(local, c.localShare, local);
        info.WriteShareStatus(area, 2);
        TIniFile(TDataInfomation::IniFileName(area)).WriteString(QStringLiteral("DATASTS"), QStringLiteral("SHARE_HOLDER"), c.holder);
        SystemDef().OPNO = c.fetcher;
        EXPECT_EQ(info.GetShareData(area, local, 1), c.result);
        SystemDef().OPNO = 100000010;
        EXPECT_EQ(readFile(local + QStringLiteral("/qxacc.fdb")), c.localAfter);
    }
}

} // namespace
