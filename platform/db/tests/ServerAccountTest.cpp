// What bounds the files the services write: a services backup names any path, and the root's
// DatabaseAccess does not reach it (that bounds databases only); the server's account does.
// A server of the run's own started under an unprivileged account (nobody, scripts/fbserver
// with QX_FB_SERVER_ACCOUNT) is refused a backup of the suite account's own database into a
// folder of root's outside the roots, and a file already there is kept; where the account
// may write, inside the roots or not, the backup is written.
// A server of the test's own also shows that a services call ends within its bound when the
// server stops answering under it, and at once when the operator's Cancel cuts it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QElapsedTimer>

#include <csignal>
#include <cstring>
#include <memory>
#include <thread>

#include "platform/db/FbApi.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbServices.h"
#include "platform/db/FbTransaction.h"
#include "platform/db/ServerAnswerWatch.h"
#include "platform/db/ServerCallBound.h"
#include "tools/testsupport/SocketPeers.h"
#include "tools/testsupport/StoppedProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kScripts = QStringLiteral(QX_SOURCE_DIR "/scripts/");

struct Outcome
{
    int exitCode = -1;
    QString output;
};

Outcome run(const QString& program, const QStringList& args,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(), const QByteArray& input = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

// A folder of the test's own in the run's tree that another account may pass through (the
// test's temporary folder is its owner's only), removed at the end.
class OpenFolder
{
public:
    OpenFolder()
    {
        const QString parent = QFileInfo(qEnvironmentVariable("FIREBIRD")).absolutePath() + QStringLiteral("/fblock");
        QDir().mkpath(parent);
        QByteArray name = QFile::encodeName(parent + QStringLiteral("/account-XXXXXX"));
        if (::mkdtemp(name.data()) && ::chmod(name.constData(), 0755) == 0)
            m_path = QFile::decodeName(name);
    }
    ~OpenFolder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// The server started for the test, stopped by its own pid at the end.
class AccountServer
{
public:
    AccountServer(const QString& state, const QString& root, const QString& lock, const QString& account)
        : m_state(state)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QX_FB_SERVER_ACCOUNT"), account);
        const Outcome start = run(kScripts + QStringLiteral("fbserver"), {QStringLiteral("start"), state, root, lock}, env);
        m_started = start.exitCode == 0;
        m_output = start.output;
        QFile file(state + QStringLiteral("/env"));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                m_env.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                             QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    }
    ~AccountServer() { run(kScripts + QStringLiteral("fbserver"), {QStringLiteral("stop"), m_state}); }
    bool Started() const { return m_started; }
    const QString& Output() const { return m_output; }
    QString Value(const char* key) const { return m_env.value(QLatin1String(key)); }
    // The environment of isql and gbak run as the suite's account.
    QProcessEnvironment SuiteEnvironment() const
    {
        QProcessEnvironment suite = QProcessEnvironment::systemEnvironment();
        suite.insert(QStringLiteral("ISC_USER"), Value("QX_FB_SUITE_USER"));
        suite.insert(QStringLiteral("ISC_PASSWORD"), Value("QX_FB_SUITE_PASSWORD"));
        return suite;
    }
    // The suite's account makes a database of its own on the server (one table).
    Outcome MakeOwnDatabase(const QString& database) const
    {
        return run(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-b")}, SuiteEnvironment(),
                   QStringLiteral("CREATE DATABASE '%1:%2';\nCREATE TABLE T (A INTEGER);\nCOMMIT;\n")
                       .arg(Value("QX_FB_HOST"), database)
                       .toUtf8());
    }
    // The server's process id, 0 when unknown.
    pid_t Pid() const
    {
        QFile pidFile(m_state + QStringLiteral("/pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<pid_t>(pidFile.readAll().simplified().split(' ').first().toLong());
    }
    // The user the server process runs as (its real and effective uid), -1 when unknown.
    long Uid() const
    {
        QFile pidFile(m_state + QStringLiteral("/pid"));
        if (!pidFile.open(QIODevice::ReadOnly))
            return -1;
        // The pid file's first field is the pid (its executable and start time follow).
        const QByteArray pid = pidFile.readAll().simplified().split(' ').first();
        QFile status(QStringLiteral("/proc/%1/status").arg(QString::fromLatin1(pid)));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Uid:")) {
                const QList<QByteArray> ids = line.simplified().split(' ');
                return ids.size() > 2 && ids[1] == ids[2] ? ids[1].toLong() : -1;
            }
        return -1;
    }

private:
    QString m_state, m_output;
    bool m_started = false;
    QHash<QString, QString> m_env;
};

TEST(ServerAccount, AServicesBackupWritesOnlyWhereTheServersAccountMay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a server under another account";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        GTEST_SKIP() << "the machine has no account nobody";
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    OpenFolder base;
    ASSERT_FALSE(base.Path().isEmpty());
    // <base>/roots holds the server's root (DatabaseAccess: <base>/roots) and the suite account's
    // data folder; <base>/outside is root's, <base>/open the account's, both outside the roots.
    const QString roots = base.Path() + QStringLiteral("/roots");
    const QString data = roots + QStringLiteral("/data");
    const QString outside = base.Path() + QStringLiteral("/outside");
    const QString open = base.Path() + QStringLiteral("/open");
    for (const QString& folder : {data, outside, open})
        ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& folder : {data, open})
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), uid, gid), 0);
    const QString existing = outside + QStringLiteral("/existing.fbk");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kept");
    }
    const Outcome root = run(kScripts + QStringLiteral("fbroot"), {roots + QStringLiteral("/fbroot")});
    ASSERT_EQ(root.exitCode, 0) << root.output.toStdString();

    AccountServer server(base.Path() + QStringLiteral("/state"), roots + QStringLiteral("/fbroot"),
                         base.Path() + QStringLiteral("/lock"), QStringLiteral("nobody"));
    ASSERT_TRUE(server.Started()) << server.Output().toStdString();
    EXPECT_EQ(server.Uid(), long(uid));

    // The suite's account makes its own database on the server.
    const QProcessEnvironment suite = server.SuiteEnvironment();
    const QString host = server.Value("QX_FB_HOST");
    const QString database = data + QStringLiteral("/own.fdb");
    const Outcome made = server.MakeOwnDatabase(database);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

    struct Case { const char* name; QString target; bool written; };
    const Case cases[] = {
        {"a new file in root's folder outside the roots", outside + QStringLiteral("/new.fbk"), false},
        {"root's existing file outside the roots", existing, false},
        {"the account's folder outside the roots", open + QStringLiteral("/open.fbk"), true},
        {"the account's data folder inside the roots", data + QStringLiteral("/own.fbk"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome backup = run(QStringLiteral("gbak"),
                                   {QStringLiteral("-b"), QStringLiteral("-se"), host + QStringLiteral(":service_mgr"),
                                    database, c.target},
                                   suite);
        if (c.written) {
            EXPECT_EQ(backup.exitCode, 0) << backup.output.toStdString();
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(c.target).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, uid); // written by the server's account
            EXPECT_GT(st.st_size, 0);
        } else {
            EXPECT_NE(backup.exitCode, 0);
            EXPECT_TRUE(backup.output.contains(QStringLiteral("cannot open backup file"))) << backup.output.toStdString();
        }
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList{QStringLiteral("existing.fbk")});
    QFile kept(existing);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

// A server of the test's own, run as the test's account, and a database of the suite's
// account on it, for the tests that stop the server under a call. Failure says why it is not.
struct OwnServerDatabase
{
    OwnServerDatabase()
    {
        data = base.Path() + QStringLiteral("/data");
        if (base.Path().isEmpty() || !QDir().mkpath(data)) {
            failure = QStringLiteral("no folder");
            return;
        }
        const Outcome root = run(kScripts + QStringLiteral("fbroot"), {base.Path() + QStringLiteral("/fbroot")});
        if (root.exitCode != 0) {
            failure = root.output;
            return;
        }
        server = std::make_unique<AccountServer>(base.Path() + QStringLiteral("/state"), base.Path() + QStringLiteral("/fbroot"),
                                                 base.Path() + QStringLiteral("/lock"), QString());
        if (!server->Started() || server->Pid() <= 0) {
            failure = server->Output();
            return;
        }
        database = data + QStringLiteral("/own.fdb");
        const Outcome made = server->MakeOwnDatabase(database);
        if (made.exitCode != 0)
            failure = made.output;
    }

    OpenFolder base;
    QString data, database, failure;
    std::unique_ptr<AccountServer> server;
};

// A server stopped (SIGSTOP) in the middle of a services backup keeps its connection open and
// never answers: the call ends within the silence bound the test sets, with the message
// that names the bound, not in the client's endless wait for the reply.
TEST(ServerAccount, AServiceCallToAStoppedServerEndsWithinItsBound)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    AccountServer& server = *own.server;
    const QString& data = own.data;
    const QString& database = own.database;
    const QString host = server.Value("QX_FB_HOST");

    const std::chrono::seconds bound{3};
    FbServices::SetSilenceBound(bound);
    struct Restore { ~Restore() { FbServices::SetSilenceBound(std::chrono::minutes(30)); } } restore;
    FbServices services(host, server.Value("QX_FB_SUITE_USER"), server.Value("QX_FB_SUITE_PASSWORD"));
    QElapsedTimer sinceStop;
    QString failure;
    try {
        services.Backup(database, data + QStringLiteral("/own.fbk"), [&](const QString&) {
            if (!sinceStop.isValid()) { // the backup has begun: the server stops under it
                ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
                sinceStop.start();
            }
        });
    } catch (const FbError& e) {
        failure = e.Message();
    }
    const qint64 endedAfter = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    ::kill(server.Pid(), SIGCONT);
    ASSERT_TRUE(sinceStop.isValid()) << "the backup reported nothing";
    EXPECT_EQ(failure, QStringLiteral("データベースサービスが3秒以上応答しないため、処理を中止しました。"
                                      "データベースサーバーの状態を確認してください。"));
    EXPECT_GE(endedAfter, 3000);
    EXPECT_LT(endedAfter, 30000);

    // The next call to the still stopped server, as the clean-up after a failed backup makes
    // one: its attach waits for a reply that never comes, and ends within the bound as well.
    ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
    QElapsedTimer next;
    next.start();
    QString nextFailure;
    try {
        services.Shutdown(database);
    } catch (const FbError& e) {
        nextFailure = e.Message();
    }
    const qint64 nextEndedAfter = next.elapsed();
    ::kill(server.Pid(), SIGCONT);
    EXPECT_EQ(nextFailure, failure);
    EXPECT_GE(nextEndedAfter, 3000);
    EXPECT_LT(nextEndedAfter, 30000);
}

