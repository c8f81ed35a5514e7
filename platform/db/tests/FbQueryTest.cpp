/*
 * Runs FbQuery against a temporary Firebird database and checks that values, parameters, rows and
 * errors pass through it unchanged. The fixture creates table T and starts the transaction t.tr,
 * in which the tests write with Bind and ExecQuery and read back with Open, Eof and Next. Where a
 * mistake made alike in writing and reading could cancel itself out, the engine is made the
 * witness through CAST, OCTET_LENGTH or a comparison in SQL. Expected text lengths rest on the
 * two-byte Japanese character set of the connection, in which CHAR values come back padded to
 * their byte width.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <ctime>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Characters that glibc's SHIFT_JIS loses and CP932 keeps, with their bytes.
const QString kJapanese = QStringLiteral("－～①髙﨑∥");
const QByteArray kJapaneseSjis("\x81\x7C\x81\x60\x87\x40\xFB\xFC\xFA\xB1\x81\x61");

// GoogleTest builds a new fixture object for each test, so each starts with its own database and
// an empty T.
class FbQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
                              "CODE CHAR(6), KINGAKU NUMERIC(16,4), HIZUKE DATE, NICHIJI TIMESTAMP, "
                              "MEMO BLOB SUB_TYPE TEXT, DATA BLOB)"));
        // FbQuery does not start a transaction by itself, so one must be active before a test runs
        // its first statement.
        t.tr.StartTransaction();
    }

    // Leaves the row uncommitted in t.tr and the other columns NULL; a test that closes the
    // database must commit first.
    void insertRow(int id, const QString& name)
    {
        FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)"));
        q.Bind({{"ID", id}, {"NAME", name}});
        q.ExecQuery();
    }

    TempDatabase t;
};

TEST_F(FbQueryTest, JapaneseTextRoundTripsByteExact)
{
    {
        FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, NAME, CODE, MEMO) VALUES (1, :NAME, :CODE, :MEMO)"));
        q.Bind({{"NAME", kJapanese}, {"CODE", QStringLiteral("あA")}, {"MEMO", kJapanese}});
        q.ExecQuery();
        EXPECT_EQ(q.RowsAffected(), 1);
    }
    FbQuery q(t.tr, QStringLiteral("SELECT NAME, CODE, MEMO, OCTET_LENGTH(NAME) AS LEN FROM T WHERE NAME = :NAME"));
    // The row is looked up by its raw bytes rather than by text, so it is found only if the text
    // was stored as exactly those bytes. The lower-case "name" also has to match :NAME.
    q.Bind({{"name", FbBindValue::Bytes(kJapaneseSjis)}});
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), kJapanese);
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsBytes(), kJapaneseSjis);
    // Six characters of two bytes each.
    EXPECT_EQ(q.FieldByName(QStringLiteral("LEN")).AsInteger(), 12);
    EXPECT_EQ(q.FieldByName(QStringLiteral("MEMO")).AsString(), kJapanese);
    // CHAR(6) in a two-byte character set: Firebird pads with blanks to the byte width
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODE")).AsBytes(), QByteArray("\x82\xA0" "A         "));
    // The padding stays in the string: three bytes of text and nine blanks make up the twelve
    // bytes of CHAR(6).
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("あA         "));
}

struct MoneyCase { const char* name; const char* literal; qint64 money; const char* text; qint64 whole; };
// The largest value, 9999999999999999, lies above 2^53, so a detour through a double would turn it
// into 10000000000000000. That row fails if floating point enters either direction.
const MoneyCase kMoney[] = {
    {"large with four decimals", "12345678901.2345", 123456789012345LL, "12345678901.2345", 12345678901LL},
    {"largest NUMERIC(16,4)", "999999999999.9999", 9999999999999999LL, "999999999999.9999", 999999999999LL},
    {"smallest unit", "0.0001", 1, "0.0001", 0},
    {"negative, truncated toward zero", "-1234.5600", -12345600, "-1234.56", -1234},
    {"whole yen", "100", 1000000, "100", 100},
    {"zero", "0", 0, "0", 0},
};

TEST_F(FbQueryTest, MoneyIsExactBothWays)
{
    int id = 0;
    for (const auto& c : kMoney) {
        SCOPED_TRACE(c.name);
        ++id;
        FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, KINGAKU) VALUES (:ID, :KINGAKU)"));
        ins.Bind({{"ID", id}, {"KINGAKU", FbBindValue::Money(c.money)}});
        ins.ExecQuery();

        // the engine's own decimal text and a literal read back prove both directions
        FbQuery q(t.tr, QStringLiteral("SELECT KINGAKU, CAST(KINGAKU AS VARCHAR(30)) AS TXT, "
                                       "CAST(:LIT AS NUMERIC(16,4)) AS LIT FROM T WHERE ID = :ID"));
        // The literal goes in as text and the engine converts it, which gives a value that did not
        // pass through FbBindValue::Money.
        q.Bind({{"LIT", QString::fromLatin1(c.literal)}, {"ID", id}});
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.FieldByName(QStringLiteral("KINGAKU")).AsMoney(), c.money);
        EXPECT_EQ(q.FieldByName(QStringLiteral("LIT")).AsMoney(), c.money);
        EXPECT_EQ(q.FieldByName(QStringLiteral("KINGAKU")).AsString(), QString::fromLatin1(c.text));
        EXPECT_EQ(q.FieldByName(QStringLiteral("KINGAKU")).AsInt64(), c.whole);
        // Here AsMoney has to parse the engine's text, which keeps all four decimals, instead of
        // reading a scaled number.
        EXPECT_EQ(q.FieldByName(QStringLiteral("TXT")).AsMoney(), c.money);
    }
}

TEST_F(FbQueryTest, NullsReadAsEmptyValues)
{
    // CODE, KINGAKU, NICHIJI, MEMO and DATA are never given a value and must be stored as NULL.
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, NAME, CODE, KINGAKU, HIZUKE, NICHIJI, MEMO, DATA) "
                                     "VALUES (1, :NAME, :CODE, :KINGAKU, :HIZUKE, :NICHIJI, :MEMO, :DATA)"));
    ins.Bind({{"NAME", QStringLiteral("x")}});
    ins.ParamByName(QStringLiteral("NAME")).Clear(); // a cleared value is NULL, not the old text
    // An invalid date is a third way to NULL, besides a cleared parameter and one left unset.
    ins.Bind({{"HIZUKE", QDate()}});
    ins.ExecQuery();

    // ID is left out because it is the one column that holds a value.
    FbQuery q(t.tr, QStringLiteral("SELECT NAME, CODE, KINGAKU, HIZUKE, NICHIJI, MEMO, DATA FROM T"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    // Every getter is tried on every column, whatever its type, so a NULL has to give the empty
    // value even where getter and column do not match, such as AsDate on a BLOB.
    for (int i = 0; i < q.FieldCount(); ++i) {
        const FbField& f = q.Field(i);
        SCOPED_TRACE(f.FieldName().toStdString());
        EXPECT_TRUE(f.IsNull());
        EXPECT_EQ(f.AsString(), QString());
        EXPECT_EQ(f.AsBytes(), QByteArray());
        EXPECT_EQ(f.AsInt64(), 0);
        EXPECT_EQ(f.AsMoney(), 0);
        EXPECT_FALSE(f.AsDate().isValid());
        EXPECT_FALSE(f.AsDateTime().isValid());
    }
}

// The date-time is bound as local time and comes back marked UTC with the same fields: the clock
// reading is carried over, not converted between zones. AsString leaves out the milliseconds that
// AsDateTime keeps.
TEST_F(FbQueryTest, DatesAndTimestampsRoundTrip)
{
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, HIZUKE, NICHIJI) VALUES (:ID, :HIZUKE, :NICHIJI)"));
    ins.Bind({{"ID", 1}, {"HIZUKE", QDate(2019, 4, 30)},
              {"NICHIJI", QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58, 120))}});
    ins.ExecQuery();

    // HTXT shows the engine's own form with dashes, against the slashes of AsString. The 1868
    // literal covers a date long before 1970.
    FbQuery q(t.tr, QStringLiteral("SELECT HIZUKE, NICHIJI, CAST(HIZUKE AS VARCHAR(10)) AS HTXT, "
                                   "DATE '1868-09-08' AS MEIJI, TIMESTAMP '1989-01-08 00:00:01' AS HEISEI FROM T"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("HIZUKE")).AsDate(), QDate(2019, 4, 30));
    EXPECT_EQ(q.FieldByName(QStringLiteral("HIZUKE")).AsString(), QStringLiteral("2019/04/30"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("HTXT")).AsString(), QStringLiteral("2019-04-30"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NICHIJI")).AsDateTime(),
              QDateTime(QDate(2020, 2, 29), QTime(23, 59, 58, 120), Qt::UTC));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NICHIJI")).AsDate(), QDate(2020, 2, 29));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NICHIJI")).AsString(), QStringLiteral("2020/02/29 23:59:58"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("MEIJI")).AsDate(), QDate(1868, 9, 8));
    EXPECT_EQ(q.FieldByName(QStringLiteral("HEISEI")).AsDateTime(),
              QDateTime(QDate(1989, 1, 8), QTime(0, 0, 1), Qt::UTC));
}

// The local time zone for one test, as the TZ variable sets it for the C library.
class LocalZone
{
public:
    // The old value is taken in the initialisers, before the body overwrites TZ.
    explicit LocalZone(const char* rule)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        // The C library goes by the new rule only after tzset has read the variable again; the
        // destructor needs the same call after it puts the old value back.
        tzset();
    }
    ~LocalZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    // A copy would restore TZ a second time, possibly while another zone is in force.
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    // qgetenv returns an empty array both for an unset and for an empty TZ, and the C library
    // treats the two differently, so the flag is kept apart.
    bool m_had;
    QByteArray m_old;
};

// text is the form AsString gives, with slashes and whole seconds; engineText is the engine's
// CAST, with dashes and four decimals.
struct ZoneCase { const char* name; const char* zone; QDate date; QTime time; const char* text; const char* engineText; };
const ZoneCase kZoneCases[] = {
    // Clocks go from 02:00 to 03:00: 02:30 never happens on a local clock.
    {"spring-forward gap", "EST5EDT,M3.2.0,M11.1.0", {2021, 3, 14}, {2, 30}, "2021/03/14 02:30:00",
     "2021-03-14 02:30:00.0000"},
    // Clocks go from 24:00 to 01:00: the day has no local midnight.
    {"day starting at one", "<-04>4<-03>,M9.1.6/24,M4.1.6/24", {2021, 9, 5}, {0, 0}, "2021/09/05 00:00:00",
     "2021-09-05 00:00:00.0000"},
};

// Stores clock readings that do not exist in the local zone. Any step that passed through local
// time would move them or make them invalid, so they survive only if the fields are carried as
// they are.
TEST_F(FbQueryTest, DateTimesIgnoreTheLocalZone)
{
    for (const ZoneCase& c : kZoneCases) {
        SCOPED_TRACE(c.name);
        // Lives until the end of the loop body, so the old zone is back before the next case sets
        // its own.
        const LocalZone zone(c.zone);
        // The zone really has the gap: a local date-time cannot hold these fields.
        const QDateTime local(c.date, c.time);
        // Qt may call such a local time invalid or move it to a valid one; either shows the gap.
        // If the zone rule had no effect, the checks below would prove nothing, so the test stops
        // here.
        ASSERT_FALSE(local.isValid() && local.time() == c.time);

        // MATCHING (ID) lets the second case overwrite row 1 instead of breaking the primary key.
        FbQuery ins(t.tr, QStringLiteral("UPDATE OR INSERT INTO T (ID, HIZUKE, NICHIJI) VALUES (1, :HIZUKE, :NICHIJI) "
                                         "MATCHING (ID)"));
        ins.Bind({{"HIZUKE", c.date}, {"NICHIJI", QDateTime(c.date, c.time, Qt::UTC)}});
        ins.ExecQuery();

        FbQuery q(t.tr, QStringLiteral("SELECT HIZUKE, NICHIJI, CAST(NICHIJI AS VARCHAR(24)) AS NTXT, "
                                       "CAST(HIZUKE AS VARCHAR(10)) AS HTXT, CAST(:STXT AS VARCHAR(19)) AS STXT "
                                       "FROM T WHERE ID = 1"));
        q.Bind({{"STXT", QString::fromLatin1(c.text)}});
        q.Open();
        ASSERT_FALSE(q.Eof());
        const FbField& stamp = q.FieldByName(QStringLiteral("NICHIJI"));
        // The engine's text shows what was stored, apart from how the program reads it back.
        EXPECT_EQ(q.FieldByName(QStringLiteral("NTXT")).AsString(), QLatin1String(c.engineText));
        EXPECT_EQ(q.FieldByName(QStringLiteral("HTXT")).AsString(), c.date.toString(Qt::ISODate));
        EXPECT_EQ(stamp.AsString(), QLatin1String(c.text));
        EXPECT_EQ(stamp.AsDateTime().date(), c.date);
        EXPECT_EQ(stamp.AsDateTime().time(), c.time);
        // A plain DATE read as a date-time gives midnight, even on the day whose local clock
        // starts at one.
        EXPECT_EQ(q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime().time(), QTime(0, 0));
        EXPECT_EQ(q.FieldByName(QStringLiteral("HIZUKE")).AsDateTime().date(), c.date);
        // The text form of a date-time, as a CHAR column or a setting holds it, reads the same.
        EXPECT_EQ(q.FieldByName(QStringLiteral("STXT")).AsDateTime(), QDateTime(c.date, c.time, Qt::UTC));
    }
}

TEST_F(FbQueryTest, BinaryBlobLargerThanASegmentRoundTrips)
{
    // 200000 bytes need at least four segments, since a blob segment holds no more than 65535.
    // Stepping by 7 modulo 256 passes through every byte value, zero included, so text handling or
    // a stop at a zero byte would show.
    QByteArray bytes;
    for (int i = 0; i < 200000; ++i)
        bytes.append(static_cast<char>(i * 7 % 256));
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, DATA) VALUES (1, :DATA)"));
    ins.Bind({{"DATA", FbBindValue::Blob(bytes)}});
    ins.ExecQuery();

    FbQuery q(t.tr, QStringLiteral("SELECT DATA, OCTET_LENGTH(DATA) AS LEN FROM T"));
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("LEN")).AsInteger(), 200000);
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA")).AsBytes(), bytes);
}

// A device that makes its bytes as they are read, or checks them as they are written,
// holding none of them: it remembers the largest piece it was asked for.
class PatternDevice : public QIODevice
{
public:
    explicit PatternDevice(qint64 size) : m_size(size) {}
    // The second term shifts the pattern by one every 4099 bytes. Without it the bytes would
    // repeat every 256, and pieces of such a length could change places unnoticed; with it byte 0
    // is 0 and byte 4352 is 1.
    static char byteAt(qint64 i) { return static_cast<char>((i * 31 + i / 4099) & 0xff); }
    qint64 largestPiece = 0, mismatches = 0;

protected:
    // Gives no more than what is left of m_size, hence 0 once everything has been read.
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, m_size - m_at);
        largestPiece = std::max(largestPiece, n);
        for (qint64 i = 0; i < n; ++i)
            data[i] = byteAt(m_at + i);
        m_at += n;
        return n;
    }
    // Takes all it is given and only counts the wrong bytes, so the test sees the whole transfer
    // before it judges it.
    qint64 writeData(const char* data, qint64 len) override
    {
        largestPiece = std::max(largestPiece, len);
        for (qint64 i = 0; i < len; ++i)
            mismatches += data[i] != byteAt(m_at + i);
        m_at += len;
        return len;
    }
    // A sequential device cannot seek or tell its full length, so the reader has to go on until
    // the data ends. The place is kept in m_at.
    bool isSequential() const override { return true; }

private:
    qint64 m_size;
    // Moved by both reading and writing, so each direction needs a device of its own that starts
    // at 0.
    qint64 m_at = 0;
};

TEST_F(FbQueryTest, BlobsStreamInSegmentsBothWays)
{
    const qint64 size = 8LL << 20; // far more than any one segment
    PatternDevice source(size);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, DATA) VALUES (1, :DATA)"));
    ins.ParamByName(QStringLiteral("DATA")).SetBlobFrom(source);
    ins.ExecQuery();
    // 8 MiB passed in pieces of at most 65536 bytes takes at least 128 of them; a larger piece
    // would mean that the blob was gathered in memory.
    EXPECT_LE(source.largestPiece, 65536);

    FbQuery q(t.tr, QStringLiteral("SELECT DATA, OCTET_LENGTH(DATA) AS LEN FROM T"));
    q.Open();
    // The engine's count is checked before the blob is read, so a short write is not mistaken for
    // a short read.
    EXPECT_EQ(q.FieldByName(QStringLiteral("LEN")).AsInt64(), size);
    PatternDevice sink(size);
    ASSERT_TRUE(sink.open(QIODevice::WriteOnly));
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA")).ReadBlobTo(sink), size);
    // Mismatches alone would miss a blob that ends early; together with the byte count checked
    // above, zero means the whole content arrived.
    EXPECT_EQ(sink.mismatches, 0);
    EXPECT_LE(sink.largestPiece, 65536);
}

TEST_F(FbQueryTest, ABlobTheTargetRefusesReportsIt)
{
    // 100000 bytes do not fit one piece of 65536, so the target is written to at least twice.
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, DATA) VALUES (1, :DATA)"));
    ins.Bind({{"DATA", FbBindValue::Blob(QByteArray(100000, 'x'))}});
    ins.ExecQuery();
    FbQuery q(t.tr, QStringLiteral("SELECT DATA FROM T"));
    q.Open();
    struct Full : QIODevice
    {
        qint64 readData(char*, qint64) override { return -1; }
        // Accepts the first piece and refuses the later ones, so the failure comes in the middle
        // of the blob. The result must be -1, not the number of bytes already written.
        qint64 writeData(const char*, qint64 len) override { return written++ < 1 ? len : -1; }
        int written = 0;
    } full;
    ASSERT_TRUE(full.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_EQ(q.FieldByName(QStringLiteral("DATA")).ReadBlobTo(full), -1);
    // The transaction goes on after it.
    q.Close();
    FbQuery count(t.tr, QStringLiteral("SELECT COUNT(*) FROM T"));
    count.Open();
    EXPECT_EQ(count.Field(0).AsInteger(), 1);
}

TEST_F(FbQueryTest, NamedParameterUsedTwiceTakesOneValue)
{
    // :V and :v are the same parameter, so with :ID there are two, not three. Its one value goes
    // to a VARCHAR and to a text blob, two different kinds of column.
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, NAME, MEMO) VALUES (:ID, :V, :v)"));
    EXPECT_EQ(ins.ParamCount(), 2);
    ins.Bind({{"ID", 5}, {"V", kJapanese}});
    ins.ExecQuery();

    FbQuery q(t.tr, QStringLiteral("SELECT COUNT(*) FROM T WHERE NAME = :V AND MEMO = :V"));
    q.Bind({{"V", kJapanese}});
    q.Open();
    EXPECT_EQ(q.Field(0).AsInteger(), 1);
}

TEST_F(FbQueryTest, ColonsAndMarksInLiteralsAndCommentsAreNotParameters)
{
    insertRow(1, QStringLiteral("a:b?"));
    // Marks stand in a string literal, beside a quoted name, in a block comment and in a line
    // comment. The line comment ends at the line break, so :ID after it must still be found.
    FbQuery q(t.tr, QStringLiteral("SELECT ':X ?' AS LIT, \"NAME\" /* :C ? */ FROM T -- :D ?\n"
                                   "WHERE NAME = 'a:b?' AND ID = :ID"));
    ASSERT_EQ(q.ParamCount(), 1);
    EXPECT_EQ(q.Param(0).Name(), QStringLiteral("ID"));
    q.Bind({{"id", 1}});
    q.Open();
    ASSERT_FALSE(q.Eof());
    // a literal is CHAR(4) in the two-byte connection set: eight bytes, blank-padded
    EXPECT_EQ(q.FieldByName(QStringLiteral("LIT")).AsString(), QStringLiteral(":X ?    "));
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("a:b?"));
}

