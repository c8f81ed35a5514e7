#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/tests/DmTestSupport.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

struct NameCase
{
    const char* name;
    uint8_t mode;
    const char* host;
    const char* expected;
};

const NameCase kNameCases[] = {
    {"client-server, named host", 1, "SRV1", "SRV1:/DATA/qxaccdef.fdb"},
    {"client-server, loopback address is local", 1, "127.0.0.1", "/DATA/qxaccdef.fdb"},
    {"server-based computing, named host", 2, "SRV1", "SRV1:/DATA/qxaccdef.fdb"},
    {"stand-alone ignores the host", 0, "SRV1", "/DATA/qxaccdef.fdb"},
};

TEST(TDMDatabaseName, FollowsConnectionMode)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.mode;
        EXPECT_EQ(TDM::DatabaseName(QString::fromUtf8(c.host), QStringLiteral("/DATA"), QStringLiteral("qxaccdef.fdb")),
                  QString::fromUtf8(c.expected));
    }
    ConnectMode = 0;
}

using TDMConnect = DmTest;

TEST_F(TDMConnect, SystemDatabaseConnectsOnceAndKeepsItsParameters)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    EXPECT_EQ(d->IBDatabaseDEF.DatabaseName(), folder.SysDir() + QStringLiteral("/qxaccdef.fdb"));
    EXPECT_EQ(d->IBDatabaseDEF.Param(QStringLiteral("user_name")), QStringLiteral("SYSDBA"));
    EXPECT_EQ(d->IBDatabaseDEF.Param(QStringLiteral("lc_ctype")), QStringLiteral("SJIS_0208"));

    SystemDef().SYSDIR = QStringLiteral("/nowhere");
    EXPECT_TRUE(d->fnAccDefConnected(QString()));
    EXPECT_EQ(d->IBDatabaseDEF.DatabaseName(), folder.SysDir() + QStringLiteral("/qxaccdef.fdb"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TDMConnect, MissingSystemDatabaseIsReportedOrThrown)
{
    SystemDef().SYSDIR = folder.Root() + QStringLiteral("/missing");
    EXPECT_FALSE(d->fnAccDefConnected(QString()));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());

    EXPECT_THROW(d->fnAccDefConnected(QString(), false), FbError);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(TDMConnect, EmptyFolderOpensTheChosenDataSetAndRecordsUse)
{
    std::vector<std::tuple<QString, int, bool, bool>> recorded;
    RecordDataUseHook = [&](const QString& path, int status, bool writeInfo, bool updateList) {
        recorded.emplace_back(path, status, writeInfo, updateList);
    };
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), true));
    EXPECT_EQ(d->IBDatabaseDAT.DatabaseName(), folder.AccountingDatabase(1));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], std::make_tuple(folder.DataSetFolder(1), 2, true, false));
}

TEST_F(TDMConnect, UseIsNotRecordedOutsideStandAloneMode)
{
    int calls = 0;
    RecordDataUseHook = [&](const QString&, int, bool, bool) { ++calls; };
    ConnectMode = 1;
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1"); // local form, so the embedded engine serves it
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), true));
    EXPECT_EQ(calls, 0);
}

TEST_F(TDMConnect, ConnectingAnotherDataSetClosesThePrevious)
{
    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    FbQuery q(d->IBTransactionDAT, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    d->IBTransactionDAT.StartTransaction();
    q.Open();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
}

TEST_F(TDMConnect, MissingDataSetIsLoggedWithoutAskingVerification)
{
    SystemDef().データ破損チェック区 = 1;
    int verifications = 0;
    VerifyHook = [&](const QString&, const QString&, int, QVariant& answer) { ++verifications; answer = 1; };
    EXPECT_FALSE(d->fnAccDatConnected(QString(), folder.Root() + QStringLiteral("/nodata"), false));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(verifications, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(
        QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。")));
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("IBXエラーコード:335544344")));
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.fnAccDatConnected [335544344] ")));
}

TEST_F(TDMConnect, OtherConnectFailureAsksVerificationQuietly)
{
    // A file that is no database fails with another code than the I/O error.
    const QString bad = folder.Root() + QStringLiteral("/bad");
    QDir().mkpath(bad);
    QFile f(bad + QStringLiteral("/qxacc.fdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(16384, 'x'));
    f.close();
    SystemDef().データ破損チェック区 = 1;
    std::vector<std::pair<QString, int>> asked;
    VerifyHook = [&](const QString&, const QString& folderName, int quiet, QVariant& answer) {
        asked.emplace_back(folderName, quiet);
        answer = 0;
    };
    EXPECT_FALSE(d->fnAccDatConnected(QString(), bad, false));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(bad, 1));
}

TEST_F(TDMConnect, FailedUseRecordLeavesNothingOpen)
{
    RecordDataUseHook = [](const QString&, int, bool, bool) { throw std::runtime_error("information file is read-only"); };
    EXPECT_FALSE(d->fnAccDatConnected(QString(), QString(), true));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("[詳細情報]\rinformation file is read-only")));
}

TEST_F(TDMConnect, DisconnectWithoutSwitchesOnlyCloses)
{
    int calls = 0;
    RecordDataUseHook = [&](const QString&, int, bool, bool) { ++calls; };
    EXPECT_TRUE(d->AccDatDisconnect(QString(), false, false)); // nothing connected
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    EXPECT_TRUE(d->AccDatDisconnect(QString(), false, false));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_TRUE(d->IBDatabaseDAT.Params().isEmpty());
    EXPECT_EQ(calls, 0);
}

struct DisconnectCase
{
    const char* name;
    uint8_t connectMode;
    uint8_t runMode;
    bool writeInfo, updateList;
    int expectedCalls;
    bool expectedWrite, expectedUpdate;
};

