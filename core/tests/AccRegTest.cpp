/*
 * Runs the ACCREG and SYSREG setting routines against real test databases and checks both the
 * values they return and the rows they leave behind. Most tests write with a Put routine, read
 * back with the matching Get routine, and look at the raw columns through accRow where the
 * returned value would hide a difference. The rules covered are default storing, type conversion,
 * transaction ownership, picture and memo blobs, error logging and the choice of transaction for
 * new queries. The SYSREG tests at the end reuse the same fixture under another suite name.
 */
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <thread>

#include "core/AccReg.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "platform/db/FbDatabase.h"

namespace {

// Connects both databases before each test: the ACCREG tests work through the DAT transaction, the
// SYSREG failure test through the DEF database.
class AccRegTest : public DmTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the connections below go through d. A failed ASSERT
        // here makes the test framework skip the test body.
        DmTest::SetUp();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
        ASSERT_TRUE(d->fnAccDatConnected(QString(), QString(), false));
    }
    // ATYPE and ATEXT of a row, or {"<none>", ""}.
    std::pair<QString, QString> accRow(const QString& group, const QString& key)
    {
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:G AND ACODE=:K"));
        q.Bind({{"G", group}, {"K", key}});
        q.Open();
        std::pair<QString, QString> row{QStringLiteral("<none>"), QString()};
        if (!q.Eof())
            row = {q.Field(0).AsString(), q.Field(1).IsNull() ? QStringLiteral("<null>") : q.Field(1).AsString()};
        q.Close();
        tr.Commit();
        return row;
    }
};

// Reading is also a write when the key is missing: the default "5" comes back as 5 and is stored
// under the requested type. The transaction opened for this must be closed again when the call
// returns.
TEST_F(AccRegTest, MissingKeyReturnsAndStoresTheDefault)
{
    EXPECT_EQ(GetAccReg(QStringLiteral("G"), QStringLiteral("回数"), QStringLiteral("整数"), QStringLiteral("5")).toLongLong(), 5);
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("回数")), std::make_pair(QStringLiteral("整数"), QStringLiteral("5")));
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
}

// Two programs opening one data set at once both find a setting missing: the second reads what
// the first wrote, whether the first's default is still uncommitted when the second writes its
// own or already committed, and never fails on the unique key.
TEST_F(AccRegTest, ASettingTheOtherProgramWritesMeanwhileIsReadNotDuplicated)
{
    // A second connection with the same name and parameters plays the other program, so its insert
    // is invisible here until it commits.
    FbDatabase other;
    other.SetDatabaseName(d->IBDatabaseDAT.DatabaseName());
    other.SetParams(d->IBDatabaseDAT.Params());
    other.Open();
    FbTransaction theirs(other);
    theirs.StartTransaction();
    {
        // The inner block destroys the query before the other thread commits the transaction it
        // belongs to.
        FbQuery q(theirs, QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('G','同時','整数','7')"));
        q.ExecQuery();
    }
    // The other program commits while this one looks for the setting and writes its default.
    std::thread commit([&] { theirs.Commit(); });
    QVariant value;
    // The outcome must be 7 whichever side gets ahead, so the test does not depend on thread
    // timing. The default 5 would show that the other program's row was overlooked.
    EXPECT_NO_THROW(value = GetAccReg(QStringLiteral("G"), QStringLiteral("同時"), QStringLiteral("整数"), QStringLiteral("5")));
    // Joined before the checks, so the commit is finished when accRow reads the row and when the
    // other database is closed.
    commit.join();
    EXPECT_EQ(value.toLongLong(), 7);
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("同時")), std::make_pair(QStringLiteral("整数"), QStringLiteral("7")));
    other.Close();
}

// The row exists, so the default "x" is not used; the stored empty text comes back as one space.
TEST_F(AccRegTest, EmptyTextReadsAsASpace)
{
    PutAccReg(QStringLiteral("G"), QStringLiteral("名前"), QStringLiteral("文字"), QString());
    EXPECT_EQ(GetAccReg(QStringLiteral("G"), QStringLiteral("名前"), QStringLiteral("文字"), QStringLiteral("x")).toString(),
              QStringLiteral(" "));
}

