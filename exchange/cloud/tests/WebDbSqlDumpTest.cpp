// The cloud dump: value forms, the statement pattern, splits, the variants by data
// kind and version, the default rules and the failures, on the fixture data set.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/cloud/TWebDbSqlDump.h"
#include "exchange/cloud/WebDbDumpTables.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// One row of the two date tables below. The FormatValue test uses all the fields; the
// FormatDateValue test ignores isNull. The expected text is the complete SQL literal, with its
// quotes where the value is quoted.
struct FormatCase
{
    const char* name;
    bool isNull;
    // Left invalid in the null cases, where the flag alone must decide the result.
    QDateTime value;
    const char* kind;
    const char* expected;
};

// Lies between the two bounds, so it is never clamped. Month, day, hour and second are single
// digits, which makes a missing leading zero visible: 2020-04-01 09:30:05.
const QDateTime kInside(QDate(2020, 4, 1), QTime(9, 30, 5));

// The separator in the expected text tells which path a value took: inside the bounds the plain
// text goes out with its slashes, at or beyond a bound a fixed literal with hyphens replaces it.
// The kind is matched in either letter case, as "date" and "DATE" show.
TEST(WebDbSqlDumpValues, TimestampClampsAndNull)
{
    // 1899-12-30 00:00 is day zero of the date-time count and stands for no date, so it becomes
    // the zero literal. One day later is already a value below the range and is raised to
    // 1970-01-02. The lower bound itself is raised as well; one second after it passes unchanged.
    const FormatCase cases[] = {
        {"null timestamp", true, {}, "DATETIME", "'0000-00-00 00:00:00'"},
        {"null date", true, {}, "date", "'0000-00-00'"},
        {"null number", true, {}, "INT", "null"},
        {"null text", true, {}, "STR", "null"},
        {"zero", false, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "DATETIME", "'0000-00-00 00:00:00'"},
        {"lower bound", false, QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "DATETIME", "'1970-01-02 00:00:00'"},
        {"a second after the lower bound", false, QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)), "DATETIME",
         "'1970/01/01 00:00:01'"},
        {"a second before the upper bound", false, QDateTime(QDate(2037, 12, 31), QTime(23, 59, 59)), "DATETIME",
         "'2037/12/31 23:59:59'"},
        {"upper bound", false, QDateTime(QDate(2038, 1, 1), QTime(0, 0)), "DATETIME", "'2038-01-01 00:00:00'"},
        {"after the upper bound", false, QDateTime(QDate(2040, 5, 1), QTime(0, 0)), "DATETIME", "'2038-01-01 00:00:00'"},
        {"rule date", false, QDateTime(QDate(1899, 12, 31), QTime(0, 0)), "DATETIME", "'1970-01-02 00:00:00'"},
        {"date lower bound", false, QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "DATE", "'1970-01-02'"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid date-time gives an empty string here, so the null cases also show that the
        // plain text is not consulted when the flag is set.
        const QString plain = c.value.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        EXPECT_EQ(TWebDbSqlDump::FormatValue(c.isNull, plain, c.value, QLatin1String(c.kind)), QLatin1String(c.expected));
    }
}

// Unlike FormatValue, this routine formats the date itself, so values inside the bounds carry
// hyphens as well. The clamping is the same. A kind other than DATE or DATETIME gives the zero
// date even for a valid value, as the TIME case shows.
TEST(WebDbSqlDumpValues, FormatDateValue)
{
    const FormatCase cases[] = {
        {"date", false, kInside, "DATE", "'2020-04-01'"},
        {"date-time", false, kInside, "datetime", "'2020-04-01 09:30:05'"},
        {"zero", false, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), "DATE", "'0000-00-00'"},
        {"lower bound", false, QDateTime(QDate(1970, 1, 1), QTime(0, 0)), "DATETIME", "'1970-01-02 00:00:00'"},
        {"a second after", false, QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1)), "DATETIME", "'1970-01-01 00:00:01'"},
        {"upper bound", false, QDateTime(QDate(2038, 1, 1), QTime(0, 0)), "DATE", "'2038-01-01'"},
        {"a second before", false, QDateTime(QDate(2037, 12, 31), QTime(23, 59, 59)), "DATETIME",
         "'2037-12-31 23:59:59'"},
        {"other kind", false, kInside, "TIME", "'0000-00-00'"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TWebDbSqlDump::FormatDateValue(QLatin1String(c.kind), c.value), QLatin1String(c.expected));
    }
}

TEST(WebDbSqlDumpValues, TextEscaping)
{
    // FormatValue puts the outer quotes and escapes the inner one. Unescaped, the quote in O'Neil
    // would end the literal after the O.
    EXPECT_EQ(TWebDbSqlDump::FormatValue(false, QStringLiteral("O'Neil"), {}, QStringLiteral("STR")),
              QStringLiteral("'O\\'Neil'"));
    // A backslash at the end of a text has to be doubled, or it would escape the closing quote and
    // the literal would run on into the next value.
    EXPECT_EQ(TWebDbSqlDump::FormatValue(false, QStringLiteral("C:\\"), {}, QStringLiteral("STR")),
              QStringLiteral("'C:\\\\'"));
    // Characters the MySQL client would change in a script travel as mysqldump's escapes;
    // 表 is 0x95 0x5C in Shift_JIS: its trail byte is no backslash.
    const struct { const char* name; QString text; QString escaped; } escapes[] = {
        {"kanji with a 0x5C trail byte", QStringLiteral("一覧表"), QStringLiteral("一覧表")},
        {"CR LF line ends", QStringLiteral("東京都\r\n港区\r\n"), QStringLiteral("東京都\\r\\n港区\\r\\n")},
        {"a lone LF and a lone CR", QStringLiteral("a\nb\rc"), QStringLiteral("a\\nb\\rc")},
        {"NUL and Ctrl-Z", QString::fromLatin1("x\0y\x1az", 5), QStringLiteral("x\\0y\\Zz")},
        {"quote and backslash beside a line end", QStringLiteral("O'Neil\\\r\n"), QStringLiteral("O\\'Neil\\\\\\r\\n")},
        {"tab stays", QStringLiteral("a\tb"), QStringLiteral("a\tb")},
    };
    for (const auto& c : escapes) {
        SCOPED_TRACE(c.name);
        // EscapeQuote returns the text without outer quotes; adding them is left to FormatValue.
        EXPECT_EQ(TWebDbSqlDump::EscapeQuote(c.text), c.escaped);
    }
    // U+8868 takes three bytes in UTF-8, and none of them is 0x5C.
    EXPECT_EQ(TWebDbSqlDump::ToUtf8(QStringLiteral("表")), QByteArray("\xE8\xA1\xA8"));
    // A null QString with the flag off gives an empty literal, not null: whether a value is null
    // comes from the flag and not from the string.
    EXPECT_EQ(TWebDbSqlDump::FormatValue(false, QString(), {}, QStringLiteral("STR")), QStringLiteral("''"));
    // CURR is a number kind, so the plain text goes out without quotes.
    EXPECT_EQ(TWebDbSqlDump::FormatValue(false, QStringLiteral("12.5"), {}, QStringLiteral("CURR")),
              QStringLiteral("12.5"));
}

