// The operator list of a group and the list of logged-on operators.
#include "core/TLoginUserListOnDef.h"
#include "core/TUserList.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"

namespace {

// The helpers below each commit a transaction of their own before they return, so the rows are
// already stored when a list under test starts to read.
class OperatorListsTest : public DmTest
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because it provides d. A failed connection here is a fatal
        // failure in SetUp, and the test body is then not run.
        DmTest::SetUp();
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }
    // The fixture has operator 10 of group 10000; these join it.
    void addOperator(int group, int code, const QString& name, int level, int jimusho, int admin)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, JIMUSHO, MYNUMBER_ADM) "
                                     "VALUES (:G, :C, :N, :L, :J, :A)"));
        q.Bind({{"G", group}, {"C", code}, {"N", name}, {"L", level}, {"J", jimusho}, {"A", admin}});
        q.ExecQuery();
        tr.Commit();
    }
    void addLogon(int group, int code, const QString& pc)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery q(tr, QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE, GROUPID, OPERATORCODE, PCNAME) "
                                     "VALUES (:O, :G, :C, :P)"));
        // OPCODE joins group and operator code in one number: group 10000 with code 20 gives 10000
        // * 10000 + 20 = 100000020. The caller is passed to TLoginUserListOnDef::Execute in the
        // same form, so both must be built alike. Two logons of one operator share this number and
        // differ only in PCNAME.
        q.Bind({{"O", group * 10000 + code}, {"G", group}, {"C", code}, {"P", pc}});
        q.ExecQuery();
        tr.Commit();
    }
    void execute(const QString& sql)
    {
        FbTransactionGuard tr(d->IBTransactionDEF);
        FbQuery(tr, sql).ExecQuery();
        tr.Commit();
    }
};

TEST_F(OperatorListsTest, GroupOperatorsFromCodeTenWithTheFirstEntry)
{
    addOperator(10000, 5, QStringLiteral("保守用"), 9, 0, 0);      // below 10: never listed
    addOperator(10000, 20, QStringLiteral("髙橋花子"), 2, 1, 1);
    addOperator(20000, 30, QStringLiteral("他グループ"), 1, 0, 0);
    TUserList list;
    list.TopCaption = QStringLiteral("選択なし");
    list.GroupId = 10000;
    list.Execute();

    ASSERT_EQ(list.Count, 3);
    // TopCaption adds a line of its own at index 0, so the operators start at index 1. Code 5 is
    // missing because it is below 10, and code 30 because it belongs to group 20000.
    EXPECT_EQ(list.Lines, (QStringList{QStringLiteral("選択なし"), QStringLiteral("10:山田太郎"), QStringLiteral("20:髙橋花子")}));
    // The caption entry has a record too: code 0 and level 9, with the group that was asked for.
    EXPECT_EQ(list.Items[0].OPCODE, 0);
    EXPECT_EQ(list.Items[0].JOBLEVEL, 9);
    EXPECT_EQ(list.Items[0].GROUPID, 10000);
    const TUserListRec& hanako = list.Items[2];
    // NAME is the name of the job level, not of the operator: level 2 given above reads back as
    // this text, while the operator's own name is in OPNAME.
    EXPECT_EQ(hanako.NAME, QStringLiteral("レベル２"));
    EXPECT_TRUE(hanako.JIMUSHO);
    EXPECT_TRUE(hanako.MYNUMBER_ADM);
    EXPECT_FALSE(hanako.KANSA);
    EXPECT_FALSE(list.Items[1].MYNUMBER_ADM);

    EXPECT_EQ(list.GetOpCode(0), 0);   // the first entry's line has no code
    EXPECT_EQ(list.GetOpCode(2), 20);
    // An index outside the list gives 0 and does not raise an error. The caption line gives 0 as
    // well, so the code alone does not tell the two apart.
    EXPECT_EQ(list.GetOpCode(3), 0);
    EXPECT_EQ(list.GetOpCode(-1), 0);
    EXPECT_EQ(list.IndexOfOpCode(0), 0);
    EXPECT_EQ(list.IndexOfOpCode(20), 2);
    // Operator 5 is in the table but was not listed, so the search gives -1. Searching for 0 finds
    // the caption entry instead, which is why 0 is a valid index above.
    EXPECT_EQ(list.IndexOfOpCode(5), -1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OperatorListsTest, ListsNeverCarryPasswords)
{
    // Both password columns are filled first; otherwise an empty PASWORD in the list would prove
    // nothing.
    execute(QStringLiteral("UPDATE OPERATOR SET PASWORD='secret1', DATAPAS='secret2'"));
    TUserList list;
    list.GroupId = 10000;
    list.Execute();
    ASSERT_EQ(list.Count, 1);
    EXPECT_EQ(list.Items[0].OPNAME, QStringLiteral("山田太郎"));
    EXPECT_TRUE(list.Items[0].PASWORD.isEmpty());
}

TEST_F(OperatorListsTest, GroupWithOnlyLowCodesGivesTheFirstEntryAlone)
{
    addOperator(30000, 1, QStringLiteral("管理"), 9, 0, 0);
    TUserList list;
    list.GroupId = 30000;
    list.Execute();
    // Without a caption and without a code of 10 or more the list is empty, and that counts as a
    // normal result.
    EXPECT_EQ(list.Count, 0);
    list.TopCaption = QStringLiteral("選択なし");
    list.Execute(); // a second load starts afresh
    EXPECT_EQ(list.Lines, QStringList{QStringLiteral("選択なし")});
}

TEST_F(OperatorListsTest, OlderDatabaseWithoutAdministratorColumn)
{
    addOperator(10000, 20, QStringLiteral("髙橋花子"), 2, 0, 1);
    // The operator was stored with the flag set to 1 before the column goes, so the false values
    // below come from the missing column and not from the data.
    execute(QStringLiteral("ALTER TABLE OPERATOR DROP MYNUMBER_ADM"));
    TUserList list;
    list.GroupId = 10000;
    list.Execute();
    ASSERT_EQ(list.Count, 2);
    EXPECT_FALSE(list.Items[0].MYNUMBER_ADM);
    EXPECT_FALSE(list.Items[1].MYNUMBER_ADM);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(OperatorListsTest, ListOnTheGivenTransactionLeavesItOpen)
{
    FbTransaction own(d->IBDatabaseDEF);
    own.StartTransaction();
    TUserList list;
    list.GroupId = 10000;
    // The list now reads on the caller's transaction. It must neither commit nor roll it back;
    // ending it stays with the caller, as the Commit below does.
    list.SetTransaction(&own, 0);
    list.Execute();
    EXPECT_EQ(list.Count, 1);
    EXPECT_TRUE(own.InTransaction());
    own.Commit();
}

TEST_F(OperatorListsTest, FailedLoadIsReportedOnce)
{
    // The level names are needed for the load, so dropping their table makes it fail after the
    // caption entry has been made.
    execute(QStringLiteral("DROP TABLE LEVELNAME"));
    TUserList list;
    list.TopCaption = QStringLiteral("選択なし");
    list.GroupId = 10000;
    list.Execute();
    EXPECT_EQ(list.Count, 1); // what was made before the failure
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("ユーザーリストの取得に失敗しました。")));
}