// The child of the test below: a services backup on the server the environment names, held
// before its session's detach (QX_FAULT_PAUSE), under a silence bound of 3 seconds alone.
TEST(ServerAccount, DISABLED_BacksUpAndDetaches)
{
    FbServices::SetSilenceBound(std::chrono::seconds(3));
    // The answer watch, which would find the stopped server too, asks too late to be the one.
    ServerAnswerWatch::SetBounds(std::chrono::hours(1), std::chrono::hours(1));
    FbServices services(qEnvironmentVariable("QX_DETACH_HOST"), qEnvironmentVariable("QX_DETACH_USER"),
                        qEnvironmentVariable("ISC_PASSWORD"));
    EXPECT_NO_THROW(services.Backup(qEnvironmentVariable("QX_DETACH_DATABASE"), qEnvironmentVariable("QX_DETACH_BACKUP")));
}

// A server that stops once a backup's output has been read, as its session detaches, leaves
// the detach waiting for a reply that never comes: the detach ends within the silence bound,
// and the backup, which was whole, is not failed for it.
TEST(ServerAccount, ADetachFromAStoppedServerEndsWithinTheBound)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    AccountServer& server = *own.server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QX_FAULT_PAUSE"), QStringLiteral("services-detach"));
    env.insert(QStringLiteral("QX_DETACH_HOST"), server.Value("QX_FB_HOST"));
    env.insert(QStringLiteral("QX_DETACH_USER"), server.Value("QX_FB_SUITE_USER"));
    env.insert(QStringLiteral("ISC_PASSWORD"), server.Value("QX_FB_SUITE_PASSWORD"));
    env.insert(QStringLiteral("QX_DETACH_DATABASE"), own.database);
    env.insert(QStringLiteral("QX_DETACH_BACKUP"), own.data + QStringLiteral("/detach.fbk"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=ServerAccount.DISABLED_BacksUpAndDetaches")});
    QByteArray out;
    while (!out.contains("paused services-detach") && child.waitForReadyRead(-1))
        out += child.readAll();
    ASSERT_TRUE(out.contains("paused services-detach")) << out.constData();
    StoppedProcess stopped(server.Pid());
    ASSERT_TRUE(stopped.Stopped());
    QElapsedTimer sinceStop;
    sinceStop.start();
    child.write("go\n");
    // A guard only: a detach outside the bound would wait for the stopped server without end.
    const bool ended = child.waitForFinished(90000);
    const qint64 endedAfter = sinceStop.elapsed();
    stopped.Go();
    if (!ended) {
        child.kill();
        child.waitForFinished(-1);
    }
    out += child.readAll();
    ASSERT_TRUE(ended) << "the detach waited for the stopped server: " << out.constData();
    EXPECT_EQ(child.exitCode(), 0) << out.constData();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
    EXPECT_GE(endedAfter, 3000);
    EXPECT_LT(endedAfter, 30000);
}

// A services call to a stopped server that CutAll cuts (the Cancel of the progress window,
// from the window's thread) ends at once with an error, whether it waits for the attach's
// reply or inside the backup's output, far inside the silence bound; the server, going on,
// serves the next call.
TEST(ServerAccount, AServiceCallToAStoppedServerEndsAtOnceWhenCut)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    AccountServer& server = *own.server;
    const QString& data = own.data;
    const QString& database = own.database;
    FbServices services(server.Value("QX_FB_HOST"), server.Value("QX_FB_SUITE_USER"), server.Value("QX_FB_SUITE_PASSWORD"));

    struct Case { const char* name; bool stopFirst; };
    const Case cases[] = {
        {"waiting for the attach's reply", true},
        {"inside the backup's output", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread cutter;
        QElapsedTimer sinceCut;
        const int port = server.Value("QX_FB_HOST").section(u'/', 1).toInt();
        const auto stopAndCut = [&] {
            ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
            sinceCut.start();
            // Cut once the call waits on the server (its connection made).
            cutter = std::thread([port] {
                QElapsedTimer looking;
                looking.start();
                while (!HasConnectionTo(port) && looking.elapsed() < 60000)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ServerCallBound::CutAll();
            });
        };
        if (c.stopFirst)
            stopAndCut();
        bool failed = false;
        try {
            services.Backup(database, data + QStringLiteral("/own.fbk"), [&](const QString&) {
                if (!sinceCut.isValid())
                    stopAndCut();
            });
        } catch (const FbError&) {
            failed = true;
        }
        const qint64 endedAfter = sinceCut.isValid() ? sinceCut.elapsed() : -1;
        if (cutter.joinable())
            cutter.join();
        ::kill(server.Pid(), SIGCONT);
        EXPECT_TRUE(failed);
        ASSERT_GE(endedAfter, 0) << "the backup reported nothing";
        EXPECT_LT(endedAfter, 60000); // the silence bound is half an hour
        EXPECT_FALSE(services.ServerVersion().isEmpty());
    }
}

// The watch's bounds, short for the test, the program's own again at the end.
struct ShortAnswerBounds
{
    static constexpr std::chrono::milliseconds kAskAfter{300}, kAnswer{1000};
    ShortAnswerBounds() { ServerAnswerWatch::SetBounds(kAskAfter, kAnswer); }
    ~ShortAnswerBounds() { ServerAnswerWatch::SetBounds(std::chrono::seconds(5), std::chrono::seconds(10)); }
};

// A connection of the suite's account to the server's database.
void connect(FbDatabase& db, const AccountServer& server, const QString& database)
{
    db.SetDatabaseName(server.Value("QX_FB_HOST") + QLatin1Char(':') + database);
    db.SetParams({QStringLiteral("user_name=") + server.Value("QX_FB_SUITE_USER"),
                  QStringLiteral("password=") + server.Value("QX_FB_SUITE_PASSWORD")});
    db.Open();
}

int countRows(FbDatabase& db)
{
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT COUNT(*) FROM T"));
    q.Open();
    return q.Field(0).AsInteger();
}

// The loopback address with a port, as the watch asks it.
sockaddr_storage loopbackAt(int port)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(static_cast<uint16_t>(port));
    sockaddr_storage address {};
    std::memcpy(&address, &in, sizeof in);
    return address;
}

