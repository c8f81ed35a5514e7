// The server file routines of the system and file-manager databases, called as the
// program calls them, in the embedded engine and on the loopback server. The test data
// lie in the test root that the run's own roots file lists (QX_TEST_FILEOPS_ROOT names
// it); "outside" is a folder next to it that the routines must never touch.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/FileOpsTestRoot.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/FixtureTestFolder.h"
#include "tools/fixture/ServerEnv.h"

namespace {

// The comma expression makes the call while the program's static data are set up, before main runs
// and so before any test has made a temporary folder. The value itself is just true.
const bool kFixturesInRoot = (UseFileOpsTestRootAsTemp(), true);

enum class Engine { Embedded, Server };

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// The bytes reach the disk when the QFile goes out of scope at the end, so the file is complete
// for the engine once this returns. An older file is cut to nothing first.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every entry below a folder (links not followed) with its content, to see that nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System are needed to see dot files and links whose target is missing, such as
    // "dangling". Without them a routine could leave or remove such entries and the snapshots
    // would still be equal.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path, QString());
        // The link is tested first, because isDir looks at the target: link-out would otherwise
        // count as "dir", and a link replaced by a real folder would go unnoticed.
        entries[path] = info.isSymLink() ? ("link:" + info.symLinkTarget().toUtf8())
                        : info.isDir()   ? QByteArray("dir")
                                         : readFile(path);
    }
    return entries;
}

// Runs each test once per engine. SetUp makes a system database and a file-manager database and
// opens both through open(), which alone knows the engine. The tests then call the routines by SQL
// and check the result on the disk directly, which works because the server is on the same
// machine.
class ServerFileRoutines : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kFixturesInRoot);
        // The skips come before any database is made. A skip in SetUp also keeps the test's body
        // from running, so no test meets a database that isn't open.
        if (qEnvironmentVariableIsEmpty("QX_TEST_FILEOPS_ROOT"))
            GTEST_SKIP() << "the engines list the test root only in a run with its own roots file";
        if (GetParam() == Engine::Server && !server.Load())
            GTEST_SKIP() << "no loopback server";
        folder = std::make_unique<FixtureTestFolder>();
        const QString fileMan = folder->SysDir() + QStringLiteral("/qxfileman.fdb");
        Fixture::CreateFromScript(fileMan, Fixture::SqlDir() + QStringLiteral("/fileman.sql"));
        open(sysDb, folder->SystemDatabase());
        open(fileManDb, fileMan);
        ASSERT_TRUE(outsideDir.isValid());
        outside = outsideDir.path();
        writeFile(outside + QStringLiteral("/victim.txt"), "victim");
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/sub")));
        freshWork();
    }

    // A new work folder: a.txt ("alpha"), c.txt ("old"), dir/inner.txt ("inner"), a link
    // link-out to the outside folder and a link dangling to a missing file outside.
    void freshWork()
    {
        // A new number each time gives work1, work2 and so on. A case never sees what an earlier
        // one left, and nothing has to be removed first.
        work = folder->Root() + QStringLiteral("/work%1").arg(++works);
        ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/dir")));
        writeFile(work + QStringLiteral("/a.txt"), "alpha");
        writeFile(work + QStringLiteral("/c.txt"), "old");
        writeFile(work + QStringLiteral("/dir/inner.txt"), "inner");
        ASSERT_TRUE(QFile::link(outside, work + QStringLiteral("/link-out")));
        ASSERT_TRUE(QFile::link(outside + QStringLiteral("/none"), work + QStringLiteral("/dangling")));
    }

    void open(FbDatabase& db, const QString& file)
    {
        // Only the server needs a host, an account and a password. The file path is the same in
        // both branches, as the loopback server opens it on this disk.
        if (GetParam() == Engine::Server) {
            db.SetDatabaseName(server.host + QLatin1Char(':') + file);
            db.SetParams({QStringLiteral("user_name=") + server.user, QStringLiteral("password=") + server.password,
                          QStringLiteral("lc_ctype=SJIS_0208")});
        } else {
            db.SetDatabaseName(file);
            db.SetParams(Fixture::Params());
        }
        db.Open();
    }

    // Runs a selectable routine; it must answer with exactly one row.
    static QVariant oneRow(FbDatabase& db, const QString& sql, const QStringList& params)
    {
        FbTransaction tr(db);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        for (int i = 0; i < params.size(); ++i)
            q.Param(i).SetString(params[i]);
        q.Open();
        EXPECT_FALSE(q.Eof());
        // NULL becomes an invalid QVariant, so callers can tell "no blob" from an empty one by
        // isValid(). A caller that uses toInt() gets 0 for NULL as well.
        const QVariant value = q.Field(0).IsNull() ? QVariant() : QVariant(q.Field(0).AsString());
        q.Next();
        EXPECT_TRUE(q.Eof()) << "more than one row";
        q.Close();
        tr.Commit();
        return value;
    }

    int fileOperation(const QString& mode, const QString& p1, const QString& p2 = QString())
    {
        return oneRow(sysDb, QStringLiteral("SELECT WBOOL FROM FILEOPERATION(?, ?, ?)"), {mode, p1, p2}).toInt();
    }
    int directoryTest(const QString& mode, const QString& p1)
    {
        return oneRow(sysDb, QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(?, ?)"), {mode, p1}).toInt();
    }
    int call(const QString& routine, const QString& mode, const QString& p1, const QString& p2)
    {
        // Lets one table hold cases of both procedures. For DIRECTORYTEST the second path is
        // dropped, as that procedure takes only one.
        return routine == QLatin1String("FILEOPERATION") ? fileOperation(mode, p1, p2) : directoryTest(mode, p1);
    }

    ServerEnv server;
    // Members are destroyed in reverse order, so the databases declared below go before the folder
    // that holds their files.
    std::unique_ptr<FixtureTestFolder> folder;
    FbDatabase sysDb, fileManDb;
    QString work, outside;
    int works = 0;
    QTemporaryDir outsideDir{QDir::cleanPath(FileOpsTestRoot() + QStringLiteral("/../qx-outside-XXXXXX"))};
};