TEST_F(OperatorListsTest, LoggedOnOperatorsWithoutOrWithTheCaller)
{
    addOperator(10000, 20, QStringLiteral("髙橋花子"), 2, 0, 0);
    addLogon(10000, 10, QStringLiteral("PC01"));  // the caller
    addLogon(10000, 20, QStringLiteral("PC03"));
    addLogon(10000, 20, QStringLiteral("PC02"));  // one operator on two computers
    addLogon(20000, 10, QStringLiteral("PC09"));  // another group

    TLoginUserListOnDef others;
    // Of the four logons, the one of group 20000 is left out by its group and the caller by the
    // joined number, which leaves the two of operator 20.
    others.Execute(10000, 10000 * 10000 + 10, false);
    ASSERT_EQ(others.Count, 2);
    // There is one line for each logon, not for each operator, so the same text appears twice.
    EXPECT_EQ(others.Lines, (QStringList{QStringLiteral("20:髙橋花子"), QStringLiteral("20:髙橋花子")}));
    EXPECT_EQ(others.GetOpCode(1), 20);
    EXPECT_EQ(others.GetName(0), QStringLiteral("髙橋花子"));
    EXPECT_EQ(others.GetOpCode(2), 0);
    EXPECT_EQ(others.GetName(-1), QString());
    EXPECT_EQ(others.OpCode, 10000 * 10000 + 10);

    TLoginUserListOnDef all;
    all.Execute(10000, 10000 * 10000 + 10, true);
    ASSERT_EQ(all.Count, 3);
    EXPECT_EQ(all.Items[0].OPERATORCODE, 10);
    EXPECT_EQ(all.Items[0].PCNAME, QStringLiteral("PC01"));
    // Execute reads on the shared IBTransactionDEF and has to end it, or the next user of that
    // transaction would find it still open.
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
}

TEST_F(OperatorListsTest, LoggedOnListFailureIsReportedAndPassedOn)
{
    d->IBDatabaseDEF.Close();
    TLoginUserListOnDef list;
    // Unlike TUserList, which only reports a failed load, this list shows the message and also
    // lets the FbError through, so callers have to be ready for it.
    EXPECT_THROW(list.Execute(10000, 100000010, false), FbError);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(QStringLiteral("ログインユーザーリストの取得に失敗しました。")));
    EXPECT_FALSE(d->IBTransactionDEF.InTransaction());
}

} // namespace