TEST_F(FbQueryTest, PositionalParametersBindInOrder)
{
    // Param counts from 0 in the order of the marks; error messages count the same parameters from
    // 1.
    FbQuery ins(t.tr, QStringLiteral("INSERT INTO T (ID, NAME) VALUES (?, ?)"));
    ASSERT_EQ(ins.ParamCount(), 2);
    ins.Param(0).SetInteger(7);
    ins.Param(1).SetString(QStringLiteral("七"));
    ins.ExecQuery();

    FbQuery q(t.tr, QStringLiteral("SELECT NAME FROM T WHERE ID = ?"));
    q.Param(0).SetInteger(7);
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("七"));
}

TEST_F(FbQueryTest, UnknownParameterAndFieldNames)
{
    insertRow(1, QStringLiteral("a"));
    // The engine turns the unquoted alias RecNo into capitals, so finding it as "recno" needs a
    // search that ignores case.
    FbQuery q(t.tr, QStringLiteral("SELECT ID AS RecNo, NAME FROM T WHERE ID = :ID"));
    EXPECT_THROW(q.ParamByName(QStringLiteral("NOPE")), FbError);
    EXPECT_THROW(q.Bind({{"ID", 1}, {"NOPE", 2}}), FbError);
    // ID is bound again, so the test does not depend on what the refused Bind may have set before
    // it threw.
    q.Bind({{"ID", 1}});
    q.Open();
    EXPECT_EQ(q.FieldByName(QStringLiteral("recno")).AsInteger(), 1);
    // Compares addresses: both lookups must lead to the same field object. For an unknown name
    // FindField gives null, while FieldByName throws.
    EXPECT_EQ(q.FindField(QStringLiteral("Name")), &q.FieldByName(QStringLiteral("NAME")));
    EXPECT_EQ(q.FindField(QStringLiteral("NOPE")), nullptr);
    EXPECT_THROW(q.FieldByName(QStringLiteral("NOPE")), FbError);
}