// One stored text and the value it must give when read as typeName; name is both the trace text
// and the setting's key, so it has to be unique.
struct ReadCase
{
    const char* name;
    const char* stored;
    const char* typeName;
    QVariant expected;
};

// Shows that the type name passed to the read selects the conversion, not the type in the row:
// every text is stored as "文字" and then read as something else.
TEST_F(AccRegTest, ReadConversions)
{
    const ReadCase cases[] = {
        {"lower-case true is true", "true", "論理", true},
        {"one is not true", "1", "論理", false},
        {"date", "2019/05/01", "日付", QDate(2019, 5, 1)},
        {"no date reads as the empty date", "abc", "日付", QDate()},
        {"integer", "42", "整数", qint64(42)},
        {"no integer reads 0", "x", "整数", qint64(0)},
        {"amount in 1/10000", "1234.5", "金額", qint64(12345000)},
        {"negative amount", "-0.0001", "金額", qint64(-1)},
        {"real", "2.5", "実数", 2.5},
        {"unknown type", "1", "謎", QStringLiteral("Data Type Error")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = QString::fromUtf8(c.name);
        PutAccReg(QStringLiteral("R"), key, QStringLiteral("文字"), QString::fromUtf8(c.stored));
        EXPECT_EQ(GetAccReg(QStringLiteral("R"), key, QString::fromUtf8(c.typeName), QString()), c.expected);
    }
}

// The first write fixes ATYPE. After 7 as "整数" and true as "論理", the row still says "整数" but holds
// "TRUE".
TEST_F(AccRegTest, WritingWithAnotherTypeChangesOnlyTheText)
{
    PutAccReg(QStringLiteral("G"), QStringLiteral("K"), QStringLiteral("整数"), 7);
    PutAccReg(QStringLiteral("G"), QStringLiteral("K"), QStringLiteral("論理"), true);
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("K")), std::make_pair(QStringLiteral("整数"), QStringLiteral("TRUE")));
    // An invalid date is stored as an empty text, not as null; accRow would return "<null>" for
    // the latter.
    PutAccReg(QStringLiteral("G"), QStringLiteral("D"), QStringLiteral("日付"), QDate());
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("D")).second, QString());
    PutAccReg(QStringLiteral("G"), QStringLiteral("M"), QStringLiteral("金額"), qint64(15000));
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("M")).second, QStringLiteral("1.5"));
    // An unknown type name does not stop the write: the row is created with that name and a null
    // text.
    PutAccReg(QStringLiteral("G"), QStringLiteral("U"), QStringLiteral("謎"), 3);
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("U")), std::make_pair(QStringLiteral("謎"), QStringLiteral("<null>")));
    DelAccReg(QStringLiteral("G"), QStringLiteral("K"));
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("K")).first, QStringLiteral("<none>"));
}

// A caller's open transaction is joined, not committed, so the caller's rollback also removes the
// setting. Without one, the routine opens its own and has to end it even when the write throws.
TEST_F(AccRegTest, RunsInsideTheCallersTransactionAndRollsBackOnlyItsOwn)
{
    d->IBTransactionDAT.StartTransaction();
    PutAccReg(QStringLiteral("G"), QStringLiteral("K"), QStringLiteral("整数"), 1);
    EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
    d->IBTransactionDAT.Rollback();
    EXPECT_EQ(accRow(QStringLiteral("G"), QStringLiteral("K")).first, QStringLiteral("<none>"));

    // A group longer than the column fails; the routine's own transaction is gone afterwards.
    EXPECT_THROW(PutAccReg(QString(200, QLatin1Char('g')), QStringLiteral("K"), QStringLiteral("整数"), 1), FbError);
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
}

