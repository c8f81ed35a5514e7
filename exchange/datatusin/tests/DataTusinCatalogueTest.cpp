// After a receive: the catalogue row of the received data set, and the close that
// connects the data set again.

#include <gtest/gtest.h>

#include "core/Hooks.h"
#include "exchange/datatusin/tests/DataTusinFixture.h"

namespace {

// Checks what a form does once a receive is over, first on the catalogue tables, then on closing.
// received() builds a record with fixed values and a path chosen by the caller; UpdateDataListRow
// has to find from that path the row to rename, in DATALIST, CHILD_DATALIST or DATALIST_EX. The
// cases share one set of rows, so each compares the seven watched names before and after and then
// puts the names back. The close tests first disconnect the data set and then call FormCloseQuery,
// once with its folder in place and once with a folder that is gone.
TDataSentakuRec received(const QString& path)
{
    TDataSentakuRec r;
    r.PASNAME = path;
    r.ENTTEXT = QStringLiteral("受信データ");
    r.NENDO = 20;
    r.KISHU = QDate(2020, 4, 1);
    r.KIMATU = QDate(2021, 3, 31);
    r.VER_MAJOR = 10;
    r.VER_MINOR1 = 1;
    r.VER_MINOR2 = 2;
    r.VER_TEXT = QStringLiteral("10.1.2");
    return r;
}

} // namespace

