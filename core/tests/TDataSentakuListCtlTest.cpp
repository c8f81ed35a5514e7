/*
 * Runs the catalogue control against a real test database: sorting and loading the list, finding
 * rows by number or path, writing, inserting, deleting and renumbering them, and marking damage or
 * locks. CatalogueTest cuts the catalogue to ten rows with known names, and the tests then change
 * rows by direct SQL, call the control, and read the table or its lists back. The control starts
 * in stand-alone mode, and much of its behaviour depends on FConnectMode, so tests set that field
 * before the call it should affect. ExtraRowsTest adds rows above the fixed catalogue size. Shown
 * messages are collected in messages, which lets a test prove both that an error was reported and
 * that nothing was.
 */
#include "core/TDataSentakuListCtl.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QDir>

#include "core/DateText.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

struct OrderCase { const char* name; bool server; int key; bool desc; const char* order; };

TEST(CatalogueOrder, EverySortKey)
{
    // DESC applies to a single SQL column, so a descending key repeats it on each column. NENDO
    // under local keys 2 and 7 is the exception: it stays descending in both directions, so the
    // latest year comes first within a name or code. Server keys 0, 1 and 9 fall back to PASNAME
    // and ignore the direction, and local key 8 yields no clause at all.
    const OrderCase cases[] = {
        {"local 0 takes the caller's text", false, 0, false, "ORDER BY SHOUGOU"},
        {"local 1", false, 1, false, "ORDER BY REC"},
        {"local 1 desc", false, 1, true, "ORDER BY REC DESC"},
        {"local 2", false, 2, false, "ORDER BY ENTTEXT,NENDO DESC,REC"},
        {"local 2 desc", false, 2, true, "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC"},
        {"local 3", false, 3, false, "ORDER BY NENDO,REC"},
        {"local 3 desc", false, 3, true, "ORDER BY NENDO DESC,REC DESC"},
        {"local 4", false, 4, false, "ORDER BY KISHU,REC"},
        {"local 4 desc", false, 4, true, "ORDER BY KISHU DESC,REC DESC"},
        {"local 5", false, 5, false, "ORDER BY UPPER(PASNAME),REC"},
        {"local 5 desc", false, 5, true, "ORDER BY UPPER(PASNAME) DESC,REC DESC"},
        {"local 6", false, 6, false, "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC"},
        {"local 6 desc", false, 6, true, "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"},
        {"local 7", false, 7, false, "ORDER BY DATACODE,NENDO DESC,REC"},
        {"local 7 desc", false, 7, true, "ORDER BY DATACODE DESC,NENDO DESC,REC DESC"},
        {"local 8 has none", false, 8, false, ""},
        {"server 0", true, 0, true, "ORDER BY PASNAME"},
        {"server 1", true, 1, true, "ORDER BY PASNAME"},
        {"server 2", true, 2, false, "ORDER BY ENTTEXT,PASNAME"},
        {"server 2 desc", true, 2, true, "ORDER BY ENTTEXT DESC,PASNAME DESC"},
        {"server 3", true, 3, false, "ORDER BY NENDO,PASNAME"},
        {"server 3 desc", true, 3, true, "ORDER BY NENDO DESC,PASNAME DESC"},
        {"server 4", true, 4, false, "ORDER BY KISHU,PASNAME"},
        {"server 4 desc", true, 4, true, "ORDER BY KISHU DESC,PASNAME DESC"},
        {"server 5", true, 5, false, "ORDER BY PASNAME"},
        {"server 5 desc", true, 5, true, "ORDER BY PASNAME DESC"},
        {"server 6", true, 6, false, "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC"},
        {"server 6 desc", true, 6, true, "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"},
        {"server 7", true, 7, false, "ORDER BY DATACODE,REC"},
        {"server 7 desc", true, 7, true, "ORDER BY DATACODE DESC,REC DESC"},
        {"server 9", true, 9, true, "ORDER BY PASNAME"},
    };
    // The caller's text is passed in every case, so a key that wrongly picked it up would show in
    // the result. Only local key 0 may return it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDataSentakuListCtl::OrderClause(c.server, static_cast<uint8_t>(c.key), c.desc,
                                                   QStringLiteral("ORDER BY SHOUGOU")),
                  QLatin1String(c.order));
    }
    for (int key : {2, 3, 4, 6, 7})
        EXPECT_TRUE(TDataSentakuListCtl::IsNamedSortKey(true, static_cast<uint8_t>(key)));
    // Key 5, the path, depends on the source: it is a named key for the local list but not for the
    // server list. Named keys put rows with a name ahead of free rows, as the list tests below
    // show.
    EXPECT_TRUE(TDataSentakuListCtl::IsNamedSortKey(false, 5));
    EXPECT_FALSE(TDataSentakuListCtl::IsNamedSortKey(true, 5));
    EXPECT_FALSE(TDataSentakuListCtl::IsNamedSortKey(false, 1));
}