// The stored colour has red in its low byte and blue in its high byte; the cloud gets them the
// other way round. 255 is 0x0000FF and becomes 0xFF0000, which is 16711680. Green sits in the
// middle byte and stays 65280, and white reads the same both ways.
TEST(WebDbSqlDumpValues, ColorsAsRgb)
{
    EXPECT_EQ(TWebDbSqlDump::ColorToRgbText(255), QStringLiteral("16711680"));          // red
    EXPECT_EQ(TWebDbSqlDump::ColorToRgbText(0xFFFFFF), QStringLiteral("16777215"));     // white
    EXPECT_EQ(TWebDbSqlDump::ColorToRgbText(0xFF0000), QStringLiteral("255"));          // blue
    EXPECT_EQ(TWebDbSqlDump::ColorToRgbText(0x00FF00), QStringLiteral("65280"));        // green
}

} // namespace

// A fixture system with data set 1 connected.
class WebDbSqlDumpTest : public SystemDbTest
{
protected:
    // A failed ASSERT here keeps the test body from running without a connection. The version is
    // set after fnGetAccInfo, so that 8.0.2 is what stands in the company information when a test
    // begins.
    void SetUp() override
    {
        SystemDbTest::SetUp();
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        setVersion(8, 0, 2);
        // The templates are read from the init folder below BASEDIR. A dump object takes its paths
        // when it is constructed, so a test that changes these folders must do so before that.
        SystemDef().BASEDIR = QStringLiteral(QX_BUILD_DIR);
        SystemDef().TEMPDIR = QDir(folder.Root()).filePath(QStringLiteral("temp")); // the dump stays in the test's folder
    }

    // Writes to the shared company information, which the dump copies at construction, so the call
    // must come before the dump object is made. DATAVER is emptied with it, so that no version
    // text from earlier stands beside the new numbers.
    static void setVersion(int major, int minor, int revision)
    {
        AccInf().VER_MAJOR = major;
        AccInf().VER_MINOR1 = minor;
        AccInf().VER_MINOR2 = revision;
        SystemDef().DATAVER.clear();
    }

    // Runs one statement in a transaction of its own and commits it, so that the dump, which works
    // in another transaction, finds the change. Schema statements such as DROP TABLE go the same
    // way.
    void accExec(const QString& sql, SqlParams params = {})
    {
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        if (params.size())
            q.Bind(params);
        q.ExecQuery();
        tr.Commit();
    }

    // Gives the first column of the result as text. The fresh transaction sees what the dump has
    // committed; it only reads, so it is left without a commit.
    QStringList accColumn(const QString& sql)
    {
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.Field(0).AsString();
        return out;
    }

    // Runs a dump and returns its lines (split at CR LF).
    QList<QByteArray> dump()
    {
        // Built anew on each call, so that it takes up the version, data kind and settings the
        // test has just changed.
        TWebDbSqlDump dump;
        // The name must not be empty, or WriteDump would write nothing and return false.
        dump.DatabaseName = QStringLiteral("mirova_d_12345678_3");
        // EXPECT instead of ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(dump.WriteDump());
        QFile f(dump.DumpFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        m_bytes = f.readAll();
        // Splitting at LF leaves the CR at the end of each line, so a test can check it. Behind
        // the last line end one empty element follows.
        return m_bytes.split('\n');
    }

    // What stands in the dump's folder, hidden files (a temporary one) too.
    static QStringList dumpFolderEntries(const TWebDbSqlDump& dump)
    {
        // The list is also empty when the folder does not exist.
        return QFileInfo(dump.DumpFile()).dir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot);
    }

    // The lines of one table: from its DELETE line to the line before the next DELETE line.
    QList<QByteArray> section(const QList<QByteArray>& lines, const QByteArray& table)
    {
        QList<QByteArray> out;
        bool in = false;
        for (QByteArray line : lines) {
            // Takes off the CR that dump() leaves, so that the sections can be compared with plain
            // text.
            line.chop(line.endsWith('\r') ? 1 : 0);
            // Each DELETE line decides anew whether the section is on, and the banner ahead of the
            // index part ends the last table's section. The whole line is compared, semicolon
            // included, so that SIWAKE does not also match SIWAKE2.
            if (line.startsWith("DELETE FROM ") || line.startsWith("-- ==="))
                in = line == "DELETE FROM " + table + ";";
            if (in)
                out << line;
        }
        return out;
    }

    // Numbers the rows from REC 1 on each call, so a test that calls it repeatedly empties the
    // table first. Money counts in units of a ten-thousandth: i * 10000 stores the amount i.
    // Columns not named here take the table's defaults.
    void addJournalLines(int count)
    {
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, QStringLiteral("INSERT INTO SIWAKE (REC, KNAME, NUK) VALUES (:REC, :KNAME, :NUK)"));
        for (int i = 1; i <= count; ++i) {
            q.Bind({{"REC", i}, {"KNAME", QStringLiteral("現金%1").arg(i)}, {"NUK", FbBindValue::Money(i * 10000)}});
            q.ExecQuery();
        }
        tr.Commit();
    }

    // The whole file of the last dump() call, for searches that span lines. Tests that build a
    // TWebDbSqlDump themselves do not fill it.
    QByteArray m_bytes;
};