// What a path holds after a call: its bytes, "dir", or "<absent>".
QByteArray state(const QString& path)
{
    return QFileInfo(path).isDir() ? QByteArray("dir") : readFile(path);
}

struct ModeCase
{
    const char* name;
    const char* routine;
    const char* mode;
    const char* path1; // below the work folder ("" for the work folder itself)
    const char* path2;
    int wbool;
    // Lists only the paths worth checking. If it is empty, the case checks the answer alone.
    std::vector<std::pair<const char*, const char*>> after; // path below work -> state
};

// A name as long as the file system allows (255 bytes).
const std::string kLongestName(255, 'n');

// The table keeps pointers into kLongestName. That string has to stay above it, since variables of
// one source file are set up in the order they are written.
const ModeCase kModeCases[] = {
    {"a file exists", "FILEOPERATION", "FEXIST", "a.txt", "", 1, {}},
    {"a missing file", "FILEOPERATION", "FEXIST", "none.txt", "", 0, {}},
    {"a folder is no file", "FILEOPERATION", "FEXIST", "dir", "", 0, {}},
    {"modes are exact upper-case words", "FILEOPERATION", "fexist", "a.txt", "", 0, {}},
    {"an unknown mode", "FILEOPERATION", "FMOVE", "a.txt", "b.txt", 0, {{"a.txt", "alpha"}, {"b.txt", "<absent>"}}},
    {"copy to a new name", "FILEOPERATION", "FCOPY", "a.txt", "b.txt", 1, {{"a.txt", "alpha"}, {"b.txt", "alpha"}}},
    {"copy over a file", "FILEOPERATION", "FCOPY", "a.txt", "c.txt", 1, {{"c.txt", "alpha"}}},
    {"copy to a name of 255 bytes", "FILEOPERATION", "FCOPY", "a.txt", kLongestName.c_str(), 1,
     {{kLongestName.c_str(), "alpha"}}},
    {"copy into a folder", "FILEOPERATION", "FCOPY", "a.txt", "dir", 1, {{"dir/a.txt", "alpha"}}},
    {"copy of a missing file", "FILEOPERATION", "FCOPY", "none.txt", "b.txt", 0, {{"b.txt", "<absent>"}}},
    {"copy into a missing folder", "FILEOPERATION", "FCOPY", "a.txt", "nodir/b.txt", 0, {{"nodir", "<absent>"}}},
    {"delete a file", "FILEOPERATION", "FDEL", "a.txt", "", 1, {{"a.txt", "<absent>"}}},
    {"delete a missing file", "FILEOPERATION", "FDEL", "none.txt", "", 0, {}},
    {"delete leaves folders", "FILEOPERATION", "FDEL", "dir", "", 0, {{"dir/inner.txt", "inner"}}},
    {"a folder exists", "DIRECTORYTEST", "DEXIST", "dir", "", 1, {}},
    {"a file is no folder", "DIRECTORYTEST", "DEXIST", "a.txt", "", 0, {}},
    {"the work folder", "DIRECTORYTEST", "DEXIST", "", "", 1, {}},
    {"make a folder with its parents", "DIRECTORYTEST", "MKDIR", "new/sub", "", 1, {{"new/sub", "dir"}}},
    {"make an existing folder", "DIRECTORYTEST", "MKDIR", "dir", "", 1, {{"dir/inner.txt", "inner"}}},
    {"make a folder where a file is", "DIRECTORYTEST", "MKDIR", "a.txt", "", 0, {{"a.txt", "alpha"}}},
    {"remove a folder with its files", "DIRECTORYTEST", "RMDIR", "dir", "", 1, {{"dir", "<absent>"}}},
    {"remove a missing folder", "DIRECTORYTEST", "RMDIR", "none", "", 0, {}},
    {"remove a file as a folder", "DIRECTORYTEST", "RMDIR", "a.txt", "", 0, {{"a.txt", "alpha"}}},
};