// Reduces a list to its row numbers in list order, keeping duplicates, so one comparison checks
// order, completeness and repeats together.
std::vector<int> recs(const TDataSentakuRecArray& list)
{
    std::vector<int> out;
    for (const auto& r : list)
        out.push_back(r.REC);
    return out;
}

// A catalogue of ten rows: 1 (the fixture's data set), 3, 5, 7 named, the rest free.
class CatalogueTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because exec needs the database it prepares.
        SystemDbTest::SetUp();
        exec(QStringLiteral("DELETE FROM DATALIST WHERE REC>10"));
        // Two rows share the name A社 with different years to exercise the second sort column, and
        // the paths mix upper and lower case for the path comparisons.
        name(3, "B社", 2019, "/x/b");
        name(5, "A社", 2018, "/x/A");
        name(7, "A社", 2020, "/x/c");
    }
    void name(int rec, const char* entText, int nendo, const char* path)
    {
        // SHOUGOU gets the same text as ENTTEXT, since :E is bound once and used twice.
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:E, NENDO=:N, PASNAME=:P, SHOUGOU=:E WHERE REC=:R"),
             {{"E", QString::fromUtf8(entText)}, {"N", nendo}, {"P", QString::fromUtf8(path)}, {"R", rec}});
    }
    TDataSentakuListCtl ctl;
};

TEST_F(CatalogueTest, NamedKeyListsNamedRowsThenFreeRows)
{
    // The arguments are the flag that leaves out shared rows, the sort key, the descending flag,
    // and the ORDER BY text that local key 0 would use.
    ctl.Execute(0, 2, false, QString());
    EXPECT_EQ(ctl.FListCount, 10);
    // "A社" before "B社" before the fixture's kana name; within "A社" the later year first.
    EXPECT_EQ(recs(ctl.FDataList), (std::vector<int>{7, 5, 3, 1, 2, 4, 6, 8, 9, 10}));
    EXPECT_TRUE(messages.shown.empty());
}