TEST_F(WebDbSqlDumpTest, HeaderDatabaseStatementsAndTemplates)
{
    const QList<QByteArray> lines = dump();
    ASSERT_GT(lines.size(), 20);
    // The client reads the script as UTF-8 whatever its own default.
    EXPECT_EQ(lines[0], "SET NAMES utf8mb4;\r");
    EXPECT_EQ(lines[1], "-- \r");
    EXPECT_EQ(lines[2], "-- Web Mirvane DataBase Dump\r");
    EXPECT_EQ(lines[4], "--   DataBase Version: 8.0.2\r");
    EXPECT_TRUE(lines[6].startsWith("--   Creation Date   : 20"));
    EXPECT_EQ(lines[9], "\r");
    EXPECT_EQ(lines[10], "DROP DATABASE /*!32312 IF EXISTS*/ `mirova_d_12345678_3`;\r");
    EXPECT_EQ(lines[11], "CREATE DATABASE /*!32312 IF NOT EXISTS*/ `mirova_d_12345678_3` "
                         "/*!40100 DEFAULT CHARACTER SET utf8 COLLATE utf8_unicode_ci */;\r");
    EXPECT_EQ(lines[12], "USE `mirova_d_12345678_3`;\r");
    EXPECT_EQ(lines[14], "-- ==============================================\r");
    EXPECT_EQ(lines[15], "--  Table Create\r");
    EXPECT_TRUE(m_bytes.contains("CREATE TABLE `SIWAKE`"));
    EXPECT_TRUE(m_bytes.contains("--  ZaimuData Area\r\n"));
    EXPECT_TRUE(m_bytes.contains("--  Index Create\r\n"));
    // Anchored to the end of the file: the time line is the last thing written, so a script cut
    // short would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\n\r\n--   Created Time: \\d\\d:\\d\\d:\\d\\d\r\n$"))
                    .match(QString::fromUtf8(m_bytes)).hasMatch());
    // Every line ends in CR LF.
    EXPECT_EQ(m_bytes.count("\r\n"), m_bytes.count('\n'));
    // Every table of the list, in order.
    const char* order[] = {"ACCDEF1", "ACCDEF2", "ACCDEF5", "ACCREG", "ACCTOTALNAME", "ACCVERSION", "BUMONMST",
                           "BUNSEKI_SYUKEIHYO", "CHARTINF", "EXTERKS", "FINMST", "GROUPLIST", "GROUPMST",
                           "HIKAKU_BUMON", "HIKAKU_GROUP", "HIKAKU_PATTERN", "HIKAKU_SISETU", "HIKAKU_SISETU_GROUP",
                           "HIKAKU_SISETU_PATTERN", "HOJOMST", "JOBCONTROL", "KAKOSIWAKE1", "KAKOSIWAKE2", "KAKOZAN",
                           "KAMOKUMST", "KAMOKU_MS", "KAMOKU_SZ", "KAMOKU_TAX", "MB_KMKGROUP", "MIROVANE_HIKAKU",
                           "MIROVANE_HIKAKU_COL", "MIROVANE_YOJITUHENDOU", "SISETUBUM", "SISETUGROUP",
                           "SISETUGROUPLIST", "SISETUMST", "SIWAKE", "SIWAKE2", "SWK_SEARCH", "TAXMST", "MSD_HOUKOKU",
                           "VEXAL_YOSAN_KANRI", "VEXAL_KAMOKU_YOSAN", "VEXAL_YOSAN_KIHONRULE", "KAMOKU_KOSEI_GROUP",
                           "MIROVANE_YOJITU_HYOKARULE"};
    // The table names in the order of their DELETE lines. "DELETE FROM " is 12 characters long, so
    // the name runs from position 12 to the semicolon.
    QList<QByteArray> deletes;
    for (QByteArray line : lines)
        if (line.startsWith("DELETE FROM "))
            deletes << line.mid(12, line.indexOf(';') - 12);
    // Fatal, since the loop below indexes both lists up to 45. A table added to the dump has to be
    // added to the order above and to both counts.
    ASSERT_EQ(deletes.size(), 46);
    for (int i = 0; i < 46; ++i)
        EXPECT_EQ(deletes[i], order[i]);
}

TEST_F(WebDbSqlDumpTest, EmptyTableIsDeleteLineAndEmptyLine)
{
    dump();
    // The INSERT header appears only when there is a row to follow it; for an empty table a blank
    // line stands in its place.
    EXPECT_TRUE(m_bytes.contains("DELETE FROM GROUPMST;\r\n\r\nDELETE FROM HIKAKU_BUMON;\r\n"));
}

TEST_F(WebDbSqlDumpTest, SplitsAtHundredRows)
{
    struct SplitCase { int rows; QList<int> statements; };
    // 100 rows fill one statement exactly and must not open a second one; 101 leave a single row
    // for the next; 250 split into 100, 100 and 50.
    const SplitCase cases[] = {{100, {100}}, {101, {100, 1}}, {200, {100, 100}}, {250, {100, 100, 50}}};
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.rows);
        // The REC numbers start again at 1 for each case, and rows left from the case before would
        // be counted too.
        accExec(QStringLiteral("DELETE FROM SIWAKE"));
        addJournalLines(c.rows);
        const QList<QByteArray> s = section(dump(), "SIWAKE");
        QList<int> statements;
        for (int i = 0; i < s.size(); ++i) {
            if (s[i] == "INSERT INTO SIWAKE VALUES") {
                ASSERT_LT(i + 1, s.size());
                ASSERT_TRUE(s[i + 1].endsWith(';'));
                // The rows of a statement stand on one line, joined by "),(", so n rows show n - 1
                // separators. The generated names contain no such sequence.
                statements << int(s[i + 1].count("),(") + 1);
            }
        }
        EXPECT_EQ(statements, c.statements);
        // The first row: plain, quoted and text values in the journal's order.
        ASSERT_GT(s.size(), 2);
        // Index 0 is the DELETE line and 1 the INSERT header, so index 2 holds the rows of the
        // first statement.
        EXPECT_TRUE(s[2].startsWith(QStringLiteral("(1,0,0,0,1,null,0,0,0,0,0,0,' ',0,'','',' ',' ','現金1','','',0,0,0,1,0,").toUtf8()))
            << s[2].left(120).toStdString();
        // With exactly 100 or 200 rows, a header written too early would be left at the end
        // without rows.
        EXPECT_NE(s.last(), "INSERT INTO SIWAKE VALUES");
    }
}

TEST_F(WebDbSqlDumpTest, ChartDefaultRowAndMappedRow)
{
    QList<QByteArray> lines = dump();
    // CHARTINF is empty in the fixture, so the default row goes out. The next DELETE line follows
    // directly, without the blank line other empty tables get.
    EXPECT_TRUE(m_bytes.contains("DELETE FROM CHARTINF;\r\nINSERT INTO CHARTINF VALUES(100009999,0,0,0,0,16777215,0,3,2,255,"
                                 "16776960,16711680,65535,20,0,0,0,0,0,0);\r\nDELETE FROM EXTERKS;\r\n"));
    struct ChartCase { int stored; int written; };
    // The first chart type is translated: 5 becomes 2, 4 becomes 3, while 7 and 1 both become 0.
    // The other three types are stored as 1, 2 and 3 and must come out unchanged.
    for (const ChartCase& c : {ChartCase{5, 2}, ChartCase{4, 3}, ChartCase{7, 0}, ChartCase{1, 0}}) {
        SCOPED_TRACE(c.stored);
        accExec(QStringLiteral("DELETE FROM CHARTINF"));
        accExec(QStringLiteral("INSERT INTO CHARTINF (OPCODE, CTYPE1, CTYPE2, CTYPE3, CTYPE4, BAKCOL, FORCOL, GRID, "
                               "FONTSIZE, ECOL1, ECOL2, ECOL3, ECOL4, THREE_D, HANREI, TANI, HASUU, RESERVE1, RESERVE2, "
                               "RESERVE3) VALUES (100009999, :C, 1, 2, 3, 255, 16777215, 1, 9, 65280, 16711680, 0, "
                               "65535, 1, 0, 1, 2, 0, 0, 0)"),
                {{"C", c.stored}});
        accExec(QStringLiteral("INSERT INTO CHARTINF (OPCODE, CTYPE1) VALUES (100000001, 2)")); // not the one read
        const QList<QByteArray> s = section(dump(), "CHARTINF");
        // DELETE line, header and one row: the row of operator 100000001 must not appear.
        ASSERT_EQ(s.size(), 3);
        EXPECT_EQ(s[1], "INSERT INTO CHARTINF VALUES");
        // The colour columns go through the red and blue swap: BAKCOL 255 comes out as 16711680,
        // ECOL2 16711680 as 255 and ECOL4 65535 as 16776960. GRID and FONTSIZE, 1 and 9, are
        // copied as they are.
        EXPECT_EQ(s[2], QStringLiteral("(100009999,%1,1,2,3,16711680,16777215,1,9,65280,255,0,16776960,1,0,1,2,0,0,0);")
                            .arg(c.written).toUtf8())
            << s[2].toStdString();
    }
}

