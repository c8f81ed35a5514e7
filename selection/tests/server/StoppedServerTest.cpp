// F6 and F7 in client-server mode, the catalogue itself on a server that stops whole (SIGSTOP)
// under them: before the key is pressed (the row's first checks wait on it), or while the
// save's or restore's window waits on it and the operator presses キャンセル (the status and lock
// written back after the Cancel wait on it). Every call on the stopped server ends within the
// watch's bounds: the run fails, the operator is told the connection is lost and the program
// goes to its end, nothing of the data sets or the save folder changes, and once the server
// goes on the same save or restore goes through. The server is named in the settings by each
// name this computer goes by, with the server's port.
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>

#include <csignal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <netdb.h>
#include <unistd.h>

#include "core/Hooks.h"
#include "platform/db/FbError.h"
#include "platform/db/ProcessSockets.h"
#include "platform/db/ServerAnswerWatch.h"
#include "selection/tests/server/OwnServerCatalogueTest.h"
#include "tools/testsupport/FolderHashes.h"
#include "tools/testsupport/ProgressWindowOnScreen.h"
#include "tools/testsupport/StoppedProcess.h"
#include "tools/testsupport/StoppableRelay.h"

namespace {

const QString kConnectionLost = QStringLiteral("Firebirdサービス(RDBMS)との通信が切断されました。");
const QString kSaveCancelled = QStringLiteral("キャンセルされたため、データベースの保存処理を中止しました。");
const QString kRestoreCancelled = QStringLiteral("キャンセルされたため、データベースの復元処理を中止しました。");
const QString kLockGoesLater = QStringLiteral("このデータのロックは、サーバーに接続できるようになった後、データの一覧を読み直すと解除されます。");

// Stops the server and presses the progress window's Cancel as soon as the window offers it.
class StopAndCancel
{
public:
    explicit StopAndCancel(StoppedProcess& stopped)
    {
        QObject::connect(&m_look, &QTimer::timeout, [this, &stopped] {
            QDialog* window = ProgressWindowOnScreen();
            auto* cancel = window ? window->findChild<QPushButton*>(QStringLiteral("btnCancel")) : nullptr;
            if (!cancel || !cancel->isEnabled())
                return;
            m_look.stop();
            pressed = stopped.Stop();
            cancel->click();
        });
        m_look.start(5);
    }
    bool pressed = false;

private:
    QTimer m_look;
};

// A service name of /etc/services (tcp) for a port above 1024 that is free on loopback and not
// the database server's usual one, so that a watch taking the usual port would miss it.
std::pair<QString, quint16> freeServiceName()
{
    std::pair<QString, quint16> found;
    ::setservent(0);
    while (const servent* entry = ::getservent()) {
        const quint16 port = ntohs(static_cast<uint16_t>(entry->s_port));
        if (std::strcmp(entry->s_proto, "tcp") != 0 || port <= 1024 || port == 3050)
            continue;
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port)) {
            found = {QString::fromLatin1(entry->s_name), port};
            break;
        }
    }
    ::endservent();
    return found;
}

// Resumes a stopped server should the test not, so that a wait the watch misses fails the
// test instead of holding it without end.
class ResumeAtTheLatest
{
public:
    ResumeAtTheLatest(StoppedProcess& stopped, std::chrono::seconds after)
        : m_thread([this, &stopped, after] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, after, [this] { return m_finished; }))
                  stopped.Go();
          })
    {
    }
    ~ResumeAtTheLatest()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};

class StoppedServerTest : public OwnServerCatalogueTest
{
protected:
    void SetUp() override
    {
        OwnServerCatalogueTest::SetUp();
        // Asked after 0.3 s, a server is given 1 s to answer: the program's own are 5 s and 10 s.
        ServerAnswerWatch::SetBounds(std::chrono::milliseconds(300), std::chrono::seconds(1));
    }
    void TearDown() override
    {
        ServerAnswerWatch::SetBounds(std::chrono::seconds(5), std::chrono::seconds(10));
        OwnServerCatalogueTest::TearDown();
    }

