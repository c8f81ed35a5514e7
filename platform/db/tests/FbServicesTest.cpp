/*
 * Runs backup, restore, validation, shutdown and version queries against a real Firebird engine,
 * first embedded and then through a loopback server, and checks the results on the files
 * themselves. Most tests start from a small database that is filled, committed and closed, hand
 * its path to a service, then reopen the outcome with a fresh connection or read its raw bytes.
 * Closing first matters, because a shutdown is refused while an attachment is open. The server
 * tests share a fixture that skips them when no server is configured. The last test counts open
 * descriptors under /proc, so it relies on Linux.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <ibase.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbServices.h"
#include "tools/fixture/ServerEnv.h"

namespace {

// These characters lie outside plain JIS X 0208 and exist in Shift_JIS as vendor extensions, so a
// conversion that knows just the standard set would fail the comparisons.
const QString kName = QStringLiteral("髙﨑①");

// A database with one row of Japanese text, closed so the services own the file.
QString makeDatabase(TempDatabase& t)
{
    t.Exec(QStringLiteral("CREATE TABLE T (NAME VARCHAR(20))"));
    t.tr.StartTransaction();
    FbQuery q(t.tr, QStringLiteral("INSERT INTO T (NAME) VALUES (:NAME)"));
    q.Bind({{"NAME", kName}});
    q.ExecQuery();
    // Without the commit the row would not be there for the later connections and the backup to
    // see.
    t.tr.Commit();
    t.db.Close();
    return t.db.DatabaseName();
}

// Reads through a connection of its own, so the value comes from the file and not from an earlier
// session. A failed open leaves as an exception, which the shutdown test relies on. The locals go
// in reverse order: query, transaction, database. The row is read with no end check, so the table
// must hold one.
QString readName(const QString& databaseName, const QStringList& params)
{
    FbDatabase db;
    db.SetDatabaseName(databaseName);
    db.SetParams(params);
    db.Open();
    FbTransaction tr(db);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT NAME FROM T"));
    q.Open();
    return q.Field(0).AsString();
}

TEST(FbServices, EmbeddedBackupRestoreValidate)
{
    TempDatabase t;
    const QString database = makeDatabase(t);
    const QString backup = t.Path(QStringLiteral("test.fbk"));
    const QString restored = t.Path(QStringLiteral("restored.fdb"));
    FbServices svc(QString(), TempDatabase::Owner(), QString());

    QStringList lines;
    svc.Backup(database, backup, [&](const QString& line) { lines << line; });
    // QFileInfo gives size 0 for a missing file, so this covers both existence and content.
    EXPECT_TRUE(QFileInfo(backup).size() > 0);
    EXPECT_FALSE(lines.isEmpty());

    svc.Restore(backup, restored, {});
    EXPECT_EQ(readName(restored, t.db.Params()), kName);
    // create mode refuses an existing file; replace mode overwrites it
    EXPECT_THROW(svc.Restore(backup, restored, {}), FbError);
    svc.Restore(backup, restored, {.replace = true});

    // A sound database gives the full validation nothing to report.
    QStringList report;
    // True means no damage was found. The report is trimmed before the check because blank lines
    // do not count as findings.
    EXPECT_TRUE(svc.Validate(restored, [&](const QString& line) { report << line; }));
    EXPECT_TRUE(report.join(QString()).trimmed().isEmpty()) << report.join(QLatin1Char('\n')).toStdString();
}

// The page size read back from the database header (ODS: 16 bits at byte 16 of page 0).
int pageSizeOf(const QString& file)
{
    QFile f(file);
    // Zero matches no expected page size, so an unreadable or short file fails the caller's
    // comparison.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = f.read(18);
    // Low byte first: 16384 is stored as 0 and 64, and 0 | 64 << 8 gives 16384. The casts keep a
    // byte of 128 or more from being sign-extended into a negative number.
    return header.size() < 18 ? 0 : (static_cast<unsigned char>(header[16]) | static_cast<unsigned char>(header[17]) << 8);
}

TEST(FbServices, RestoreTakesThePageSizeAndTheBackupOptions)
{
    TempDatabase t;
    const QString database = makeDatabase(t);
    const QString backup = t.Path(QStringLiteral("test.fbk"));
    const QString restored = t.Path(QStringLiteral("restored.fdb"));
    FbServices svc(QString(), TempDatabase::Owner(), QString());
    svc.Backup(database, backup, {},
               FbServices::IgnoreLimbo | FbServices::NoGarbageCollection | FbServices::NonTransportable);
    svc.Restore(backup, restored, {.replace = true, .pageSize = 16384, .buffers = 4096});
    // The source has another page size than the one asked for, so 16384 in the restored file must
    // come from the option and cannot be carried over from the backup.
    EXPECT_EQ(pageSizeOf(database), 8192);
    EXPECT_EQ(pageSizeOf(restored), 16384);
    EXPECT_EQ(readName(restored, t.db.Params()), kName);
}

TEST(FbServices, RestoreOfATruncatedBackupFails)
{
    TempDatabase t;
    const QString database = makeDatabase(t);
    const QString backup = t.Path(QStringLiteral("test.fbk"));
    FbServices svc(QString(), TempDatabase::Owner(), QString());
    svc.Backup(database, backup);
    QFile f(backup);
    // ReadWrite keeps the contents; opening with WriteOnly would empty the file before it could be
    // halved.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
    f.close();
    // Replace mode rules out a refusal over an existing target, so the failure comes from the
    // backup itself. Any exception derived from std::runtime_error passes.
    EXPECT_THROW(svc.Restore(backup, t.Path(QStringLiteral("restored.fdb")), {.replace = true}), std::runtime_error);
}

TEST(FbServices, ShutdownIsRefusedWhileAttachedAndEndsWithOnline)
{
    TempDatabase t;
    const QString database = makeDatabase(t);
    FbServices svc(QString(), TempDatabase::Owner(), QString());

    FbDatabase attached;
    attached.SetDatabaseName(database);
    attached.SetParams(t.db.Params());
    attached.Open();
    EXPECT_THROW(svc.Shutdown(database), FbError);
    // refused, not forced: the attachment still works
    FbTransaction tr(attached);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT NAME FROM T"));
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), kName);
    q.Close();
    tr.Commit();
    // The query, the transaction and the attachment are finished in that order; the shutdown below
    // would be refused again if this connection stayed open.
    attached.Close();

    svc.Shutdown(database);
    EXPECT_THROW(readName(database, t.db.Params()), FbError);
    svc.BringOnline(database);
    EXPECT_EQ(readName(database, t.db.Params()), kName);
}

// Marks one data page of table T as another table's (ODS 12 layout: page type
// at byte 0, 5 = data page; the owning relation id as 16 bits at byte 20).
void confuseDataPage(const QString& file, int relationId)
{
    // Works on the raw file, so the database must be closed first. The ASSERT macros return from
    // this helper alone; the calling test runs on after a failure here.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    // Must equal the page size TempDatabase creates, or the offsets would land inside pages; the
    // page size test above expects the same 8192.
    constexpr int kPage = 8192;
    QList<int> pages;
    // The bound leaves out a partial page at the end: with 20000 bytes, pages 0 and 1 are examined
    // and the remaining 3616 bytes are not.
    for (int p = 0; (p + 1) * kPage <= data.size(); ++p) {
        const auto* page = reinterpret_cast<const unsigned char*>(data.constData()) + p * kPage;
        if (page[0] == 5 && (page[20] | page[21] << 8) == relationId)
            pages << p;
    }
    ASSERT_GE(pages.size(), 3);
    // Changes the low byte of the owner id alone, so for relation 128 the bytes 128, 0 become 129,
    // 0. The rest of the page stays intact.
    data[pages[2] * kPage + 20] = static_cast<char>(relationId + 1);
    // readAll left the position at the end, where the write would append a second copy instead of
    // overwriting.
    f.seek(0);
    f.write(data);
}

TEST(FbServices, ValidationReportsADamagedTable)
{
    TempDatabase t;
    t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER, S VARCHAR(100))"));
    t.tr.StartTransaction();
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T VALUES (:ID, :S)"));
    // Enough rows to spread the table over the three or more data pages that confuseDataPage asks
    // for.
    for (int i = 0; i < 2000; ++i) {
        ins.Bind({{"ID", i}, {"S", QString(60, QLatin1Char('x'))}});
        ins.ExecQuery();
    }
    // The engine assigns the id, so it is looked up. An unquoted table name is stored in upper
    // case, hence 'T'.
    FbQuery rel(t.tr, QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'T'"));
    rel.Open();
    const int relationId = rel.Field(0).AsInteger();
    rel.Close();
    t.tr.Commit();
    t.db.Close();

    FbServices svc(QString(), TempDatabase::Owner(), QString());
    // A sound result before the damage shows that the later failure is due to the changed page.
    EXPECT_TRUE(svc.Validate(t.db.DatabaseName()));
    confuseDataPage(t.db.DatabaseName(), relationId);
    QStringList report;
    EXPECT_FALSE(svc.Validate(t.db.DatabaseName(), [&](const QString& line) { report << line; }));
    EXPECT_TRUE(report.join(QLatin1Char('\n')).contains(QLatin1String("Summary of validation errors")))
        << report.join(QLatin1Char('\n')).toStdString();
}

TEST(FbServices, BackupOfMissingDatabaseFails)
{
    QTemporaryDir dir;
    FbServices svc(QString(), TempDatabase::Owner(), QString());
    EXPECT_THROW(svc.Backup(dir.filePath(QStringLiteral("none.fdb")), dir.filePath(QStringLiteral("none.fbk"))),
                 FbError);
    // The failed attempt must not leave an empty database behind under the missing name.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.fdb"))));
}

TEST(FbServices, EmbeddedServerVersion)
{
    FbServices svc(QString(), TempDatabase::Owner(), QString());
    EXPECT_TRUE(svc.ServerVersion().contains(QLatin1String("Firebird 3"))) << svc.ServerVersion().toStdString();
}

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so the tests can use env
        // without checking it.
        if (!env.Load())
            GTEST_SKIP() << "no loopback server (QX_TEST_SERVER_ENV)";
    }

    // The password is a parameter so that a test can pass the right one, a wrong one or none while
    // user and character set stay the same.
    QStringList params(const QString& password) const
    {
        return {QStringLiteral("user_name=") + env.user, QStringLiteral("password=") + password,
                QStringLiteral("lc_ctype=SJIS_0208")};
    }

    ServerEnv env;
};

TEST_F(ServerTest, WrongPasswordIsRefused)
{
    TempDatabase t;
    makeDatabase(t);
    FbDatabase db;
    db.SetDatabaseName(env.host + QLatin1Char(':') + t.Path(QStringLiteral("test.fdb")));
    db.SetParams(params(env.password + QStringLiteral("x")));
    try {
        db.Open();
        FAIL() << "logged on with a wrong password";
    } catch (const FbError& e) {
        // The exact code tells a refused logon from a server that could not be reached. The
        // password sent is the real one plus a letter, so the next check would also catch a
        // message quoting what was sent.
        EXPECT_EQ(e.IscErrorCode(), isc_login);
        EXPECT_FALSE(e.Message().contains(env.password)); // the password never reaches a message
    }
    EXPECT_FALSE(db.Connected());
}

TEST_F(ServerTest, TextAndServicesOverTcp)
{
    TempDatabase t;
    const QString file = makeDatabase(t);
    const QString remote = env.host + QLatin1Char(':') + file;
    EXPECT_EQ(readName(remote, params(env.password)), kName);

    // The host goes to the constructor here and the actions take plain paths, whereas a connection
    // puts the host before the path. Both name the same files because the server runs on this
    // machine.
    FbServices svc(env.host, env.user, env.password);
    EXPECT_TRUE(svc.ServerVersion().contains(QLatin1String("Firebird 3")));

    const QString backup = t.Path(QStringLiteral("remote.fbk"));
    svc.Backup(file, backup);
    svc.Restore(backup, t.Path(QStringLiteral("remote.fdb")), {});
    EXPECT_EQ(readName(env.host + QLatin1Char(':') + t.Path(QStringLiteral("remote.fdb")), params(env.password)),
              kName);
    EXPECT_THROW(FbServices(env.host, env.user, env.password + QStringLiteral("x")).ServerVersion(), FbError);
}

TEST_F(ServerTest, PlainPathOpensEmbeddedWhileTheServerHoldsTheFile)
{
    TempDatabase t;
    const QString file = makeDatabase(t);
    FbDatabase remote;
    remote.SetDatabaseName(env.host + QLatin1Char(':') + file);
    remote.SetParams(params(env.password));
    remote.Open();

    // The remote connection stays open while this one opens the same file by its plain path, with
    // an empty password.
    FbDatabase local;
    local.SetDatabaseName(file);
    local.SetParams(params(QString()));
    local.Open();
    FbTransaction tr(local);
    tr.StartTransaction();
    FbQuery q(tr, QStringLiteral("SELECT MON$REMOTE_PROTOCOL FROM MON$ATTACHMENTS "
                                 "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    // MON$REMOTE_PROTOCOL is null for an embedded attachment, so a null proves that the plain path
    // did not go through the server.
    EXPECT_TRUE(q.Field(0).IsNull()) << q.Field(0).AsString().toStdString();
}

TEST_F(ServerTest, NoServerOnThePortIsALostConnection)
{
    FbDatabase db;
    db.SetDatabaseName(QStringLiteral("127.0.0.1/3059:/tmp/none.fdb"));
    db.SetParams(params(env.password));
    try {
        db.Open();
        FAIL() << "connected to a port nobody listens on";
    } catch (const FbError& e) {
        // The connection fails before the path is looked at, so the database named need not exist.
        EXPECT_EQ(e.IscErrorCode(), isc_network_error);
        EXPECT_TRUE(e.IsConnectionLost());
    }
}

// A database in full shutdown cannot be validated: the validation fails with the engine's
// shutdown code, through the server as in the embedded engine, and the session that ran it is
// let go without harm; once online again it validates as before.
TEST_F(ServerTest, ValidationOfAShutDownDatabaseFailsWithTheShutdown)
{
    TempDatabase t;
    const QString file = makeDatabase(t);
    FbServices local(QString(), TempDatabase::Owner(), QString());
    local.Shutdown(file);
    struct Road { const char* name; FbServices services; };
    const Road roads[] = {
        {"embedded", local},
        {"through the server", FbServices(env.host, env.user, env.password)},
        {"through the server by name", FbServices(env.NamedHost(), env.user, env.password)},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        // Repeating the failure shows that one refused validation does not spoil the next. Each
        // round works on its own copy of the services object.
        for (int round = 0; round < 3; ++round) {
            try {
                FbServices(r.services).Validate(file);
                ADD_FAILURE() << "a shut-down database was validated";
            } catch (const FbError& e) {
                EXPECT_EQ(e.IscErrorCode(), isc_shutdown) << e.Message().toStdString();
            }
        }
    }
    local.BringOnline(file);
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(FbServices(r.services).Validate(file));
    }
}

} // namespace

namespace {

// How many of this process's file descriptors name the file (the embedded engine's too).
int openDescriptors(const QString& file)
{
    // The links under /proc/self/fd hold resolved paths, so the name is made canonical too; a
    // symbolic link in the temporary path would otherwise hide a match.
    const QString target = QFileInfo(file).canonicalFilePath();
    int n = 0;
    // QDir::System keeps entries such as sockets and pipes, whose links lead to no real file, in
    // the listing; they simply do not match.
    QDirIterator it(QStringLiteral("/proc/self/fd"), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        if (QFileInfo(it.next()).symLinkTarget() == target)
            ++n;
    return n;
}

} // namespace

// A service's output ends before the service does: its thread still detaches and the engine,
// as the last user, writes the database's header and closes the file. An action returns only
// when the engine is done with the file, so that whoever copies, compares or replaces it next
// finds it as it stays. Repeated, as the engine's ending races the caller.
TEST(FbServices, AnActionReturnsWhenTheEngineHasLetTheDatabaseGo)
{
    TempDatabase t;
    const QString database = makeDatabase(t);
    const QString backup = t.Path(QStringLiteral("let-go.fbk"));
    const QString restored = t.Path(QStringLiteral("let-go.fdb"));
    FbServices svc(QString(), TempDatabase::Owner(), QString());
    svc.Backup(database, backup);
    // Creates the restored file up front, as the replacing restore and the validation both work on
    // an existing one.
    svc.Restore(backup, restored, {});
    // The file is the database the action uses, not the backup: the source for a backup, the
    // target for a restore.
    struct Action { const char* name; QString file; std::function<void()> run; };
    const Action actions[] = {
        {"backup", database, [&] { svc.Backup(database, backup); }},
        {"restore", restored, [&] { svc.Restore(backup, restored, {.replace = true}); }},
        {"validation", restored, [&] { EXPECT_TRUE(svc.Validate(restored)); }},
    };
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        for (int round = 0; round < 20; ++round) {
            a.run();
            // Checked right after the action with no wait, since a pause would give the engine
            // time to finish and hide an early return.
            ASSERT_EQ(openDescriptors(a.file), 0) << "round " << round;
        }
    }
}
