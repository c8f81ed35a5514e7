#include <gtest/gtest.h>

#include <functional>

#include "core/TSWKREC.h"
#include "exchange/cashbook/TCashBookMasterSteps.h"
#include "exchange/cashbook/TCashJournalMerge.h"
#include "exchange/cashbook/tests/CashBookImportFixture.h"
#include "exchange/journal/TSiwakeWrite.h"

namespace {

// The office's data set after a full stamping against the client's cash book (see
// FixtureCashBook): entries 1 and 7 unchanged, 2 changed (LINKREC 1), 3 deleted by the
// client, 8 added on the new sub-account 7101-002, 9 added and deleted again.
class CashJournalMergeTest : public CashBookImportTest
{
protected:
    TSiwakeWrite writer;
    TSWKREC record;

    void SetUp() override
    {
        CashBookImportTest::SetUp();
        writer.SetTransaction(*ctx.Local);
    }

    bool merge() { return TCashJournalMerge(ctx, writer, record).MergeGenkinSiwake(); }

    // Live local debit lines of a description: "amount|RESERVE1|RESERVE2|LINKKEY|LINKKUB".
    QStringList live(const char* tekText)
    {
        return rows(*ctx.Local, QStringLiteral("SELECT CAST(KINGAKU AS INTEGER), RESERVE1, RESERVE2, LINKKEY, LINKKUB FROM SIWAKE "
                                               "WHERE TAISHAKU = 1 AND DELFLG = 0 AND TEKTEXT = :T ORDER BY REC"),
                    {{"T", QString::fromUtf8(tekText)}});
    }
    QString liveSwkrec(const char* tekText)
    {
        const QStringList r = rows(*ctx.Local, QStringLiteral("SELECT SWKREC FROM SIWAKE WHERE TAISHAKU = 1 AND DELFLG = 0 "
                                                              "AND TEKTEXT = :T"), {{"T", QString::fromUtf8(tekText)}});
        return r.value(0);
    }
};

} // namespace

TEST_F(CashJournalMergeTest, ClientsCashBookMergedIntoTheOffice)
{
    TCashBookMasterSteps(ctx).MoveHojoKamoku(); // brings 7101-002, which entry 8 uses

    EXPECT_TRUE(merge());

    ASSERT_EQ(numbers(), (std::vector<qint32>{11, 12}));
    EXPECT_EQ(logged[0].Kind, 2);
    EXPECT_EQ(logged[0].Message, QStringLiteral("(仕訳番号:%1 日付:2019/04/10 相手科目:消耗品費 摘要:コピー用紙 金額:5,500) "
                                                "受信データの訂正仕訳が優先されました。").arg(liveSwkrec("コピー用紙")));
    EXPECT_EQ(logged[1].Message, QStringLiteral("(仕訳番号:3 日付:2019/04/15 相手科目:旅費交通費 摘要:電車代 金額:1,200) "
                                                "受信データの削除仕訳が優先されました。"));
    // Changed: the new version keeps its link and carries the cash book's version.
    EXPECT_EQ(live("コピー用紙"), QStringList{QStringLiteral("5500|3|1|3|10")});
    // Deleted in the cash book, stamped as the deletion's.
    EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT DELFLG, RESERVE1, RESERVE2 FROM SIWAKE WHERE SWKREC = 3")),
              (QStringList{QStringLiteral("1|5|0"), QStringLiteral("1|5|0")}));
    // Added in the cash book: inserted, stamped with the received line, marked imported.
    EXPECT_EQ(live("清掃用品"), QStringList{QStringLiteral("2000|15|0||0")});
    EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT HCODE, R_KCODE, LOCALFLG, TAXCALCU, OPCODE FROM SIWAKE "
                                              "WHERE TAISHAKU = 1 AND TEKTEXT = '清掃用品'")),
              QStringList{QStringLiteral("002|1101|10|2|100000010")});
    // Unchanged, deleted before the send, never imported: as they were.
    EXPECT_EQ(live("現金売上"), QStringList{QStringLiteral("30000|1|0|1|10")});
    EXPECT_EQ(live("商品仕入"), QStringList{});
    EXPECT_EQ(live("バス代"), QStringList{});
}