TEST_F(DataTusinTest, CatalogueRowOfTheReceivedDataSet)
{
    const QString sys = folder.SysDir();
    // The folder name and ROWNO are separate things: folder 105 below gets ROWNO 3. A lookup that
    // took the folder's number for ROWNO would miss that child.
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,ENTTEXT,PASNAME) VALUES (1,1,10000,'子1',:P)"),
         {{"P", sys + QStringLiteral("/0001/01")}});
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,ENTTEXT,PASNAME) VALUES (1,2,10000,'子2',:P)"),
         {{"P", sys + QStringLiteral("/0001/002")}});
    // A three-character child whose name ends in another child's two characters.
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,ENTTEXT,PASNAME) VALUES (1,3,10000,'子4',:P)"),
         {{"P", sys + QStringLiteral("/0001/105")}});
    // MATCHING makes this work whether or not place 1 exists already. Its PATH is the parent of
    // the folder that the DATALIST_EX row below names.
    exec(QStringLiteral("UPDATE OR INSERT INTO DATAPLACEMAN (REC,NAME,PATH) VALUES (1,'別の場所','/srv/place') MATCHING (REC)"));
    exec(QStringLiteral("INSERT INTO DATALIST_EX (DATAPLACEREC,REC,GROUPID,ENTTEXT,PASNAME) VALUES (1,1,10000,'場所1',"
                        "'/srv/place/0001')"));
    // Row numbers above 9,999 give a five-digit folder, so code that counts on four digits fails
    // on this row and its child.
    exec(QStringLiteral("INSERT INTO DATALIST (REC,GROUPID,ENTTEXT,PASNAME) VALUES (10001,10000,'行10001',:P)"),
         {{"P", sys + QStringLiteral("/10001")}});
    exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,ENTTEXT,PASNAME) VALUES (10001,1,10000,'子3',:P)"),
         {{"P", sys + QStringLiteral("/10001/01")}});
    const QString listName = QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1");
    const QString row10001 = QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=10001");
    const QString child1 = QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=1 AND ROWNO=1");
    const QString child2 = QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=1 AND ROWNO=2");
    const QString placeName = QStringLiteral("SELECT ENTTEXT FROM DATALIST_EX WHERE REC=1");
    const QString child10001 = QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=10001 AND ROWNO=1");
    const QString child105 = QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=1 AND ROWNO=3");
    const QString before = value(listName);
    const struct
    {
        const char* name;
        TConnectMode mode;
        // Goes into GassanKubunText: "10" in the child cases, "0" in the others.
        const char* kind;
        QString path;
        // The data set that is open during the update. The child cases leave it empty and get the
        // folder of row 1.
        QString openFolder;
        QString changed;        // the query whose row takes the new name; empty: none
        // The one box expected, or empty when the update has to stay silent.
        QString message;
    } cases[] = {
        {"stand-alone", cmStandAlone, "0", sys + QStringLiteral("/0001"), sys + QStringLiteral("/0001"), listName, {}},
        {"stand-alone beyond row 9,999", cmStandAlone, "0", sys + QStringLiteral("/10001"),
         sys + QStringLiteral("/10001"), row10001, {}},
        {"child, two-character folder", cmStandAlone, "10", sys + QStringLiteral("/0001/01"), {}, child1, {}},
        {"child, three-character folder", cmStandAlone, "10", sys + QStringLiteral("/0001/002"), {}, child2, {}},
        {"three-character child 105", cmStandAlone, "10", sys + QStringLiteral("/0001/105"), {}, child105, {}},
        {"child of row 10,001", cmStandAlone, "10", sys + QStringLiteral("/10001/01"), {}, child10001, {}},
        {"child path of another form", cmStandAlone, "10", sys + QStringLiteral("/0001/0001"), {}, {},
         QStringLiteral("C_DATALISTが更新出来ません。(1)")},
        {"child without its row", cmStandAlone, "10", sys + QStringLiteral("/0001/05"), {}, {},
         QStringLiteral("C_DATALISTが更新出来ません。(2)")},
        {"server mode, standard place", cmClientServer, "0", sys + QStringLiteral("/0001"), sys + QStringLiteral("/0001"),
         listName, {}},
        {"server mode, another data place", cmClientServer, "0", QStringLiteral("/srv/place/0001"),
         QStringLiteral("/srv/place/0001"), placeName, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read in the same order as the queries list below, since the two are paired by index. A
        // query added to one has to go to the same position in the other.
        const QStringList originals = {value(listName), value(child1),   value(child2),
                                       value(placeName), value(row10001), value(child10001), value(child105)};
        ConnectMode = c.mode;
        // The child of row 10,001 therefore runs with 0001 open, so its parent number has to come
        // from the record's path and not from the open folder.
        SystemDef().DataDir = c.openFolder.isEmpty() ? sys + QStringLiteral("/0001") : c.openFolder;
        MessageRecorder recorder;
        auto form = MakeForm(2);
        form->GassanKubunText = QLatin1String(c.kind);
        form->UpdateDataListRow(received(c.path));
        const QStringList queries = {listName, child1, child2, placeName, row10001, child10001, child105};
        // With an empty changed no query matches, so all seven names must be as they were: an
        // update that ends in a message has written no name. For /0001/05 this also shows that
        // child 105, whose path ends in 05, was not taken for it.
        for (int i = 0; i < queries.size(); ++i)
            EXPECT_EQ(value(queries[i]), queries[i] == c.changed ? QStringLiteral("受信データ") : originals[i]) << i;
        EXPECT_EQ(recorder.texts(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        // Back to the earlier names for the next case.
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT=:E WHERE REC=1"), {{"E", before}});
        exec(QStringLiteral("UPDATE CHILD_DATALIST SET ENTTEXT='子1' WHERE REC=1 AND ROWNO=1"));
        exec(QStringLiteral("UPDATE CHILD_DATALIST SET ENTTEXT='子2' WHERE ROWNO=2"));
        exec(QStringLiteral("UPDATE CHILD_DATALIST SET ENTTEXT='子4' WHERE ROWNO=3"));
        exec(QStringLiteral("UPDATE CHILD_DATALIST SET ENTTEXT='子3' WHERE REC=10001"));
        exec(QStringLiteral("UPDATE DATALIST_EX SET ENTTEXT='場所1'"));
        exec(QStringLiteral("UPDATE DATALIST SET ENTTEXT='行10001' WHERE REC=10001"));
    }
    // The last cases ran in server mode; the checks below and whatever follows expect stand-alone.
    ConnectMode = cmStandAlone;
    // The resets above touch ENTTEXT alone, so row 1 still holds the other columns that the update
    // wrote from received().
    EXPECT_EQ(value(QStringLiteral("SELECT VER_TEXT FROM DATALIST WHERE REC=1")), QStringLiteral("10.1.2"));
    EXPECT_EQ(value(QStringLiteral("SELECT KISHU FROM DATALIST WHERE REC=1")).left(10), QStringLiteral("2020/04/01"));
}

TEST_F(DataTusinTest, CatalogueRowNeedsAPath)
{
    auto form = MakeForm(2);
    // One half-width and one full-width space: a path made of blanks counts as no path.
    EXPECT_THROW(form->UpdateDataListRow(received(QStringLiteral(" 　"))), std::runtime_error);
}

TEST_F(DataTusinTest, CloseAfterAReceiveConnectsTheDataSetAgain)
{
    QStringList told;
    // Both hooks write to the same list, so the checks below see the order of the calls across the
    // two and not just their number.
    AccInfoShowProc = [&told](quint8 kind, const QString& text, int siten, const QString& period) {
        told << QStringLiteral("show %1 %2 %3 %4").arg(kind).arg(text).arg(siten).arg(period);
    };
    AccInfoRefreshProc = [&told](quint8 kind, int value) { told << QStringLiteral("refresh %1 %2").arg(kind).arg(value); };
    MessageRecorder recorder;
    auto form = MakeForm(2);
    d->AccDatDisconnect(SystemDef().DataDir, false, false); // as a receive leaves it
    // Without this the Connected check after the close would prove nothing, as the fixture starts
    // out connected.
    ASSERT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
    EXPECT_FALSE(form->DisconnectAtClose);
    EXPECT_TRUE(recorder.texts().isEmpty()) << qPrintable(recorder.texts().join("|"));
    // An assertion that ends the test, because the lines below index the list up to 3.
    ASSERT_EQ(told.size(), 4);
    EXPECT_EQ(told[0], QStringLiteral("show 0 株式会社髙橋商店 0 2019/04/01 ～ 2020/03/31"));
    // The trailing blank belongs to the text: the period is empty in this call, and the format
    // puts a blank before it.
    EXPECT_EQ(told[1], QStringLiteral("show 1 本社 0 "));
    EXPECT_EQ(told[2], QStringLiteral("refresh 0 0"));
    EXPECT_EQ(told[3], QStringLiteral("refresh 1 0"));
}

TEST_F(DataTusinTest, CloseWhenTheDataSetCannotBeConnectedClearsTheDataFolder)
{
    MessageRecorder recorder;
    auto form = MakeForm(2);
    d->AccDatDisconnect(SystemDef().DataDir, false, false);
    // Changed after the disconnect, which still needs the real folder as its argument.
    SystemDef().DataDir = folder.Root() + QStringLiteral("/gone");
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(recorder.contains(QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ")));
    // The close is allowed even though the connection failed, and the folder that could not be
    // opened does not stay behind as the current one.
    EXPECT_TRUE(SystemDef().DataDir.isEmpty());
}