TEST_F(WebDbSqlDumpTest, DefaultRulesAddedAndDumped)
{
    // The rules are added only to an empty table, so the test first makes sure that the fixture
    // brings none.
    ASSERT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM VEXAL_YOSAN_KIHONRULE")), QStringList{QStringLiteral("0")});
    const QList<QByteArray> s = section(dump(), "VEXAL_YOSAN_KIHONRULE");
    // Read through another transaction, so finding the rows shows that the dump has committed them
    // and did not merely write them to the file.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT FKOMOKU || FROW || FKBN FROM VEXAL_YOSAN_KIHONRULE ORDER BY FKOMOKU, FROW")),
              (QStringList{QStringLiteral("仕入債務1現金"), QStringLiteral("仕入債務2掛"), QStringLiteral("仕入債務3手形"),
                           QStringLiteral("売上債権1現金"), QStringLiteral("売上債権2掛"), QStringLiteral("売上債権3手形")}));
    ASSERT_EQ(s.size(), 3);
    EXPECT_EQ(s[1], "INSERT INTO VEXAL_YOSAN_KIHONRULE(FID,FKOMOKU,FROW,FKBN,FWARIAI,FSITE,FMEMO,FHIZUKE,FKINGAKU) VALUES");
    // The six rules share one statement, numbered by FID in the order of FKOMOKU and FROW. Their
    // date appears as 1970-01-02, the literal used for a date below the range.
    EXPECT_EQ(QString::fromUtf8(s[2]),
              QStringLiteral("(1,'仕入債務',1,'現金',100,0,'','1970-01-02 00:00:00',0),"
                             "(2,'仕入債務',2,'掛',0,2,'','1970-01-02 00:00:00',0),"
                             "(3,'仕入債務',3,'手形',0,2,'','1970-01-02 00:00:00',0),"
                             "(4,'売上債権',1,'現金',100,0,'','1970-01-02 00:00:00',0),"
                             "(5,'売上債権',2,'掛',0,2,'','1970-01-02 00:00:00',0),"
                             "(6,'売上債権',3,'手形',0,2,'','1970-01-02 00:00:00',0);"));
    // A second dump finds them and adds none.
    dump();
    EXPECT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM VEXAL_YOSAN_KIHONRULE")), QStringList{QStringLiteral("6")});
    // The dump started the transaction itself, so it must also have ended it.
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
}

TEST_F(WebDbSqlDumpTest, FailingQueryShowsMessageAndLeavesNoTransaction)
{
    accExec(QStringLiteral("DROP TABLE KAMOKU_KOSEI_GROUP")); // the table after the budget rules
    TWebDbSqlDump dump;
    // Any name that is not empty will do; the script is never loaded.
    dump.DatabaseName = QStringLiteral("x");
    EXPECT_FALSE(dump.WriteDump());
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    ASSERT_EQ(messages.shown.size(), 1u);
    // Only the beginning is compared, because the detail part carries the database's own error
    // text.
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("SQLDumpファイルの作成に失敗しました。\r\r[詳細情報]\r")));
    // The rules committed before the failing table stay; no half dump is left.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM VEXAL_YOSAN_KIHONRULE")), QStringList{QStringLiteral("6")});
    EXPECT_EQ(dumpFolderEntries(dump), QStringList());
}

