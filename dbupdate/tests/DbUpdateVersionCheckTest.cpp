// The step registries and the version check that marks databases needing an update.
#include <array>
#include <set>

#include "core/TAppInfoRec.h"
#include "tools/testsupport/DmTest.h"
#include "dbupdate/TDbUpdateBox.h"
#include "platform/db/FbQuery.h"

namespace {

QString versionOf(const TDbUpdateListRec& r)
{
    return QStringLiteral("%1.%2.%3").arg(r.Major).arg(r.Minor1).arg(r.Minor2);
}

// The step texts depend on the global EditionKind and AppTitle at the time a TDbUpdateBox is
// constructed, so SetUp fixes both before a test makes its box. TearDown resets EditionKind
// because a test may set it to 1, which would otherwise carry over into later tests.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EditionKind = 0;
        AppInfo().AppTitle = QStringLiteral("アンブレル財務");
    }
    void TearDown() override { EditionKind = 0; }
};

TEST_F(RegistryTest, SystemStepsInOrderWithTheirBackupFlags)
{
    const TDbUpdateBox box;
    const char* versions[] = {"0.3.1", "0.3.2", "0.3.3", "1.0.1", "3.0.0", "3.0.5", "3.0.7", "4.0.0",
                              "4.0.2", "5.0.0", "7.0.0", "7.0.4", "8.0.0", "8.0.2", "9.0.4"};
    // One flag per version above, in the same order. They add up to 7, the sum the empty VERSION
    // table test expects when the whole list is pending.
    const int flags[] = {1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1};
    ASSERT_EQ(box.SystemList.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        SCOPED_TRACE(versions[i]);
        EXPECT_EQ(versionOf(box.SystemList[i]), QLatin1String(versions[i]));
        EXPECT_EQ(box.SystemList[i].BackupFlag, flags[i]);
        EXPECT_FALSE(box.SystemList[i].Title.isEmpty());
    }
    EXPECT_EQ(box.SystemList[10].Title, QStringLiteral("アンブレル財務１５のデータ形式に変換"));
    EXPECT_EQ(box.SystemList[7].Memo, QStringLiteral("１）データ選択で会社コードをキーとした検索機能が利用可能となります。\r"
                                                     "２）コード体系保存件数が20件へ拡張となります。"));
}

TEST_F(RegistryTest, AccountingStepsInOrderWithTheirBackupFlags)
{
    const TDbUpdateBox box;
    const char* versions[] = {"0.1.1", "0.1.2", "0.1.3", "0.1.4", "0.1.5", "0.2.0", "0.2.1", "0.2.2", "0.3.0", "0.3.1",
                              "0.3.2", "0.3.3", "0.3.4", "0.4.0", "0.4.1", "1.0.0", "1.0.1", "1.0.2", "1.0.3", "1.0.5",
                              "2.0.0", "2.0.4", "3.0.0", "3.0.1", "3.0.3", "3.0.4", "3.0.6", "3.0.7", "4.0.0", "4.0.2",
                              "5.0.0", "5.0.2", "5.0.5", "6.0.0", "6.1.0", "6.1.3", "7.0.0", "7.0.2", "7.0.3", "7.0.4",
                              "8.0.0", "8.0.2", "8.0.3", "9.0.0", "9.0.1", "9.0.2", "9.0.3", "9.0.4", "9.0.5", "10.0.0"};
    // Four of the 50 steps carry no backup flag, so the flags of the whole list add up to 46, the
    // figure the pending cases below use.
    const std::set<QString> noBackup = {QStringLiteral("0.2.0"), QStringLiteral("0.3.0"), QStringLiteral("0.3.2"),
                                        QStringLiteral("0.4.0")};
    ASSERT_EQ(box.AccountingList.size(), 50u);
    for (size_t i = 0; i < 50; ++i) {
        SCOPED_TRACE(versions[i]);
        const TDbUpdateListRec& r = box.AccountingList[i];
        EXPECT_EQ(versionOf(r), QLatin1String(versions[i]));
        EXPECT_EQ(r.BackupFlag, noBackup.count(versionOf(r)) ? 0 : 1);
        EXPECT_FALSE(r.Title.isEmpty());
        EXPECT_FALSE(r.Memo.isEmpty());
        // The order matters because MakeUpdateList reports pending steps as one range from
        // FirstPending to LastPending, which fits only a list sorted by version.
        if (i > 0) {
            const TDbUpdateListRec& before = box.AccountingList[i - 1];
            EXPECT_TRUE(r.IsNewerThan(before.Major, before.Minor1, before.Minor2));
        }
    }
    EXPECT_EQ(box.AccountingList[6].Title, QStringLiteral("過年度残高の修復 "));
    EXPECT_EQ(box.AccountingList[49].Title, QStringLiteral("試算表、分析帳票の印刷で出力科目の設定機能を追加 他"));
}