// Another program names and frees rows while the list is read (its count, its named rows
// and its free rows are three statements): every read lists each row exactly once, as the
// catalogue stood at one moment.
TEST_F(CatalogueTest, AListReadWhileAnotherProgramNamesAndFreesRowsShowsEachRowOnce)
{
    // Both values are touched by two threads, so they are atomic: the test sets stop, and the
    // other thread counts its commits in changes.
    std::atomic<bool> stop {false};
    std::atomic<int> changes {0};
    std::thread other([&] {
        // The thread opens its own connection, so its commits reach the list read as those of a
        // separate program would.
        FbDatabase db;
        Fixture::OpenDatabase(db, folder.SystemDatabase());
        FbTransaction t(db, FbTransaction::ReadCommitted);
        for (int i = 0; !stop; ++i) {
            FbTransactionGuard tr(t);
            FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET ENTTEXT=:E WHERE REC IN (2, 4, 6, 8)"));
            // Even passes name rows 2, 4, 6 and 8 and odd passes free them, so these four rows
            // keep moving between the named and the free part of the list. Without a consistent
            // view, a row could be listed twice or be missed between the statements.
            q.Bind({{"E", i % 2 == 0 ? QStringLiteral("他社") : QString()}});
            q.ExecQuery();
            // Each pass commits on its own, so changes can land between any two statements of a
            // read. The counter rises only after the commit.
            tr.Commit();
            ++changes;
        }
    });
    // The other program ends with the test, however the test ends.
    struct Join
    {
        std::atomic<bool>& stop;
        std::thread& other;
        // A failing ASSERT leaves the test body early, and destroying a thread that is still
        // joinable ends the whole process. The flag must be set before join, or join would wait
        // for a loop that never ends. The guard is declared after stop and other, so it is
        // destroyed before them.
        ~Join()
        {
            stop = true;
            other.join();
        }
    } join{stop, other};
    // Reads until the other program has changed the rows many times over.
    int reads = 0;
    // Runs at least 50 reads and goes on until 200 changes were committed, but gives up at 2000
    // reads. If the 200th change comes during read 30, the loop still continues to 50.
    for (; reads < 2000 && (reads < 50 || changes < 200); ++reads) {
        ctl.Execute(0, 2, false, QString());
        std::vector<int> listed = recs(ctl.FDataList);
        // The order depends on which rows are named at that moment, so only the set of numbers is
        // compared. A missing or doubled row still differs from 1 to 10.
        std::sort(listed.begin(), listed.end());
        ASSERT_EQ(listed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) << "read " << reads;
    }
    // Fails the test if the loop ended at its limit with too few changes, because the reads would
    // then have proved little about concurrent writing.
    EXPECT_GE(changes.load(), 200);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CatalogueTest, NumberKeyMixesFreeRows)
{
    // Key 1 is not a named key, so free rows stay between the named ones in plain number order,
    // and descending simply reverses the whole list.
    ctl.Execute(0, 1, false, QString());
    EXPECT_EQ(recs(ctl.FDataList), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ctl.Execute(0, 1, true, QString());
    EXPECT_EQ(recs(ctl.FDataList), (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(CatalogueTest, DescendingPathKey)
{
    // Named rows by upper-cased path descending ("/X/C", "/X/B", "/X/A", then the
    // fixture's own folder, which starts "/TMP"); free rows by path descending.
    ctl.Execute(0, 5, true, QString());
    EXPECT_EQ(recs(ctl.FDataList), (std::vector<int>{7, 3, 5, 1, 10, 9, 8, 6, 4, 2}));
}

TEST_F(CatalogueTest, RowReading)
{
    // The path is stored with backslashes on purpose: the list read must hand it out with forward
    // slashes.
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P, KYOYULOCK=1, DATA_STATUS=1 WHERE REC=3"),
         {{"P", QStringLiteral("X:\\share\\sv0001")}});
    ctl.Execute(0, 1, false, QString());
    // With key 1 and all ten rows listed, the index is REC - 1, so row 3 stands at index 2.
    const TDataSentakuRec& row3 = ctl.FDataList[2];
    EXPECT_EQ(row3.PASNAME, QStringLiteral("X:/share/sv0001"));
    EXPECT_EQ(row3.ENTTEXT, QStringLiteral("B社"));
    EXPECT_EQ(row3.DISPNAME, QStringLiteral("B社"));
    EXPECT_EQ(row3.KYOYULOCK, 1);
    EXPECT_EQ(row3.DATA_STATUS, 1);
    EXPECT_EQ(row3.GROUPID, 10000);
    const TDataSentakuRec& row1 = ctl.FDataList[0];
    EXPECT_EQ(row1.KISHU, QDate(2019, 4, 1));
    EXPECT_EQ(row1.DATAPATH, folder.DataSetFolder(1));
    EXPECT_EQ(row1.NETDRIVE, 0);
}

// Rows one after another share their version, company and period, which the list read
// takes once; a company name another tool wrote with bytes that are no Shift_JIS is named
// on every row that holds it, and the clean name after it reads as it is.
TEST_F(CatalogueTest, RepeatedTextsAndRepeatedUnreadableBytes)
{
    // Rows 3 to 5 follow each other under key 1 and hold equal version and period texts, which is
    // the case where a value taken once is used again for the next row.
    for (int rec : {3, 4, 5})
        exec(QStringLiteral("UPDATE DATALIST SET VER_TEXT=:V, KISHU='2024-04-01', KIMATU='2025-03-31' WHERE REC=:R"),
             {{"V", QStringLiteral("10版")}, {"R", rec}});
    // The cast to OCTETS lets the raw bytes into the column without a character set check. The
    // first two bytes read as 車. The next two form no character, so they come out as U+FFFD and @,
    // and the message names them as 85 40.
    for (int rec : {3, 4})
        exec(QStringLiteral("UPDATE DATALIST SET SHOUGOU=CAST(:S AS VARCHAR(20) CHARACTER SET OCTETS) WHERE REC=:R"),
             {{"S", FbBindValue::Bytes(QByteArray("\x8E\xD4\x85\x40"))}, {"R", rec}});
    exec(QStringLiteral("UPDATE DATALIST SET SHOUGOU=:S WHERE REC=5"), {{"S", QStringLiteral("車両")}});
    ctl.Execute(0, 1, false, QString());
    ASSERT_EQ(recs(ctl.FDataList), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    const QString unreadable = QStringLiteral("項目 SHOUGOU のバイト「85 40」は Shift_JIS で読めません。");
    struct Case { const char* name; int index; QString shougou; QString unreadable; };
    const Case cases[] = {
        {"first unreadable row", 2, QStringLiteral("車\uFFFD@"), unreadable},
        {"the same bytes on the next row", 3, QStringLiteral("車\uFFFD@"), unreadable},
        {"a clean name after them", 4, QStringLiteral("車両"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDataSentakuRec& row = ctl.FDataList[static_cast<size_t>(c.index)];
        EXPECT_EQ(row.SHOUGOU, c.shougou);
        EXPECT_EQ(row.UNREADABLE, c.unreadable);
        EXPECT_EQ(row.VER_TEXT, QStringLiteral("10版"));
        EXPECT_EQ(row.KIKANTEXT, fnDateToWareki(QDate(2024, 4, 1), QDate(2025, 3, 31)));
    }
    // Index 5 is row 6, which never received such bytes, so the note must not carry over to it.
    EXPECT_TRUE(ctl.FDataList[5].UNREADABLE.isEmpty());
}

TEST_F(CatalogueTest, ExcludeSharedOnlyStandAlone)
{
    exec(QStringLiteral("UPDATE DATALIST SET KYOYULOCK=1 WHERE REC=3"));
    // Row 3 carries KYOYULOCK 1, so stand-alone the flag leaves 10 - 1 = 9 rows. In client-server
    // mode the same flag has no effect and all 10 are listed.
    ctl.Execute(1, 1, false, QString());
    EXPECT_EQ(ctl.FListCount, 9);
    ctl.FConnectMode = cmClientServer;
    ctl.Execute(1, 1, false, QString());
    EXPECT_EQ(ctl.FListCount, 10);
}

TEST_F(CatalogueTest, ChildrenAttachedAndOrphansKept)
{
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=3"));
    // ROWNO 2 is inserted before ROWNO 1, so finding 001 first below shows that the read orders
    // the children and does not rely on insertion order.
    for (const auto& [rec, rowNo, path] : {std::tuple{3, 2, "/x/b/002"}, std::tuple{3, 1, "/x/b/001"},
                                           std::tuple{9, 1, "/x/z/001"}})
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) "
                            "VALUES (:R, :N, 10000, 'c', :P, 10)"),
             {{"R", rec}, {"N", rowNo}, {"P", QLatin1String(path)}});
    exec(QStringLiteral("UPDATE DATALIST SET GROUPID=20000 WHERE REC=9")); // row 9 leaves the list
    ctl.Execute(0, 1, false, QString());
    // All three children are counted in the flat list, even the one whose parent row is no longer
    // listed. Only the attachment to parents leaves it out.
    EXPECT_EQ(ctl.FChildCount, 3);
    ASSERT_EQ(ctl.FChildList.size(), 3u);
    const TDataSentakuRec& row3 = ctl.FDataList[2];
    ASSERT_EQ(row3.REC, 3);
    ASSERT_EQ(row3.CHILDCOUNT, 2);
    EXPECT_EQ(row3.CHILDREN[0].PASNAME, QStringLiteral("/x/b/001"));
    EXPECT_EQ(row3.CHILDREN[1].ROWNO, 2);
    int attached = 0;
    for (const auto& row : ctl.FDataList)
        attached += row.CHILDCOUNT;
    EXPECT_EQ(attached, 2); // the child of row 9 (another group's row) is under no parent
}

// The list handed over whole; the control keeps no count of rows it no longer holds, so
// a reader of its counts never indexes an empty vector.
TEST_F(CatalogueTest, TakeListsLeavesTheControlEmpty)
{
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=3"));
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) "
                        "VALUES (3, 1, 10000, 'c', '/x/b/001', 10)"));
    ctl.Execute(0, 1, false, QString());
    TDataSentakuRecArray rows;
    TDataListArray children;
    ctl.TakeLists(rows, children);
    EXPECT_EQ(rows.size(), 10u);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0].PASNAME, QStringLiteral("/x/b/001"));
    EXPECT_EQ(ctl.FListCount, 0);
    EXPECT_TRUE(ctl.FDataList.empty());
    EXPECT_EQ(ctl.FChildCount, 0);
    EXPECT_TRUE(ctl.FChildList.empty());
}