TEST_P(ServerFileRoutines, EveryModeOfBothProcedures)
{
    for (const ModeCase& c : kModeCases) {
        SCOPED_TRACE(c.name);
        freshWork();
        const auto path = [&](const char* rel) {
            return *rel ? work + QLatin1Char('/') + QString::fromUtf8(rel) : work;
        };
        // An empty second path stays an empty string and doesn't go through path(), which would
        // turn it into the work folder and hand FEXIST or FDEL a path that the case never meant.
        EXPECT_EQ(call(QLatin1String(c.routine), QLatin1String(c.mode), path(c.path1), *c.path2 ? path(c.path2) : QString()),
                  c.wbool);
        for (const auto& [rel, expected] : c.after)
            EXPECT_EQ(state(path(rel)), QByteArray(expected)) << rel;
        // A copy leaves no temporary file behind.
        for (const QString& name : QDir(work).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(QLatin1String(".qxtmp-"))) << name.toStdString();
    }
}

// The name function makes the test names end in "Embedded" or "Server" rather than a number, so
// one engine can be picked by a filter.
INSTANTIATE_TEST_SUITE_P(Engines, ServerFileRoutines, ::testing::Values(Engine::Embedded, Engine::Server),
                         [](const ::testing::TestParamInfo<Engine>& p) { return p.param == Engine::Server ? "Server" : "Embedded"; });

struct EscapeCase
{
    const char* name;
    const char* routine;
    const char* mode;
    const char* path1; // %W the work folder, %O the outside folder, %R the test root
    const char* path2;
    int wbool; // -1: a path outside the roots, or through a link leading out, which the routines cannot answer for
};

