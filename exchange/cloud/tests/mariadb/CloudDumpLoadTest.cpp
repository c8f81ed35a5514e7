// The cloud dump as the cloud service loads it: the MySQL client runs the whole script
// (template, rows, indexes) against a private MariaDB server in strict mode, and every
// loaded row equals its row of the data set, value for value.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/cloud/TWebDbSqlDump.h"
#include "exchange/cloud/WebDbDumpTables.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// The dump is written for this database name, and the queries after the load connect to it by the
// same name.
const QString kDatabase = QStringLiteral("mirova_d_12345678_3");
const QString kNull = QStringLiteral("\x01NULL"); // no text of the data can look like it

// Reaches the test server through the socket and user named in the fixture's env file. Each call
// starts a new client process and so a new session: nothing a script sets for its own session is
// still in force in a later query.
struct MariaDb
{
    QString socket, user;

    MariaDb()
    {
        // When the variable is unset the file name is empty and the open fails, so a missing
        // fixture ends in the exception below and not in a test without a server.
        QFile env(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QX_TEST_MARIADB_ENV")));
        if (!env.open(QIODevice::ReadOnly))
            throw std::runtime_error("the mariadb fixture has not written its env file");
        for (const QByteArray& line : env.readAll().split('\n')) {
            // Only the first equals sign separates name and value, so a value that contains
            // another one stays whole.
            const qsizetype eq = line.indexOf('=');
            if (line.left(eq) == "QX_MARIADB_SOCKET")
                socket = QString::fromUtf8(line.mid(eq + 1));
            else if (line.left(eq) == "QX_MARIADB_USER")
                user = QString::fromUtf8(line.mid(eq + 1));
        }
    }

    struct Run
    {
        int exitCode = -1;
        QByteArray out, err;
    };

    // The MySQL client, as the service runs it: the script on its standard input.
    Run client(const QStringList& args, const QByteArray& input) const
    {
        QProcess p;
        // The client accepts --no-defaults only as its first option; it keeps the machine's own
        // option files from changing the run. The caller's arguments come last, so a database name
        // can follow the options.
        p.start(QStringLiteral("mariadb"), QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                                                       QStringLiteral("--user=") + user,
                                                       QStringLiteral("--default-character-set=utf8mb4")}
                                               + args);
        EXPECT_TRUE(p.waitForStarted(30000));
        p.write(input);
        // The client reads its script until the end of input. Without this close it would wait for
        // more, and the wait below would run into its five minutes.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(300000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }

    // The rows of a query, each a list of fields (kNull for NULL).
    QList<QStringList> rows(const QString& sql) const
    {
        // Batch mode prints one row per line with tabs between the fields, and writes a newline,
        // tab, NUL or backslash inside a value as a backslash pair. The splits at newline and tab
        // below therefore cut only between rows and fields.
        const Run r = client({QStringLiteral("--batch"), QStringLiteral("--skip-column-names"), kDatabase},
                             sql.toUtf8());
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QList<QStringList> out;
        for (const QByteArray& line : r.out.split('\n')) {
            // The output ends with a newline, so the last piece of the split is empty and is no
            // row.
            if (line.isEmpty())
                continue;
            QStringList fields;
            for (const QByteArray& raw : line.split('\t')) {
                if (raw == "NULL") {
                    fields << kNull;
                    continue;
                }
                QByteArray v;
                for (qsizetype i = 0; i < raw.size(); ++i) {
                    // Pairs are consumed from left to right, so an escaped backslash followed by
                    // the letter t becomes a backslash and a t, not a tab. Replacing each pair
                    // over the whole text in turn would get this wrong.
                    if (raw[i] == '\\' && i + 1 < raw.size()) {
                        const char c = raw[++i];
                        v += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
                    } else {
                        v += raw[i];
                    }
                }
                fields << QString::fromUtf8(v);
            }
            out << fields;
        }
        return out;
    }
};

// Decimal texts compare by value: "1080.0000" and "1080" are one amount.
QString canonical(const QString& v)
{
    // Only a number with a decimal point qualifies. Without the point, chopping zeros would turn
    // "100" into "1".
    static const QRegularExpression number(QStringLiteral("^-?\\d+\\.\\d+$"));
    if (!number.match(v).hasMatch())
        return v;
    QString s = v;
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    // "-0.0000" has been cut to "-0" by now and must equal a plain "0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

// Compares the canonical texts first and falls back to numbers only when both sides parse, so an
// empty text never equals 0. The tolerance grows with the expected value: 1e-9 up to a size of 1,
// 0.001 at 1,000,000.
bool sameValue(const QString& expected, const QString& loaded)
{
    if (canonical(expected) == canonical(loaded))
        return true;
    bool a = false, b = false;
    const double x = expected.toDouble(&a), y = loaded.toDouble(&b);
    return a && b && std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(x)); // single-precision columns
}

// Has the same shape as the DATE_FORMAT in loadedRows, so both sides can be compared as text;
// fractions of a second are dropped.
QString dateTimeText(const QDateTime& v)
{
    return v.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The timestamps the cloud holds (documented clamps of the dump).
QString clampedTimestamp(const FbField& f)
{
    if (f.IsNull())
        return QStringLiteral("0000-00-00 00:00:00");
    const QDateTime v = f.AsDateTime();
    // This day must be tested before the 1970 limit, which it also falls under; the other way
    // round it would come out as 1970-01-02 instead of the zero date.
    if (v == QDateTime(QDate(1899, 12, 30), QTime(0, 0)))
        return QStringLiteral("0000-00-00 00:00:00");
    // The limit itself is moved too: 1970-01-01 00:00:00 becomes January 2, while one second later
    // is kept as it is.
    if (v <= QDateTime(QDate(1970, 1, 1), QTime(0, 0)))
        return QStringLiteral("1970-01-02 00:00:00");
    if (v >= QDateTime(QDate(2038, 1, 1), QTime(0, 0)))
        return QStringLiteral("2038-01-01 00:00:00");
    return dateTimeText(v);
}

// Folds the stored chart types into three: 2 and 5 give 2, 3 and 4 give 3, and everything else
// gives 0.
int chartType(qint64 stored)
{
    return stored == 2 || stored == 5 ? 2 : stored == 3 || stored == 4 ? 3 : 0;
}

// Swaps the lowest and the third byte and drops whatever lies above 24 bits. For 0x0080FF the low
// byte 255 moves to the top, 128 stays in the middle and 0 goes to the bottom: 255 * 65536 + 128 *
// 256 = 16744448.
qint64 rgb(qint64 color)
{
    return (color & 0xFF) * 65536 + ((color >> 8) & 0xFF) * 256 + ((color >> 16) & 0xFF);
}

} // namespace

// Each test changes the data set through accExec, has dumpFile write the script and loads it with
// MariaDb::client. expectedRows and loadedRows then bring the source and the loaded table into the
// same text form, and expectSameRows compares them by position. All changes to the data set or to
// AccInf must come before dumpFile, or the script will not contain them.
class CloudDumpLoadTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        // Fixes the version at 8.0.2: the version row is checked against these three numbers, and
        // expectedRows applies the substitutions for a set of this version.
        AccInf().VER_MAJOR = 8;
        AccInf().VER_MINOR1 = 0;
        AccInf().VER_MINOR2 = 2;
        SystemDef().DATAVER.clear();
        SystemDef().BASEDIR = QStringLiteral(QX_BUILD_DIR);
        SystemDef().TEMPDIR = QDir(folder.Root()).filePath(QStringLiteral("temp")); // the dump stays in the test's folder
    }

    // Commits every statement in a transaction of its own, so the transactions that read the data
    // set afterwards can see the change.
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

    // Rows that reach every value kind: quotes, backslashes, Japanese, empty and
    // missing texts and dates, sub-account flags 'B', dates at the clamps, amounts with
    // decimals, texts at their full width in half-width characters, CR LF line ends.
    void addAwkwardRows()
    {
        // Has to come first: it overwrites text columns in all rows, and the updates below then
        // put their special values over the kana.
        fillHalfWidth();
        // There is no WHERE, so every account gets these values, which the DISTINCT queries of a
        // later test rely on. The second byte of 表 in Shift_JIS is 0x5C, the code of the
        // backslash, so escaping done on bytes instead of characters would damage it.
        accExec(QStringLiteral("UPDATE KAMOKUMST SET HOJOSW = 'B', BPFLG = 'B', KEIHKUBU = '', GROUPM0 = 'A1', "
                               "SIKINGURIKUBUN = '12', XSTR = 'O''Neil \\ 表'"));
        accExec(QStringLiteral("UPDATE HOJOMST SET BPFLG = 'B', HKANA = 'ｵﾆｰﾙ', KENSAKU_KEY = NULL"));
        // One parameter serves several columns: :REC fills the three number columns and :NUK both
        // amounts.
        const char* const journal =
            "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, KNAME, "
            "NUK, KINGAKU, TEKTEXT, CTIME, RTIME, COMMENT) VALUES (:REC, :REC, :REC, 1, :HIZUKE, 1, ' ', '100', ' ', "
            "' ', :KNAME, :NUK, :NUK, :TEKTEXT, :CTIME, :RTIME, NULL)";
        // The amount is in units of 1/10000, so 10805000 stands for 1080.5 and -1 for -0.0001.
        struct Line { int rec; QDate date; const char* name; qint64 amount; const char* text; QDateTime ctime; };
        // The creation times fall on the zero date, one second above the 1970 limit and beyond the
        // 2038 limit; the empty date of 9003 gives a NULL. The last text is split after \x1a
        // because the following e is a hex digit and would be read as part of the escape.
        const Line lines[] = {
            {9001, {2019, 4, 10}, "現金", 10805000, "O'Neil 様\\", QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
            {9002, {2019, 4, 11}, "売掛金", -1, "", QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1))},
            {9003, {}, "", 0, "表示", QDateTime(QDate(2040, 1, 1), QTime(0, 0))},
            // Line ends of a multi-line memo, a lone LF and CR, a tab and a Ctrl-Z.
            {9004, {2019, 4, 12}, "現金", 1, "東京都港区\r\n芝公園1-2\r\n", QDateTime(QDate(2019, 4, 12), QTime(8, 0))},
            {9005, {2019, 4, 13}, "現金", 2, "a\nb\rc\td\x1a" "e\\\r\n", QDateTime(QDate(2019, 4, 13), QTime(8, 0))},
        };
        for (const Line& l : lines) {
            accExec(QString::fromUtf8(journal),
                    {{"REC", l.rec},
                     {"HIZUKE", l.date},
                     {"KNAME", QString::fromUtf8(l.name)},
                     {"NUK", FbBindValue::Money(l.amount)},
                     {"TEKTEXT", QString::fromUtf8(l.text)},
                     {"CTIME", l.ctime},
                     {"RTIME", QDateTime(QDate(2020, 2, 29), QTime(13, 45, 7))}});
        }
    }

    // Every Shift_JIS text column of the dumped tables that keys nothing, in every row,
    // at its full width in half-width kana: a VARCHAR(n) holds 2n of them.
    void fillHalfWidth()
    {
        QStringList tables;
        for (const TDumpTable& t : WebDbDumpTables())
            tables << QLatin1String(t.source ? t.source : t.name);
        // Dump tables may share a source table, which needs filling only once.
        tables.removeDuplicates();
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        // Field types 14 and 37 are CHAR and VARCHAR. Computed columns are left out because they
        // cannot be assigned, and columns of a key or other index-backed constraint because one
        // value in every row would break it. The length is in bytes, two per character in this
        // set, while a half-width kana takes one: a VARCHAR(20) reports 40 and gets 40 kana.
        FbQuery columns(tr, QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS RF "
            "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
            "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$FIELD_TYPE IN (14, 37) AND F.RDB$COMPUTED_BLR IS NULL "
            "AND TRIM(C.RDB$CHARACTER_SET_NAME) = 'SJIS_0208' AND NOT EXISTS (SELECT 1 FROM RDB$INDEX_SEGMENTS S "
            "JOIN RDB$RELATION_CONSTRAINTS K ON K.RDB$INDEX_NAME = S.RDB$INDEX_NAME "
            "WHERE K.RDB$RELATION_NAME = RF.RDB$RELATION_NAME AND S.RDB$FIELD_NAME = RF.RDB$FIELD_NAME)"));
        // The statements are only collected while the catalogue is being read; they run after the
        // commit, each in its own transaction.
        std::vector<std::pair<QString, QStringList>> updates;
        for (const QString& table : tables) {
            QStringList sets;
            columns.Bind({{"T", table}});
            for (columns.Open(); !columns.Eof(); columns.Next())
                sets << QStringLiteral("\"%1\" = '%2'").arg(columns.Field(0).AsString(),
                                                             QString(columns.Field(1).AsInteger(), QChar(0xFF76))); // ｶ
            columns.Close();
            if (!sets.isEmpty())
                updates.emplace_back(table, sets);
        }
        tr.Commit();
        // Guards against a catalogue query that matches next to nothing, which would let the tests
        // pass without any full-width texts. A failure here leaves only this helper; the calling
        // test goes on and is reported as failed.
        ASSERT_GT(updates.size(), 10u);
        for (const auto& [table, sets] : updates)
            accExec(QStringLiteral("UPDATE %1 SET %2").arg(table, sets.join(QLatin1Char(','))));
    }

    // Returns only the path: the dump object is gone when the caller opens the script, so the file
    // has to outlast it.
    QString dumpFile()
    {
        TWebDbSqlDump dump;
        dump.DatabaseName = kDatabase;
        EXPECT_TRUE(dump.WriteDump());
        return dump.DumpFile();
    }

    // The source rows of one table in the dump's order, each value as the cloud should
    // hold it.
    QList<QStringList> expectedRows(const TDumpTable& table)
    {
        QStringList columns;
        QList<const TDumpColumn*> read;
        for (const TDumpColumn& c : table.columns) {
            const QLatin1String kind(c.kind);
            // These kinds have no source column: a row number, a constant and a year from AccInf.
            // The second loop over the columns must treat the same kinds apart, because it takes
            // the query's fields by counting.
            if (kind == QLatin1String("#") || kind.startsWith(QLatin1String("lit:")) || kind.startsWith(QLatin1String("@Z")))
                continue;
            const char* expr = nullptr;
            // The search does not stop at a match, so an entry in nonMedical wins over one in
            // always for the same column.
            for (const auto* list : {&table.always, &table.nonMedical}) // a non-medical data set of 8.0.2
                for (const TDumpSubst& s : *list)
                    if (qstrcmp(s.column, c.name) == 0)
                        expr = s.expr;
            columns << (expr ? QStringLiteral("%1 AS \"%2\"").arg(QLatin1String(expr), QLatin1String(c.name))
                             : QStringLiteral("\"%1\"").arg(QLatin1String(c.name)));
            read << &c;
        }
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')),
                                                           QLatin1String(table.source ? table.source : table.name));
        // The level is written into the text as 200, while :AGROUP stays a parameter and is bound
        // below only when the condition contains it.
        if (table.where)
            sql += QLatin1Char(' ') + QString::fromLatin1(table.where).replace(QLatin1String(":LEVELNO"), QLatin1String("200"));
        if (table.orderBy)
            sql += QStringLiteral(" ORDER BY ") + QLatin1String(table.orderBy);
        QList<QStringList> out;
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        if (table.where && QByteArray(table.where).contains(":AGROUP"))
            q.Bind({{"AGROUP", QStringLiteral("経営ミロベイン")}});
        qint64 number = 0;
        for (q.Open(); !q.Eof(); q.Next()) {
            // Counted before use, so the first row has number 1.
            ++number;
            QStringList row;
            int field = 0;
            for (const TDumpColumn& c : table.columns) {
                const QLatin1String kind(c.kind);
                if (kind == QLatin1String("#")) {
                    row << QString::number(number);
                    continue;
                }
                if (kind.startsWith(QLatin1String("lit:"))) {
                    // Drops the prefix and the SQL quotes: lit:'0' is expected as 0.
                    row << QString(kind.mid(4)).remove(QLatin1Char('\''));
                    continue;
                }
                if (kind.startsWith(QLatin1String("@Z"))) {
                    // The kind @ZZKISHU takes zzKISHU and any other @Z kind takes zKISHU. An
                    // invalid date is expected as NULL, a valid one as midnight of that day.
                    const QDate year = kind == QLatin1String("@ZZKISHU") ? AccInf().zzKISHU : AccInf().zKISHU;
                    row << (year.isValid() ? dateTimeText(year.startOfDay()) : kNull);
                    continue;
                }
                // The counter moves on only for columns that were selected, which keeps it in step
                // with the query.
                const FbField& f = q.Field(field++);
                // The kinds differ in what becomes of a missing value: ts gives the zero date, qd
                // and the plain kinds at the end stay NULL, and q gives an empty text.
                if (kind == QLatin1String("ts"))
                    row << clampedTimestamp(f);
                else if (kind == QLatin1String("qd"))
                    row << (f.IsNull() ? kNull : dateTimeText(f.AsDateTime()));
                else if (kind == QLatin1String("q"))
                    row << f.AsString(); // a missing text arrives as ''
                else if (kind == QLatin1String("c"))
                    row << QString::number(rgb(f.AsInt64()));
                else if (kind == QLatin1String("@CTYPE1"))
                    row << QString::number(chartType(f.AsInt64()));
                else if (kind == QLatin1String("@INTTEXT")) {
                    // A text that is no whole number counts as 0: " 12 " gives 12, while "A1" and
                    // an empty text give 0.
                    bool ok = false;
                    const int v = f.AsString().trimmed().toInt(&ok);
                    row << QString::number(ok ? v : 0);
                } else
                    row << (f.IsNull() ? kNull : f.AsString());
            }
            out << row;
        }
        return out;
    }

    // The loaded rows of one table in load order, dates in the same form as expected.
    QList<QStringList> loadedRows(const MariaDb& db, const QString& table)
    {
        // The columns are read in their table order, since the comparison goes by position and the
        // expected rows follow the order of the dump's column list.
        const QList<QStringList> types = db.rows(
            QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '%1' "
                           "AND TABLE_NAME = '%2' ORDER BY ORDINAL_POSITION").arg(kDatabase, table));
        QStringList columns;
        for (const QStringList& t : types) {
            const QString name = QLatin1Char('`') + t[0] + QLatin1Char('`');
            // A DATE alone would come back without a time; the format adds 00:00:00, as
            // dateTimeText does for midnight. QString::arg leaves %Y, %m and the others alone
            // because no digit follows their percent sign.
            if (t[1] == QLatin1String("datetime") || t[1] == QLatin1String("date"))
                columns << QStringLiteral("DATE_FORMAT(%1, '%Y-%m-%d %H:%i:%s')").arg(name);
            else
                columns << name;
        }
        // There is no ORDER BY, so the comparison relies on the server returning the rows in the
        // order the script inserted them.
        return db.rows(QStringLiteral("SELECT %1 FROM `%2`").arg(columns.join(QLatin1Char(',')), table));
    }

    // The size checks are ASSERTs because the loops index both lists by the expected sizes. A
    // differing value is only an EXPECT, so one run reports all the differing fields of the table.
    void expectSameRows(const QString& table, const QList<QStringList>& expected, const QList<QStringList>& loaded)
    {
        SCOPED_TRACE(table.toStdString());
        ASSERT_EQ(loaded.size(), expected.size());
        for (qsizetype r = 0; r < expected.size(); ++r) {
            ASSERT_EQ(loaded[r].size(), expected[r].size()) << "row " << r + 1;
            for (qsizetype c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(sameValue(expected[r][c], loaded[r][c]))
                    << "row " << r + 1 << " column " << c + 1 << ": expected [" << expected[r][c].toStdString()
                    << "] loaded [" << loaded[r][c].toStdString() << "]";
        }
    }
};