TEST_F(CatalogueTest, DataPlaceIgnoredStandAlone)
{
    // Stand-alone, the call is ignored and the place stays 0, so the table remains DATALIST. The
    // mode must therefore be set before the place; after that the same call switches to
    // DATALIST_EX.
    ctl.SetDataPlaceRec(3);
    EXPECT_EQ(ctl.DataPlaceRec(), 0);
    EXPECT_EQ(ctl.TableName(), QStringLiteral("DATALIST"));
    ctl.FConnectMode = cmClientServer;
    ctl.SetDataPlaceRec(3);
    EXPECT_EQ(ctl.TableName(), QStringLiteral("DATALIST_EX"));
}

TEST_F(CatalogueTest, ServerListFlagStopsLocalLoad)
{
    // With this flag set, Execute loads nothing from the local table, although ten rows are there.
    ctl.FServerList = 1;
    ctl.Execute(0, 1, false, QString());
    EXPECT_EQ(ctl.FListCount, 0);
    EXPECT_TRUE(ctl.FDataList.empty());
}

TEST_F(CatalogueTest, FailedLoadIsReported)
{
    // Closing the connection makes the load fail. The failure ends in a message and an empty list,
    // not in an exception reaching the caller.
    d->IBDatabaseDEF.Close();
    ctl.Execute(0, 1, false, QString());
    EXPECT_TRUE(messages.contains(QStringLiteral("データリストの取得に失敗しました。")));
    EXPECT_TRUE(ctl.FDataList.empty());
}