// The answer tells two kinds of refusal apart. A relative path or one with ".." names nothing and
// gives 0, as does removing the root itself. A plain absolute path outside, or one through a link
// leading there, gives -1, so that a caller doesn't take it for "not there".
const EscapeCase kEscapes[] = {
    {"up and out with ..", "FILEOPERATION", "FDEL", "%W/../../qx-outside/victim.txt", "", 0},
    {"up into the outside folder", "FILEOPERATION", "FDEL", "%W/dir/../../../../%N/victim.txt", "", 0},
    {"an absolute path outside", "FILEOPERATION", "FDEL", "%O/victim.txt", "", -1},
    {"through a link leading out", "FILEOPERATION", "FDEL", "%W/link-out/victim.txt", "", -1},
    {"a relative path", "FILEOPERATION", "FDEL", "work/a.txt", "", 0},
    {"a file outside exists", "FILEOPERATION", "FEXIST", "%O/victim.txt", "", -1},
    {"copy out", "FILEOPERATION", "FCOPY", "%W/a.txt", "%O/copied.txt", -1},
    {"copy out through a link", "FILEOPERATION", "FCOPY", "%W/a.txt", "%W/link-out", -1},
    {"copy over a dangling link", "FILEOPERATION", "FCOPY", "%W/a.txt", "%W/dangling", -1},
    {"copy in from outside", "FILEOPERATION", "FCOPY", "%O/victim.txt", "%W/stolen.txt", -1},
    {"make a folder outside", "DIRECTORYTEST", "MKDIR", "%O/made", "", -1},
    {"make a folder through a link", "DIRECTORYTEST", "MKDIR", "%W/link-out/made", "", -1},
    {"remove a folder outside", "DIRECTORYTEST", "RMDIR", "%O/sub", "", -1},
    {"remove through a link", "DIRECTORYTEST", "RMDIR", "%W/link-out", "", -1},
    {"remove the root itself", "DIRECTORYTEST", "RMDIR", "%R", "", 0},
    {"a folder outside exists", "DIRECTORYTEST", "DEXIST", "%O", "", -1},
};

TEST_P(ServerFileRoutines, EscapesAreRefusedAndTouchNothing)
{
    const auto expand = [&](const char* pattern) {
        return QString::fromUtf8(pattern)
            .replace(QLatin1String("%W"), work)
            .replace(QLatin1String("%O"), outside)
            .replace(QLatin1String("%N"), QFileInfo(outside).fileName())
            .replace(QLatin1String("%R"), FileOpsTestRoot());
    };
    // One snapshot serves for the whole table, since no case may change anything. It doesn't go
    // through link-out, so what lies behind that link is covered by the second snapshot, of the
    // outside folder.
    const auto rootBefore = snapshot(work);
    const auto outsideBefore = snapshot(outside);
    for (const EscapeCase& c : kEscapes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(QLatin1String(c.routine), QLatin1String(c.mode), expand(c.path1), expand(c.path2)), c.wbool);
        // Compared after each case and not once at the end, so that a change is reported with the
        // name of the case that made it.
        EXPECT_EQ(snapshot(work), rootBefore);
        EXPECT_EQ(snapshot(outside), outsideBefore);
    }
    EXPECT_TRUE(QFileInfo(FileOpsTestRoot()).isDir());

    // The transfer functions refuse the same way: no blob, no file.
    EXPECT_FALSE(oneRow(fileManDb, QStringLiteral("SELECT SP_FILETOBLOB(?) FROM RDB$DATABASE"), {outside + QStringLiteral("/victim.txt")})
                     .isValid());
    EXPECT_FALSE(oneRow(fileManDb, QStringLiteral("SELECT SP_FILETOBLOB(?) FROM RDB$DATABASE"),
                        {work + QStringLiteral("/link-out/victim.txt")})
                     .isValid());
    EXPECT_EQ(oneRow(fileManDb, QStringLiteral("SELECT SP_BLOBTOFILE(?, CAST('x' AS BLOB SUB_TYPE 0)) FROM RDB$DATABASE"),
                     {outside + QStringLiteral("/written.txt")})
                  .toInt(),
              0);
    EXPECT_EQ(snapshot(outside), outsideBefore);
}