TEST_F(CashJournalMergeTest, MergeScenarios)
{
    struct Case {
        const char* name;
        std::function<void()> arrange; // after the sub-accounts came in
        std::vector<qint32> numbers;
        const char* tekText;  // the entry to look at
        QStringList expected; // its live debit lines
    };
    auto local = [this](const char* sql) {
        return [this, sql] { exec(*ctx.Local, QString::fromUtf8(sql)); };
    };
    auto imported = [this] {
        merge();
        logged.clear();
    };
    const Case cases[] = {
        {"imported twice is not duplicated", imported, {}, "清掃用品", {QStringLiteral("2000|15|0||0")}},
        {"a line of a voucher imported earlier replaces that entry",
         [&] {
             imported();
             exec(*ctx.Received, QStringLiteral("UPDATE SIWAKE SET DELFLG = 0, SWKNO = 8, LINKREC = 5, KINGAKU = 2500 "
                                                  "WHERE SWKREC = 9"));
         },
         {11}, "バス代", {QStringLiteral("2500|15|5||0")}},
        {"deleted here, newer in the cash book: restored and relinked",
         local("UPDATE SIWAKE SET DELFLG = 1, LINKKEY = '', LINKKUB = 0 WHERE SWKREC = 2"), {11, 12}, "コピー用紙",
         {QStringLiteral("5500|3|1|3|10")}},
        {"not newer than the version imported last: left", local("UPDATE SIWAKE SET RESERVE2 = 1 WHERE SWKREC = 2"),
         {12}, "コピー用紙", {QStringLiteral("5000|3|1|3|10")}},
        {"deleted in both: nothing more", local("UPDATE SIWAKE SET DELFLG = 1 WHERE SWKREC = 3"), {11}, "電車代", {}},
        {"entered and deleted in the cash book, never imported: ignored", {}, {11, 12}, "バス代", {}},
        {"a bank line comes only with a LINKREC",
         [this] { exec(*ctx.Received, QStringLiteral("UPDATE SIWAKE SET LINKREC = 2 WHERE SWKREC = 6")); },
         {11, 12}, "振込仕入", {QStringLiteral("20000|0|0||0"), QStringLiteral("20000|11|2||0")}},
        {"a bank line without one stays out", {}, {11, 12}, "振込入金", {QStringLiteral("50000|0|0||0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*ctx.Local, QStringLiteral("SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("SAVEPOINT CASE_START"));
        TCashBookMasterSteps(ctx).MoveHojoKamoku(); // brings 7101-002, which entry 8 uses
        logged.clear();
        if (c.arrange)
            c.arrange();

        EXPECT_TRUE(merge());
        EXPECT_EQ(numbers(), c.numbers);
        EXPECT_EQ(live(c.tekText), c.expected);
        exec(*ctx.Local, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
    }
}

TEST_F(CashJournalMergeTest, RefusedLineLoggedWithTheChecksReason)
{
    EXPECT_FALSE(merge()); // 7101-002 is not in the office's accounts yet
    ASSERT_EQ(numbers(), (std::vector<qint32>{11, 12, -111}));
    EXPECT_EQ(logged[2].Kind, 3);
    EXPECT_EQ(logged[2].Message, QStringLiteral("(仕訳番号:-  日付:2019/05/10 相手科目:消耗品費 摘要:清掃用品 金額:2,000) "
                                                "借方の科目コードの設定が不正です。"));
}

TEST_F(CashJournalMergeTest, AuditRefusalsCountedIntoOneWarning)
{
    TCashBookMasterSteps(ctx).MoveHojoKamoku();
    TACCINF& acc = AccInf();
    acc.KANSA_LOCK = 1;
    acc.KANSA_DATE = QDate(2020, 1, 10);
    acc.KANSA_FIXDATE = QDate(2019, 12, 31);

    EXPECT_TRUE(merge());

    // The changed entry and the added one are refused; the deletion goes through.
    ASSERT_EQ(numbers(), (std::vector<qint32>{12, 13}));
    EXPECT_EQ(logged[1].Kind, 2);
    EXPECT_EQ(logged[1].Message, QStringLiteral("(仕訳番号:3 日付:2019/05/10 相手科目:消耗品費 摘要:清掃用品 金額:2,000) "
                                                "2019/12/31以前の仕訳は、監査処理が終了しているため追加・訂正・削除が行われませんでした。"));
    EXPECT_EQ(live("コピー用紙"), QStringList{QStringLiteral("5000|3|0|3|10")});
    EXPECT_EQ(live("清掃用品"), QStringList{});
}

TEST_F(CashJournalMergeTest, DatabaseErrorLoggedAndPassedOn)
{
    recvTr.Commit(); // the received statement has no transaction to run in

    EXPECT_ANY_THROW(merge());
    ASSERT_EQ(numbers(), std::vector<qint32>{-100});
    EXPECT_EQ(logged[0].Kind, 3);
    EXPECT_TRUE(logged[0].Message.startsWith(QStringLiteral("「現金仕訳の取り込み」に失敗しました。 原因: ")));
}