TEST_F(CatalogueTest, ReadByKeyAndByPath)
{
    TDataListRec rec;
    rec.REC = 5;
    // A first argument of 0 looks the row up by REC, and 1 looks it up by the path in the record.
    // That is why the second lookup starts with InitDataListRecord, which puts the path in place.
    ctl.GetDataListRecord(0, rec, true);
    EXPECT_EQ(rec.ENTTEXT, QStringLiteral("A社"));
    EXPECT_EQ(rec.PASNAME, QStringLiteral("/x/A"));

    TDataListRec byPath;
    ctl.InitDataListRecord(byPath, folder.DataSetFolder(1));
    ctl.GetDataListRecord(1, byPath, true);
    EXPECT_EQ(byPath.REC, 1);
    EXPECT_EQ(byPath.ENTTEXT, QStringLiteral("テスト法人データ"));

    TDataSentakuRec found;
    EXPECT_TRUE(ctl.GetDataListRecordByPath(folder.DataSetFolder(1), found));
    EXPECT_EQ(found.REC, 1);
    EXPECT_EQ(found.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    // A failed lookup also clears the output: found held row 1 from the call before and must come
    // back with REC 0, so no stale row can be taken for a hit.
    EXPECT_FALSE(ctl.GetDataListRecordByPath(QStringLiteral("/nowhere/at/all"), found));
    EXPECT_EQ(found.REC, 0);
}

TEST_F(CatalogueTest, WorkingCopyMapsBackToSharedRow)
{
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME='/mnt/share/sv0001', NETDRIVE=1, KYOYULOCK=1 WHERE REC=3"));
    // This is the local folder a shared row 3 is worked on in: the system folder plus the row
    // number in four digits. No row stores this path, so it has to be worked out from the number.
    const QString working = folder.SysDir() + QStringLiteral("/0003");

    QString share;
    // The -1 start values match neither expected result, so they show that both outputs are really
    // written.
    int32_t netDrive = -1, kyoyuLock = -1;
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath(working, share, netDrive, kyoyuLock));
    EXPECT_EQ(share, QStringLiteral("/mnt/share/sv0001"));
    EXPECT_EQ(netDrive, 1);
    EXPECT_EQ(kyoyuLock, 1);
    // For a child folder the part below the parent is kept: /0003/002 becomes
    // /mnt/share/sv0001/002.
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath(working + QStringLiteral("/002"), share, netDrive, kyoyuLock));
    EXPECT_EQ(share, QStringLiteral("/mnt/share/sv0001/002"));
    ASSERT_TRUE(ctl.ConvLocalPathToSharePath(QStringLiteral("/x/A"), share, netDrive, kyoyuLock));
    EXPECT_EQ(share, QStringLiteral("/x/A")); // a catalogued local path is its own
    EXPECT_EQ(netDrive, 0);
    EXPECT_FALSE(ctl.ConvLocalPathToSharePath(QStringLiteral(" "), share, netDrive, kyoyuLock));

    TDataListRec rec;
    // Looking up the working folder swaps PASNAME for the stored share path, while DATAPATH still
    // points to the local copy.
    ctl.InitDataListRecord(rec, working);
    ctl.GetDataListRecord(1, rec, true);
    EXPECT_EQ(rec.REC, 3);
    EXPECT_EQ(rec.PASNAME, QStringLiteral("/mnt/share/sv0001"));
    EXPECT_EQ(rec.DATAPATH, working);

    TDataSentakuRec byPath;
    ASSERT_TRUE(ctl.GetDataListRecordByPath(working, byPath));
    EXPECT_EQ(byPath.REC, 3);
    EXPECT_EQ(byPath.ENTTEXT, QStringLiteral("B社"));
}

TEST_F(CatalogueTest, PathRegistration)
{
    // This check ignores case, so /X/a finds /x/A. GetRecByPasName compares exactly and answers 0
    // when nothing matches.
    EXPECT_TRUE(ctl.IsDataPathToroku(QStringLiteral("/X/a")));
    EXPECT_FALSE(ctl.IsDataPathToroku(QStringLiteral("/x/zz")));
    EXPECT_EQ(ctl.GetRecByPasName(QStringLiteral("/x/A")), 5);
    EXPECT_EQ(ctl.GetRecByPasName(QStringLiteral("/X/A")), 0); // exact
    int32_t number = -1;
    ctl.GetDataListRecNo(folder.DataSetFolder(1), number);
    EXPECT_EQ(number, 1);
}