TEST_F(FbQueryTest, EofAndNextWalkTheRows)
{
    // Inserted out of order, so the expected sequence can come only from ORDER BY, and with it
    // from the second line added to the statement.
    insertRow(2, QStringLiteral("二"));
    insertRow(1, QStringLiteral("一"));
    insertRow(3, QStringLiteral("三"));
    FbQuery q(t.tr);
    q.AddLine(QStringLiteral("SELECT NAME FROM T"));
    q.AddLine(QStringLiteral("ORDER BY ID"));
    q.Open();
    QStringList names;
    // Open already stands on the first row, so Eof is asked before the first Next.
    for (; !q.Eof(); q.Next())
        names << q.FieldByName(QStringLiteral("NAME")).AsString();
    EXPECT_EQ(names, QStringList({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}));

    // the same statement runs again with new values; an empty result is Eof at once
    q.SetSQL(QStringLiteral("SELECT NAME FROM T WHERE ID > :ID"));
    q.Bind({{"ID", 3}});
    q.Open();
    EXPECT_TRUE(q.Eof());
    // Run again without Close: Open has to drop the finished result and use the new value.
    q.Bind({{"ID", 2}});
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("三"));
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(FbQueryTest, ProceduresGiveTheirOutputs)
{
    t.Exec(QStringLiteral("CREATE PROCEDURE P_ADD (A INTEGER, B NUMERIC(16,4)) "
                          "RETURNS (S NUMERIC(16,4), T VARCHAR(10)) AS BEGIN S = A + B; T = 'OK'; END"));
    t.Exec(QStringLiteral("CREATE PROCEDURE P_COUNT (N INTEGER) RETURNS (I INTEGER) AS BEGIN I = 1; "
                          "WHILE (I <= N) DO BEGIN SUSPEND; I = I + 1; END END"));

    FbQuery exec(t.tr, QStringLiteral("EXECUTE PROCEDURE P_ADD(:A, :B)"));
    // Money(5) is 0.0005, so S becomes 2.0005, which AsMoney gives as 20005.
    exec.Bind({{"A", 2}, {"B", FbBindValue::Money(5)}});
    exec.ExecQuery();
    // EXECUTE PROCEDURE yields its outputs as a single row, readable right after ExecQuery; the
    // next step is the end.
    ASSERT_FALSE(exec.Eof());
    EXPECT_EQ(exec.FieldByName(QStringLiteral("S")).AsMoney(), 20005);
    EXPECT_EQ(exec.FieldByName(QStringLiteral("T")).AsString(), QStringLiteral("OK"));
    exec.Next();
    EXPECT_TRUE(exec.Eof());

    // A procedure with SUSPEND is read like a table, one row for each SUSPEND: N = 3 gives 1, 2
    // and 3.
    FbQuery sel(t.tr, QStringLiteral("SELECT I FROM P_COUNT(:N)"));
    sel.Bind({{"N", 3}});
    sel.Open();
    QList<qint64> values;
    for (; !sel.Eof(); sel.Next())
        values << sel.Field(0).AsInt64();
    EXPECT_EQ(values, QList<qint64>({1, 2, 3}));
}

