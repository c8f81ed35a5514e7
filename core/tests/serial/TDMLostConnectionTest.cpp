// The data module and the error handler when the database server goes away under
// an open connection. Stops and restarts the shared loopback server, so this
// program runs alone (RUN_SERIAL).

#include "tools/testsupport/DmTest.h"
#include "tools/fixture/ServerControl.h"
#include "tools/fixture/ServerEnv.h"

namespace {

class TDMLostConnection : public DmTest
{
protected:
    void SetUp() override
    {
        ServerEnv server;
        if (!server.Load())
            GTEST_SKIP() << "no loopback server";
        DmTest::SetUp();
        TSystemDef& sd = SystemDef();
        ConnectMode = cmClientServer;
        sd.HOSTNAME = server.NamedHost(); // a name, so the server form is used
        sd.USER = server.user;
        sd.PASSWORD = server.password;
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
        ASSERT_EQ(d->IBDatabaseDEF.Host(), server.NamedHost());
    }
    void TearDown() override
    {
        if (!serverUp) {
            EXPECT_TRUE(StartLoopbackServer());
        }
        DmTest::TearDown();
    }
    void stop()
    {
        ASSERT_TRUE(StopLoopbackServer());
        serverUp = false;
    }
    void start()
    {
        ASSERT_TRUE(StartLoopbackServer());
        serverUp = true;
    }

    bool serverUp = true;
};

TEST_F(TDMLostConnection, ServerBackAgainReconnectsWithoutAMessage)
{
    stop();
    start();
    // The first statement on the dead attachment fails; the handler reconnects.
    EXPECT_FALSE(d->GetSysReg(QStringLiteral("サーバのデータの場所"), QStringLiteral("整数"), QStringLiteral("0")).isValid());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(ConnectionLost);
    EXPECT_EQ(messages.terminateRequests, 0);
    EXPECT_TRUE(d->IBDatabaseDEF.Connected());
    EXPECT_TRUE(d->IBDatabaseDAT.Connected());
    // Both connections work again.
    EXPECT_EQ(d->GetSysReg(QStringLiteral("サーバのデータの場所"), QStringLiteral("整数"), QStringLiteral("0")).toInt(), 0);
    EXPECT_TRUE(d->fnExistence_Table(QStringLiteral("ACCREG")));

    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TDM.funcGetSysReg [")));
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(SystemDef().PASSWORD));
}

TEST_F(TDMLostConnection, ServerGoneEndsTheRunAfterTwoNetworkMessages)
{
    stop();
    EXPECT_FALSE(d->GetSysReg(QStringLiteral("サーバのデータの場所"), QStringLiteral("整数"), QStringLiteral("0")).isValid());
    const QString network = QStringLiteral("何らかの原因でネットワークが物理的に切断されている か "
                                           "Firebirdサービス(RDBMS)との通信が切断されました。"
                                           "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。"
                                           "（[OK]後、何回かメッセージが表示される場合があります）\r"
                                           "アプリケーションが終了しましたら再起動して下さい。\r");
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].first, network); // client-server mode: no shared-data note
    EXPECT_EQ(messages.shown[1].first, network);
    EXPECT_TRUE(ConnectionLost);
    EXPECT_GE(messages.terminateRequests, 1);
    EXPECT_FALSE(d->IBDatabaseDEF.Connected());

    // Silenced from now on, even with the server back.
    start();
    EXPECT_FALSE(d->fnAccDatConnected(QString(), QStringLiteral("/nonexistent"), false));
    EXPECT_EQ(messages.shown.size(), 2u);
}

} // namespace

namespace {

using TDMInConnection = TDMLostConnection;

TEST_F(TDMInConnection, OwnAttachmentCountsOnlyWhenKept)
{
    const QString folderName = folder.DataSetFolder(1);
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), QStringLiteral("  \t"), false));
    EXPECT_FALSE(d->AccDatInConnection(1, QString(), folderName, false));
    EXPECT_TRUE(d->IBDatabaseDAT.Connected()); // reconnected afterwards
    EXPECT_TRUE(d->AccDatInConnection(1, QString(), folderName, true));
    EXPECT_TRUE(d->AccDatInConnection(0, QString(), folder.SysDir(), true));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