TEST_F(CatalogueTest, UpdateWritesRowAndEmptyingDropsChildren)
{
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN) "
                        "VALUES (3, 1, 10000, 'c', '/x/b/001', 10)"));
    TDataListRec rec;
    rec.REC = 3;
    ctl.GetDataListRecord(0, rec, true);
    rec.ENTTEXT = QStringLiteral("改名");
    ASSERT_TRUE(ctl.UpdateDataListRecord(rec, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=3")), QStringLiteral("改名"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=3")), QStringLiteral("1"));

    // With both names and both dates empty the row counts as free again, so its children are
    // deleted along with the update. The rename above left the child in place.
    rec.ENTTEXT.clear();
    rec.SHOUGOU.clear();
    rec.KISHU = kZeroDate;
    rec.KIMATU = kZeroDate;
    ASSERT_TRUE(ctl.UpdateDataListRecord(rec, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE REC=3")), QStringLiteral("0"));
}

// The catalogue's names are Shift_JIS VARCHAR(20): a data set's or company's name of 40
// half-width characters, as the accounting program stores it, is written into the row;
// one byte more is refused with the update's message and the row keeps its names.
TEST_F(CatalogueTest, NamesUpToTheColumnsByteWidthAreWritten)
{
    struct Case { const char* name; QString text; bool fits; };
    // The limit is 40 bytes, not 40 characters. Half-width characters take one byte and full-width
    // ones two, so 19 * 2 + 2 = 40 fits, while 41 half-width (41 bytes) and 21 full-width (42
    // bytes) do not.
    const Case cases[] = {
        {"40 half-width", QString(40, QChar(0xFF76)), true}, // ｶ
        {"40 half-width letters", QString(40, QLatin1Char('A')), true},
        {"20 full-width", QString(20, QChar(0x793E)), true}, // 社
        {"19 full-width and 2 half-width", QString(19, QChar(0x793E)) + QStringLiteral("AB"), true},
        {"41 half-width", QString(41, QChar(0xFF76)), false},
        {"21 full-width", QString(21, QChar(0x793E)), false},
    };
    for (const char* column : {"ENTTEXT", "SHOUGOU"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(column) + " " + c.name);
            // Each case starts from the same two names, so the text of a previous case cannot pass
            // for the result of this one.
            exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='A社', SHOUGOU='A社商店' WHERE REC=5"));
            // Both names are joined into one value, so that a refused update is seen to have
            // changed neither column.
            const QString before = value(QStringLiteral("SELECT ENTTEXT || '|' || SHOUGOU FROM DATALIST WHERE REC=5"));
            TDataListRec rec;
            rec.REC = 5;
            ctl.GetDataListRecord(0, rec, true);
            (qstrcmp(column, "ENTTEXT") == 0 ? rec.ENTTEXT : rec.SHOUGOU) = c.text;
            // Drops the message of an earlier refused case, which would otherwise fail the next
            // one that fits.
            messages.shown.clear();
            EXPECT_EQ(ctl.UpdateDataListRecord(rec, 0, true), c.fits);
            const QString stored = value(QStringLiteral("SELECT %1 FROM DATALIST WHERE REC=5").arg(QLatin1String(column)));
            if (c.fits) {
                EXPECT_EQ(stored, c.text);
                EXPECT_TRUE(messages.shown.empty());
            } else {
                EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT || '|' || SHOUGOU FROM DATALIST WHERE REC=5")), before);
                EXPECT_TRUE(messages.contains(QStringLiteral("データリストの更新に失敗しました。")));
            }
        }
    }
}