TEST_F(RegistryTest, ProductNameAndFederationTextsFollowTheSettingsAtCreation)
{
    AppInfo().AppTitle = QStringLiteral("Corvana財務");
    EditionKind = 1;
    const TDbUpdateBox box;
    EXPECT_EQ(box.SystemList[10].Title, QStringLiteral("個別原価管理機能の追加"));
    // Index 36 is 7.0.0 in the accounting table above. The next line checks that first, so a
    // shifted list is reported as a wrong version and not as a wrong title.
    const TDbUpdateListRec& v700 = box.AccountingList[36];
    ASSERT_EQ(versionOf(v700), QStringLiteral("7.0.0"));
    EXPECT_EQ(v700.Title, QStringLiteral("Corvana財務１５のデータ形式に変換 他"));
    EXPECT_EQ(v700.Memo.split(QLatin1Char('\r')).size(), 3);
    EXPECT_EQ(box.AccountingList[38].Title, QStringLiteral("消費税試算表の仕訳帳ジャンプ機能の仕様変更"));
    EXPECT_EQ(box.AccountingList[40].Title, QStringLiteral("Corvana財務１６のデータ形式に変換 他")); // 8.0.0 unchanged
    EXPECT_EQ(box.AccountingList[41].Title, QStringLiteral("不具合修正"));
    for (size_t i = 42; i < 50; ++i)
        EXPECT_EQ(box.AccountingList[i].Title, QStringLiteral("機能強化および不具合修正"));
    // The standard edition keeps two lines in 7.0.0.
    EditionKind = 0;
    const TDbUpdateBox standard;
    EXPECT_EQ(standard.AccountingList[36].Memo.split(QLatin1Char('\r')).size(), 2);
}

struct PendingCase {
    const char* name;
    const char* versionText;
    bool pending;
    int first;      // index of the first pending step; -1 none
    int count;      // number of pending steps
    int backupSum;
};
// The first pending step is the first one newer than the given version. From 0.2.0 (index 5) that
// is index 6, leaving 49 - 6 + 1 = 44 steps; three of them, 0.3.0, 0.3.2 and 0.4.0, have no backup
// flag, so the sum is 41. 3.0.2 is not registered, so its range starts at 3.0.3, index 24. A text
// that is not three numbers joined by dots leaves all 50 steps pending.
const PendingCase kAccountingCases[] = {
    {"newest version", "10.0.0", false, -1, 0, 0},
    {"one step behind", "9.0.5", true, 49, 1, 1},
    {"from 0.2.0", "0.2.0", true, 6, 44, 41},
    {"newer major", "11.0.0", false, -1, 0, 0},
    {"newer minor", "10.1.0", false, -1, 0, 0},
    {"unregistered version", "3.0.2", true, 24, 26, 26},
    {"two parts", "10.0", true, 0, 50, 46},
    {"four parts", "10.0.0.0", true, 0, 50, 46},
    {"not numbers", "a.b.c", true, 0, 50, 46},
};