// Whether a server answers the protocol's connect request: one that runs answers at once, one
// stopped says nothing within the bound, and a port nobody listens on refuses.
TEST(ServerAnswerWatch, TellsAServerThatAnswersFromOneStoppedOrGone)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    const sockaddr_storage server = loopbackAt(own.server->Value("QX_FB_HOST").section(u'/', 1).toInt());
    const std::chrono::milliseconds bound{1500};

    QElapsedTimer asked;
    asked.start();
    EXPECT_TRUE(ServerAnswerWatch::AnswersAt(server, bound));
    EXPECT_LT(asked.elapsed(), 1000); // an answer, not a wait that runs out
    {
        const StoppedProcess stopped(own.server->Pid());
        ASSERT_TRUE(stopped.Stopped());
        asked.restart();
        EXPECT_FALSE(ServerAnswerWatch::AnswersAt(server, bound));
        EXPECT_GE(asked.elapsed(), 1400);
        EXPECT_LT(asked.elapsed(), 10000);
    }
    EXPECT_TRUE(ServerAnswerWatch::AnswersAt(server, bound)); // going on, it answers again
    // A port of this computer nobody listens on: a socket bound and closed again leaves one.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof loopback;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&loopback), size), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&loopback), &size), 0);
    ::close(probe);
    EXPECT_FALSE(ServerAnswerWatch::AnswersAt(loopbackAt(ntohs(loopback.sin_port)), bound));
}

