/*
 * Runs TDataSentakuListCtl in its server list mode against a shared root made inside the test
 * folder. Tests lay out area folders, table rows or both, call the control, and then check its
 * loaded list or the SERVERDATALIST and CHILD_SERVERDATALIST tables. Folders and rows are set up
 * separately, because several rules depend on one being there without the other. Rows belong to a
 * drive through the first character of the root, so the helpers and the control must work with the
 * same root.
 */
#include "core/TDataSentakuListCtl.h"

#include <QDir>

#include "core/FolderUtils.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// A shared root inside the test folder with the server tables of its drive.
class ServerListTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        root = JoinPath(folder.Root(), QStringLiteral("share/QXDATA"));
        ASSERT_TRUE(QDir().mkpath(root));
        ctl.FServerList = 1;
    }
    QString area(const QString& name, bool makeFolder = true)
    {
        // The path is returned whether or not the folder is made; with makeFolder false it names
        // an area whose folder is gone. A nested name such as sv0001/001 gives a child area.
        const QString path = JoinPath(root, name);
        if (makeFolder)
            QDir().mkpath(path);
        return path;
    }
    void addServerRow(int rec, const QString& path, const QString& entText, const QDate& kishu = {})
    {
        // One date serves as both start and end of the period. Without a valid date both become
        // kZeroDate, as for an area that holds no data set.
        exec(QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID, DRIVELETTER, REC, ENTTEXT, PASNAME, KISHU, KIMATU) "
                            "VALUES (10000, :D, :R, :E, :P, :K, :K)"),
             {{"D", root.left(1)}, {"R", rec}, {"E", entText}, {"P", path},
              {"K", kishu.isValid() ? kishu : kZeroDate}});
    }
    TDataListRec sharedRow(const QString& path, const QString& entText)
    {
        TDataListRec rec;
        // The record is initialised from the path first, and the fields of a named data set are
        // set over it afterwards. In the other order the initialisation could undo them.
        ctl.InitDataListRecord(rec, path);
        rec.NETDRIVE = 1;
        rec.ENTTEXT = entText;
        rec.SHOUGOU = entText;
        rec.KISHU = QDate(2019, 4, 1);
        rec.KIMATU = QDate(2020, 3, 31);
        rec.DATALOCK = 17;
        return rec;
    }
    QString serverCount() { return value(QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST")); }

    QString root;
    TDataSentakuListCtl ctl;
};

TEST_F(ServerListTest, NewAreaNames)
{
    QString name;
    ctl.GetNewServerAreaName(root, 1, name);
    EXPECT_EQ(name, QStringLiteral("sv0001"));
    addServerRow(1, area(QStringLiteral("sv0001")), kFreeAreaText);
    addServerRow(2, area(QStringLiteral("sv0009")), kFreeAreaText);
    addServerRow(3, area(QStringLiteral("other")), kFreeAreaText);
    ctl.GetNewServerAreaName(root, 1, name);
    // The new number is one above the highest in use, 9 + 1 = 10; the gap from 2 to 8 is not
    // filled. The area called "other" does not fit the pattern and has no effect.
    EXPECT_EQ(name, QStringLiteral("sv0010"));
}

TEST_F(ServerListTest, RescanWithoutFoldersEmptiesTables)
{
    // The row names a folder that is not made, so the rescan finds nothing to support it and
    // removes it, together with the child row.
    addServerRow(1, area(QStringLiteral("sv0001"), false), kFreeAreaText);
    exec(QStringLiteral("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                        "VALUES (10000, :D, 1, 1, 'x')"), {{"D", root.left(1)}});
    ctl.ServerExecute(true, root, 1, false);
    EXPECT_EQ(ctl.FListCount, 0);
    EXPECT_EQ(ctl.FChildCount, 0);
    EXPECT_EQ(serverCount(), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_SERVERDATALIST")), QStringLiteral("0"));
}

TEST_F(ServerListTest, RescanListsFoldersAsFreeAreas)
{
    area(QStringLiteral("sv0001"));
    area(QStringLiteral("sv0001/001"));
    area(QStringLiteral("sv0001/002"));
    ctl.ServerExecute(true, root, 1, false);
    ASSERT_EQ(ctl.FListCount, 1);
    const TDataSentakuRec& row = ctl.FDataList[0];
    EXPECT_EQ(row.ENTTEXT, kFreeAreaText);
    // With no start and no end date only the sign between them is left.
    EXPECT_EQ(row.KIKANTEXT, QStringLiteral("～"));
    EXPECT_EQ(row.NETDRIVE, 1);
    EXPECT_EQ(row.NENDO, 0);
    EXPECT_EQ(row.PASNAME, JoinPath(root, QStringLiteral("sv0001")));
    EXPECT_TRUE(row.DATAPATH.isEmpty());
    ASSERT_EQ(row.CHILDCOUNT, 2);
    EXPECT_EQ(ctl.FChildCount, 2);
    // The names are sorted before comparing because the test does not rely on the order in which
    // the folders are found. ROWNO is checked by position instead: the second child has 2.
    QStringList childNames{row.CHILDREN[0].PASNAME.section(QLatin1Char('/'), -1),
                           row.CHILDREN[1].PASNAME.section(QLatin1Char('/'), -1)};
    childNames.sort();
    EXPECT_EQ(childNames, (QStringList{"001", "002"}));
    EXPECT_EQ(row.CHILDREN[1].ROWNO, 2);
    EXPECT_EQ(row.CHILDREN[0].GASSAN, 10);
}

TEST_F(ServerListTest, NewAreaCountsAsFreeForNamedKeys)
{
    addServerRow(1, area(QStringLiteral("sv0001")), kNewAreaText);
    addServerRow(2, area(QStringLiteral("sv0002")), QStringLiteral("B社"), QDate(2019, 4, 1));
    addServerRow(3, area(QStringLiteral("sv0003")), QStringLiteral("A社"), QDate(2019, 4, 1));
    // With false as the first argument the stored rows are listed without a rescan, so the names
    // survive. Key 2 puts A社 before B社 although its REC is higher, and the new area goes last
    // although its REC is the lowest.
    ctl.ServerExecute(false, root, 2, false);
    ASSERT_EQ(ctl.FListCount, 3);
    EXPECT_EQ(ctl.FDataList[0].ENTTEXT, QStringLiteral("A社"));
    EXPECT_EQ(ctl.FDataList[1].ENTTEXT, QStringLiteral("B社"));
    EXPECT_EQ(ctl.FDataList[2].ENTTEXT, kNewAreaText);
    EXPECT_EQ(ctl.FDataList[2].NETDRIVE, 1);
}

TEST_F(ServerListTest, SharedUpdateAddsThenRewrites)
{
    TDataListRec rec = sharedRow(area(QStringLiteral("sv0004")), QStringLiteral("A社"));
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(rec, 0, true));
    // No row has this path yet, so one is added and its number is handed back in the record.
    EXPECT_EQ(rec.REC, 1);
    rec.ENTTEXT = QStringLiteral("改名");
    rec.NENDO = 2021;
    // The same path now finds row 1 and rewrites it. With 0 as the second argument the year
    // changes to 2021 but the stored name stays.
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(rec, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT || ':' || NENDO FROM SERVERDATALIST WHERE REC=1")),
              QStringLiteral("A社:2021")); // names are rewritten only when asked
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(rec, 1, true));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM SERVERDATALIST WHERE REC=1")), QStringLiteral("改名"));
    EXPECT_EQ(serverCount(), QStringLiteral("1"));
}

TEST_F(ServerListTest, RowWithoutDataSetIsNotKept)
{
    TDataListRec empty = sharedRow(area(QStringLiteral("sv0001")), QString());
    empty.KISHU = kZeroDate;
    empty.KIMATU = kZeroDate;
    // No name and zero dates mean that there is no data set to list. The call still succeeds; true
    // therefore does not mean that a row was written.
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(empty, 0, true));
    EXPECT_EQ(serverCount(), QStringLiteral("0"));

    TDataListRec free = empty;
    // The text of a free area is enough to keep the row, even with both dates still zero.
    free.ENTTEXT = kFreeAreaText;
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(free, 0, true));
    EXPECT_EQ(serverCount(), QStringLiteral("1"));
}