TEST_F(RegistryTest, PendingStepsOfAnAccountingVersionText)
{
    TDbUpdateBox box;
    for (const PendingCase& c : kAccountingCases) {
        SCOPED_TRACE(c.name);
        // One box serves every row, so a row with nothing pending also shows that the range of the
        // row before it was cleared.
        box.MakeUpdateList(1, QString::fromLatin1(c.versionText));
        EXPECT_EQ(box.PendingFlag, c.pending);
        EXPECT_EQ(box.FirstPending, c.first);
        EXPECT_EQ(box.LastPending, c.pending ? 49 : -1);
        // The range includes both ends, hence the + 1. With nothing pending both ends are -1 and
        // the same formula would give 1, so 0 is used instead.
        EXPECT_EQ(c.pending ? box.LastPending - box.FirstPending + 1 : 0, c.count);
        EXPECT_EQ(box.BackupFlagSum, c.backupSum);
        EXPECT_EQ(box.NewMajor, 10);
    }
}

TEST_F(RegistryTest, ANewCheckForgetsThePreviousRange)
{
    TDbUpdateBox box;
    box.MakeUpdateList(1, QStringLiteral("0.2.0"));
    ASSERT_TRUE(box.PendingFlag);
    box.MakeUpdateList(1, QStringLiteral("10.0.0"));
    EXPECT_FALSE(box.PendingFlag);
    EXPECT_EQ(box.FirstPending, -1);
    EXPECT_EQ(box.BackupFlagSum, 0);
    EXPECT_EQ(box.CurMajor, 10);
}

using VersionReadTest = DmTest;

// Replaces all rows of VERSION in one transaction, numbering REC from 1 in the order given; an
// empty vector leaves the table empty. The system database must be connected first. Without the
// commit, other transactions would not see the new rows.
void setSystemVersions(const std::vector<std::array<int, 3>>& rows)
{
    FbTransactionGuard tr(dm().IBTransactionDEF);
    FbQuery(tr, QStringLiteral("DELETE FROM VERSION")).ExecQuery();
    int rec = 1;
    for (const auto& v : rows) {
        FbQuery q(tr, QStringLiteral("INSERT INTO VERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (:R, :A, :B, :C)"));
        q.Bind({{"R", rec++}, {"A", v[0]}, {"B", v[1]}, {"C", v[2]}});
        q.ExecQuery();
    }
    tr.Commit();
}

TEST_F(VersionReadTest, SystemDatabaseVersionIsItsNewestRow)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    // Rows out of order: the newest one counts, not the last inserted.
    setSystemVersions({{0, 3, 1}, {0, 3, 2}, {0, 2, 9}});
    TDbUpdateBox box;
    // Kind 0 with an empty text makes the box read the version from the system database instead of
    // parsing one.
    box.MakeUpdateList(0, QString());
    EXPECT_EQ(box.CurMajor, 0);
    EXPECT_EQ(box.CurMinor, 3);
    EXPECT_EQ(box.CurRevision, 2);
    EXPECT_TRUE(box.PendingFlag);
    EXPECT_EQ(box.FirstPending, 2);  // 0.3.3
    EXPECT_EQ(box.LastPending, 14);  // 9.0.4
    EXPECT_EQ(box.NewMajor, 9);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(VersionReadTest, EmptyVersionTableLeavesEveryStepPending)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    setSystemVersions({});
    TDbUpdateBox box;
    box.MakeUpdateList(0, QString());
    // An empty table is not an error: no message is shown, and the range starts at index 0 with
    // the full system sum of 7.
    EXPECT_EQ(box.FirstPending, 0);
    EXPECT_EQ(box.BackupFlagSum, 7);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(VersionReadTest, AccountingDatabaseVersionIsRead)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    TDbUpdateBox box;
    box.MakeUpdateList(1, QString()); // the fixture's data set stands at 10.0.0
    EXPECT_EQ(box.CurMajor, 10);
    EXPECT_FALSE(box.PendingFlag);
}

TEST_F(VersionReadTest, ReadFailureIsReportedAndCountsAsVersionZero)
{
    // No accounting database is open.
    TDbUpdateBox box;
    // A failed read leaves the whole accounting list pending, hence the sum of 46, much as an
    // empty table does for the system list, but here the user is told with one message.
    box.MakeUpdateList(1, QString());
    EXPECT_EQ(box.CurMajor, 0);
    EXPECT_EQ(box.FirstPending, 0);
    EXPECT_EQ(box.BackupFlagSum, 46);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("データベースバージョンの取得に失敗しました。")));
}

} // namespace