// A call of an ordinary connection on a server that stops whole (a query, the attach itself,
// the detach) ends soon after the watch's bounds with a lost connection, instead of waiting for
// a reply that never comes; once the server goes on, a new connection works. Another server the
// program once named and that answers nobody (a port whose connections nobody takes up) is asked
// as well, and changes none of it.
TEST(ServerAnswerWatch, ACallOnAStoppedServerEndsWithALostConnection)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    const AccountServer& server = *own.server;
    const ShortAnswerBounds bounds;
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct Close { int fd; ~Close() { ::close(fd); } } closeSilent{silent};
    sockaddr_in loopback {};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof loopback;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&loopback), size), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&loopback), &size), 0);
    { const ServerAnswerWatch::Attach named(QStringLiteral("127.0.0.1/%1").arg(ntohs(loopback.sin_port))); }

    enum Call { query, attach, detach };
    struct Case { const char* name; Call call; };
    const Case cases[] = {{"a query", query}, {"the attach", attach}, {"the detach", detach}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbDatabase db;
        if (c.call != attach)
            connect(db, server, own.database);
        QElapsedTimer waited;
        bool lost = false;
        {
            const StoppedProcess stopped(server.Pid());
            ASSERT_TRUE(stopped.Stopped());
            waited.start();
            try {
                if (c.call == query)
                    countRows(db);
                else if (c.call == attach)
                    connect(db, server, own.database);
                else
                    db.Close(); // never throws: it must come back
                lost = c.call == detach;
            } catch (const FbError& e) {
                lost = e.IsConnectionLost();
                EXPECT_TRUE(lost) << e.Message().toStdString();
            }
        }
        EXPECT_TRUE(lost);
        // Asked after 0.3 s, no answer within 1 s: far inside the client's own endless wait.
        EXPECT_LT(waited.elapsed(), 20000);
        db.ForceClose();
        FbDatabase again;
        connect(again, server, own.database);
        EXPECT_EQ(countRows(again), 0);
    }
}

