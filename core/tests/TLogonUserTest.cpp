// The log-on's data routines: LOGONUSERTEST's answer and the operator's row.
#include "core/TLogonUser.h"

#include "platform/db/FbError.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

class TLogonUserTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                            "VALUES (10000, 11, '佐藤花子', 9, 'secret', 1, 1)"));
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                            "VALUES (10000, 12, '鈴木一郎', 1, 'other', 0, 0)"));
    }
};

TEST_F(TLogonUserTest, AnswerOfTheProcedure)
{
    struct Case { const char* name; int opCode; const char* password; int num, loginCode, jobLevel; int logons; };
    const Case cases[] = {
        {"wrong password", 11, "Secret", -1, 0, 0, 0},
        {"unknown operator", 99, "secret", -1, 0, 0, 0},
        {"right password logs on", 11, "secret", 1, 11, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLogonAnswer a =
            TLogonUser::Test(QStringLiteral("PC01"), 10000, c.opCode, 2, QString::fromUtf8(c.password));
        EXPECT_EQ(a.NUM, c.num);
        EXPECT_EQ(a.LOGINCODE, c.loginCode);
        EXPECT_EQ(a.JOBLEVEL, c.jobLevel);
        EXPECT_FALSE(d->IBTransactionDEF.InTransaction()); // committed
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), QString::number(c.logons));
    }
}

TEST_F(TLogonUserTest, FailureRollsBackAndPassesOn)
{
    d->IBDatabaseDEF.Close();
    EXPECT_THROW(TLogonUser::Test(QStringLiteral("PC01"), 10000, 11, 2, QStringLiteral("secret")), FbError);
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
    EXPECT_TRUE(messages.shown.empty()); // the caller reports it
}

TEST_F(TLogonUserTest, OperatorRow)
{
    struct Case { const char* name; int loginCode; const char* opName; bool jimusho, myNumberAdm; };
    const Case cases[] = {
        {"office operator with number administration", 11, "佐藤花子", true, true},
        {"ordinary operator", 12, "鈴木一郎", false, false},
        {"no row: empty and false", 13, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLogonOperator op = TLogonUser::ReadOperator(10000, c.loginCode);
        EXPECT_EQ(op.OPNAME, QString::fromUtf8(c.opName));
        EXPECT_EQ(op.JIMUSHO, c.jimusho);
        EXPECT_EQ(op.MYNUMBER_ADM, c.myNumberAdm);
        EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// A read that fails shows no box: both failures are logged and the values stay empty.
TEST_F(TLogonUserTest, FailedOperatorReadIsLoggedWithoutABox)
{
    d->IBDatabaseDEF.Close();
    const TLogonOperator op = TLogonUser::ReadOperator(10000, 11);
    EXPECT_TRUE(op.OPNAME.isEmpty());
    EXPECT_FALSE(op.JIMUSHO);
    EXPECT_FALSE(op.MYNUMBER_ADM);
    EXPECT_TRUE(messages.shown.empty());
    const QStringList log = logLines(logFile("log"));
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TLogonUser.ReadOperator ")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TLogonUser.ReadOperator ")));
}

} // namespace
