// The data receive and the masters' receive over the open data set through the loopback server:
// the gate finds the set's catalogue row through the server (a distributed set's by the folder
// above it), holds it for the act and gives it back, and refuses a set the catalogue does not
// list, or one another program has open, before anything changes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>

#include "core/AppGlobals.h"
#include "core/DataSetGate.h"
#include "core/FolderUtils.h"
#include "core/TACCINF.h"
#include "core/TBackupRestoreThread.h"
#include "core/TSystemDef.h"
#include "exchange/cashbook/TCashBookLoaderBox.h"
#include "exchange/common/tests/TwoDataSetTest.h"
#include "exchange/datatusin/TfmDataTusin.h"
#include "platform/grid/TPerfectGrid.h"
#include "selection/WorkFolder.h"
#include "tools/fixture/AttachmentHolder.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/ServerEnv.h"
#include "tools/testsupport/DataSetOnline.h"
#include "tools/testsupport/FolderHashes.h"

namespace {

// Before any fixture is made: its folders then lie where the server's file routines may act.
const bool kReceiveFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);

class ReceiveGateServerTest : public TwoDataSetTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kReceiveFixturesInRoot);
        SetUpWith(FixtureDataSet{}); // data set 2: the masters received
        d->IBDatabaseDAT.Close();
        TCashBookLoaderBox::MinimumDataVersion = {};
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        set = folder.DataSetFolder(1);
        child = set + QStringLiteral("/001");
        ASSERT_TRUE(QDir().mkpath(child));
        ASSERT_TRUE(QFile::copy(set + QStringLiteral("/qxacc.fdb"), child + QStringLiteral("/qxacc.fdb")));
        exec(QStringLiteral("INSERT INTO CHILD_DATALIST (REC, ROWNO, PASNAME, GASSAN) VALUES (1, 1, :P, 10)"), {{"P", child}});
        work.emplace();
        received = work->FilePath(BackupFileName);
        source = work->FilePath(QStringLiteral("sent/qxacc.fdb"));
        ASSERT_TRUE(QDir().mkpath(work->FilePath(QStringLiteral("sent"))));
        ASSERT_TRUE(QFile::copy(set + QStringLiteral("/qxacc.fdb"), source));
        TSystemDef& sd = SystemDef();
        sd.LOGINCODE = 7; // a free row's lock reads 0
        sd.HOSTNAME = server.NamedHost();
        sd.USER = server.user;
        sd.PASSWORD = server.password;
        modeBefore = ConnectMode;
        ConnectMode = cmClientServer;
    }

    void TearDown() override
    {
        if (d)
            d->IBDatabaseDAT.Close();
        work.reset();
        ConnectMode = modeBefore;
        TwoDataSetTest::TearDown();
    }

    // Opens the data set in `dataDir` through the server, as the program has it open.
    void openDataSet(const QString& dataDir)
    {
        d->IBDatabaseDAT.Close();
        SystemDef().DataDir = dataDir;
        ASSERT_TRUE(d->fnAccDatConnected(SystemDef().HOSTNAME, dataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
    }

    // The received backup: data set 1 as it was at the start, backed up on this computer, with
    // its zone; cut in half, the restore fails once it has begun.
    void makeBackup(bool cutInHalf)
    {
        QFile::remove(received);
        TBackupRestoreThread w(true);
        w.Mode = 0;
        w.MyNumberCheck = 0;
        w.DatabaseFile = source;
        w.BackupFile = received;
        w.RunToEnd();
        ASSERT_EQ(w.Success, 1) << (w.MessageText + w.MessageText2).toStdString();
        if (cutInHalf) {
            QFile f(received);
            ASSERT_TRUE(f.resize(f.size() / 2));
        }
        w.SHOUGOU = AccInf().SHOUGOU;
        w.KISHU = QStringLiteral("2019/04/01");
        w.KIMATU = QStringLiteral("2020/03/31");
        ASSERT_TRUE(w.WriteZoneInfo(received));
    }

    // The data receive's restore of the received backup over the open set, its relay folder
    // chosen.
    bool restore()
    {
        auto form = std::make_unique<TfmDataTusin>();
        form->SetParams({QStringLiteral("SyoriType=2")});
        form->PerfectGrid1->SetRows(1);
        form->PerfectGrid1->SetCurrentCell(0, 0);
        const bool restored = form->RestoreReceivedData(true, *work);
        EXPECT_EQ(form->DataRestored, restored);
        return restored;
    }

    // Row 1 of the catalogue names the folder: the set's own, or another, which leaves the set
    // unlisted.
    void listRowAt(const QString& rowFolder)
    {
        exec(QStringLiteral("UPDATE DATALIST SET PASNAME=:P WHERE REC=1"), {{"P", rowFolder}});
    }

    // The run locks and hold records of the catalogue.
    QStringList runRecords()
    {
        return column(QStringLiteral("SELECT SCODE FROM SYSREG WHERE SCODE STARTING WITH 'RUN' ORDER BY SCODE"));
    }

    // The set and its distributed set: every file and the catalogue's rows of them.
    QStringList state()
    {
        QStringList out = TreeHashesBesideDatabases({set});
        out += column(QStringLiteral("SELECT REC || '|' || DATALOCK || '|' || PASNAME || '|' || COALESCE(DATA_STATUS, 0)"
                                     " FROM DATALIST ORDER BY REC"));
        out += column(QStringLiteral("SELECT REC || '|' || ROWNO || '|' || PASNAME FROM CHILD_DATALIST ORDER BY REC, ROWNO"));
        out += runRecords();
        return out;
    }

    ServerEnv server;
    TConnectMode modeBefore = cmStandAlone;
    QString set, child, received, source;
    std::optional<WorkFolder> work;
};

const struct
{
    const char* name;
    bool distributed; // the open set is the distributed set in the sub-folder of row 1's set
} kOpenSets[] = {
    {"the row's own set", false},
    {"a distributed set of the row", true},
};

// The receive takes the open set's row, found through the server, for the whole restore: a
// restore that fails shows its failure while the row's run lock and the hold record stand; the
// row is free after, whichever way the restore ended, and a whole backup is restored.
TEST_F(ReceiveGateServerTest, TheReceiveHoldsTheOpenSetsRowFoundThroughTheServer)
{
    for (const auto& c : kOpenSets) {
        SCOPED_TRACE(c.name);
        const QString dataDir = c.distributed ? child : set;
        openDataSet(dataDir);
        makeBackup(true);
        QStringList recordsDuring;
        messages.shown.clear();
        messages.onShown = [&](const TMessage&) {
            if (recordsDuring.isEmpty())
                recordsDuring = runRecords();
        };
        EXPECT_FALSE(restore());
        messages.onShown = nullptr;
        EXPECT_EQ(recordsDuring, QStringList({QStringLiteral("RUNHOLD:0-1"), QStringLiteral("RUNLOCK:0-1")}))
            << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        EXPECT_TRUE(DataSetOpens(dataDir));

        openDataSet(dataDir);
        makeBackup(false);
        messages.shown.clear();
        EXPECT_TRUE(restore()) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        EXPECT_TRUE(DataSetOpens(set));
        EXPECT_TRUE(DataSetOpens(child));
    }
}

// The masters' receive swaps the open set's database under the hold of its row, found through the
// server: the engine's hold given back fails here, so the hold's record stays and names the row
// the act held (the row itself is free), and the next list read brings the set online. A set the
// catalogue does not list is refused before the swap.
TEST_F(ReceiveGateServerTest, TheMastersReceiveHoldsTheOpenSetsRowFoundThroughTheServer)
{
    const QString masters = folder.AccountingDatabase(2);
    for (const auto& c : kOpenSets) {
        SCOPED_TRACE(c.name);
        const QString dataDir = c.distributed ? child : set;
        const auto import = [&] {
            openDataSet(dataDir);
            auto box = std::make_unique<TCashBookLoaderBox>();
            box->TextKind = 1;
            box->ImportKind = 0;
            box->SetReceiveDatabase(masters);
            box->RunSilent();
            d->IBDatabaseDAT.Close();
            return box;
        };

        qputenv("QX_FAULT_FAIL", "bring-online");
        auto box = import();
        qunsetenv("QX_FAULT_FAIL");
        EXPECT_EQ(box->GetSyoriResult(), 1);
        EXPECT_EQ(runRecords(), QStringList({QStringLiteral("RUNHOLD:0-1")}));
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=1")), QStringLiteral("0"));
        TDataSentakuListCtl list; // the next list read
        list.FConnectMode = ConnectMode;
        EXPECT_EQ(UndoEndedRunHolds(list), std::vector<int32_t>{1});
        EXPECT_EQ(runRecords(), QStringList());
        EXPECT_TRUE(DataSetOpens(dataDir));

        listRowAt(set + QStringLiteral("-elsewhere"));
        const QStringList before = state();
        box = import();
        EXPECT_EQ(box->GetSyoriResult(), -100);
        bool told = false;
        for (const TTalvineSyoriInfo& e : box->SyoriLog())
            told = told || e.Message == QStringLiteral("このデータはデータの一覧に見つからないため、取り込みは行えません。\r") + dataDir;
        EXPECT_TRUE(told);
        EXPECT_EQ(state(), before);
        listRowAt(set);
    }
}

// A set the catalogue does not list through the server, or one another program has open
// through it, refuses the receive with the true reason before anything of the set or the
// catalogue changes.
TEST_F(ReceiveGateServerTest, AnUnlistedSetOrOneInUseIsRefusedAndNothingChanges)
{
    for (const auto& c : kOpenSets) {
        SCOPED_TRACE(c.name);
        const QString dataDir = c.distributed ? child : set;
        openDataSet(dataDir);
        makeBackup(false);

        // Not listed: row 1 names another folder, and the set's folder is nobody's row.
        listRowAt(set + QStringLiteral("-elsewhere"));
        QStringList before = state();
        messages.shown.clear();
        EXPECT_FALSE(restore());
        EXPECT_TRUE(messages.contains(QStringLiteral("このデータはデータの一覧に見つからないため、受信は行えません。\r") + dataDir))
            << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(state(), before);
        listRowAt(set);

        // Another program attached to the open set through the server.
        openDataSet(dataDir);
        makeBackup(false); // a receive takes the zone off the backup it reads
        AttachmentHolder other(server.host + u':' + dataDir + QStringLiteral("/qxacc.fdb"), QString(), server.user,
                               server.password);
        ASSERT_TRUE(other.Holding()) << other.Output().constData();
        before = state();
        messages.shown.clear();
        EXPECT_FALSE(restore());
        EXPECT_TRUE(messages.contains(QStringLiteral("このデータは他のプログラムで使用中のため受信は行えません。データは元のままです。\r"
                                                     "使用中のプログラムを終了してから、もう一度受信を行って下さい。\r")
                                      + dataDir + u'\r'))
            << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(state(), before);
    }
}

} // namespace