// A disk that fills while the dump is written, at the first megabyte that reaches the file or
// only at its last bytes: the operator is told the system's reason with the file's path, and
// neither the dump (nor the whole one of an earlier run) nor its temporary file is left for the
// send to take.
TEST_F(WebDbSqlDumpTest, AFullDiskIsToldAndLeavesNoDump)
{
    addJournalLines(8000); // over a megabyte of rows: the file is written to before the end
    int asks = 0; // the dump asks Cancelled at every table (and every thousand rows)
    {
        // This run must succeed. It counts how often Cancelled is asked and leaves a complete dump
        // in the folder, which the first failing case then has to remove.
        TWebDbSqlDump whole;
        whole.DatabaseName = QStringLiteral("x");
        whole.Cancelled = [&asks] {
            ++asks;
            return false;
        };
        ASSERT_TRUE(whole.WriteDump());
        // Beyond 1048576 bytes the buffer goes to the file at least once before the end. A smaller
        // dump would put all its bytes into the final write, and both cases below would test the
        // same moment.
        ASSERT_GT(QFileInfo(whole.DumpFile()).size(), 1 << 20);
    }
    struct Case { const char* name; int fullFromAsk; };
    // The data does not change between the runs, so the number of asks is the same and can serve
    // as a clock. Failing from the last ask on lets the earlier megabyte through and hits what is
    // still in the buffer.
    const Case cases[] = {
        {"full from the start", 0},
        {"full from the last table on", asks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        TWebDbSqlDump dump;
        dump.DatabaseName = QStringLiteral("x");
        int asked = 0;
        // Returns false throughout, so a false from WriteDump below comes from the failed write
        // and not from a cancel.
        dump.Cancelled = [&] {
            // The count is 1 at the first ask, so the value 0 never matches here; that case sets
            // the variable before the dump starts.
            if (++asked == c.fullFromAsk)
                qputenv("QX_FAULT_ENOSPC", "qxacc.sql");
            return false;
        };
        if (c.fullFromAsk == 0)
            qputenv("QX_FAULT_ENOSPC", "qxacc.sql");
        const bool written = dump.WriteDump();
        // Cleared before the first assertion, because a fatal one would leave the test at once and
        // the simulated full disk would stay on for the tests after it.
        qunsetenv("QX_FAULT_ENOSPC");
        EXPECT_FALSE(written);
        EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
        ASSERT_EQ(messages.shown.size(), 1u);
        // Compared in full: the path is that of the finished dump, although the bytes go to a
        // temporary file.
        EXPECT_EQ(messages.shown[0].first,
                  QStringLiteral("SQLDumpファイルの作成に失敗しました。\r\r[詳細情報]\r"
                                 "SQLDumpファイル「%1」に書き込めません。\rディスクの空き容量が不足しています。")
                      .arg(dump.DumpFile()));
        EXPECT_EQ(dumpFolderEntries(dump), QStringList());
    }
}

// An amount Firebird holds and the cloud's DECIMAL(16,4) cannot: the dump is refused with
// the table, the column and the row as the operator finds it (a journal line by its entry
// number and date, a balance by its codes and month), and reported not done.
TEST_F(WebDbSqlDumpTest, AnAmountTheCloudCannotHoldRefusesTheDump)
{
    addJournalLines(3);
    // SWKREC is set to 7 while REC is 2, so the message shows which of the two names the row.
    accExec(QStringLiteral("UPDATE SIWAKE SET SWKREC = 7, HIZUKE = '2021-03-31' WHERE REC = 2"));
    // The only KAMOKU_MS row, and therefore the first. HCODE is a single blank, which the expected
    // text shows as it is.
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM) VALUES ('001', '02', '111', ' ', 4)"));
    // The operator knows account 111 by the code 1110.
    accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('111', '1110', '試験科目') "
                           "MATCHING (KCODE)"));
    // A row is named by its place in the table's order as well (journal lines go by REC, so
    // REC 2 is the second), and a key column without a value says so.
    struct Place { const char* table; const char* update; const char* column; const char* row; };
    // The order matters: the third place sets HIZUKE to null and nothing restores it, so the place
    // that expects a date for the same row has to come before.
    const Place places[] = {
        {"SIWAKE", "UPDATE SIWAKE SET KINGAKU = :K WHERE REC = 2", "KINGAKU",
         "2行目（仕訳番号(SWKREC)=7, 日付(HIZUKE)=2021/03/31）"},
        {"KAMOKU_MS", "UPDATE KAMOKU_MS SET KAS_NUK = :K", "KAS_NUK",
         "1行目（施設コード(SCODE)=001, 科目コード=1110（内部コード 111）, 補助コード(HCODE)= , 部門コード(BCODE)=02, MNUM=4）"},
        {"SIWAKE", "UPDATE SIWAKE SET KINGAKU = :K, HIZUKE = NULL WHERE REC = 2", "KINGAKU",
         "2行目（仕訳番号(SWKREC)=7, 日付(HIZUKE)=（なし））"},
    };
    struct Case { const char* name; qint64 units; const char* text; };
    // The units are ten-thousandths: 10000000000000000 units are 1000000000000, one unit more than
    // the largest value of DECIMAL(16,4), 999999999999.9999. The expected text has no decimals
    // when they are zero, as the second case shows.
    const Case cases[] = {
        {"Firebird's largest", std::numeric_limits<qint64>::max(), "922337203685477.5807"},
        {"one above the cloud's largest", 10000000000000000, "1000000000000"},
        {"the cloud's smallest less one unit", -10000000000000000 - 1, "-1000000000000.0001"},
    };
    for (const Place& p : places) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(p.table) + ", " + c.name);
            // Replaces the amount of the case before, so each dump meets exactly one value that
            // does not fit.
            accExec(QString::fromUtf8(p.update), {{"K", FbBindValue::Money(c.units)}});
            messages.shown.clear();
            TWebDbSqlDump dump;
            dump.DatabaseName = QStringLiteral("x");
            EXPECT_FALSE(dump.WriteDump());
            EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
            // Fatal, because the first message is read on the next line.
            ASSERT_EQ(messages.shown.size(), 1u);
            const QString& text = messages.shown[0].first;
            EXPECT_TRUE(text.startsWith(QStringLiteral("SQLDumpファイルの作成に失敗しました。"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("表: %1\r列: %2 (DECIMAL(16,4))\r行: %3\r値: %4")
                                          .arg(QLatin1String(p.table), QLatin1String(p.column),
                                               QString::fromUtf8(p.row), QLatin1String(c.text))))
                << text.toStdString();
        }
        // Put back to zero for the dumps that follow. KAMOKU_MS is written ahead of SIWAKE, so an
        // amount left there would stop the dump before it reached the third place, and a SIWAKE
        // amount would refuse the last checks.
        accExec(QString::fromUtf8(p.update), {{"K", FbBindValue::Money(0)}});
    }
    // The largest amount the cloud holds goes through, both signs.
    for (const qint64 units : {qint64{9999999999999999}, qint64{-9999999999999999}}) {
        // 9999999999999999 units are 999999999999.9999, exactly the column's limit.
        accExec(QStringLiteral("UPDATE SIWAKE SET KINGAKU = :K WHERE REC = 2"), {{"K", FbBindValue::Money(units)}});
        messages.shown.clear();
        const QList<QByteArray> lines = dump();
        EXPECT_TRUE(messages.shown.empty());
        // The commas on both sides show that the number stands whole and without quotes.
        EXPECT_TRUE(m_bytes.contains(units > 0 ? ",999999999999.9999," : ",-999999999999.9999,"));
    }
}

// A stored text that is no Shift_JIS (bytes another tool wrote) stops the dump with the
// table and the row named, besides the column the field's own error names.
TEST_F(WebDbSqlDumpTest, ATextThatIsNoShiftJisNamesItsTableAndRow)
{
    // Emptied so that the row inserted below is the first one, as the message has to say.
    accExec(QStringLiteral("DELETE FROM ACCDEF2"));
    accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('111', '1110', '試験科目') "
                           "MATCHING (KCODE)"));
    {
        // Written as another tool writes bytes: through an attachment without a character set.
        FbDatabase raw;
        raw.SetDatabaseName(d->IBDatabaseDAT.DatabaseName());
        // With the character set NONE the server does not convert text on this attachment, so the
        // bytes arrive as given.
        raw.SetParams({QStringLiteral("user_name=") + Fixture::User(), QStringLiteral("lc_ctype=NONE")});
        raw.Open();
        FbTransaction tr(raw);
        tr.StartTransaction();
        // 0x82 begins a two-byte character in Shift_JIS and 0xFF cannot be its second byte. The
        // cast to OCTETS hands the pair over as raw bytes.
        FbQuery q(tr, QStringLiteral("INSERT INTO ACCDEF2 (KCODE, KNAME, KGROUP, HYOUJYUN) "
                                     "VALUES ('111', CAST(x'82FF' AS VARCHAR(2) CHARACTER SET OCTETS), 'A', 0)"));
        q.ExecQuery();
        // Committed before the dump starts; otherwise its transaction would not see the row.
        tr.Commit();
        raw.Close();
    }
    messages.shown.clear();
    TWebDbSqlDump dump;
    dump.DatabaseName = QStringLiteral("x");
    EXPECT_FALSE(dump.WriteDump());
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString& text = messages.shown[0].first;
    EXPECT_TRUE(text.contains(QStringLiteral("Shift_JISとして読めない文字を含むデータがあります。"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("表: ACCDEF2\r行: 1行目（科目コード=1110（内部コード 111））\r")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("KNAME"))) << text.toStdString();
}

// Every table's row key is read by its query, so a refusal can name the row.
TEST(WebDbDumpTables, EveryRowKeyIsReadByItsQuery)
{
    // Needs no database: the check runs over the table list alone, so an entry with a wrong key
    // fails here and not at the first refusal in use.
    for (const TDumpTable& t : WebDbDumpTables()) {
        // Without an order there is no query, and so no row that would have to be named.
        if (!t.orderBy)
            continue;
        SCOPED_TRACE(t.name);
        // Falls back to the order's columns as the key. The list is split at commas and not
        // trimmed, so the names in it must be written without blanks.
        for (const QString& key : QString::fromLatin1(t.key ? t.key : t.orderBy).split(QLatin1Char(','))) {
            const auto it = std::find_if(t.columns.begin(), t.columns.end(),
                                         [&key](const TDumpColumn& c) { return key == QLatin1String(c.name); });
            ASSERT_NE(it, t.columns.end()) << key.toStdString();
            const QLatin1String kind(it->kind);
            // A key column of one of these kinds would give the message no value of the stored
            // row.
            EXPECT_FALSE(kind == QLatin1String("#") || kind.startsWith(QLatin1String("lit:"))
                         || kind.startsWith(QLatin1String("@Z")))
                << key.toStdString();
        }
    }
}