// The stored kind decides how a blob is read. For a picture the value written is the path of a
// file to load, and the value read is the path of a new file; for a memo both are the text itself.
TEST_F(AccRegTest, BlobsByStoredKind)
{
    SystemDef().WINTEMPDIR = folder.Root();
    const QString image = folder.Root() + QStringLiteral("/in.bmp");
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The explicit length is needed because of the zero byte: without it QByteArray would stop
    // after "BM" and the test would not prove that binary content survives.
    f.write(QByteArray("BM\x00\x01binary", 10));
    f.close();
    PutAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QStringLiteral("画像"), image);
    PutAccRegBlob(QStringLiteral("G"), QStringLiteral("メモ"), QStringLiteral("メモ"), QStringLiteral("一行目\r\n髙橋"));

    // Asked for as "メモ", yet a file path comes back, because the row was stored as "画像".
    const QString first = GetAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QStringLiteral("メモ")).toString();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.startsWith(folder.Root() + QStringLiteral("/accreg-")));
    EXPECT_TRUE(first.endsWith(QStringLiteral(".bmp")));
    QFile out(first);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.readAll(), QByteArray("BM\x00\x01binary", 10));
    // Every read of a picture gets a file of its own, within the same second too.
    EXPECT_NE(GetAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QString()).toString(), first);

    EXPECT_EQ(GetAccRegBlob(QStringLiteral("G"), QStringLiteral("メモ"), QString()).toString(), QStringLiteral("一行目\r\n髙橋"));
    // A missing blob gives an invalid QVariant, which differs from an empty memo.
    EXPECT_FALSE(GetAccRegBlob(QStringLiteral("G"), QStringLiteral("無い"), QString()).isValid());
}

TEST_F(AccRegTest, ImagesGoToNewPrivateFilesEvenWithinOneSecond)
{
    // A folder of its own separates the files written by the reads from the source picture and the
    // link target.
    const QString temp = folder.Root() + QStringLiteral("/temp");
    ASSERT_TRUE(QDir().mkpath(temp));
    SystemDef().WINTEMPDIR = temp;
    const QString image = folder.Root() + QStringLiteral("/in.bmp");
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM-image");
    f.close();
    PutAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QStringLiteral("BMP"), image);

    // Names someone could plant for the next seconds: links to a file of the operator's.
    const QString victim = folder.Root() + QStringLiteral("/victim.txt");
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("keep");
    v.close();
    const QDateTime now = QDateTime::currentDateTime();
    // Links for the current second and the next two cover reads that happen after the clock has
    // moved on. A read that wrote to a name made only of the time would go through the link and
    // overwrite "keep".
    for (int s = 0; s < 3; ++s)
        QFile::link(victim, temp + QStringLiteral("/accreg-") + now.addSecs(s).toString(QStringLiteral("yyyyMMddhhmmss"))
                                + QStringLiteral(".bmp"));

    const QString first = GetAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QString()).toString();
    const QString second = GetAccRegBlob(QStringLiteral("G"), QStringLiteral("ロゴ"), QString()).toString();
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        EXPECT_EQ(info.absolutePath(), temp);
        EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("accreg-")));
        EXPECT_TRUE(info.fileName().endsWith(QStringLiteral(".bmp")));
        EXPECT_FALSE(info.isSymLink());
        // The masked permissions must be empty: neither the group nor others may read the
        // extracted picture.
        EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.readAll(), QByteArray("BM-image"));
    }
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
}