// A statement the server works on longer than the watch waits before it asks goes on to its
// end: the server answers the watch meanwhile, and no connection is cut. The statement runs
// until another connection commits a row, which happens once the call has waited past the
// point where a stopped server's connections would have been cut.
TEST(ServerAnswerWatch, ALongStatementOnAnAnsweringServerGoesOn)
{
    const OwnServerDatabase own;
    ASSERT_TRUE(own.failure.isEmpty()) << own.failure.toStdString();
    const AccountServer& server = *own.server;
    const ShortAnswerBounds bounds;
    FbDatabase db, other;
    connect(db, server, own.database);
    connect(other, server, own.database);

    std::thread release([&] {
        const auto pastTheCut = 2 * (ShortAnswerBounds::kAskAfter + ShortAnswerBounds::kAnswer);
        QElapsedTimer looking;
        looking.start();
        while (FbApi::LongestCallWaiting() < pastTheCut && looking.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        FbTransaction tr(other);
        tr.StartTransaction();
        FbQuery insert(tr, QStringLiteral("INSERT INTO T (A) VALUES (1)"));
        insert.ExecQuery();
        tr.Commit();
    });
    QString failure;
    try {
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery wait(tr, QStringLiteral("EXECUTE BLOCK AS BEGIN WHILE (NOT EXISTS (SELECT 1 FROM T WHERE A = 1)) DO BEGIN END END"));
        wait.ExecQuery();
        tr.Commit();
    } catch (const FbError& e) {
        failure = e.Message();
    }
    release.join();
    EXPECT_EQ(failure, QString());
    EXPECT_EQ(countRows(db), 1); // the same connection still serves
}

} // namespace
