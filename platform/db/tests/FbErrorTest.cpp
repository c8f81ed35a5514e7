/*
 * Checks how failures of the engine reach the program as FbError, and how FbDatabase reads its
 * name and parameters. The first tests provoke real errors in a temporary database and compare the
 * codes and the message text. The tests on lost connections and full disks build FbError by hand
 * from a code and a text, since such failures are hard to bring about on demand. Most tests walk a
 * table of cases, with SCOPED_TRACE naming the one that failed.
 */
#include <gtest/gtest.h>

#include <ibase.h>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

struct ErrorCase
{
    const char* name;
    const char* sql;
    long iscCode;
    int sqlCode;
    const char* inMessage;
};
// Each failing INSERT breaks one rule only. (2, 'A') has a new ID, so the index U_CODE must refuse
// it; (1, 'B') has a new CODE, so the primary key must. Three rows share isc_dsql_error and are
// told apart by the SQL code alone: -204, -206 and -104.
const ErrorCase kErrors[] = {
    {"duplicate in a unique index", "INSERT INTO U (ID, CODE) VALUES (2, 'A')", isc_no_dup, -803, "U_CODE"},
    {"duplicate primary key", "INSERT INTO U (ID, CODE) VALUES (1, 'B')", isc_unique_key_violation, -803,
     "PK_U"},
    {"table not found", "SELECT * FROM NO_SUCH_TABLE", isc_dsql_error, -204, "NO_SUCH_TABLE"},
    {"column not found", "SELECT NO_SUCH_COLUMN FROM U", isc_dsql_error, -206, "NO_SUCH_COLUMN"},
    {"NOT NULL violated", "INSERT INTO U (ID, CODE) VALUES (NULL, 'C')", isc_not_valid, -625, "ID"},
    {"syntax", "SELEKT 1 FROM RDB$DATABASE", isc_dsql_error, -104, "SELEKT"},
};

TEST(FbError, FailingStatementsCarryCodeSqlCodeAndText)
{
    TempDatabase t;
    t.Exec(QStringLiteral("CREATE TABLE U (ID INTEGER NOT NULL, CODE VARCHAR(10), CONSTRAINT PK_U PRIMARY KEY (ID))"));
    t.Exec(QStringLiteral("CREATE UNIQUE INDEX U_CODE ON U (CODE)"));
    t.Exec(QStringLiteral("INSERT INTO U (ID, CODE) VALUES (1, 'A')"));
    // One transaction serves all the cases, so a refused statement must leave it usable for the
    // next one.
    t.tr.StartTransaction();
    for (const auto& c : kErrors) {
        SCOPED_TRACE(c.name);
        FbQuery q(t.tr, QString::fromLatin1(c.sql));
        try {
            q.ExecQuery();
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const FbError& e) {
            EXPECT_EQ(e.IscErrorCode(), c.iscCode);
            EXPECT_EQ(e.SQLCode(), c.sqlCode);
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.inMessage))) << e.what();
            EXPECT_FALSE(e.IsConnectionLost());
        }
    }
}

// The same bound query runs twice: the first run stores the name, the second breaks the primary
// key, and the engine quotes the key in its message. The text must then be decoded as the
// connection's character set, including a first character that a plain Shift_JIS conversion can
// lose.
TEST(FbError, ValueInMessageComesBackAsJapanese)
{
    TempDatabase t;
    t.Exec(QStringLiteral("CREATE TABLE U (NAME VARCHAR(10) NOT NULL PRIMARY KEY)"));
    t.tr.StartTransaction();
    FbQuery q(t.tr, QStringLiteral("INSERT INTO U (NAME) VALUES (:NAME)"));
    q.Bind({{"NAME", QStringLiteral("髙橋")}});
    q.ExecQuery();
    try {
        q.ExecQuery();
        FAIL() << "no error";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("髙橋"))) << e.what();
    }
}

TEST(FbError, MissingDatabaseFileIsAnError)
{
    // The folder exists and only the file is missing, so the error comes from the file itself.
    QTemporaryDir dir;
    FbDatabase db;
    db.SetDatabaseName(dir.filePath(QStringLiteral("missing.fdb")));
    db.SetParams({QStringLiteral("user_name=SYSDBA")});
    try {
        db.Open();
        FAIL() << "opened a missing file";
    } catch (const FbError& e) {
        EXPECT_EQ(e.IscErrorCode(), isc_io_error);
        EXPECT_FALSE(db.Connected());
    }
}