    // F6 of data set 1 into the save folder, or F7 from it into row 2; beforeKey runs once the
    // list is read and the row chosen.
    int run(bool restore, const std::function<void()>& beforeKey = {})
    {
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, restore ? 2 : 1);
        if (beforeKey)
            beforeKey();
        return restore ? module->DataFukugen(backupFolder) : module->DataHozon(backupFolder);
    }
    // Every file of the data sets and the save folder, byte for byte, but the databases (each
    // attach rewrites their headers: compared by their content instead) and the status files.
    QStringList files() const
    {
        QStringList hashes = TreeHashes({source, target, backupFolder});
        hashes.removeIf([](const QString& line) {
            return line.contains(QStringLiteral("/qxacc.fdb ")) || line.contains(QStringLiteral("/qxacc.ini "));
        });
        return hashes;
    }
};

TEST_F(StoppedServerTest, F6AndF7EndWithinTheBoundAndLoseNothing)
{
    if (!server)
        GTEST_SKIP();
    const QString savedContents = contents(source);
    ASSERT_FALSE(savedContents.isEmpty());
    struct Case
    {
        const char* name;
        QString host;      // the server's name in the settings, this computer's each
        bool restore;
        bool underTheWait; // stopped as the window waits, and Cancel pressed; else before the key
    };
    const Case cases[] = {
        {"F6, the server stopped before the key", QStringLiteral("localhost"), false, false},
        {"F7 into the free row, the server stopped before the key", QStringLiteral("127.0.0.1"), true, false},
        {"F6, the server stopped under the window's wait and Cancel pressed", thisComputer(), false, true},
        {"F7 over the data set restored before, the server stopped under the window's wait and Cancel pressed",
         QStringLiteral("localhost"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startUnder(c.host);
        const QStringList before = files();
        const QString targetBefore = QFile::exists(target + QStringLiteral("/qxacc.fdb")) ? contents(target) : QString();
        messages.shown.clear();
        messages.terminateRequests = 0;
        StoppedProcess stopped(server->Pid(), false);
        int result = 0;
        QElapsedTimer took;
        {
            std::unique_ptr<StopAndCancel> press;
            result = run(c.restore, [&] {
                if (c.underTheWait)
                    press = std::make_unique<StopAndCancel>(stopped);
                else
                    stopped.Stop();
                took.start();
            });
            if (press) {
                EXPECT_TRUE(press->pressed) << "no progress window with a Cancel";
            }
        }
        const qint64 endedAfter = took.elapsed();
        ASSERT_TRUE(stopped.Stopped());
        stopped.Go();

        EXPECT_NE(result, 1);
        // A few calls, each ended within 0.3 s + 1 s of its wait: far from the client's endless one.
        EXPECT_LT(endedAfter, 60000);
        // The lost connection told (the reconnect's own attempt may tell it once more), the
        // Cancel when one was pressed, and that a row lock the restore could not give back goes
        // at the next list read; no refusal that names another cause.
        QStringList told = messages.texts();
        EXPECT_FALSE(told.filter(kConnectionLost).isEmpty()) << told.join(u'|').toStdString();
        told.removeIf([&](const QString& text) {
            return text.contains(kConnectionLost) || text == kLockGoesLater
                   || (c.underTheWait && text.trimmed() == (c.restore ? kRestoreCancelled : kSaveCancelled));
        });
        EXPECT_EQ(told, QStringList()) << messages.texts().join(u'|').toStdString();
        EXPECT_GE(messages.terminateRequests, 1);
        EXPECT_EQ(files(), before);

        // The server goes on: the next start clears what the failed run left, and the same save
        // or restore goes through.
        startUnder(c.host);
        EXPECT_EQ(contents(source), savedContents);
        if (!targetBefore.isEmpty()) {
            EXPECT_EQ(contents(target), targetBefore);
        }
        messages.shown.clear();
        EXPECT_EQ(run(c.restore), 1) << messages.texts().join(u'|').toStdString();
        EXPECT_EQ(value(QStringLiteral("SELECT DATALOCK FROM DATALIST WHERE REC=2")), QStringLiteral("0"));
        EXPECT_EQ(entries(SystemDef().SVBACKUPDIR), QStringList());
        EXPECT_EQ(entries(SystemDef().TEMPDIR), QStringList());
    }
    EXPECT_EQ(contents(target), savedContents);
}

// F6 whose server goes away at its damage check: stopped or killed under the check's own
// validation (the hook stands for the program's, which validates through the server), or just
// after a check that found the data set sound, under the state read that follows. The lost
// connection is told, the first and only reason; never a data lock by an operator nobody can
// name, nor damage. Nothing of the data sets or the save folder changes.
TEST_F(StoppedServerTest, F6WhoseServerGoesAtTheDamageCheckTellsTheLostConnection)
{
    if (!server)
        GTEST_SKIP();
    struct Case
    {
        const char* name;
        bool killed;         // else stopped
        bool underTheCheck;  // else after a check that found the set sound
    };
    const Case cases[] = {
        {"stopped under the validation", false, true},
        {"killed under the validation", true, true},
        {"stopped after a sound check", false, false},
        {"killed after a sound check", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startUnder(QStringLiteral("localhost"));
        const QStringList before = files();
        messages.shown.clear();
        StoppedProcess stopped(server->Pid(), false);
        SystemDef().データ破損チェック区 = 1;
        bool checked = false;
        VerifyHook = [&](const QString& host, const QString& dataFolder, int, QVariant& answer) {
            checked = true;
            if (c.killed)
                ::kill(server->Pid(), SIGKILL);
            else
                stopped.Stop();
            answer = c.underTheCheck ? d->fnValidateDatabase(0, host, dataFolder + u'/' + DataDbFileName) : 1;
        };
        const int result = run(false);
        VerifyHook = nullptr;
        stopped.Go();
        ASSERT_TRUE(checked) << "no damage check";
        EXPECT_NE(result, 1);
        const QStringList told = messages.texts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_TRUE(told.first().contains(kConnectionLost)) << told.join(u'|').toStdString();
        EXPECT_TRUE(told.filter(QStringLiteral("ロック")).isEmpty()) << told.join(u'|').toStdString();
        EXPECT_TRUE(told.filter(QStringLiteral("破損")).isEmpty()) << told.join(u'|').toStdString();
        EXPECT_EQ(files(), before);
        if (c.killed) {
            ASSERT_TRUE(server->Start());
        }
    }
}

// F12 (the choice attaches the data set) and a query of the catalogue, each on a server stopped
// (SIGSTOP) under them, the server named in the settings by port through this computer's name,
// by the v6 loopback address and by a service name: whatever the name, the watch asks where
// the connections went, the calls are cut within its bound and the lost connection is told.
TEST_F(StoppedServerTest, F12AndAQueryOnAStoppedServerEndWithinTheBoundUnderEachName)
{
    if (!server)
        GTEST_SKIP();
    const auto [service, servicePort] = freeServiceName();
    enum class Name { Port, V6, Service };
    struct Case
    {
        const char* name;
        Name host;
        bool query; // else F12
    };
    const Case cases[] = {
        {"localhost/port, F12", Name::Port, false},
        {"localhost/port, a query", Name::Port, true},
        {"[::1]/port, F12", Name::V6, false},
        {"[::1]/port, a query", Name::V6, true},
        {"localhost/service, F12", Name::Service, false},
        {"localhost/service, a query", Name::Service, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<StoppableRelay> relay;
        QString host = server->Host();
        if (c.host == Name::V6) {
            relay = std::make_unique<StoppableRelay>(QStringLiteral("127.0.0.1/") + server->Port(), StoppableRelay::Listen::V6);
            ASSERT_TRUE(relay->Listening());
            host = relay->Host();
        } else if (c.host == Name::Service) {
            if (service.isEmpty()) {
                std::printf("row \"%s\" not run: no service name of /etc/services names a free port\n", c.name);
                continue;
            }
            if (server->Port().toUInt() != servicePort) {
                ASSERT_TRUE(server->RestartOn(servicePort));
            }
            if (server->Port().toUInt() != servicePort) {
                std::printf("row \"%s\" not run: the port of \"%s\" (%u) was taken meanwhile\n", c.name,
                            qPrintable(service), unsigned(servicePort));
                continue;
            }
            host = QStringLiteral("localhost/") + service;
        }
        startAs(host);
        auto module = openModule({QStringLiteral("SyoriType=0")});
        selectRow(*module, 1);
        messages.shown.clear();
        bool queryLost = false;
        QElapsedTimer took;
        {
            StoppedProcess stopped(server->Pid());
            ASSERT_TRUE(stopped.Stopped());
            const ResumeAtTheLatest guard(stopped, std::chrono::seconds(120));
            took.start();
            if (c.query) {
                try {
                    FbTransaction reading(d->IBDatabaseDEF, FbTransaction::ReadCommitted);
                    FbTransactionGuard tr(reading);
                    FbQuery(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR")).ExecQuery();
                } catch (const FbError& e) {
                    queryLost = e.IsConnectionLost();
                }
            } else {
                module->F12Click();
            }
        }
        const qint64 endedAfter = took.elapsed();
        // Each call ended within 0.3 s + 1 s of its wait; the guard's resume is far beyond.
        EXPECT_LT(endedAfter, 60000);
        if (c.query) {
            EXPECT_TRUE(queryLost);
        } else {
            EXPECT_FALSE(messages.texts().filter(kConnectionLost).isEmpty()) << messages.texts().join(u'|').toStdString();
        }
    }
}

// A server stopped for a while and going on while the watch asks it, slowly but within the
// bound: its connections are kept and the query that waited on it comes back with its answer.
TEST_F(StoppedServerTest, AServerGoingOnWhileItIsAskedIsKept)
{
    if (!server)
        GTEST_SKIP();
    // Asked after 0.3 s and given long to answer, as a server that answers again slowly.
    ServerAnswerWatch::SetBounds(std::chrono::milliseconds(300), std::chrono::seconds(60));
    startUnder(QStringLiteral("localhost"));
    const int port = server->Port().toInt();
    const auto connectionsToTheServer = [port] {
        const std::vector<ProcessSockets::Peer> peers = ProcessSockets::Connected();
        return std::count_if(peers.begin(), peers.end(),
                             [port](const ProcessSockets::Peer& peer) { return ProcessSockets::PeerPort(peer.address) == port; });
    };
    const auto held = connectionsToTheServer();
    const unsigned long cutsBefore = ServerAnswerWatch::Cuts();
    StoppedProcess stopped(server->Pid());
    ASSERT_TRUE(stopped.Stopped());
    std::atomic<bool> asked{false};
    // The watch's question is a connection of its own to the server: once it is there the
    // server goes on and answers it.
    std::thread goOn([&] {
        QElapsedTimer waited;
        waited.start();
        while (!(asked = connectionsToTheServer() > held) && waited.elapsed() < 120000)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(server->Pid(), SIGCONT);
    });
    int operators = -1;
    try {
        FbTransaction reading(d->IBDatabaseDEF, FbTransaction::ReadCommitted);
        FbTransactionGuard tr(reading);
        FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM OPERATOR"));
        q.Open();
        operators = q.Field(0).AsInteger();
        q.Close();
    } catch (const FbError& e) {
        ADD_FAILURE() << qPrintable(e.Message());
    }
    goOn.join();
    stopped.Go();
    EXPECT_TRUE(asked) << "the watch never asked the stopped server";
    EXPECT_GT(operators, 0);
    EXPECT_EQ(ServerAnswerWatch::Cuts(), cutsBefore);
    EXPECT_TRUE(messages.texts().filter(kConnectionLost).isEmpty()) << messages.texts().join(u'|').toStdString();
}

} // namespace