// A backup file travels as the backup worker carries it: into FILETRANS from the server's
// disk, and out of it onto the server's disk again.
TEST_P(ServerFileRoutines, FilesTravelThroughTheTransferTable)
{
    QByteArray bytes;
    // As 7 and 256 share no factor, 256 bytes in a row hold each value once. The part i / 256
    // moves the next block on by one: byte 0 is 0 and byte 256 is 1. A neighbouring block that is
    // lost or repeated therefore shows in the comparison.
    for (int i = 0; i < 200000; ++i) // several blob segments, every byte value
        bytes.append(static_cast<char>((i * 7 + i / 256) & 0xff));
    const QString source = work + QStringLiteral("/qxacc.fbk");
    const QString target = work + QStringLiteral("/dir/qxacc.100000010");
    writeFile(source, bytes);
    // The target exists already with other, shorter content, so the transfer must replace a file
    // and not only create one.
    writeFile(target, "an older file");

    // The insert and both queries share this transaction, which is why they see the new row before
    // it is committed.
    FbTransaction tr(fileManDb);
    tr.StartTransaction();
    FbQuery ins(tr, QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT) VALUES(?,SP_FILETOBLOB(?))"));
    ins.Param(0).SetString(QStringLiteral("QXZ_100000010"));
    ins.Param(1).SetString(source);
    ins.ExecQuery();
    FbQuery size(tr, QStringLiteral("SELECT OCTET_LENGTH(CONTENT) FROM FILETRANS WHERE CONTENT_ID=?"));
    size.Param(0).SetString(QStringLiteral("QXZ_100000010"));
    size.Open();
    EXPECT_EQ(size.Field(0).AsInt64(), bytes.size());
    size.Close();
    // The file is written as a side effect of this SELECT, while the row is worked out. The row
    // must therefore be fetched for anything to happen, and the field holds the result of the
    // write and not the content.
    FbQuery out(tr, QStringLiteral("SELECT CONTENT_ID,SP_BLOBTOFILE(?, CONTENT) AS CONTENT FROM FILETRANS WHERE CONTENT_ID=?"));
    out.Param(0).SetString(target);
    out.Param(1).SetString(QStringLiteral("QXZ_100000010"));
    out.Open();
    EXPECT_EQ(out.FieldByName(QStringLiteral("CONTENT")).AsInteger(), 1);
    out.Close();
    tr.Commit();
    EXPECT_EQ(readFile(target), bytes);
    EXPECT_EQ(QDir(work + QStringLiteral("/dir")).entryList(QDir::Files).size(), 2); // inner.txt and the file
}