TEST_F(ServerListTest, MissingFolderStillPassesLockToLocalRows)
{
    const QString gone = area(QStringLiteral("sv0007"), false);
    // A local row is pointed at the same shared path, so that the lock value 17 of the record has
    // somewhere to go although the server table gets no row.
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P, NETDRIVE=1 WHERE REC=2"), {{"P", gone}});
    TDataListRec rec = sharedRow(gone, QStringLiteral("A社"));
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(rec, 0, true));
    EXPECT_EQ(serverCount(), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("17"));
}

TEST_F(ServerListTest, ChildOfUnlistedAreaIsNotWritten)
{
    const QString parent = area(QStringLiteral("sv0002"));
    TDataListRec child = sharedRow(area(QStringLiteral("sv0002/001")), QStringLiteral("支店"));
    child.GASSAN = 10;
    child.ROWNO = 1;
    // A child is tied to its area through the parent folder, sv0002 here. While that folder has no
    // row there is no REC to file the child under, so nothing is written, yet the call returns
    // true.
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(child, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_SERVERDATALIST")), QStringLiteral("0"));

    addServerRow(5, parent, QStringLiteral("本店"), QDate(2019, 4, 1));
    ASSERT_TRUE(ctl.UpdateServerDataListRecord(child, 0, true));
    // Once the area is listed, the child takes over its REC 5 and keeps its own ROWNO 1.
    EXPECT_EQ(child.REC, 5);
    EXPECT_EQ(value(QStringLiteral("SELECT REC || ':' || ROWNO || ':' || ENTTEXT FROM CHILD_SERVERDATALIST")),
              QStringLiteral("5:1:支店"));
}

TEST_F(ServerListTest, DeleteChildrenOfArea)
{
    addServerRow(5, area(QStringLiteral("sv0005")), QStringLiteral("本店"), QDate(2019, 4, 1));
    addServerRow(6, area(QStringLiteral("sv0006")), QStringLiteral("別店"), QDate(2019, 4, 1));
    // All child rows share the path 'x', so only REC tells them apart: both rows of area 5 must go
    // and the one of area 6 must stay.
    for (const auto& [rec, rowNo] : {std::pair{5, 1}, std::pair{5, 2}, std::pair{6, 1}})
        exec(QStringLiteral("INSERT INTO CHILD_SERVERDATALIST (GROUPID, DRIVELETTER, REC, ROWNO, PASNAME) "
                            "VALUES (10000, :D, :R, :N, 'x')"), {{"D", root.left(1)}, {"R", rec}, {"N", rowNo}});
    TDataListRec parent = sharedRow(JoinPath(root, QStringLiteral("sv0005")), QStringLiteral("本店"));
    // sharedRow does not set the number from the table, so it is given here to match the row added
    // for sv0005.
    parent.REC = 5;
    ASSERT_TRUE(ctl.DeleteServerDataListChildRecord(parent, true));
    EXPECT_EQ(column(QStringLiteral("SELECT REC FROM CHILD_SERVERDATALIST")), QStringList{"6"});
}

} // namespace
