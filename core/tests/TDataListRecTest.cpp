/*
 * Checks the plain record helpers behind the data list: how a stored path becomes the folder to
 * open, how status codes become text, and how a record is reset or filled from a data set's own
 * information. None of these tests opens a database here. Results depend on the global
 * SystemDef(), so tests that rely on it call ResetSystemDef() first and then set the folder, group
 * or operator they need. The FromInfoTest fixture prepares one info and one rec, and each of its
 * tests changes a few fields before the call.
 */
#include "core/TDataListRec.h"

#include <gtest/gtest.h>

#include "core/TDataInfomation.h"
#include "core/TSystemDef.h"
#include "core/TDataSentakuListCtl.h"

namespace {

struct DataPathCase {
    const char* name;
    int netDrive;
    int rec;
    int gassan;
    QString pasName;
    QString dataPath;
};

TEST(MakeDataPath, FolderByRowKind)
{
    ResetSystemDef();
    // Shared rows are opened through a copy below SYSDIR, named by REC padded to four digits: 7
    // gives /srv/qx/data/0007. A child with GASSAN 10 adds the last part of its stored path, here
    // 003.
    SystemDef().SYSDIR = QStringLiteral("/srv/qx/data");
    const DataPathCase cases[] = {
        {"local row: its path without the trailing separator", 0, 7, 0, "/home/a/data/0007/", "/home/a/data/0007"},
        {"shared parent: the working copy by number", 1, 7, 0, "/mnt/share/sv0003", "/srv/qx/data/0007"},
        {"shared consolidated parent", 1, 7, 1, "/mnt/share/sv0003", "/srv/qx/data/0007"},
        {"shared child: number and the last part", 1, 7, 10, "/mnt/share/sv0003/003", "/srv/qx/data/0007/003"},
        {"shared child stored with the suite's separators", 1, 7, 10, "X:\\share\\sv0003\\003", "/srv/qx/data/0007/003"},
        {"shared row without a path stays empty", 1, 7, 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataListRec rec;
        rec.NETDRIVE = c.netDrive;
        rec.REC = c.rec;
        rec.GASSAN = static_cast<uint8_t>(c.gassan);
        rec.PASNAME = c.pasName;
        MakeDataPath(rec);
        EXPECT_EQ(rec.DATAPATH, c.dataPath);
    }
}

TEST(DataStatusText, EveryCode)
{
    const std::pair<int, const char*> cases[] = {
        {0, "－"}, {1, "－"}, {2, "使用中"}, {3, "データロック中"}, {4, "保存中"}, {5, "復元中"},
        {6, "コピー中"}, {7, "貼り付け中"}, {8, "削除中"}, {9, "新規作成中"}, {10, "破損"},
        {11, "状態不明"}, {-1, "状態不明"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        // Starting from other text shows that the function overwrites its output, also for codes
        // outside 0 to 10.
        QString out = QStringLiteral("stale");
        fnGetDataStatusText(code, out);
        EXPECT_EQ(out, QString::fromUtf8(text));
    }
}

TEST(LoginCodeOfOpNo, GroupZeroDoesNotDivideByZero)
{
    // An operator number is group * 10000 + login code, so 100000025 in group 10000 yields 25.
    // With group 0 there is no group part to take off and the number is returned unchanged.
    EXPECT_EQ(LoginCodeOfOpNo(10000 * 10000 + 25, 10000), 25);
    EXPECT_EQ(LoginCodeOfOpNo(3 * 10000 + 25, 3), 25);
    EXPECT_EQ(LoginCodeOfOpNo(25, 0), 25);
}

TEST(InitDataListRecord, DefaultsAndPath)
{
    ResetSystemDef();
    SystemDef().GROUPID = 10000;
    TDataSentakuListCtl ctl;
    // The record is dirtied first so that each reset field is seen to change. PASNAME keeps the
    // path as given, while DATAPATH loses the trailing separator.
    TDataSentakuRec rec;
    rec.REC = 9;
    rec.ENTTEXT = QStringLiteral("x");
    rec.DATALOCK = 4;
    rec.CHILDCOUNT = 2;
    rec.CHILDREN.resize(2);
    ctl.InitDataListRecord(rec, QStringLiteral("/data/0003/"));
    EXPECT_EQ(rec.REC, 0);
    EXPECT_EQ(rec.NENDO, 1);
    EXPECT_EQ(rec.GROUPID, 10000);
    EXPECT_TRUE(rec.ENTTEXT.isEmpty());
    EXPECT_EQ(rec.DATALOCK, 0);
    EXPECT_EQ(rec.PASNAME, QStringLiteral("/data/0003/"));
    EXPECT_EQ(rec.DATAPATH, QStringLiteral("/data/0003"));
    EXPECT_EQ(rec.KISHU, kZeroDate);
    EXPECT_EQ(rec.CHILDCOUNT, 2); // children belong to the enclosing record
    EXPECT_EQ(rec.CHILDREN.size(), 2u);
}

class FromInfoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        SystemDef().GROUPID = 10000;
        SystemDef().OPNO = 10000 * 10000 + 12;
        info.DATALISTNAME = QStringLiteral("本社");
        info.SHOUGOU = QStringLiteral("株式会社髙橋商店");
        info.KISHU = QStringLiteral("2019/04/01");
        info.KIMATU = QStringLiteral("2020/03/31");
        info.NENDO = 2019;
        rec.PASNAME = QStringLiteral("/d/0004");
        rec.REC = 4;
    }
    TDataSentakuListCtl ctl;
    TDataInfomationRec info;
    TDataListRec rec;
};

TEST_F(FromInfoTest, FillsFromInformation)
{
    // A leftover holder of 99 must not survive, because info names none.
    rec.DATALOCK = 99;
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.ENTTEXT, QStringLiteral("本社"));
    EXPECT_EQ(rec.DISPNAME, QStringLiteral("本社"));
    EXPECT_EQ(rec.KISHU, QDate(2019, 4, 1));
    EXPECT_EQ(rec.KIMATU, QDate(2020, 3, 31));
    EXPECT_EQ(rec.DATALOCK, 0);
    EXPECT_EQ(rec.REC, 4);
    EXPECT_EQ(rec.DATAPATH, QStringLiteral("/d/0004"));
}

