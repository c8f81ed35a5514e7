/*
 * Exercises the life of the data module's two Firebird connections: the system database with its
 * DATALIST catalogue, and one accounting data set. Opening a data set can mark it in use in an
 * information file; closing it can mark it free and copy its company name back to the catalogue,
 * which needs the system database still connected. Around that path lie the rules for building
 * database names, dropping a data set, removing logon rows and finding out who else is attached.
 * Behaviour depends on the process-wide ConnectMode, RunMode and SystemDef, which the tests set
 * before each call and which outlive a single case.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/AppGlobals.h"
#include "core/Hooks.h"
#include "core/TDataInfomation.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/text/TIniFile.h"
#include "tools/fixture/Fixture.h"

namespace {

struct NameCase
{
    const char* name;
    TConnectMode mode;
    const char* host;
    const char* expected;
};

// The "host:" prefix appears only when the mode is not stand-alone and the host is not the
// loopback address; with the same host SRV1, the mode alone decides between "SRV1:/DATA/..." and
// "/DATA/...".
const NameCase kNameCases[] = {
    {"client-server, named host", cmClientServer, "SRV1", "SRV1:/DATA/qxaccdef.fdb"},
    {"client-server, loopback address is local", cmClientServer, "127.0.0.1", "/DATA/qxaccdef.fdb"},
    {"server-based computing, named host", cmServerBased, "SRV1", "SRV1:/DATA/qxaccdef.fdb"},
    {"stand-alone ignores the host", cmStandAlone, "SRV1", "/DATA/qxaccdef.fdb"},
};

TEST(TDMDatabaseName, FollowsConnectionMode)
{
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.mode;
        EXPECT_EQ(TDM::DatabaseName(QString::fromUtf8(c.host), QStringLiteral("/DATA"), QStringLiteral("qxaccdef.fdb")),
                  QString::fromUtf8(c.expected));
    }
    // ConnectMode is a global and the last row need not be the one that leaves it stand-alone for
    // later tests, so it is put back explicitly.
    ConnectMode = cmStandAlone;
}

// The questions about "this computer", each with its one answer for every name: which road a
// run takes (the local engine of this process with no name or exactly "127.0.0.1"), whether this
// process judges the files itself (stand-alone too), and whether they lie on this computer's disk.
TEST(ThisComputer, RoadAndDiskForEveryNameInEveryMode)
{
    // The buffer is zeroed and one byte less than its size is offered, so the name stays
    // terminated even if it is cut short.
    char own[256] = {};
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    const QString ownName = QString::fromLocal8Bit(own);
    struct Case
    {
        const char* name;
        TConnectMode mode;
        QString host;
        bool localEngine;
        // The wider question: each form of this computer's name gives true, with or without a
        // port, and so does any name in stand-alone mode. Only another host in client-server mode
        // gives false here.
        bool onThisDisk;
    };
    // The rows that matter most are those where the two answers differ. Client-server with
    // "localhost/3051" is not the local engine, so the database name keeps its "localhost/3051:"
    // prefix and the files are not handled here, yet they do lie on this disk.
    const Case cases[] = {
        {"stand-alone, no name", cmStandAlone, QString(), true, true},
        {"stand-alone, 127.0.0.1", cmStandAlone, QStringLiteral("127.0.0.1"), true, true},
        {"stand-alone, localhost", cmStandAlone, QStringLiteral("localhost"), false, true},
        {"stand-alone, localhost with a port", cmStandAlone, QStringLiteral("localhost/3051"), false, true},
        {"stand-alone, this computer's name", cmStandAlone, ownName, false, true},
        {"stand-alone, another host", cmStandAlone, QStringLiteral("SRV1"), false, true},
        {"client-server, no name", cmClientServer, QString(), true, true},
        {"client-server, 127.0.0.1", cmClientServer, QStringLiteral("127.0.0.1"), true, true},
        {"client-server, localhost", cmClientServer, QStringLiteral("localhost"), false, true},
        {"client-server, localhost with a port", cmClientServer, QStringLiteral("localhost/3051"), false, true},
        {"client-server, 127.0.0.1 with a port", cmClientServer, QStringLiteral("127.0.0.1/3051"), false, true},
        {"client-server, this computer's name", cmClientServer, ownName, false, true},
        {"client-server, another host", cmClientServer, QStringLiteral("SRV1"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.mode;
        EXPECT_EQ(TDM::OnLocalEngine(c.host), c.localEngine);
        // Stand-alone, the connection opens the files itself whatever the name, and this
        // process judges them; a run named for a server still goes through it.
        const bool ownFiles = c.mode == cmStandAlone || c.localEngine;
        // The expected name follows from ownFiles: SRV1 gives "/DATA/qxacc.fdb" in stand-alone
        // mode and "SRV1:/DATA/qxacc.fdb" in client-server mode.
        EXPECT_EQ(TDM::DatabaseName(c.host, QStringLiteral("/DATA"), QStringLiteral("qxacc.fdb")),
                  ownFiles ? QStringLiteral("/DATA/qxacc.fdb") : c.host + QStringLiteral(":/DATA/qxacc.fdb"));
        EXPECT_EQ(TDM::FilesHandledHere(c.host), ownFiles);
        EXPECT_EQ(TDM::FilesOnThisComputer(c.host), c.onThisDisk);
    }
    ConnectMode = cmStandAlone;
}

// Adds readers and writers for the two places where the module leaves its traces, the information
// file of data set 1 and its catalogue row, so that tests check the stored result and not only the
// return value.
class TDMConnect : public DmTest
{
protected:
    QString infoFile() const { return TDataInfomation::IniFileName(folder.DataSetFolder(1)); }
    // Opens the file anew on each call, so it shows what was last written; a missing file or key
    // gives an empty string.
    QString infoValue(const char* key) const
    {
        return TIniFile(infoFile()).ReadString(QStringLiteral("DATASTS"), QLatin1String(key), QString());
    }
    // SHOUGOU of the catalogue row of data set 1.
    QString catalogueName()
    {
        // Reads through the module's own system connection, so fnAccDefConnected must have
        // succeeded first. A missing row gives an empty name.
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT SHOUGOU FROM DATALIST WHERE REC=1"));
        q.Open();
        const QString name = q.Eof() ? QString() : q.Field(0).AsString();
        q.Close();
        tr.Commit();
        return name;
    }
    // Commits before returning, so the module's later work on the catalogue sees the planted name
    // and finds no transaction of the test still open.
    void setCatalogueName(const QString& name)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("UPDATE DATALIST SET SHOUGOU=:SHOUGOU WHERE REC=1"));
        q.Bind({{"SHOUGOU", name}});
        q.ExecQuery();
        tr.Commit();
    }
};

// Unlike the data set connection, which is reopened on each request, an open system connection is
// kept and later settings are ignored until it is closed.
TEST_F(TDMConnect, SystemDatabaseConnectsOnceAndKeepsItsParameters)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    EXPECT_EQ(d->IBDatabaseDEF.DatabaseName(), folder.SysDir() + QStringLiteral("/qxaccdef.fdb"));
    EXPECT_EQ(d->IBDatabaseDEF.Param(QStringLiteral("user_name")), Fixture::User());
    EXPECT_EQ(d->IBDatabaseDEF.Param(QStringLiteral("lc_ctype")), QStringLiteral("SJIS_0208"));

    // A folder that does not exist would make a real reconnect fail, so the success below shows
    // that the first connection was reused.
    SystemDef().SYSDIR = QStringLiteral("/nowhere");
    EXPECT_TRUE(d->fnAccDefConnected(QString()));
    EXPECT_EQ(d->IBDatabaseDEF.DatabaseName(), folder.SysDir() + QStringLiteral("/qxaccdef.fdb"));
    EXPECT_TRUE(messages.shown.empty());
}

// The second argument chooses how a failure is told: by default a box is shown and false returned,
// with false the error is thrown and no further box appears.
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

// An empty folder name means the data set currently chosen, here number 1. The last argument asks
// for the use to be recorded, which writes STATUS 2 with the operator's number and name.
TEST_F(TDMConnect, EmptyFolderOpensTheChosenDataSetAndRecordsUse)
{
    // Without an old file, the values read below must have been written by this connect.
    QFile::remove(infoFile());
    SystemDef().OPNAME = QStringLiteral("経理 一郎");
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), true));
    EXPECT_EQ(d->IBDatabaseDAT.DatabaseName(), folder.AccountingDatabase(1));
    const TIniFile ini(infoFile());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("OPCODE"), 0), SystemDef().OPNO);
    EXPECT_EQ(ini.ReadString(QStringLiteral("DATASTS"), QStringLiteral("OPERATOR"), QString()),
              QStringLiteral("経理 一郎"));
}

// STATUS goes from 2 while the data set is open to 1 once it is closed. The catalogue is not
// touched by the rename itself and catches up only at the close.
TEST_F(TDMConnect, InUseWhileOpenNotInUseAndCatalogueRefreshedAtClose)
{
    const QString dataSet = folder.DataSetFolder(1);
    SystemDef().OPNAME = QStringLiteral("山田太郎");
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataSet, true));
    EXPECT_EQ(infoValue("STATUS"), QStringLiteral("2"));
    EXPECT_EQ(infoValue("OPCODE"), QStringLiteral("100000010"));
    EXPECT_EQ(infoValue("OPERATOR"), QStringLiteral("山田太郎"));

    // The company is renamed while the data set is open (as the accounting program may).
    {
        // The rename is committed in a transaction of its own, so the close can read it from the
        // database and no transaction is left open on the connection.
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='株式会社新社名' WHERE REC=1"));
        q.ExecQuery();
        tr.Commit();
    }
    // Shows the old name still in the catalogue, without which the check after the close could not
    // tell that the close did the refresh.
    EXPECT_NE(catalogueName(), QStringLiteral("株式会社新社名"));

    // The two switches ask for the information file to be written and for the catalogue row to be
    // refreshed.
    EXPECT_TRUE(d->AccDatDisconnect(dataSet, true, true));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(infoValue("STATUS"), QStringLiteral("1"));
    EXPECT_EQ(catalogueName(), QStringLiteral("株式会社新社名"));
}

// Both conditions must hold: the caller asks for recording and the mode is stand-alone. The
// connection itself succeeds in each case.
TEST_F(TDMConnect, UseIsRecordedOnlyWhenAskedInStandAloneMode)
{
    struct Case { const char* name; TConnectMode connectMode; bool recordUse; bool written; };
    const Case cases[] = {
        {"stand-alone, recording", cmStandAlone, true, true},
        {"stand-alone, not recording", cmStandAlone, false, false},
        {"client-server writes no information file", cmClientServer, true, false},
    };
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1"); // local form, so the embedded engine serves it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A file left by the previous case would pass for one written by this one.
        QFile::remove(infoFile());
        ConnectMode = c.connectMode;
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), c.recordUse));
        EXPECT_EQ(QFileInfo::exists(infoFile()), c.written);
    }
}

// The same folder is given twice, so this also shows that asking for the data set already open is
// no shortcut: the old connection is closed and a new one made.
TEST_F(TDMConnect, ConnectingAnotherDataSetClosesThePrevious)
{
    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    FbQuery q(d->IBTransactionDAT, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    // Leaves a transaction and a result set open on purpose; the reconnect has to end both before
    // it can detach.
    d->IBTransactionDAT.StartTransaction();
    q.Open();
    ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(1), false));
    // The test never ended its transaction, so finding none open means the reconnect did.
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
}

// An I/O error such as a missing file says nothing about damage inside a database, so verification
// is not offered even with the check switched on. The operator gets one box with the error code,
// and the same code goes to the log.
TEST_F(TDMConnect, MissingDataSetIsLoggedWithoutAskingVerification)
{
    SystemDef().データ破損チェック区 = 1;
    int verifications = 0;
    // Counts the calls. It would answer 1 if asked, so a wrongly offered verification shows up in
    // the count.
    VerifyHook = [&](const QString&, const QString&, int, QVariant& answer) { ++verifications; answer = 1; };
    EXPECT_FALSE(d->fnAccDatConnected(QString(), folder.Root() + QStringLiteral("/nodata"), false));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(verifications, 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(
        QStringLiteral("ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または 使用中の可能性がありますので接続パスを確認して下さい。")));
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("IBXエラーコード:335544344")));
    const QStringList log = logLines(logFile("log"));
    // The error is expected on the second line of the log; the size is asserted first because the
    // next line indexes into it.
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.fnAccDatConnected [335544344] ")));
}

// The counterpart of the missing file: here the file exists but cannot be opened as a database, so
// verification is requested once for that folder, with the quiet flag set to 1. The answer 0
// leaves the connect failed.
TEST_F(TDMConnect, OtherConnectFailureAsksVerificationQuietly)
{
    // A file that is no database fails with another code than the I/O error.
    const QString bad = folder.Root() + QStringLiteral("/bad");
    QDir().mkpath(bad);
    QFile f(bad + QStringLiteral("/qxacc.fdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file must exist and have content, or the open would end in the I/O error that skips
    // verification.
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

// With both switches off, the close leaves no record. It also succeeds when nothing is connected,
// and it empties the connection's parameters.
TEST_F(TDMConnect, DisconnectWithoutSwitchesOnlyCloses)
{
    EXPECT_TRUE(d->AccDatDisconnect(QString(), false, false)); // nothing connected
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    // Removed after the connect, so that a file found at the end could only come from the close.
    QFile::remove(infoFile());
    EXPECT_TRUE(d->AccDatDisconnect(QString(), false, false));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_TRUE(d->IBDatabaseDAT.Params().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(infoFile()));
}

// Sets what the caller asks for (writeInfo, updateList) against what is really done
// (expectedWrite, expectedUpdate), since the modes can overrule either switch.
struct DisconnectCase
{
    const char* name;
    TConnectMode connectMode;
    uint8_t runMode;
    bool writeInfo, updateList;
    bool expectedWrite, expectedUpdate;
};

// The switches are overruled separately: client-server mode suppresses the information file, run
// mode 1 suppresses the catalogue refresh. In the last row the only thing asked for is the one the
// mode suppresses, so nothing is written.
const DisconnectCase kDisconnectCases[] = {
    {"stand-alone, both", cmStandAlone, 0, true, true, true, true},
    {"client-server writes no information file", cmClientServer, 0, true, true, false, true},
    {"electronic books never refresh the catalogue", cmStandAlone, 1, true, true, true, false},
    {"client-server, information only: nothing", cmClientServer, 0, true, false, false, false},
};

// The information file and the catalogue row describe the data set as it was when closed:
// its status free, its company name from the still-open database.
TEST_F(TDMConnect, DisconnectRecordsClosedStateWhileStillConnected)
{
    SystemDef().HOSTNAME = QStringLiteral("127.0.0.1");
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    // The catalogue's name at the start equals the one inside the data set, so it serves as the
    // expected result of a refresh and as the value to restore after each case.
    const QString company = catalogueName();
    ASSERT_FALSE(company.isEmpty());
    for (const DisconnectCase& c : kDisconnectCases) {
        SCOPED_TRACE(c.name);
        ConnectMode = c.connectMode;
        RunMode = c.runMode;
        // Recording is off for the connect, so the information file has a single possible writer
        // in this loop, the close.
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
        QFile::remove(infoFile());
        // Plants a name the data set does not have: afterwards "stale" means the row was left
        // alone and the company name means it was refreshed.
        setCatalogueName(QStringLiteral("stale"));
        EXPECT_TRUE(d->AccDatDisconnect(QString(), c.writeInfo, c.updateList));
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());
        EXPECT_EQ(QFileInfo::exists(infoFile()), c.expectedWrite);
        if (c.expectedWrite) {
            EXPECT_EQ(TIniFile(infoFile()).ReadInteger(QStringLiteral("DATASTS"), QStringLiteral("STATUS"), 0), 1);
        }
        EXPECT_EQ(catalogueName(), c.expectedUpdate ? company : QStringLiteral("stale"));
        // Cases without a refresh leave "stale" behind; the true name is put back for whatever
        // reads the catalogue next.
        setCatalogueName(company);
    }
    RunMode = 0;
}

// A catalogue that cannot be refreshed is logged, and the data set is closed all the same.
TEST_F(TDMConnect, FailedCloseRecordStillCloses)
{
    ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    // The premise of the test: without the system connection there is no catalogue to refresh, so
    // the request in the next line has to fail inside.
    ASSERT_FALSE(d->IBDatabaseDEF.Connected());
    EXPECT_TRUE(d->AccDatDisconnect(QString(), false, true));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    const QStringList log = logLines(logFile("log"));
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDataSentakuListCtl."))) << qPrintable(log[1]);
}

// A data set may be dropped only if its folder is in the catalogue, so the system database is
// connected first. A refusal leaves the file where it is and shows one box.
TEST_F(TDMConnect, DropsOnlyACataloguedDataSet)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    const QString outside = folder.Root() + QStringLiteral("/copy");
    QDir().mkpath(outside);
    // A real, usable database is copied, so the refusal can only be due to the missing catalogue
    // entry and not to a file that will not open.
    ASSERT_TRUE(QFile::copy(folder.AccountingDatabase(1), outside + QStringLiteral("/qxacc.fdb")));

    EXPECT_FALSE(d->AccDatDropDatabase(QString(), outside));
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/qxacc.fdb")));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。")));

    // For a drop, an empty folder is refused; it does not fall back to the chosen data set as it
    // does when connecting.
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

// Only run mode 0 uses the operator's own number; modes 1 and 2 share 100000001 and mode 3 has
// 100000002. A new run mode needs a row here and a matching code below.
const LogonCase kLogonCases[] = {
    {"accounting: the operator", 0, 100000010},
    {"electronic books: fixed operator 1", 1, 100000001},
    {"management analysis: fixed operator 1", 2, 100000001},
    {"cash book: fixed operator 2", 3, 100000002},
};

// Each case plants the same three rows and expects exactly one to go, so removing the wrong row or
// too many is noticed as well as removing none.
TEST_F(TDMConnect, DeleteLogonInfoRemovesTheRunModesRow)
{
    ASSERT_TRUE(d->fnAccDefConnected(QString()));
    for (const LogonCase& c : kLogonCases) {
        SCOPED_TRACE(c.name);
        RunMode = c.runMode;
        {
            // The inner block ends the test's transaction before DeleteLogonInfo runs; the rows
            // are then committed, and the call has to open and close a transaction itself.
            FbTransactionGuard tr(d->IBTransactionDEF);
            FbQuery q(tr, QStringLiteral("INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE) VALUES(:OPCODE,10000,0)"));
            for (int op : {100000001, 100000002, 100000010}) {
                q.Bind({{"OPCODE", op}});
                q.ExecQuery();
            }
            tr.Commit();
        }
        d->DeleteLogonInfo();
        // No transaction was open before the call, so none may remain after it. The next test
        // covers the other half of this rule.
        EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
        EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? QString() : messages.shown[0].first).toStdString();
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("SELECT OPCODE FROM LOGONUSERLIST ORDER BY OPCODE"));
        std::vector<int> left;
        for (q.Open(); !q.Eof(); q.Next())
            left.push_back(q.Field(0).AsInteger());
        q.Close();
        // Empties the table, or the two rows that remain would be added to the next case's three.
        FbQuery clear(tr, QStringLiteral("DELETE FROM LOGONUSERLIST"));
        clear.ExecQuery();
        tr.Commit();
        EXPECT_EQ(std::count(left.begin(), left.end(), c.removedOpCode), 0);
        // Taken with the count above: the expected row is gone and the two others are still there.
        EXPECT_EQ(left.size(), 2u);
    }
    RunMode = 0;
}

// When the caller already has a transaction open, the deletion joins it and leaves the commit or
// rollback to the caller.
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

// Reads through the transaction it is given, so it also sees that transaction's uncommitted
// changes. Row 1 of ACCDEF1 must exist, as the end of the result is not checked.
QString tradeName(FbTransaction& tr)
{
    FbQuery q(tr, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1 WHERE REC=1"));
    q.Open();
    const QString name = q.Field(0).AsString();
    q.Close();
    return name;
}

// Asking who else is attached must not disturb the work in progress. The last argument says
// whether the module's own attachment counts: with false the answer is about others only, with
// true an open data set is in use by definition.
TEST_F(TDMConnect, InConnectionLeavesTheOwnAttachmentOutAndTheCallersWorkOpen)
{
    const QString dataFolder = folder.DataSetFolder(1);
    ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    d->IBTransactionDAT.StartTransaction();
    // An uncommitted change acts as the marker: if the question closed the connection or ended the
    // transaction, this name would be lost.
    FbQuery(d->IBTransactionDAT, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='書きかけ' WHERE REC=1")).ExecQuery();

    // Only this process's attachment: not in use, and the caller's transaction goes on.
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), dataFolder, false));
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
    // Asserted, because the read in the next line needs the caller's transaction to be still open.
    ASSERT_TRUE(d->IBTransactionDAT.InTransaction());
    EXPECT_EQ(tradeName(d->IBTransactionDAT), QStringLiteral("書きかけ"));
    // Kept, the own attachment counts.
    EXPECT_TRUE(d->AccDatInConnection(1, QString(), dataFolder, true));

    // Another attachment is someone else using it.
    FbDatabase other;
    // This connection belongs to the same process but not to the data module, and it still counts
    // as someone else; only the module's own attachment is left out.
    other.SetDatabaseName(folder.AccountingDatabase(1));
    other.SetParams(Fixture::Params());
    other.Open();
    EXPECT_TRUE(d->AccDatInConnection(1, QString(), dataFolder, false));
    other.Close();
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), dataFolder, false));

    d->IBTransactionDAT.Commit();
    // A new transaction sees only committed data, so the name found here proves that the change
    // reached the database.
    FbTransactionGuard tr(d->IBTransactionDAT);
    EXPECT_EQ(tradeName(tr), QStringLiteral("書きかけ")); // the caller's work was committed whole
    tr.Commit();
    EXPECT_TRUE(messages.shown.empty());
}

// When the database cannot tell who is attached, the data set counts as in use and the
// operator is told that the question failed.
TEST_F(TDMConnect, InConnectionCountsAsInUseWhenItCannotTell)
{
    const QString spoilt = folder.Root() + QStringLiteral("/spoilt");
    ASSERT_TRUE(QDir().mkpath(spoilt));
    QFile garbage(spoilt + QStringLiteral("/qxacc.fdb"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    ASSERT_EQ(garbage.write(QByteArray(32768, 'x')), 32768);
    garbage.close();
    // Each case gives the account and folder to ask with, and the reason the operator should find
    // in the message.
    struct Case { const char* name; QString user; QString folder; QString reason; };
    const Case cases[] = {
        // The true reason: the database belongs to another database account, not in use.
        {"an account neither owner nor administrator sees only its own attachments",
         QStringLiteral("KEIRI"), folder.DataSetFolder(1),
         // The owner is named: the fixture's account created the database.
         QStringLiteral("このデータベースの所有者（%1）が、接続したデータベースの利用者（KEIRI）と異なるため、"
                        "他の接続があるかどうかを確認できません。")
             .arg(Fixture::User().toUpper())},
        {"a file that is no database", Fixture::User(), spoilt, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        // The foreign account is set just for the two questions and put back straight after, so
        // that it does not carry over to the next case or the final check.
        SystemDef().USER = c.user;
        EXPECT_TRUE(d->AccDatInConnection(1, QString(), c.folder, false));
        // AccDatAttachments keeps "cannot tell" as an answer of its own, while the yes-or-no form
        // turns it into "in use", so a caller that only tests the bool holds back when in doubt.
        EXPECT_EQ(d->AccDatAttachments(1, QString(), c.folder, false), TDM::Attachments::Unknown);
        SystemDef().USER = Fixture::User();
        EXPECT_TRUE(messages.contains(QStringLiteral("データベースの使用情報の取得に失敗しました。")));
        EXPECT_TRUE(messages.contains(c.reason)) << messages.texts().join(u'|').toStdString();
    }
    // The owner asking of a data set nobody holds: free, and nothing to report.
    messages.shown.clear();
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), folder.DataSetFolder(1), false));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