struct LostCase { const char* name; long code; bool lost; };
// Code 0 stands for an error that did not come from the engine; it must not count as a lost
// connection.
const LostCase kLost[] = {
    {"network request failed", isc_network_error, true},
    {"read from the server failed", isc_net_read_err, true},
    {"write to the server failed", isc_net_write_err, true},
    {"connection lost", isc_lost_db_connection, true},
    {"database shut down", isc_shutdown, true},
    {"attachment shut down", isc_att_shutdown, true},
    {"unique violation", isc_no_dup, false},
    {"lock conflict", isc_lock_conflict, false},
    {"not a Firebird error", 0, false},
};

TEST(FbError, ConnectionLostCodes)
{
    for (const auto& c : kLost) {
        SCOPED_TRACE(c.name);
        // The SQL code is -901 in every case, so the answer can come only from the engine's code.
        EXPECT_EQ(FbError(QStringLiteral("x"), c.code, -901).IsConnectionLost(), c.lost);
    }
}

// The reports of a backup that ran out of room, as the engine and the tool word them, against
// other I/O failures that must not be taken for a full disk.
struct FullDiskCase { const char* name; const char* report; bool full; };
const FullDiskCase kFullDisk[] = {
    {"the backup's own words", "free disk space exhausted\n-Exiting before completion due to errors", true},
    {"ENOSPC in an I/O error", "I/O error during \"write\" operation for file \"/b.fbk\"\n-Error while trying to write "
                               "to file\n-No space left on device", true},
    {"a quota used up", "I/O error during \"write\" operation\n-Disk quota exceeded", true},
    {"a file-size limit", "I/O error during \"write\" operation\n-File too large", true},
    {"a folder that is not there", "I/O error during \"open\" operation for file \"/x/b.fbk\"\n-Error while trying "
                                   "to open file\n-No such file or directory", false},
    {"no permission", "I/O error during \"open O_CREAT\" operation\n-Permission denied", false},
    {"a lost connection", "Error writing data to the connection.\n-send_packet/send", false},
};

TEST(FbError, AFullDiskIsToldFromOtherFailures)
{
    for (const auto& c : kFullDisk) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReportsFullDisk(QString::fromUtf8(c.report)), c.full);
        // Every report carries isc_io_error, even the lost connection, so only the wording can
        // separate a full disk from the rest.
        EXPECT_EQ(FbError(QString::fromUtf8(c.report), isc_io_error, -902).IsDiskFull(), c.full);
    }
}

struct NameCase { const char* name; const char* database; const char* host; const char* file; };
// "srv/3051:/data/a.fdb" and "/data/a:b.fdb" both have a slash before the colon, so a slash there
// does not settle by itself whether a host is named.
const NameCase kNames[] = {
    {"embedded", "/data/qxacc.fdb", "", "/data/qxacc.fdb"},
    {"server", "127.0.0.1:/data/qxacc.fdb", "127.0.0.1", "/data/qxacc.fdb"},
    {"server with port", "srv/3051:/data/a.fdb", "srv/3051", "/data/a.fdb"},
    {"colon inside the path", "/data/a:b.fdb", "", "/data/a:b.fdb"},
};

TEST(FbDatabase, NameSplitsIntoHostAndFile)
{
    for (const auto& c : kNames) {
        SCOPED_TRACE(c.name);
        FbDatabase db;
        db.SetDatabaseName(QString::fromLatin1(c.database));
        EXPECT_EQ(db.Host(), QString::fromLatin1(c.host));
        EXPECT_EQ(db.FilePath(), QString::fromLatin1(c.file));
    }
}

// The value starts after the first equals sign, so "password=a=b" gives "a=b". Keys are matched
// without regard to case, and a key that is not set gives an empty string.
TEST(FbDatabase, ParamReadsKeyValueLines)
{
    FbDatabase db;
    db.SetParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=a=b"),
                  QStringLiteral("lc_ctype=SJIS_0208")});
    EXPECT_EQ(db.Param(QStringLiteral("user_name")), QStringLiteral("SYSDBA"));
    EXPECT_EQ(db.Param(QStringLiteral("PASSWORD")), QStringLiteral("a=b"));
    EXPECT_EQ(db.Param(QStringLiteral("sql_role_name")), QString());
}

} // namespace