TEST_P(ServerFileRoutines, ShortNamesAreTheNamesThemselves)
{
    // No such file exists, so the answer can't come from a look at the disk. The Japanese letters
    // and the blank must also come back unharmed through the connection's SJIS_0208 character set.
    const QString name = QStringLiteral("/データ/高橋商店 2019/qxacc.fdb");
    EXPECT_EQ(oneRow(sysDb, QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(?)"), {name}).toString(), name);
}

// Only the suite's own account may call the routines: another account of the server is refused.
TEST_P(ServerFileRoutines, OtherAccountsMayNotCallThem)
{
    if (GetParam() != Engine::Server)
        GTEST_SKIP() << "accounts are checked by the server";
    // The name is put into the SQL without quotes, so it may hold only letters and digits and must
    // be in upper case to match at login. The Id128 form has no braces or dashes: "QXT" and 12 of
    // its characters give a name of 15, and one unlikely to exist on the server.
    const QString user = QStringLiteral("QXT") + QUuid::createUuid().toString(QUuid::Id128).left(12).toUpper();
    const QString password = QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Making and dropping a user takes the server's administrator, not the suite's account.
    const auto admin = [&](const QString& sql) {
        // Each statement has its own connection, which ends with the lambda. The commit is needed
        // before the next login, as the new account exists only from then on.
        FbDatabase adminDb;
        adminDb.SetDatabaseName(sysDb.DatabaseName());
        adminDb.SetParams({QStringLiteral("user_name=") + server.adminUser, QStringLiteral("password=") + server.adminPassword,
                           QStringLiteral("lc_ctype=SJIS_0208")});
        adminDb.Open();
        FbTransaction tr(adminDb);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        q.ExecQuery();
        tr.Commit();
    };
    admin(QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, password));
    // Set up only after CREATE USER has worked, so it never drops an account that wasn't made. As
    // a destructor it also runs when a check or an exception ends the test, and the account
    // doesn't stay on the server.
    struct Drop { std::function<void()> f; ~Drop() { f(); } } drop{[&] { admin(QStringLiteral("DROP USER %1").arg(user)); }};
    FbDatabase other;
    other.SetDatabaseName(sysDb.DatabaseName());
    other.SetParams({QStringLiteral("user_name=") + user, QStringLiteral("password=") + password,
                     QStringLiteral("lc_ctype=SJIS_0208")});
    // The login stands outside the EXPECT_THROW checks and must succeed. That way the errors below
    // come from the calls and not from a refused connection.
    other.Open();
    EXPECT_THROW(oneRow(other, QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(?, ?)"), {QStringLiteral("DEXIST"), work}),
                 FbError);
    EXPECT_THROW(oneRow(other, QStringLiteral("SELECT WBOOL FROM FILEOPERATION(?, ?, ?)"),
                        {QStringLiteral("FDEL"), work + QStringLiteral("/a.txt"), QString()}),
                 FbError);
    other.Close();
    // An error alone isn't enough: the FDEL could have removed the file before it was reported.
    EXPECT_EQ(readFile(work + QStringLiteral("/a.txt")), QByteArray("alpha"));
}

// The grant is no boundary: a database of someone else's that declares the routines (as any
// account allowed to create a database can) gets an error, even for an allowed account.
TEST_P(ServerFileRoutines, AForeignDatabaseDeclaringTheRoutinesIsRefused)
{
    const QString foreign = folder->SysDir() + QStringLiteral("/foreign.fdb");
    const QString script = folder->SysDir() + QStringLiteral("/foreign.sql");
    // The external names are the ones that lead to the real routines, so the calls do reach them.
    // The refusal must come from the routines themselves, which have to look at the database they
    // were called from.
    writeFile(script, "CREATE PROCEDURE FILEOPERATION (MODE VARCHAR(10) CHARACTER SET UTF8,\n"
                      "  FILEPATH1 VARCHAR(1024) CHARACTER SET UTF8, FILEPATH2 VARCHAR(1024) CHARACTER SET UTF8)\n"
                      "RETURNS (WBOOL INTEGER) EXTERNAL NAME 'qxfileops!fileoperation' ENGINE UDR;\n"
                      "CREATE FUNCTION SP_FILETOBLOB (FILEPATH VARCHAR(1024) CHARACTER SET UTF8)\n"
                      "RETURNS BLOB SUB_TYPE 0 EXTERNAL NAME 'qxfileops!filetoblob' ENGINE UDR;\n"
                      "COMMIT;\n");
    Fixture::CreateFromScript(foreign, script);
    FbDatabase other;
    // Connects with the same account as the suite's own databases, so the database is the only
    // thing that differs from a permitted call.
    open(other, foreign);
    EXPECT_THROW(oneRow(other, QStringLiteral("SELECT WBOOL FROM FILEOPERATION(?, ?, ?)"),
                        {QStringLiteral("FDEL"), work + QStringLiteral("/a.txt"), QString()}),
                 FbError);
    EXPECT_THROW(oneRow(other, QStringLiteral("SELECT SP_FILETOBLOB(?) FROM RDB$DATABASE"), {work + QStringLiteral("/a.txt")}),
                 FbError);
    other.Close();
    EXPECT_EQ(readFile(work + QStringLiteral("/a.txt")), QByteArray("alpha"));
    // The suite's own database still works.
    EXPECT_EQ(fileOperation(QStringLiteral("FEXIST"), work + QStringLiteral("/a.txt")), 1);
}

} // namespace