TEST_F(CatalogueTest, UpdateOfStaleRowWritesNothing)
{
    ctl.FConnectMode = cmClientServer;
    TDataListRec rec;
    rec.REC = 5;
    ctl.GetDataListRecord(0, rec, true);
    rec.PASNAME = QStringLiteral("/x/other"); // row 5 now stores another data set's path
    rec.ENTTEXT = QStringLiteral("上書き");
    // The stored path must match as well as the number. On a mismatch nothing is written, yet the
    // answer is true: a row that now belongs to another data set is not treated as a failure.
    EXPECT_TRUE(ctl.UpdateDataListRecord(rec, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=5")), QStringLiteral("A社"));
    EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE REC=5")), QStringLiteral("/x/A"));
}

TEST_F(CatalogueTest, UpdateRefusesRowsWithoutKeyOrPath)
{
    TDataListRec rec;
    rec.PASNAME = QStringLiteral("/x/A");
    EXPECT_FALSE(ctl.UpdateDataListRecord(rec, 0, true));
    rec.REC = 5;
    // A path made only of a full-width and a half-width space counts as empty, so the update is
    // refused even with a valid REC.
    rec.PASNAME = QStringLiteral("　 ");
    EXPECT_FALSE(ctl.UpdateDataListRecord(rec, 0, true));
}

TEST_F(CatalogueTest, FolderNumbers)
{
    // With rows 1 to 10 present the next number is 11, and an empty table starts again at 1.
    EXPECT_EQ(ctl.GetDataFolderName(1), 11);
    exec(QStringLiteral("DELETE FROM DATALIST"));
    EXPECT_EQ(ctl.GetDataFolderName(1), 1);
}

TEST_F(CatalogueTest, InsertOnlyInClientServerMode)
{
    TDataListRec rec;
    ctl.InitDataListRecord(rec, QStringLiteral("/x/new"));
    rec.ENTTEXT = QStringLiteral("新規");
    // Stand-alone, the insert answers true but adds nothing, so the count stays at 10. A true
    // answer alone does not tell the caller that a row was created.
    EXPECT_TRUE(ctl.InsertDataListRecord(rec, true));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST")), QStringLiteral("10"));

    ctl.FConnectMode = cmClientServer;
    EXPECT_TRUE(ctl.InsertDataListRecord(rec, true));
    // The number given to the new row is written back into the record, which InitDataListRecord
    // had left at 0.
    EXPECT_EQ(rec.REC, 11);
    EXPECT_EQ(value(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=11")), QStringLiteral("新規"));
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATE_LOCK FROM DATALIST WHERE REC=11")), QStringLiteral("0"));
}

// Rows above the fixed catalogue size, as client-server mode adds them.
class ExtraRowsTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // The global size is lowered so that rows 11 to 16 count as extra ones without filling 120
        // rows first.
        DataListMax = 10;
        for (int rec = 11; rec <= 16; ++rec)
            exec(QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, PASNAME) VALUES (:R, 10000, :E, :P)"),
                 {{"R", rec}, {"E", QStringLiteral("D%1").arg(rec)}, {"P", QStringLiteral("/x/%1").arg(rec)}});
        ctl.FConnectMode = cmClientServer;
    }
    void TearDown() override
    {
        // DataListMax is global and outlives the fixture, so it has to be put back or later tests
        // in the same process would run with 10.
        DataListMax = 120;
        CatalogueTest::TearDown();
    }
};

TEST_F(ExtraRowsTest, DeleteRemovesOnlyRowsAboveFixedSize)
{
    // Rows 2 and 12 now share one path. The delete goes by path, so only the size limit decides
    // which goes: 12 is above 10 and is removed, 2 stays.
    exec(QStringLiteral("UPDATE DATALIST SET PASNAME='/x/12' WHERE REC=2"));
    TDataListRec rec;
    rec.PASNAME = QStringLiteral("/x/12");
    EXPECT_TRUE(ctl.DeleteDataListRecord(rec, true));
    EXPECT_EQ(column(QStringLiteral("SELECT REC FROM DATALIST WHERE PASNAME='/x/12'")), QStringList{"2"});
}

TEST_F(ExtraRowsTest, RenumberClosesGapsInOrder)
{
    // This leaves 11, 13, 14 and 16. Renumbering moves them to 11, 12, 13 and 14 in the same
    // order, each keeping its own name, and does not touch the rows up to 10.
    exec(QStringLiteral("DELETE FROM DATALIST WHERE REC IN (12, 15)"));
    ctl.RenumberDataList();
    EXPECT_EQ(column(QStringLiteral("SELECT REC || ':' || ENTTEXT FROM DATALIST WHERE REC>10 ORDER BY REC")),
              (QStringList{"11:D11", "12:D13", "13:D14", "14:D16"}));
}

TEST_F(ExtraRowsTest, ChildWritesDoNothingOutsideStandAlone)
{
    TDataListRec child;
    child.REC = 3;
    child.ROWNO = 1;
    child.GASSAN = 10;
    child.PASNAME = QStringLiteral("/x/b/001");
    // Both calls answer true in client-server mode and leave the child table empty, the second one
    // although GASSAN 10 marks the record as a child.
    EXPECT_TRUE(ctl.UpdateDataListChildRecord(child, 0, true));
    EXPECT_TRUE(ctl.UpdateDataListRecord(child, 0, true));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringLiteral("0"));
}