// "謎" is unknown to both tables, but "実数" is a valid ACCREG type that SYSREG refuses. Either way
// the caller gets the error text as its value.
TEST_F(AccRegTest, UnknownTypeNameIsWrittenToTheErrorLog)
{
    EXPECT_EQ(GetAccReg(QStringLiteral("基本設定"), QStringLiteral("鍵"), QStringLiteral("謎"), QStringLiteral("1")),
              QVariant(QStringLiteral("Data Type Error")));
    EXPECT_EQ(d->GetSysReg(QStringLiteral("実"), QStringLiteral("実数"), QStringLiteral("1.5")),
              QVariant(QStringLiteral("Data Type Error")));
    const QStringList log = logLines(logFile("log"));
    // Each failure adds two lines, a heading that starts with the date and a detail line, so the
    // details are at 1 and 3. ACCREG names group and key, SYSREG the key alone.
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[1], QStringLiteral("Error=GetAccReg [0] (0)  ,Data Type Error:基本設定/鍵 (謎)"));
    EXPECT_EQ(log[3], QStringLiteral("Error=TDM.funcGetSysReg [0] (0)  ,Data Type Error:実 (実数)"));
    EXPECT_TRUE(log[0].startsWith(QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"))));
    EXPECT_TRUE(messages.shown.empty()); // the value says it; no box
}

// Addresses are compared because the query must use the very transaction object held by d. For
// "ACCDAT", true and 1 select IBTransactionDATSS, false and 2 select IBTransactionDAT.
TEST_F(AccRegTest, QueryFactoriesBindTheNamedDatabase)
{
    auto sys = CreateAccQuery(QStringLiteral("ACCDEF"), false);
    ASSERT_TRUE(sys);
    EXPECT_EQ(&sys->Transaction(), &d->IBTransactionDEF);
    EXPECT_TRUE(sys->SQL().isEmpty());
    EXPECT_EQ(&CreateAccQuery(QStringLiteral("ACCDAT"), true)->Transaction(), &d->IBTransactionDATSS);
    EXPECT_EQ(&CreateAccQuery(QStringLiteral("ACCDAT"), false)->Transaction(), &d->IBTransactionDAT);
    EXPECT_EQ(&CreateAccSQL(QStringLiteral("ACCDAT"), 2)->Transaction(), &d->IBTransactionDAT);
    EXPECT_EQ(&CreateAccSQL(QStringLiteral("ACCDAT"), 1)->Transaction(), &d->IBTransactionDATSS);
}

using SysRegTest = AccRegTest;

// SYSREG stores a missing default as ACCREG does, but its Boolean is strict: the text "true" reads
// as false, and only after writing through "論理", which stores "TRUE", does it read as true.
TEST_F(SysRegTest, ReadsStoreDefaultsAndConvertStrictly)
{
    EXPECT_EQ(d->GetSysReg(QStringLiteral("鍵"), QStringLiteral("整数"), QStringLiteral("3")).toLongLong(), 3);
    EXPECT_TRUE(d->PutSysReg(QStringLiteral("真偽"), QStringLiteral("文字"), QStringLiteral("true")));
    EXPECT_FALSE(d->GetSysReg(QStringLiteral("真偽"), QStringLiteral("論理"), QString()).toBool());
    EXPECT_TRUE(d->PutSysReg(QStringLiteral("真偽"), QStringLiteral("論理"), true));
    EXPECT_TRUE(d->GetSysReg(QStringLiteral("真偽"), QStringLiteral("論理"), QString()).toBool());
    EXPECT_EQ(d->GetSysReg(QStringLiteral("実"), QStringLiteral("実数"), QStringLiteral("1.5")),
              QVariant(QStringLiteral("Data Type Error")));
    // Another operator's value is its own.
    EXPECT_EQ(d->funcGetSysReg(QStringLiteral("鍵"), QStringLiteral("整数"), QStringLiteral("9"), 1).toLongLong(), 9);
    // The first call stored 3, so the new default 0 is ignored, and the 9 stored for operator 1
    // has not replaced it.
    EXPECT_EQ(d->GetSysReg(QStringLiteral("鍵"), QStringLiteral("整数"), QStringLiteral("0")).toLongLong(), 3);
    EXPECT_TRUE(messages.shown.empty());
}

// With the database closed, neither call lets an exception out: the read gives an invalid value
// instead of the default, the write gives false, and each shows one message.
TEST_F(SysRegTest, DatabaseFailureIsReportedAndReadsNothing)
{
    d->IBDatabaseDEF.Close();
    EXPECT_FALSE(d->GetSysReg(QStringLiteral("鍵"), QStringLiteral("整数"), QStringLiteral("3")).isValid());
    EXPECT_FALSE(d->PutSysReg(QStringLiteral("鍵"), QStringLiteral("整数"), 3));
    // Has to be fatal, since the next lines index both messages.
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("システム共通変数の取得に失敗しました。")));
    EXPECT_TRUE(messages.shown[1].first.startsWith(QStringLiteral("システム共通変数の保存に失敗しました。")));
}

} // namespace