TEST_F(FromInfoTest, ChildBecomesDistributedKind)
{
    rec.ROWNO = 2;
    rec.GASSAN = 1;
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.GASSAN, 10);
}

TEST_F(FromInfoTest, LockHolderAndShareMark)
{
    info.STATUS = 3;
    // The holder is stored as the bare login code: 100000031 in group 10000 leaves 31. The share
    // mark is set here with the user's own number as SHARE_OPCODE.
    info.OPCODE = 10000 * 10000 + 31;
    info.SHARE_STATUS = 2;
    info.SHARE_OPCODE = SystemDef().OPNO;
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.DATALOCK, 31);
    EXPECT_EQ(rec.KYOYULOCK, 1);
}

TEST_F(FromInfoTest, GroupZeroKeepsTheHolderNumber)
{
    SystemDef().GROUPID = 0;
    info.STATUS = 3;
    info.OPCODE = 31;
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.DATALOCK, 31);
}

TEST_F(FromInfoTest, NameFallsBackToTradeName)
{
    info.DATALISTNAME.clear();
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.ENTTEXT, info.SHOUGOU);

    // On a shared row the new-area text counts as no name, so the trade name is used just as for
    // an empty name.
    info.DATALISTNAME = kNewAreaText;
    rec.NETDRIVE = 1;
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.ENTTEXT, info.SHOUGOU);

    rec.NETDRIVE = 0; // a local row keeps the text
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.ENTTEXT, kNewAreaText);
}

TEST_F(FromInfoTest, TextThatIsNoDateIsZero)
{
    info.KISHU = QStringLiteral("未設定");
    ctl.SetDataListRecFromInfo(info, rec);
    EXPECT_EQ(rec.KISHU, kZeroDate);
}

TEST(Children, NumberAndRemove)
{
    TDataSentakuRec rec;
    for (const char* n : {"札幌", "仙台", "福岡"}) {
        TDataListRec child;
        child.ENTTEXT = QString::fromUtf8(n);
        rec.CHILDREN.push_back(child);
    }
    // CHILDCOUNT is kept beside the vector and push_back does not touch it, so it is set by hand.
    rec.CHILDCOUNT = 3;
    TDataSentakuListCtl::NumberChildren(rec);
    EXPECT_EQ(rec.CHILDREN[0].DISPNAME, QStringLiteral("01 札幌"));
    EXPECT_EQ(rec.CHILDREN[2].DISPNAME, QStringLiteral("03 福岡"));
    // The index is zero-based while the displayed numbers start at 01. Removal shrinks both the
    // vector and CHILDCOUNT, and on a record without children it leaves the count at 0.
    TDataSentakuListCtl::RemoveChild(rec, 0);
    ASSERT_EQ(rec.CHILDCOUNT, 2);
    ASSERT_EQ(rec.CHILDREN.size(), 2u);
    EXPECT_EQ(rec.CHILDREN[0].ENTTEXT, QStringLiteral("仙台"));
    TDataSentakuRec empty;
    TDataSentakuListCtl::RemoveChild(empty, 0);
    EXPECT_EQ(empty.CHILDCOUNT, 0);
}

} // namespace