TEST_F(CatalogueTest, ChildRowsStandAlone)
{
    exec(QStringLiteral("UPDATE DATALIST SET GASSAN=1 WHERE REC=3"));
    TDataListRec child;
    ctl.InitDataListRecord(child, QStringLiteral("/x/b/001"));
    child.REC = 3;
    child.ROWNO = 1;
    child.GASSAN = 10;
    child.ENTTEXT = QStringLiteral("支店");
    ASSERT_TRUE(ctl.UpdateDataListRecord(child, 0, true)); // a child row goes to CHILD_DATALIST
    // The first write created the child row. Writing the same REC and ROWNO again must change that
    // row, which the child count of 1 below confirms.
    child.ENTTEXT = QStringLiteral("支店２");
    ASSERT_TRUE(ctl.UpdateDataListChildRecord(child, 0, true));
    TDataSentakuRec parent;
    parent.REC = 3;
    ctl.GetDataListRecord(0, parent, true);
    ctl.GetDataListChildRecord(parent, true);
    ASSERT_EQ(parent.CHILDCOUNT, 1);
    EXPECT_EQ(parent.CHILDREN[0].ENTTEXT, QStringLiteral("支店２"));
    // The same method that deletes catalogue rows removes the child row when it is given a child
    // record.
    EXPECT_TRUE(ctl.DeleteDataListRecord(child, true));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST")), QStringLiteral("0"));
}

} // namespace

namespace {

// A data folder found damaged marks its own catalogue row and no other: a parent by its
// folder number, a distributed child by its number below the parent.
TEST_F(CatalogueTest, MarkDataDamagedSetsTheFoldersRow)
{
    struct Case { const char* name; QString folder; const char* parent; const char* child; };
    const Case cases[] = {
        {"a parent row", folder.DataSetFolder(1), "1", "0"},
        {"a distributed child", folder.DataSetFolder(1) + QStringLiteral("/002"), "0", "1"},
        {"a folder outside the catalogue", folder.Root() + QStringLiteral("/elsewhere"), "0", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The marks are cleared and the child is written anew for every case, so damage marked by
        // the previous case cannot count for this one.
        exec(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=0"));
        exec(QStringLiteral("DELETE FROM CHILD_DATALIST"));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, ENTTEXT, PASNAME, GASSAN, DATA_STATUS) "
                            "VALUES (1, 2, 10000, 'child', :P, 10, 0)"),
             {{"P", folder.DataSetFolder(1) + QStringLiteral("/002")}});
        // The answer is true even for a folder that belongs to no row: finding nothing to mark is
        // not an error.
        EXPECT_TRUE(ctl.MarkDataDamaged(c.folder));
        EXPECT_EQ(value(QStringLiteral("SELECT DATA_STATUS FROM DATALIST WHERE REC=1")), QString::fromUtf8(c.parent));
        EXPECT_EQ(value(QStringLiteral("SELECT DATA_STATUS FROM CHILD_DATALIST WHERE REC=1 AND ROWNO=2")),
                  QString::fromUtf8(c.child));
        // The parent and the child are checked above, and this covers the remaining rows, where a
        // condition that is too wide would show.
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST WHERE DATA_STATUS=1 AND REC<>1")),
                  QStringLiteral("0"));
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A failure shows nothing: it is written to the error log and answered false.
TEST_F(CatalogueTest, MarkDataDamagedLogsItsFailureWithoutABox)
{
    d->IBDatabaseDEF.Close();
    EXPECT_FALSE(ctl.MarkDataDamaged(folder.DataSetFolder(1)));
    EXPECT_TRUE(messages.shown.empty());
    const QStringList log = logLines(logFile("log"));
    // The size is asserted before log[1] is read, since a shorter log would otherwise be indexed
    // past its end.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDataSentakuListCtl.MarkDataDamaged ")));
}

} // namespace

// The data lock of a row is taken only while nobody holds it and released only by its holder.
TEST_F(CatalogueTest, DataLockTakenWhenFreeAndReleasedOnlyByItsHolder)
{
    // Reads the lock straight from the table, so each step is judged by what was stored as well as
    // by the returned value.
    const auto lockNow = [this] { return value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=3")).toInt(); };
    struct Step { const char* name; bool take; int code; bool answer; int lockAfter; };
    // The steps build on one another on row 3, so their order matters. A refused take answers
    // false, but a release by someone other than the holder answers true and still leaves the lock
    // at 10. Callers therefore cannot learn from the release whether the lock is gone.
    const Step steps[] = {
        {"a free row is taken", true, 10, true, 10},
        {"another operator cannot take it", true, 20, false, 10},
        {"nor release it", false, 20, true, 10},
        {"the holder releases it", false, 10, true, 0},
        {"then it is free again", true, 20, true, 20},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.take ? ctl.TakeDataLock(3, s.code) : ctl.ReleaseDataLock(3, s.code), s.answer);
        EXPECT_EQ(lockNow(), s.lockAfter);
    }
    EXPECT_TRUE(messages.shown.empty());
}