TEST_F(WebDbSqlDumpTest, AlreadyActiveTransactionStaysActive)
{
    // Started on the same transaction object the dump uses, so the dump finds it active. It must
    // then leave the end to whoever began it, or that caller's work would be committed or lost
    // halfway.
    d->IBTransactionDAT.StartTransaction();
    dump();
    EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
    d->IBTransactionDAT.Commit();
}

TEST_F(WebDbSqlDumpTest, MissingTemplateIsNamedAndLeavesNoDump)
{
    // Has to happen before the dump object is made, since the template paths are fixed at
    // construction.
    SystemDef().BASEDIR = folder.Root(); // no init folder there
    TWebDbSqlDump dump;
    dump.DatabaseName = QStringLiteral("x");
    EXPECT_FALSE(dump.WriteDump());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("mirovanth_empty_data.sql")));
    EXPECT_EQ(dumpFolderEntries(dump), QStringList());
}

TEST_F(WebDbSqlDumpTest, EmptyNameWritesNothingAndBusyFileThrows)
{
    TWebDbSqlDump dump;
    // Makes the check below meaningful: a file found afterwards could only come from this call.
    QFile::remove(dump.DumpFile());
    EXPECT_FALSE(dump.WriteDump());
    EXPECT_FALSE(QFile::exists(dump.DumpFile()));
    // An empty name is no error to the operator: the result is false and no message appears.
    EXPECT_TRUE(messages.shown.empty());
    // A folder in the place of the file cannot be opened for writing.
    QDir().mkpath(dump.DumpFile());
    // Set on the object used above; DatabaseName is read when WriteDump runs.
    dump.DatabaseName = QStringLiteral("x");
    try {
        dump.WriteDump();
        // Reached only when WriteDump returns. A target that cannot be opened is reported by
        // exception, while failures after the opening end in a message and false.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QStringLiteral("\r\n\"%1\"が使用中です。").arg(dump.DumpFile())));
    }
    // The folder would otherwise stay in the dump's place.
    QDir(dump.DumpFile()).removeRecursively();
}

TEST_F(WebDbSqlDumpTest, SettingsRowsAfterAccreg)
{
    // The settings go into shared records and not into ACCREG; the dump turns them into rows of
    // that table.
    SystemDef().Reserve4 = 1 << 2 | 1 << 10; // bits 3 and 11
    SystemDef().SwkLine = 1;
    SystemDef().試算表タイトル = QStringLiteral("O'Neil 試算表");
    SystemDef().Reserve2 = 2; // bit 2
    // A stored row of a group that must not reach the cloud; the last check of the test looks for
    // its name in the whole file.
    accExec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('経営ミロベイン', 'X', '整数', '1')"));
    const QList<QByteArray> s = section(dump(), "ACCREG");
    QStringList settings;
    for (const QByteArray& line : s)
        if (line.startsWith("INSERT INTO ACCREG VALUES('"))
            settings << QString::fromUtf8(line);
    // These rows are complete statements of one line each, so the search text with the opening
    // parenthesis and quote finds them and passes over a header that ends at VALUES. The list must
    // be complete before fixed positions are read.
    ASSERT_EQ(settings.size(), 25);
    EXPECT_EQ(settings[0], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','証憑列表示区分','整数',1,'');"));
    EXPECT_EQ(settings[1], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','支店毎連番表示区分','整数',0,'');"));
    EXPECT_EQ(settings[2], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','３期比較年度出力順区分','整数',1,'');"));
    EXPECT_EQ(settings[3], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','部門帳票２行印刷区分','整数',1,'');"));
    // Texts of the settings rows go through the same escaping as table values.
    EXPECT_EQ(settings[14], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','試算表タイトル','文字','O\\'Neil 試算表','');"));
    // A text setting that was not set comes out as an empty literal, not as null.
    EXPECT_EQ(settings[20], QStringLiteral("INSERT INTO ACCREG VALUES('環境設定','試算表販売費・一般管理費','文字','','');"));
    EXPECT_EQ(settings[23], QStringLiteral("INSERT INTO ACCREG VALUES('決算書','負債の部改ページ区分','整数',0,'');"));
    EXPECT_EQ(settings[24], QStringLiteral("INSERT INTO ACCREG VALUES('決算書','外枠可変区分','整数',1,'');"));
    EXPECT_FALSE(m_bytes.contains(QStringLiteral("経営ミロベイン").toUtf8()));
}

TEST_F(WebDbSqlDumpTest, Version801Variant)
{
    // One revision below 8.0.2, which is enough to switch the tables and columns to their older
    // form.
    setVersion(8, 0, 1);
    // BYOSAN2 and BYOSAN3 hold 7 and 9 on purpose: the expected row further down contains the 5 of
    // BYOSAN but neither of these, so below 8.0.2 the stored values are not passed on.
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM, BYOSAN, BYOSAN2, BYOSAN3) "
                           "VALUES (' ', '100', ' ', ' ', 1, 5, 7, 9)"));
    // Although there is a row to read, JOBCONTROL must show its DELETE line alone, without even
    // the blank line.
    accExec(QStringLiteral("INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID) VALUES (200, 'A')"));
    const QList<QByteArray> lines = dump();
    EXPECT_TRUE(m_bytes.contains("DELETE FROM JOBCONTROL;\r\nDELETE FROM KAKOSIWAKE1;\r\n"));
    for (const char* t : {"VEXAL_YOSAN_KANRI", "VEXAL_KAMOKU_YOSAN", "VEXAL_YOSAN_KIHONRULE", "KAMOKU_KOSEI_GROUP",
                          "MIROVANE_YOJITU_HYOKARULE"}) {
        SCOPED_TRACE(t);
        // The blank line separates these five from JOBCONTROL, which is left out at this version
        // without one.
        EXPECT_EQ(section(lines, t), (QList<QByteArray>{"DELETE FROM " + QByteArray(t) + ";", ""}));
    }
    const QList<QByteArray> ms = section(lines, "KAMOKU_MS");
    // The header of KAMOKU_MS spans three lines, with the column list at index 2, so the row
    // stands at index 4 instead of 2.
    ASSERT_GE(ms.size(), 5);
    EXPECT_EQ(ms[1], "INSERT INTO KAMOKU_MS");
    EXPECT_EQ(ms[3], "VALUES");
    // RYOSAN has no default, as the steps make it: the row above leaves it null.
    EXPECT_EQ(ms[4], "(' ','100',' ',' ',1,0,0,0,0,0,0,5,0,null,0,0);");
    // No default rules below 8.0.2, and the version row carries the data version.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM VEXAL_YOSAN_KIHONRULE")), QStringList{QStringLiteral("0")});
    // ACCVERSION needs no stored row: its single line is built from the version numbers and the
    // current time, of which only the century is compared.
    const QList<QByteArray> v = section(lines, "ACCVERSION");
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[1], "INSERT INTO ACCVERSION(MAJOR,MINOR,REV,MEMO) VALUES");
    EXPECT_TRUE(v[2].startsWith("(8,0,1,'20"));
}