TEST_F(FbQueryTest, GeneratorStepsAndRejectsNonIdentifiers)
{
    t.Exec(QStringLiteral("CREATE SEQUENCE G_TEST"));
    // The default step is 1. A step of 10 then gives 11, and a step of 0 reads the current value
    // without moving it.
    EXPECT_EQ(FbGenId(t.tr, QStringLiteral("G_TEST")), 1);
    EXPECT_EQ(FbGenId(t.tr, QStringLiteral("g_test"), 10), 11);
    EXPECT_EQ(FbGenId(t.tr, QStringLiteral("G_TEST"), 0), 11);
    // SQL takes no parameter in place of a generator's name, so anything but a plain identifier
    // must be refused rather than become part of the statement.
    EXPECT_THROW(FbGenId(t.tr, QStringLiteral("G_TEST, 1) FROM RDB$DATABASE --")), FbError);
}

TEST_F(FbQueryTest, QueryRunsAgainAfterAReconnect)
{
    insertRow(1, QStringLiteral("一"));
    // Only a committed row is still there after the database is closed and opened again.
    t.tr.Commit();
    FbQuery q(t.tr, QStringLiteral("SELECT NAME FROM T"));
    t.tr.StartTransaction();
    q.Open();
    // Closed with the result still open. The prepared statement ends with its connection, so the
    // second Open has to prepare it again in the new one, under a newly started transaction.
    t.db.Close();
    t.db.Open();
    t.tr.StartTransaction();
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("一"));
}

