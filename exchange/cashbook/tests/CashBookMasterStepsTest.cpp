/*
 * Runs the cash-book import's steps for accounts, sub-accounts and opening and cash balances on
 * the office's data and the received cash book, and checks log entries, return values and the rows
 * left in the local data. Most tests walk a table of cases: each case alters the data or the
 * settings in memory, runs one step through the shared context and compares the outcome. Where a
 * case changes rows, a savepoint set before it is rolled back after it, so the cases do not build
 * on each other. The error test instead commits its changes, which add up from case to case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "exchange/cashbook/TCashBookMasterSteps.h"
#include "exchange/cashbook/tests/CashBookImportFixture.h"
#include "platform/db/FbError.h"
#include "tools/testsupport/DmTest.h"

namespace {

class CashBookMasterStepsTest : public CashBookImportTest
{
protected:
    // An account kept under group 5685 here and under 5600 in the received data.
    void addManufacturingAccount()
    {
        // GROUPM1 is 5600 on both sides; only GROUPM0 is bound per database, so the two accounts
        // differ in that one column.
        const QString insert = QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, GROUPM1, \"USE\", HOJOSW) "
                                              "VALUES ('5601', '5601', '材料費', :G, 5600, 1, 0)");
        exec(*ctx.Local, insert, {{"G", 5685}});
        exec(*ctx.Received, insert, {{"G", 5600}});
    }
};

} // namespace

// Each case prepares both databases and the settings in memory, then expects a return value and
// the exact sequence of log numbers. The cases that return true log nothing or only the note 101.
TEST_F(CashBookMasterStepsTest, AccountCheckTable)
{
    const QString sitenDiffers = QStringLiteral(
        "(使用データ:本・支店管理を行わない ≠ 受信データ:本・支店管理を行う) 受信データの本・支店管理区分の設定内容に違いがありました。");
    const QString bumonDiffers = QStringLiteral(
        "(使用データ:部門管理を行う[全科目] ≠ 受信データ:部門管理を行う[損益]) 受信データの部門管理区分の設定内容に違いがありました。");
    const QString unused = QStringLiteral("(使用データ:7102 旅費交通費) 受信データの当科目は[使用しない]に設定されています。");
    const QString accountDiffers = QStringLiteral(
        "(使用データ:7102 旅費交通費 ≠ 受信データ:7102 旅費交通費) 受信データの科目の設定内容に違いがありました。");
    const QString missing = QStringLiteral("(使用データ:7102 名称登録なし) 科目コードが見つかりません。");
    const QString groupDiffers = QStringLiteral(
        "(使用データ:5601 材料費 ≠ 受信データ:5601 材料費) 受信データの科目の設定内容に違いがありました。");
    // A refusal logs its reason first and then -103 with one of these two texts: this one for
    // TextKind 0, the next one for TextKind 1.
    const QString masterSend = QStringLiteral("データの設定変更により科目体系に差異が発生しています。マスター送信を行って下さい。");
    const QString askSender = QStringLiteral("データ送信元の設定変更により科目体系に差異が発生しています。データ送信元にご連絡して下さい。");

    // localBumon goes into the company record in memory, not into the local database. The received
    // statements run before the local ones, and both run after the manufacturing account has been
    // added.
    struct Case {
        const char* name;
        quint8 textKind;
        int localBumon;
        std::vector<const char*> received; // statements on the received data
        std::vector<const char*> local;
        bool manufacturing; // the account that older data kept under another group
        bool ok;
        std::vector<qint32> numbers;
        std::vector<QString> messages;
    };
    // Two pairs show what decides the outcome. The same unused account 7102 passes with note 101
    // under TextKind 0 but is refused with -105 under TextKind 1. The same 5601, with 5685 here
    // and 5600 received, passes at major 5, where 5600 is mapped to 5685 before comparing, and is
    // refused at major 6.
    const Case cases[] = {
        {"same scheme", 0, 0, {}, {}, false, true, {}, {}},
        {"received manages facilities", 0, 0, {"UPDATE ACCDEF1 SET SITEN = 1"}, {}, false, false, {-106, -103},
         {sitenDiffers, masterSend}},
        {"departments differ", 0, 2, {"UPDATE ACCDEF1 SET BUMON = 1"}, {}, false, false, {-107, -103}, {bumonDiffers, masterSend}},
        {"used here, unused in the cash book", 0, 0, {"UPDATE KAMOKUMST SET \"USE\" = 0 WHERE KCODE = '7102'"}, {}, false, true,
         {101}, {unused}},
        {"the same from the sending office", 1, 0, {"UPDATE KAMOKUMST SET \"USE\" = 0 WHERE KCODE = '7102'"}, {}, false, false,
         {-105, -103}, {accountDiffers, askSender}},
        {"code missing in the received data, no local name", 0, 0, {"UPDATE KAMOKUMST SET USERCODE = '7199' WHERE KCODE = '7102'"},
         {"UPDATE KAMOKUMST SET KNAME = '  ' WHERE KCODE = '7102'"}, false, false, {-104, -103}, {missing, masterSend}},
        {"major 5 maps 5601 to 5685", 0, 0, {"UPDATE ACCVERSION SET MAJOR = 5"}, {}, true, true, {}, {}},
        {"major 6 compares its own group", 0, 0, {"UPDATE ACCVERSION SET MAJOR = 6"}, {}, true, false, {-105, -103},
         {groupDiffers, masterSend}},
    };
    // The group code map depends on the edition: for major 5 it turns 5600 into 5685 for account
    // 5601 under edition 0 but not under edition 1, so the major 5 case needs this value.
    EditionValue = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*ctx.Local, QStringLiteral("SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("SAVEPOINT CASE_START"));
        if (c.manufacturing)
            addManufacturingAccount();
        for (const char* sql : c.received)
            exec(*ctx.Received, QString::fromUtf8(sql));
        for (const char* sql : c.local)
            exec(*ctx.Local, QString::fromUtf8(sql));
        logged.clear();
        ctx.TextKind = c.textKind;
        // These values live in memory, where rolling back to a savepoint does not reach them, so
        // each case has to set them again.
        AccInf().BUMON = c.localBumon;
        AccInf().DATATYPE = 1;

        EXPECT_EQ(TCashBookMasterSteps(ctx).CheckKamokuTaikei(), c.ok);
        EXPECT_EQ(numbers(), c.numbers);
        // The second bound keeps a log that is shorter than expected from being read past its end;
        // the comparison of the numbers has already reported that failure.
        for (size_t i = 0; i < c.messages.size() && i < logged.size(); ++i)
            EXPECT_EQ(logged[i].Message, c.messages[i]);
        exec(*ctx.Local, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
    }
}

// Besides its verdict, the check leaves the received data's version in the context, where later
// steps read it. Tests that call such a step without the check set RecvMajor by hand.
TEST_F(CashBookMasterStepsTest, AccountCheckReadsTheReceivedVersion)
{
    exec(*ctx.Received, QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 10, 1, 3)"));
    TCashBookMasterSteps(ctx).CheckKamokuTaikei();
    EXPECT_EQ(ctx.RecvMajor, 10);
    EXPECT_EQ(ctx.RecvMinor1, 1);
    EXPECT_EQ(ctx.RecvMinor2, 3);
}

TEST_F(CashBookMasterStepsTest, GroupCodeMapOfOlderData)
{
    struct Case { int major; quint8 edition; int datatype; int codetype; const char* kcode; const char* expected; };
    // Group 5600 either stays or becomes 5685. With major 5 and edition 0, account 5601 is mapped
    // for kinds 1/2, 2/1 and 2/3 but not for 2/2 or 3/1. With editions 1 and 2 it is 52200 and
    // 52300 that are mapped, while 52100 and 5601 keep 5600. The major 6 row keeps its group.
    const Case cases[] = {
        {5, 0, 1, 2, "5601", "5685"},
        {5, 0, 2, 1, "5601", "5685"},
        {5, 0, 2, 3, "5601", "5685"},
        {5, 0, 2, 2, "5601", "5600"},
        {5, 0, 3, 1, "5601", "5600"},
        {5, 0, 1, 1, "52100", "5600"},
        {5, 1, 1, 2, "52200", "5685"},
        {5, 2, 2, 1, "52300", "5685"},
        {5, 1, 2, 3, "52100", "5600"},
        {5, 1, 1, 1, "5601", "5600"},
        {6, 0, 1, 1, "5601", "5600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << " edition " << int(c.edition) << " kind " << c.datatype << "/"
                                        << c.codetype << " " << c.kcode);
        ctx.RecvMajor = c.major;
        EditionValue = c.edition;
        AccInf().DATATYPE = c.datatype;
        AccInf().CODETYPE = c.codetype;
        EXPECT_EQ(TCashBookMasterSteps(ctx).MapGroupCode(QStringLiteral("5600"), QLatin1String(c.kcode)),
                  QLatin1String(c.expected));
    }
    // No database rollback restores this value, so it is put back here whichever case ran last.
    EditionValue = 0;
}

TEST_F(CashBookMasterStepsTest, SubAccountsInsertedOrUpdatedTheirBpflgKept)
{
    // The step must leave this setting as it found it; the last query of the test reads it again
    // and expects 1.
    exec(*ctx.Local, QStringLiteral("UPDATE ACCDEF1 SET HOJO_INS_MODE = 1"));
    // Without a balance row of its own, 7101-001 shows whether the procedure ran for it.
    exec(*ctx.Local, QStringLiteral("DELETE FROM KAMOKU_SZ WHERE KCODE = '7101' AND HCODE = '001'"));

    TCashBookMasterSteps(ctx).MoveHojoKamoku();

    EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT HCODE, HNAME, HKANA, BPFLG, OPCODE FROM HOJOMST "
                                              "WHERE KCODE = '7101' AND HCODE <> ' ' ORDER BY HCODE")),
              (QStringList{QStringLiteral("001|事務用品費|ｼﾞﾑﾖｳﾋﾝﾋ|0|100000010"),
                           QStringLiteral("002|清掃用品|ｾｲｿｳﾖｳﾋﾝ|1|100000010")}));
    // Only the inserted 002 has gained a balance row. 001 existed before and was merely updated,
    // so the row deleted above stays absent; the first line is the account's own row with a blank
    // sub-account code.
    EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT SCODE, HCODE, BCODE FROM KAMOKU_SZ WHERE KCODE = '7101' ORDER BY HCODE")),
              (QStringList{QStringLiteral("01| | "), QStringLiteral("01|002| ")}));
    EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT HOJO_INS_MODE FROM ACCDEF1")), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(logged.empty());
}

TEST_F(CashBookMasterStepsTest, OpeningBalancesOnlyIntoExistingRows)
{
    struct Case { const char* name; int major; qint64 expectedYen; };
    const Case cases[] = {
        {"current data: the tax-included and tax-excluded columns", 10, 250000},
        {"data below 6: the old opening column for both", 5, 90000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(*ctx.Local, QStringLiteral("SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("SAVEPOINT CASE_START"));
        // The old and the new columns get different amounts, so the result tells which one was
        // read: 250000 for major 10, 90000 for major 5.
        exec(*ctx.Received, QStringLiteral("UPDATE KAMOKU_SZ SET KISHU_KOMI = 250000, KISHU_NUKI = 250000, KAISIZAN = 90000 "
                                           "WHERE KCODE = '1101'"));
        // A facility the open data set does not keep.
        exec(*ctx.Received, QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN, KISHU_KOMI, KISHU_NUKI) "
                                           "VALUES ('02', '1101', ' ', ' ', 5, 5, 5)"));
        ctx.RecvMajor = c.major;

        TCashBookMasterSteps(ctx).MoveKaisiZandaka();

        const QString yen = QString::number(c.expectedYen);
        // The query does not filter on SCODE, so a row inserted for facility 02 would appear as a
        // second line and fail the test. KAISIZAN is expected to be 0 in both cases, even when the
        // amount came from the received KAISIZAN.
        EXPECT_EQ(rows(*ctx.Local, QStringLiteral("SELECT SCODE, CAST(KAISIZAN AS INTEGER), CAST(KISHU_KOMI AS INTEGER), "
                                                  "CAST(KISHU_NUKI AS INTEGER) FROM KAMOKU_SZ WHERE KCODE = '1101'")),
                  QStringList{QStringLiteral("01|0|%1|%1").arg(yen)});
        exec(*ctx.Local, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
        exec(*ctx.Received, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
    }
}

TEST_F(CashBookMasterStepsTest, CashBalancesCompared)
{
    // The office's cash stands at 135,800 yen, the cash book's at 134,500.
    struct Case { const char* name; int taxdefuh; const char* localAdjust; bool warned; };
    // The gap is 135,800 - 134,500 = 1,300. Taking off 1,300 makes the balances equal, 1,400
    // leaves the office at 134,400, and 1,299.9999 leaves 134,500.0001. A warning is due in either
    // direction and for the smallest of these differences. In the last case the lump-sum tax of
    // 1,300 closes the gap once TAXDEFUH is 1.
    const Case cases[] = {
        {"cash book changed since the send", 0, nullptr, true},
        {"equal", 0, "UPDATE KAMOKU_MS SET KAR_NUK = KAR_NUK - 1300 WHERE KCODE = '1101' AND MNUM = 1", false},
        {"the office's cash below the cash book's", 0,
         "UPDATE KAMOKU_MS SET KAR_NUK = KAR_NUK - 1400 WHERE KCODE = '1101' AND MNUM = 1", true},
        {"a ten-thousandth apart", 0, "UPDATE KAMOKU_MS SET KAR_NUK = KAR_NUK - 1299.9999 WHERE KCODE = '1101' AND MNUM = 1", true},
        {"equal without tax, lump-sum tax taken off", 1,
         "UPDATE KAMOKU_MS SET KAR_IKKATSU = 1300 WHERE KCODE = '1101' AND MNUM = 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the local side needs a savepoint, as no case changes the received data.
        exec(*ctx.Local, QStringLiteral("SAVEPOINT CASE_START"));
        if (c.localAdjust)
            exec(*ctx.Local, QString::fromUtf8(c.localAdjust));
        AccInf().TAXDEFUH = c.taxdefuh;
        ctx.RecvMajor = 10;
        logged.clear();

        TCashBookMasterSteps(ctx).CompareGenkinZandaka();

        if (c.warned) {
            // ASSERT ends the test on a mismatch, so logged[0] is read only when the entry exists.
            ASSERT_EQ(numbers(), std::vector<qint32>{201});
            EXPECT_EQ(logged[0].Kind, 2);
            EXPECT_EQ(logged[0].Message, QStringLiteral("本データと出納帳データの間で現金残高の違いが発生しました。"
                                                        "前回のデータ送信後に現金取引の追加・訂正を行っていると残高の違いは発生します。"));
        } else {
            EXPECT_TRUE(logged.empty());
        }
        exec(*ctx.Local, QStringLiteral("ROLLBACK TO SAVEPOINT CASE_START"));
    }
}

// A step that meets a database error must do two things: log a single -100 entry that begins with
// its own text, and let the exception reach the caller.
TEST_F(CashBookMasterStepsTest, DatabaseErrorsLoggedWithTheStepsTextAndPassedOn)
{
    // The received database lacks what each step reads.
    struct Case
    {
        const char* name;
        const char* relation;
        const char* column; // the column dropped, or null for the whole table
        std::function<void(TCashBookMasterSteps&)> step;
        const char* text;
    };
    const Case cases[] = {
        {"account check", "ACCVERSION", nullptr, [](TCashBookMasterSteps& s) { s.CheckKamokuTaikei(); },
         "「科目体系の整合チェック」に失敗しました。 原因: "},
        {"sub-accounts", "HOJOMST", "HKANA", [](TCashBookMasterSteps& s) { s.MoveHojoKamoku(); },
         "「補助科目の取り込み」に失敗しました。 原因: "},
        {"opening balances", "KAMOKU_SZ", "KISHU_NUKI", [](TCashBookMasterSteps& s) { s.MoveKaisiZandaka(); },
         "「現金科目の開始残高の取り込み」に失敗しました。 原因: "},
        {"cash balance", "KAMOKU_MS", "KAR_TAX", [](TCashBookMasterSteps& s) { s.CompareGenkinZandaka(); },
         "「科目残高の比較」に失敗しました。 原因: "},
    };
    // Ends the transaction begun in SetUp, because the loop needs one for each schema change. The
    // commits touch only this test's own copy of the received file.
    recvTr.Commit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString relation = QLatin1String(c.relation);
        // A null column becomes an empty string here, which stands for the whole table.
        const QString column = QLatin1String(c.column);
        // What uses the table or column goes first, as the engine refuses to drop it otherwise.
        for (const QString& drop : DmTest::dependentDrops(recvTr, relation, column)) {
            recvTr.StartTransaction();
            exec(recvTr, drop);
            recvTr.Commit();
        }
        recvTr.StartTransaction();
        exec(recvTr, c.column ? QStringLiteral("ALTER TABLE %1 DROP %2").arg(relation, column)
                              : QStringLiteral("DROP TABLE %1").arg(relation));
        // Firebird carries out schema changes at commit, so the step has to run in a new
        // transaction to meet the altered table.
        recvTr.Commit();
        recvTr.StartTransaction();
        logged.clear();
        // The opening balance case depends on this: below major 6 the step takes the old opening
        // column, not the dropped KISHU_NUKI. The check cannot supply the version, since its table
        // is gone after the first case.
        ctx.RecvMajor = 10;
        // The case's function takes a non-const reference, so the object needs a name; a temporary
        // would not bind.
        TCashBookMasterSteps steps(ctx);
        EXPECT_THROW(c.step(steps), FbError);
        ASSERT_EQ(numbers(), std::vector<qint32>{-100});
        EXPECT_EQ(logged[0].Kind, 3);
        EXPECT_TRUE(logged[0].Message.startsWith(QString::fromUtf8(c.text))) << logged[0].Message.toStdString();
        // The cause follows the fixed text. Only its presence is tested, not its wording.
        EXPECT_GT(logged[0].Message.size(), QString::fromUtf8(c.text).size());
        recvTr.Rollback();
    }
    // Gives the fixture back a started transaction, as SetUp left it; TearDown rolls it back.
    recvTr.StartTransaction();
}
