#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "TempDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// Characters that glibc's SHIFT_JIS loses and CP932 keeps, with their bytes.
const QString kJapanese = QStringLiteral("－～①髙﨑∥");
const QByteArray kJapaneseSjis("\x81\x7C\x81\x60\x87\x40\xFB\xFC\xFA\xB1\x81\x61");

class FbQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t.Exec(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40), "
                              "CODE CHAR(6), KINGAKU NUMERIC(16,4), HIZUKE DATE, NICHIJI TIMESTAMP, "
                              "MEMO BLOB SUB_TYPE TEXT, DATA BLOB)"));
        t.tr.StartTransaction();
    }

    void insertRow(int id, const QString& name)
    {
        FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)"));
        q.ParamByName(QStringLiteral("ID")).SetInteger(id);
        q.ParamByName(QStringLiteral("NAME")).SetString(name);
        q.ExecQuery();
    }

    TempDatabase t;
};

TEST_F(FbQueryTest, JapaneseTextRoundTripsByteExact)
{
    {
        FbQuery q(t.tr, QStringLiteral("INSERT INTO T (ID, NAME, CODE, MEMO) VALUES (1, :NAME, :CODE, :MEMO)"));
        q.ParamByName(QStringLiteral("NAME")).SetString(kJapanese);
        q.ParamByName(QStringLiteral("CODE")).SetString(QStringLiteral("あA"));
        q.ParamByName(QStringLiteral("MEMO")).SetString(kJapanese);
        q.ExecQuery();
        EXPECT_EQ(q.RowsAffected(), 1);
    }
    FbQuery q(t.tr, QStringLiteral("SELECT NAME, CODE, MEMO, OCTET_LENGTH(NAME) AS LEN FROM T WHERE NAME = :NAME"));
    q.ParamByName(QStringLiteral("name")).SetBytes(kJapaneseSjis);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), kJapanese);
    EXPECT_EQ(q.FieldByName(QStringLiteral("name")).AsBytes(), kJapaneseSjis);
    EXPECT_EQ(q.FieldByName(QStringLiteral("LEN")).AsInteger(), 12);
    EXPECT_EQ(q.FieldByName(QStringLiteral("MEMO")).AsString(), kJapanese);
    // CHAR(6) in a two-byte character set: Firebird pads with blanks to the byte width
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODE")).AsBytes(), QByteArray("\x82\xA0" "A         "));
    EXPECT_EQ(q.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("あA         "));
}

} // namespace