TEST_F(WebDbSqlDumpTest, MedicalAndOtherKindVariants)
{
    // One row for each level. Data kind 2 must read level 200 and kind 3 level 1200, yet both are
    // written with level 200, so PROC_ID is what tells them apart.
    accExec(QStringLiteral("INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID) VALUES (200, 'P200')"));
    accExec(QStringLiteral("INSERT INTO JOBCONTROL2 (LEVELNO, PROC_ID) VALUES (1200, 'P1200')"));
    // Changes the account with the smallest code, because the checks look at the first row of the
    // section.
    accExec(QStringLiteral("UPDATE KAMOKUMST SET GROUPM1 = 11, GROUPM2 = 12, GROUPR1 = 21, GROUPR2 = 22, "
                           "GROUPM3 = 'G3', SIKINGURIKUBUN = 'x' WHERE KCODE = (SELECT MIN(KCODE) FROM KAMOKUMST)"));
    accExec(QStringLiteral("INSERT INTO MSD_HOUKOKU (MDGROUP, MDCODE, MDTYPE, MDTEXT1) VALUES ('1', '2', '3', 'O''Neil')"));

    // Changed in the shared record without connecting again; the next dump object picks it up.
    AccInf().DATATYPE = 2;
    QList<QByteArray> lines = dump();
    EXPECT_EQ(section(lines, "JOBCONTROL")[2], "(1,200,0,0,'','P200');");
    QByteArray first = section(lines, "KAMOKUMST").value(2);
    // GROUPM0..GROUPR2 then the rest: GROUPM1 and GROUPM2 stand for GROUPR1 and GROUPR2.
    const QList<QByteArray> values = first.split(',');
    // Splitting at each comma gives column positions only while no text before them contains a
    // comma.
    ASSERT_GT(values.size(), 45);
    // Positions 4 and 5 are GROUPM1 and GROUPM2. For this data kind positions 6 and 7 repeat 11
    // and 12, and the stored 21 and 22 of GROUPR1 and GROUPR2 do not appear.
    EXPECT_EQ(values[4], "'11'");
    EXPECT_EQ(values[5], "'12'");
    EXPECT_EQ(values[6], "'11'");
    EXPECT_EQ(values[7], "'12'");
    EXPECT_EQ(values[34], "0"); // SIKINGURIKUBUN not a number
    for (int i = 39; i < 46; ++i)
        EXPECT_EQ(values[i].left(4), "null") << i;
    // The row stored above is not written for this data kind; the section has the form of an empty
    // table.
    EXPECT_EQ(section(lines, "MSD_HOUKOKU"), (QList<QByteArray>{"DELETE FROM MSD_HOUKOKU;", ""}));

    AccInf().DATATYPE = 3;
    lines = dump();
    EXPECT_EQ(section(lines, "JOBCONTROL")[2], "(1,200,0,0,'','P1200');");
    first = section(lines, "KAMOKUMST").value(2);
    // With data kind 3 the stored values return: 21 from GROUPR1, and G3 at position 39, where
    // null stood before.
    EXPECT_EQ(first.split(',')[6], "'21'");
    EXPECT_EQ(first.split(',')[39], "'G3'");
    EXPECT_EQ(section(lines, "MSD_HOUKOKU").value(2), "('1','2','3','O\\'Neil',null,null);");
}

TEST_F(WebDbSqlDumpTest, CompanyRowHidesPasswordAndCarriesYearStarts)
{
    accExec(QStringLiteral("UPDATE ACCDEF1 SET PASWORD = 'secret', WEB_HOLDER = '12-3456-78', SHOUGOU = 'O''Neil商店'"));
    // Two different year starts, so that swapped columns would show in the row.
    AccInf().zzKISHU = QDate(2017, 4, 1);
    AccInf().zKISHU = QDate(2018, 4, 1);
    const QList<QByteArray> s = section(dump(), "ACCDEF1");
    ASSERT_EQ(s.size(), 3);
    // Searched in the whole file, so the password may not turn up in any other table either.
    EXPECT_FALSE(m_bytes.contains("secret"));
    EXPECT_TRUE(s[2].endsWith(",'','12-3456-78');"));
    EXPECT_TRUE(s[2].contains(QStringLiteral("'O\\'Neil商店'").toUtf8()));
    // Year starts are written as dates with slashes and without a time.
    EXPECT_TRUE(s[2].contains(",'2017/04/01','2018/04/01',"));
    // 88 values: commas outside quotes.
    int commas = 0;
    bool quote = false;
    for (int i = 0; i < s[2].size(); ++i) {
        // A backslash and the character after it are passed over together, so the escaped quote in
        // O\'Neil does not count as the end of the text.
        if (s[2][i] == '\\')
            ++i;
        else if (s[2][i] == '\'')
            quote = !quote;
        else if (s[2][i] == ',' && !quote)
            ++commas;
    }
    // 88 values have 87 separators between them.
    EXPECT_EQ(commas, 87);
}

// The data section of fixture data sets of both kinds at 8.0.1 and 8.0.2, against
// files checked by hand (the creation time of the version row masked). A medical
// corporation is data set 2 of the same system.
TEST_F(WebDbSqlDumpTest, GoldenDataSections)
{
    // Data set 1 comes with the fixture; the medical one has to be created before the loop can
    // connect to it.
    FixtureDataSet medical;
    medical.rec = 2;
    medical.company = FixtureCompany::Medical();
    Fixture::CreateDataSet(folder.SysDir(), medical);
    // Settings that differ from their defaults, so the ACCREG rows in the files carry something to
    // compare.
    SystemDef().Reserve4 = 1 << 3;
    SystemDef().試算表タイトル = QStringLiteral("試算表");
    struct GoldenCase { const char* file; int rec; int revision; };
    const GoldenCase cases[] = {{"corporation-801.sql", 1, 1}, {"corporation-802.sql", 1, 2},
                                {"medical-801.sql", 2, 1}, {"medical-802.sql", 2, 2}};
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), folder.DataSetFolder(c.rec), false));
        ASSERT_TRUE(d->fnGetAccInfo());
        // After fnGetAccInfo, for the same reason as in SetUp: the revision of the case has to
        // stand last.
        setVersion(8, 0, c.revision);
        // The rules the 8.0.2 dump adds stay out of the 8.0.1 dump that follows none.
        accExec(QStringLiteral("DELETE FROM VEXAL_YOSAN_KIHONRULE"));
        dump();
        // Leaves out the head, whose creation date changes with each run, and the index part at
        // the end.
        const qsizetype from = m_bytes.indexOf("--  ZaimuData Area");
        const qsizetype to = m_bytes.indexOf("--  Index Create");
        ASSERT_GT(from, 0);
        QString data = QString::fromUtf8(m_bytes.mid(from, to - from));
        // Keeps the version numbers by the captured group and replaces the quoted time behind them
        // with a fixed mark.
        data.replace(QRegularExpression(QStringLiteral("(ACCVERSION\\(MAJOR,MINOR,REV,MEMO\\) VALUES\r\n\\(\\d+,\\d+,\\d+,)'[^']*'")),
                     QStringLiteral("\\1'<now>'"));
        const QString golden = QStringLiteral(QX_EXCHANGE_GOLDEN_DIR "/") + QLatin1String(c.file);
        // With this variable set, the files are rewritten from the current output and nothing is
        // compared, so such a run passes whatever the dump contains; the new files have to be
        // checked by hand.
        if (qEnvironmentVariableIsSet("QX_WRITE_GOLDEN")) {
            QFile out(golden);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(data.toUtf8());
            continue;
        }
        QFile in(golden);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(data, QString::fromUtf8(in.readAll()));
    }
}