TEST_F(CloudDumpLoadTest, StrictModeLoadsEveryRowIntact)
{
    // Made first, so that a missing server fixture ends the test before the data set is changed.
    MariaDb db;
    addAwkwardRows();
    QFile script(dumpFile());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // No database is passed, so the script has to select its own. The client stops at the first
    // failing statement and exits non-zero, so an exit code of 0 means the whole script ran.
    const MariaDb::Run load = db.client({}, script.readAll());
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    EXPECT_TRUE(load.err.isEmpty()) << load.err.toStdString();
    // This query runs in a new session and so shows the server's own mode, not one the script set
    // for itself.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT @@sql_mode"))[0][0].contains(QLatin1String("STRICT_ALL_TABLES")), true);

    // Counts the tables that had rows to compare, so the test cannot pass merely because both
    // sides are empty.
    int tablesWithRows = 0;
    for (const TDumpTable& table : WebDbDumpTables()) {
        const QString name = QLatin1String(table.name);
        const QList<QStringList> loaded = loadedRows(db, name);
        if (table.flags & dtVersionRow) {
            ASSERT_EQ(loaded.size(), 1);
            EXPECT_EQ(loaded[0].mid(0, 3), (QStringList{QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("2")}));
            continue;
        }
        // The data set is a non-medical one, so these tables must exist but stay empty.
        if (table.flags & dtMedicalOnly) {
            EXPECT_TRUE(loaded.isEmpty()) << table.name;
            continue;
        }
        QList<QStringList> expected = expectedRows(table);
        // With no chart row in the data set the dump supplies a default one. Its 20 values are
        // written here as the cloud holds them, with no conversion by chartType or rgb.
        if ((table.flags & dtChartDefault) && expected.isEmpty())
            expected << QStringLiteral("100009999,0,0,0,0,16777215,0,3,2,255,16776960,16711680,65535,20,0,0,0,0,0,0")
                            .split(QLatin1Char(','));
        if (table.flags & dtSettingsRows) {
            // The 25 settings rows follow the data set's own rows.
            ASSERT_EQ(loaded.size(), expected.size() + 25) << table.name;
            // Cuts off the settings rows, whose number is checked above but whose content is not
            // compared.
            expectSameRows(name, expected, loaded.mid(0, expected.size()));
            continue;
        }
        tablesWithRows += expected.isEmpty() ? 0 : 1;
        expectSameRows(name, expected, loaded);
    }
    EXPECT_GE(tablesWithRows, 8); // the fixture data set fills the masters, the journal and the balances

    // The indexes of the template were made after the rows.
    const QList<QStringList> indexes = db.rows(QStringLiteral(
        "SELECT COUNT(DISTINCT INDEX_NAME) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '%1'").arg(kDatabase));
    // STATISTICS has a row for each column of an index, hence the DISTINCT. It works on names
    // alone, so a name used in several tables, such as PRIMARY, counts once.
    EXPECT_EQ(indexes[0][0], QStringLiteral("11"));
}