TEST_F(FbQueryTest, OpenRefusesAStatementWithoutRowsBeforeRunningIt)
{
    FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID) VALUES (1)"));
    EXPECT_THROW(q.Open(), FbError);
    FbQuery count(t.tr, QStringLiteral("SELECT COUNT(*) FROM T"));
    count.Open();
    // A count of 0 shows that the INSERT was refused before it ran, not after.
    EXPECT_EQ(count.Field(0).AsInteger(), 0);
}

TEST_F(FbQueryTest, StatementNeedsAnActiveTransaction)
{
    // Ends the transaction started by SetUp; Open must then throw rather than start one of its
    // own.
    t.tr.Commit();
    FbQuery q(t.tr, QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    EXPECT_THROW(q.Open(), FbError);
}

} // namespace

// A value longer than its column must be refused, never stored cut short.
TEST_F(FbQueryTest, TextTheCharacterSetCannotHoldIsRefusedNamingTheField)
{
    t.Exec(QStringLiteral("CREATE TABLE NAMES (S VARCHAR(20))"));
    struct Case { const char* name; QString sql; QString text; QString field; };
    // Each text holds one character beyond the 16-bit range, which QString keeps as a surrogate
    // pair and Shift_JIS has no code for. field is what the message must name: the parameter's own
    // name or, for a question mark, its place counted from 1.
    const Case cases[] = {
        {"named parameter, character outside the plane", QStringLiteral("INSERT INTO NAMES (S) VALUES (:DATANAME)"),
         QStringLiteral("𠮷野家"), QStringLiteral("DATANAME")},
        {"positional parameter, emoji", QStringLiteral("INSERT INTO NAMES (S) VALUES (?)"),
         QStringLiteral("株😀"), QStringLiteral("1番目のパラメータ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FbQuery q(t.tr, c.sql);
        try {
            // The refusal comes while the value is being set, before anything is sent to run.
            q.Param(0).SetString(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const FbError& e) {
            EXPECT_EQ(e.IscErrorCode(), 335544321);
            EXPECT_TRUE(e.Message().contains(c.field)) << e.Message().toStdString();
        }
    }
    FbQuery count(t.tr, QStringLiteral("SELECT COUNT(*) AS N FROM NAMES"));
    count.Open();
    EXPECT_EQ(count.FieldByName(QStringLiteral("N")).AsInteger(), 0); // nothing stored as "?"
}

// Bytes another tool stored that are no Shift_JIS text are refused on reading with the
// field and the bytes named, never read as a replacement character; the raw bytes and a
// binary blob stay readable.
TEST_F(FbQueryTest, StoredBytesThatAreNoShiftJisAreRefusedNamingTheField)
{
    // shown is the offending pair of bytes in hexadecimal, as the message has to quote it.
    struct Case { const char* name; const char* column; QByteArray bytes; const char* shown; };
    // The first literal is broken off before B because a hex escape takes in every hex digit that
    // follows, and B is one.
    const Case cases[] = {
        {"unassigned double-byte code in a VARCHAR", "NAME", QByteArray("A\x85\x40" "B"), "85 40"},
        {"unassigned code at the start", "NAME", QByteArray("\xEB\x40xyz"), "EB 40"},
        {"unassigned code in a text blob", "MEMO", QByteArray("memo\x85\x40"), "85 40"},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        {
            // As another tool writes them: past the engine's own check, as octets.
            FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, %1) VALUES (:ID, CAST(:V AS VARCHAR(12) CHARACTER SET OCTETS))")
                                .arg(QLatin1String(c.column)));
            q.Bind({{"ID", id}, {"V", FbBindValue::Bytes(c.bytes)}});
            // The bytes have to be stored first, or the refusal on reading would test nothing.
            ASSERT_NO_THROW(q.ExecQuery());
        }
        FbQuery q(t.tr, QStringLiteral("SELECT %1 FROM T WHERE ID = :ID").arg(QLatin1String(c.column)));
        q.Bind({{"ID", id}});
        // Fetching the row must succeed; the text is checked only when AsString asks for it, which
        // is why AsBytes still works on the same field.
        ASSERT_NO_THROW(q.Open());
        ASSERT_FALSE(q.Eof());
        try {
            const QString text = q.Field(0).AsString();
            ADD_FAILURE() << "read as " << text.toStdString();
        } catch (const FbError& e) {
            EXPECT_EQ(e.IscErrorCode(), 335544321);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("項目 %1 のバイト「%2」").arg(QLatin1String(c.column), QLatin1String(c.shown))))
                << e.Message().toStdString();
        }
        EXPECT_TRUE(q.Field(0).AsBytes().startsWith(c.bytes));
    }
    FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, DATA) VALUES (99, :DATA)"));
    q.Bind({{"DATA", FbBindValue::Blob(QByteArray("\x85\x40\xFF", 3))}});
    q.ExecQuery();
    FbQuery blob(t.tr, QStringLiteral("SELECT DATA FROM T WHERE ID = 99"));
    blob.Open();
    EXPECT_EQ(blob.Field(0).AsBytes(), QByteArray("\x85\x40\xFF", 3));
    EXPECT_NO_THROW(blob.Field(0).AsString()); // a binary blob is no text
}

