// The log-on's data routines: LOGONUSERTEST's answer and the operator's row.
#include "core/TLogonUser.h"

#include "platform/db/FbError.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// Calls the static log-on routines on a system database and reads back what they return and leave
// behind. SetUp gives group 10000 two operators, 11 and 12, which the tests look up by code. Two
// tests close IBDatabaseDEF first: Test then throws to its caller, while ReadOperator logs and
// returns empty values. The password test is one sequence on shared rows, so its steps depend on
// the password left by the step before.
class TLogonUserTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        // Operator 11 has both flags at 1 and operator 12 both at 0, so a flag read as a constant
        // fails for one of them in OperatorRow.
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                            "VALUES (10000, 11, '佐藤花子', 9, 'secret', 1, 1)"));
        exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD, JIMUSHO, MYNUMBER_ADM) "
                            "VALUES (10000, 12, '鈴木一郎', 1, 'other', 0, 0)"));
    }
};

TEST_F(TLogonUserTest, AnswerOfTheProcedure)
{
    // logons is the running total of LOGONUSERLIST rows, which nothing clears between cases. The
    // one successful log-on therefore stands last; placed earlier, it would break the zeros after
    // it.
    struct Case { const char* name; int opCode; const char* password; int num, loginCode, jobLevel; int logons; };
    // "Secret" differs from the stored password only in letter case. "secret😀" would match if the
    // character that cannot be stored were simply dropped, so it has to be refused as a whole.
    const Case cases[] = {
        {"wrong password", 11, "Secret", -1, 0, 0, 0},
        {"unknown operator", 99, "secret", -1, 0, 0, 0},
        {"password with an emoji Shift_JIS cannot store", 11, "secret😀", -1, 0, 0, 0},
        {"password in Hangul", 11, "한", -1, 0, 0, 0},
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
    // With the connection closed the call cannot reach the procedure. The error must come out as
    // FbError, with no transaction left open behind it.
    d->IBDatabaseDEF.Close();
    EXPECT_THROW(TLogonUser::Test(QStringLiteral("PC01"), 10000, 11, 2, QStringLiteral("secret")), FbError);
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
    EXPECT_TRUE(messages.shown.empty()); // the caller reports it
}

TEST_F(TLogonUserTest, OperatorRow)
{
    // Code 13 has no OPERATOR row; its expected values are those of an answer that was never
    // filled, not an error.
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
    // Two failures at two lines each make four, with the Error= line second in each pair, hence
    // indexes 1 and 3. The assertion ends the test before a shorter log is indexed.
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("Error=TLogonUser.ReadOperator ")));
    EXPECT_TRUE(log[3].startsWith(QStringLiteral("Error=TLogonUser.ReadOperator ")));
}

// The fixed operator's password of the other run modes is only ever compared inside the
// database; a stored one never changes without it.
TEST_F(TLogonUserTest, PasswordOfTheFixedOperator)
{
    const QString pc = QStringLiteral("PC01");
    const auto passwordIs = [&](int opCode, const char* password) {
        return TLogonUser::PasswordMatches(pc, 10000, opCode, QString::fromUtf8(password));
    };
    EXPECT_FALSE(TLogonUser::PasswordStored(10000, 2));

    // No row: the first password adds the system user.
    EXPECT_TRUE(TLogonUser::StorePassword(pc, 10000, 2, QString(), QStringLiteral("abc123")));
    // In SQL a NULL operand makes the whole concatenation NULL, so this also shows that DATAPAS,
    // the gap between the two slashes, is an empty string and not NULL.
    EXPECT_EQ(column(QStringLiteral("SELECT OPNAME || '/' || JOBLEVEL || '/' || DATAPAS || '/' || JIMUSHO || '/' || KANSA "
                                    "FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 2")),
              QStringList{QStringLiteral("システムユーザー/9//0/0")});
    EXPECT_TRUE(TLogonUser::PasswordStored(10000, 2));
    EXPECT_TRUE(passwordIs(2, "abc123"));
    EXPECT_FALSE(passwordIs(2, "ABC123"));
    EXPECT_FALSE(passwordIs(2, "abc123😀"));

    // after is the password that must match once the case has run. The cases share operator 2's
    // row, so the change to "x1" comes last; the refused ones before it still expect "abc123".
    struct Case { const char* name; const char* current; const char* next; bool stored; const char* after; };
    const Case cases[] = {
        {"no current password", "", "x1", false, "abc123"},
        {"wrong current password", "abc124", "x1", false, "abc123"},
        {"current in other letter case", "ABC123", "x1", false, "abc123"},
        {"current with a character Shift_JIS cannot store", "abc123😀", "x1", false, "abc123"},
        {"right current password", "abc123", "x1", true, "x1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TLogonUser::StorePassword(pc, 10000, 2, QString::fromUtf8(c.current), QString::fromUtf8(c.next)),
                  c.stored);
        EXPECT_TRUE(passwordIs(2, c.after));
        EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
    }
    // The checks recorded no log-on.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")), QStringLiteral("0"));

    // A row without a password takes one without a current password.
    exec(QStringLiteral("UPDATE OR INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) "
                        "VALUES (10000, 1, 'x', 5, '') MATCHING (GROUPID, OPCODE)"));
    // The row exists here, so a row alone does not count as a stored password; its PASWORD must
    // not be empty.
    EXPECT_FALSE(TLogonUser::PasswordStored(10000, 1));
    EXPECT_TRUE(TLogonUser::StorePassword(pc, 10000, 1, QString(), QStringLiteral("one")));
    // Level 5 comes from the statement above; a row added by StorePassword would have 9, as
    // operator 2's did.
    EXPECT_EQ(value(QStringLiteral("SELECT JOBLEVEL FROM OPERATOR WHERE GROUPID = 10000 AND OPCODE = 1")),
              QStringLiteral("5")); // an existing row keeps its values
    EXPECT_TRUE(passwordIs(1, "one"));
    // Codes below 10 other than the two fixed operators never pass the procedure.
    exec(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, PASWORD) VALUES (10000, 3, 'x', 9, 'three')"));
    // "three" is exactly what the row stores, so the refusal comes from the code and not from the
    // password.
    EXPECT_FALSE(passwordIs(3, "three"));
}

} // namespace