TEST_F(CloudDumpLoadTest, SubAccountFlagsAndMissingYearsKeepTheirValues)
{
    MariaDb db;
    addAwkwardRows();
    // An invalid date stands for a missing year and must arrive as NULL, not as a zero date; the
    // other year is set to show that it is still written.
    AccInf().zzKISHU = QDate();
    AccInf().zKISHU = QDate(2018, 4, 1);
    QFile script(dumpFile());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const MariaDb::Run load = db.client({}, script.readAll());
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();

    // What a lenient server turned into 0 and a strict one refused.
    for (const QStringList& r : db.rows(QStringLiteral("SELECT DISTINCT HOJOSW, BPFLG, KEIHKUBU FROM KAMOKUMST")))
        EXPECT_EQ(r, (QStringList{QStringLiteral("B"), QStringLiteral("B"), QString()}));
    for (const QStringList& r : db.rows(QStringLiteral("SELECT DISTINCT BPFLG FROM HOJOMST")))
        EXPECT_EQ(r, QStringList{QStringLiteral("B")});
    EXPECT_EQ(db.rows(QStringLiteral("SELECT ZZKISHU, DATE_FORMAT(ZKISHU, '%Y-%m-%d') FROM ACCDEF1")),
              (QList<QStringList>{{kNull, QStringLiteral("2018-04-01")}}));
    QStringList journal;
    // Record numbers from 9001 up pick out the journal lines of addAwkwardRows, in the order they
    // are listed there.
    for (const QStringList& r : db.rows(QStringLiteral("SELECT TEKTEXT, HIZUKE, DATE_FORMAT(CTIME, '%Y-%m-%d %H:%i:%s') "
                                                       "FROM SIWAKE WHERE REC >= 9001 ORDER BY REC")))
        journal << r.join(QLatin1Char('|')).replace(kNull, QStringLiteral("NULL"));
    // The zero date, the time just above the 1970 limit and the one clamped to 2038 appear in the
    // first three lines; the second begins with the bar because its text is empty, not NULL.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("O'Neil 様\\|2019-04-10 00:00:00|0000-00-00 00:00:00"),
                                    QStringLiteral("|2019-04-11 00:00:00|1970-01-01 00:00:01"),
                                    QStringLiteral("表示|NULL|2038-01-01 00:00:00"),
                                    QStringLiteral("東京都港区\r\n芝公園1-2\r\n|2019-04-12 00:00:00|2019-04-12 08:00:00"),
                                    QStringLiteral("a\nb\rc\td\x1a" "e\\\r\n|2019-04-13 00:00:00|2019-04-13 08:00:00")}));
}