// The engine's own bounds of a text column of four characters, in each character set the
// schemas use, CHAR and VARCHAR: a Shift_JIS column holds eight bytes (eight half-width
// characters, four full-width ones or a mix), a UTF8 or ASCII column four characters;
// trailing blanks beyond the length are dropped. What fits is stored and reads back as
// written; what does not is refused and nothing is stored.
TEST_F(FbQueryTest, TextIsTakenUpToTheEnginesOwnBoundOfItsColumn)
{
    // Two columns per character set, one VARCHAR and one CHAR; VS and CS name none and take the
    // database's default.
    t.Exec(QStringLiteral("CREATE TABLE BOUNDS (ID INTEGER, VS VARCHAR(4), CS CHAR(4), "
                          "VU VARCHAR(4) CHARACTER SET UTF8, CU CHAR(4) CHARACTER SET UTF8, "
                          "VA VARCHAR(4) CHARACTER SET ASCII, CA CHAR(4) CHARACTER SET ASCII)"));
    // columns lists the columns a case is tried on, separated by a blank, so each case runs twice.
    struct Case { const char* columns; const char* name; QString text; bool fits; };
    // In the case names n is the declared length, 4. Three full-width and two half-width
    // characters make 3 * 2 + 2 = 8 bytes and fit VS; one more makes 9 and does not. "ABCDEFGH"
    // fits VS but not VU, so the bound follows the column's character set, not the text.
    const Case cases[] = {
        {"VS CS", "n half-width", QStringLiteral("ABCD"), true},
        {"VS CS", "2n half-width", QStringLiteral("ABCDEFGH"), true},
        {"VS CS", "2n half-width kana", QStringLiteral("ｶｶｶｶｶｶｶｶ"), true},
        {"VS CS", "2n+1 half-width", QStringLiteral("ABCDEFGHI"), false},
        {"VS CS", "n full-width", QStringLiteral("株式会社"), true},
        {"VS CS", "n+1 full-width", QStringLiteral("株式会社員"), false},
        {"VS CS", "3 full- and 2 half-width (2n bytes)", QStringLiteral("株式会AB"), true},
        {"VS CS", "3 full- and 3 half-width (2n+1 bytes)", QStringLiteral("株式会ABC"), false},
        {"VS CS", "2n half-width and blanks", QStringLiteral("ABCDEFGH   "), true},
        {"VU CU", "n half-width", QStringLiteral("ABCD"), true},
        {"VU CU", "n+1 half-width", QStringLiteral("ABCDE"), false},
        {"VU CU", "2n half-width", QStringLiteral("ABCDEFGH"), false},
        {"VU CU", "n full-width", QStringLiteral("株式会社"), true},
        {"VU CU", "n+1 full-width", QStringLiteral("株式会社員"), false},
        {"VU CU", "n full-width and blanks", QStringLiteral("株式会社  "), true},
        {"VA CA", "n", QStringLiteral("ABCD"), true},
        {"VA CA", "n+1", QStringLiteral("ABCDE"), false},
        {"VA CA", "2n", QStringLiteral("ABCDEFGH"), false},
        {"VA CA", "n and blanks", QStringLiteral("ABCD  "), true},
    };
    int id = 0;
    for (const Case& c : cases) {
        for (const QString& column : QString::fromLatin1(c.columns).split(QLatin1Char(' '))) {
            SCOPED_TRACE(column.toStdString() + " " + c.name);
            // A new ID for each column and case, so a refused insert cannot be hidden by a row
            // stored earlier.
            ++id;
            FbQuery insert(t.tr, QStringLiteral("INSERT INTO BOUNDS (ID, %1) VALUES (:ID, :V)").arg(column));
            insert.Bind({{"ID", id}, {"V", c.text}});
            if (c.fits) {
                EXPECT_NO_THROW(insert.ExecQuery());
            } else {
                // Bind stands outside this check, so text that is too long may be refused only
                // when the statement runs.
                EXPECT_THROW(insert.ExecQuery(), FbError);
            }
            FbQuery read(t.tr, QStringLiteral("SELECT %1 FROM BOUNDS WHERE ID = :ID").arg(column));
            read.Bind({{"ID", id}});
            read.Open();
            if (c.fits) {
                ASSERT_FALSE(read.Eof());
                // A CHAR column pads; the blanks past the length were dropped.
                EXPECT_EQ(read.Field(0).AsString().trimmed(), c.text.trimmed());
            } else {
                EXPECT_TRUE(read.Eof());
            }
            read.Close();
        }
    }
}