const DisconnectCase kDisconnectCases[] = {
    {"stand-alone, both", 0, 0, true, true, 1, true, true},
    {"client-server writes no information file", 1, 0, true, true, 1, false, true},
    {"electronic books never refresh the catalogue", 0, 1, true, true, 1, true, false},
    {"client-server, information only: nothing", 1, 0, true, false, 0, false, false},
};

TEST_F(TDMConnect, DisconnectRecordsClosedStateWhileStillConnected)
{
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1");
    for (const DisconnectCase& c : kDisconnectCases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.connectMode;
        RunMode = c.runMode;
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
        int calls = 0;
        RecordDataUseHook = [&](const QString& path, int status, bool writeInfo, bool updateList) {
            ++calls;
            EXPECT_TRUE(d->IBDatabaseDAT.Connected());
            EXPECT_EQ(path, folder.DataSetFolder(1));
            EXPECT_EQ(status, 1);
            EXPECT_EQ(writeInfo, c.expectedWrite);
            EXPECT_EQ(updateList, c.expectedUpdate);
        };
        EXPECT_TRUE(d->AccDatDisconnect(QString(), c.writeInfo, c.updateList));
        EXPECT_EQ(calls, c.expectedCalls);
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    }
    RunMode = 0;
}

TEST_F(TDMConnect, FailedCloseRecordStillCloses)
{
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    RecordDataUseHook = [](const QString&, int, bool, bool) { throw std::runtime_error("catalogue row locked"); };
    EXPECT_THROW(d->AccDatDisconnect(QString(), true, false), std::runtime_error);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

TEST_F(TDMConnect, DropsOnlyACataloguedDataSet)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    const QString outside = folder.Root() + QStringLiteral("/copy");
    QDir().mkpath(outside);
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), outside + QStringLiteral("/qxacc.fdb")));

    EXPECT_FALSE(d->AccDatDropDatabase(QString(), outside));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/qxacc.fdb")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。")));

    EXPECT_FALSE(d->AccDatDropDatabase(QString(), QString()));
    EXPECT_TRUE(d->AccDatDropDatabase(QString(), folder.DataSetFolder(1)));
    EXPECT_FALSE(QFileInfo::exists(folder.AccountingDatabase(1)));
}

struct LogonCase
{
    const char* name;
    uint8_t runMode;
    int removedOpCode;
};

const LogonCase kLogonCases[] = {
    {"accounting: the operator", 0, 100000010},
    {"electronic books: fixed operator 1", 1, 100000001},
    {"management analysis: fixed operator 1", 2, 100000001},
    {"cash book: fixed operator 2", 3, 100000002},
};

TEST_F(TDMConnect, DeleteLogonInfoRemovesTheRunModesRow)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    for (const LogonCase& c : kLogonCases) {
        SCOPED_TRACE(c.name);
        RunMode = c.runMode;
        {
            FbTransactionGuard tr(d->IBTransactionDEF);
            FbQuery q(tr, QStringLiteral("INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE) VALUES(:OPCODE,10000,0)"));
            for (int op : {100000001, 100000002, 100000010}) {
                q.ParamByName(QStringLiteral("OPCODE")).SetInteger(op);
                q.ExecQuery();
            }
            tr.Commit();
        }
        d->DeleteLogonInfo();
        EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
        EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? QString() : messages.shown[0].first).toStdString();
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST ORDER BY OPCODE"));
        std::vector<int> left;
        for (q.Open(); !q.Eof(); q.Next())
            left.push_back(q.Field(0).AsInteger());
        q.Close();
        FbQuery clear(tr, QStringLiteral("DELETE FROM LOGONUSERLIST"));
        clear.ExecQuery();
        tr.Commit();
        EXPECT_EQ(std::count(left.begin(), left.end(), c.removedOpCode), 0);
        EXPECT_EQ(left.size(), 2u);
    }
    RunMode = 0;
}

TEST_F(TDMConnect, DeleteLogonInfoKeepsTheCallersTransaction)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    d->IBTransactionDEF.StartTransaction();
    d->DeleteLogonInfo();
    EXPECT_TRUE(d->IBTransactionDEF.InTransaction());
    d->IBTransactionDEF.Rollback();
}

} // namespace

namespace {

QString tradeName(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    q.Open();
    const QString name = q.Field(0).AsString();
    q.Close();
    return name;
}

TEST_F(TDMConnect, InConnectionLeavesTheOwnAttachmentOutAndTheCallersWorkOpen)
{
    const QString dataFolder = folder.DataSetFolder(1);
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    d->IBTransactionDAT.StartTransaction();
    FbQuery(d->IBTransactionDAT, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='書きかけ' WHERE REC=1")).ExecQuery();

    // Only this process's attachment: not in use, and the caller's transaction goes on.
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), dataFolder, false));
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
    ASSERT_TRUE(d->IBTransactionDAT.InTransaction());
    EXPECT_EQ(tradeName(d->IBTransactionDAT), QStringLiteral("書きかけ"));
    // Kept, the own attachment counts.
    EXPECT_TRUE(d->AccDatInConnection(1, QString(), dataFolder, true));

    // Another attachment is someone else using it.
    FbDatabase other;
    other.SetDatabaseName(folder.AccountingDatabase(1));
    other.SetParams(Fixture::Params());
    other.Open();
    EXPECT_TRUE(d->AccDatInConnection(1, QString(), dataFolder, false));
    other.Close();
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), dataFolder, false));

    d->IBTransactionDAT.Commit();
    FbTransactionGuard tr(d->IBTransactionDAT);
    EXPECT_EQ(tradeName(tr), QStringLiteral("書きかけ")); // the caller's work was committed whole
    tr.Commit();
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