// Amounts at the edges of what the cloud's DECIMAL(16,4) holds, in every amount column of a
// journal line: the strict load takes them all, value for value.
TEST_F(CloudDumpLoadTest, EveryAmountTheDumpLetsThroughLoadsInStrictMode)
{
    MariaDb db;
    // In units of 1/10000 the first two are the largest and smallest values of 16 digits with four
    // decimals, 999999999999.9999 and its negative; 1 and -1 are the smallest steps away from
    // zero.
    const qint64 amounts[] = {9999999999999999, -9999999999999999, 1, -1, 0, 123456789012345};
    const char* const expected[] = {"999999999999.9999", "-999999999999.9999", "0.0001", "-0.0001", "0.0000",
                                    "12345678901.2345"};
    int rec = 9100;
    // The number is raised before each insert, so the rows get 9101 to 9106 and sorting by REC
    // returns them in the order of the list.
    for (const qint64 units : amounts)
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, KNAME, NUK, KINGAKU, ZEIGAKU) VALUES (:REC, '現金', :A, :A, :A)"),
                {{"REC", ++rec}, {"A", FbBindValue::Money(units)}});
    QFile script(dumpFile());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const MariaDb::Run load = db.client({}, script.readAll());
    ASSERT_EQ(load.exitCode, 0) << load.err.toStdString();
    EXPECT_TRUE(load.err.isEmpty()) << load.err.toStdString();

    QList<QStringList> want;
    for (const char* text : expected)
        want << QStringList{QLatin1String(text), QLatin1String(text), QLatin1String(text)};
    // Compared as exact text, without the tolerance of sameValue, so the fourth decimal counts
    // even in the largest amounts.
    EXPECT_EQ(db.rows(QStringLiteral("SELECT NUK, KINGAKU, ZEIGAKU FROM SIWAKE WHERE REC > 9100 ORDER BY REC")), want);
    // The whole journal is then compared as well, which covers its other columns and the lines the
    // data set already had.
    for (const TDumpTable& table : WebDbDumpTables())
        if (qstrcmp(table.name, "SIWAKE") == 0)
            expectSameRows(QStringLiteral("SIWAKE"), expectedRows(table), loadedRows(db, QStringLiteral("SIWAKE")));
}