namespace {

// One column of the table template: its MySQL type as declared, and the characters a
// VARCHAR or CHAR of it takes (0 for other types).
struct TemplateColumn
{
    QString name;
    QString type;
    // Stays 0 for DECIMAL(16,4) too, although its parentheses hold a number: that is digits, not
    // characters.
    int chars = 0;
};

// The template's tables, their columns in order.
std::map<QString, QList<TemplateColumn>> readDumpTemplate()
{
    QFile f(QStringLiteral(QX_BUILD_DIR "/init/mirovanth_empty_data.sql"));
    // An unreadable template gives an empty map, which fails the caller's comparison of table
    // counts.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression table(QStringLiteral("^CREATE TABLE `(\\w+)`"));
    // Captures the column name, the type with its parentheses and the first number in them: for
    // VARCHAR(20) that is 20. Leading blanks are required, which keeps the CREATE TABLE line from
    // matching.
    static const QRegularExpression column(QStringLiteral("^\\s+`(\\w+)` ([A-Z]+(?:\\((\\d+)(?:,\\d+)?\\))?)"));
    std::map<QString, QList<TemplateColumn>> out;
    // A column line does not name its table, so it is filed under the last CREATE TABLE seen;
    // column lines before the first one are ignored.
    QString current;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (const auto t = table.match(line); t.hasMatch())
            current = t.captured(1);
        else if (const auto c = column.match(line); c.hasMatch() && !current.isEmpty()) {
            const QString type = c.captured(2);
            const bool text = type.startsWith(QLatin1String("VARCHAR")) || type.startsWith(QLatin1String("CHAR"));
            out[current] << TemplateColumn{c.captured(1), type, text ? c.captured(3).toInt() : 0};
        }
    }
    return out;
}

} // namespace

// A strict server refuses a value longer than its column, and the whole load with it: each
// text column of the template takes the longest text its Firebird column can hold. A
// Shift_JIS VARCHAR(n) holds 2n single-byte characters (half-width kana, ASCII); an
// integer written as text takes its longest decimal form.
TEST_F(WebDbSqlDumpTest, TemplateTextColumnsHoldTheWidestValueOfTheirSource)
{
    const auto templ = readDumpTemplate();
    // Together with the check of the column count for each listed table, this also catches a
    // template table that the dump does not fill.
    ASSERT_EQ(templ.size(), WebDbDumpTables().size());
    FbTransaction tr(d->IBDatabaseDAT);
    tr.StartTransaction();
    // Firebird pads the names in its system tables with blanks, hence the TRIM. Type and length
    // are stored with the field's domain, which RDB$FIELD_SOURCE points to.
    FbQuery meta(tr, QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, "
        "F.RDB$CHARACTER_SET_ID, COALESCE(F.RDB$FIELD_SCALE, 0) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = :T"));
    // Counts the columns really compared, so that a loop that skips them all cannot pass.
    int textColumns = 0;
    for (const TDumpTable& table : WebDbDumpTables()) {
        const QString name = QLatin1String(table.name);
        SCOPED_TRACE(table.name);
        // The widest text of each source column, in characters (-1: no text form fits a VARCHAR).
        std::map<QString, int> widest;
        // The lengths come from the table the dump reads, which can differ from the target:
        // JOBCONTROL is filled from JOBCONTROL2.
        meta.Bind({{"T", QLatin1String(table.source ? table.source : table.name)}});
        for (meta.Open(); !meta.Eof(); meta.Next()) {
            const int type = meta.Field(1).AsInteger();
            const int bytes = meta.Field(2).AsInteger();
            const int chars = meta.Field(3).AsInteger();
            const int charset = meta.Field(4).AsInteger();
            const int scale = meta.Field(5).AsInteger();
            // Stays -1 for scaled numbers, dates and the other types. The comparison below then
            // fails if such a column feeds a VARCHAR.
            int w = -1;
            // In Shift_JIS a field of 10 characters has 20 bytes and can hold 20 half-width kana,
            // so the byte length is the limit in characters. Integers count the sign: -32768 takes
            // 6, -2147483648 takes 11 and -9223372036854775808 takes 20.
            if (type == 14 || type == 37) // CHAR, VARCHAR: UTF8 and UNICODE_FSS count characters
                w = charset == 3 || charset == 4 ? chars : bytes;
            else if (scale == 0 && (type == 7 || type == 8 || type == 16)) // SMALLINT, INTEGER, BIGINT
                w = type == 7 ? 6 : type == 8 ? 11 : 20;
            widest[meta.Field(0).AsString()] = w;
        }
        // The same query is bound to the next table on the next pass, so its cursor is closed
        // first.
        meta.Close();
        // A table absent from the template gives an empty list, which the size check reports; at()
        // alone would throw.
        const QList<TemplateColumn> columns = templ.count(name) ? templ.at(name) : QList<TemplateColumn>{};
        ASSERT_EQ(columns.size(), qsizetype(table.columns.size()));
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const TemplateColumn& c = columns[i];
            const TDumpColumn& source = table.columns[size_t(i)];
            // Most INSERT headers name no columns, so a value reaches its column by position
            // alone. The template must therefore keep the order of the dump's list.
            EXPECT_EQ(c.name, QLatin1String(source.name));
            if (c.chars == 0)
                continue;
            // The column itself, and a column another variant reads in its place.
            int need = 0;
            // Raises the needed width to that of the given source column. An expression that is no
            // column, such as 0 or an empty literal, is not found and changes nothing. Once a
            // source without a text form has set -1, wider columns no longer hide it.
            const auto feed = [&](const QString& column) {
                if (const auto it = widest.find(column); it != widest.end())
                    need = it->second < 0 || need < 0 ? -1 : std::max(need, it->second);
            };
            const QLatin1String kind(source.kind);
            // Fixed texts and rule values do not take their length from the source column, so its
            // width says nothing about them.
            if (kind.startsWith(QLatin1String("lit:")) || kind.startsWith(QLatin1String("@")) || kind == QLatin1String("#"))
                continue;
            feed(QLatin1String(source.name));
            for (const auto* list : {&table.always, &table.nonMedical, &table.below802})
                for (const TDumpSubst& sub : *list)
                    if (qstrcmp(sub.column, source.name) == 0)
                        feed(QLatin1String(sub.expr));
            ++textColumns;
            // Equality, not a lower limit: a column wider than its source can fill fails as well,
            // so the template has to follow each change of a source width.
            EXPECT_EQ(c.chars, need) << c.name.toStdString() << " " << c.type.toStdString();
        }
    }
    // A floor rather than an exact count, so that a few columns can come or go without a change
    // here.
    EXPECT_GT(textColumns, 200);
}
