// The accounting database steps 1.0.0 to 1.0.5 run by the real isql on embedded
// databases: what each step leaves, the closing-balance check that 1.0.2 makes in the
// program, and the statements chosen by the company record.
#include <functional>

#include <QFile>
#include <QStringList>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/steps/ClosingBalanceCheck.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "tools/fixture/Fixture.h"

namespace {

class AccountingSteps100Test : public AccountingDataSetTest
{
protected:
    // The registered procedure of a step.
    std::function<int()> stepProc(int major, int minor1, int minor2)
    {
        for (const TDbUpdateListRec& s : box.AccountingList)
            if (s.Major == major && s.Minor1 == minor1 && s.Minor2 == minor2)
                return s.Proc;
        return {};
    }

    QString totalNames()
    {
        return accColumn(QStringLiteral("SELECT REC || '|' || VERSION || '|' || KGROUP || '|' || KESKUBUN || '|' || "
                                        "ARRAYNUM || '|' || KOUMOKU || '|' || PLUSNAME || '|' || MINUSNAME || '|' || "
                                        "MODIFY || '|' || LAYOUT_TEXT || '|' || LAYOUT_MAX || '|' || LAYOUT_USE || '|' || "
                                        "KESSAN_TEXT || '|' || KESSAN_USE FROM ACCTOTALNAME ORDER BY REC"))
            .join(QLatin1Char('\n'));
    }

    TDbUpdateBox box;
};

FixtureCompany individual(int codeType)
{
    FixtureCompany c = FixtureCompany::Individual();
    c.codeType = codeType;
    return c;
}

FixtureCompany medical(int codeType)
{
    FixtureCompany c = FixtureCompany::Medical();
    c.codeType = codeType;
    return c;
}

} // namespace

TEST(ClosingBalanceCheck, PeriodBeforeTheStartMonth)
{
    const int expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        ASSERT_TRUE(PeriodBeforeStart(month).has_value());
        EXPECT_EQ(*PeriodBeforeStart(month), expected[month - 1]);
    }
    for (int month : {0, 13, -1})
        EXPECT_FALSE(PeriodBeforeStart(month).has_value()) << month;
}

// The total items a data set of each kind starts with: which set, the rows that use a
// name for a negative amount (MODIFY 1), and some whole rows as the tables give them.
TEST_F(AccountingSteps100Test, Step105LoadsTheTotalItemsOfTheDataKind)
{
    struct Case { const char* name; FixtureCompany company; const char* count; const char* negativeNames; QStringList rows; };
    const Case cases[] = {
        {"corporation", FixtureCompany::Corporation(), "38",
         "29:5900:売上総損失 31:6200:営業損失 34:7300:経常損失 37:8290:税引前当期純損失 38:8400:当期純損失",
         {QStringLiteral("1|1|1180|2|2|当座資産|当座資産合計||0|当座資産|8|1||0"),
          QStringLiteral("18|1|3580|0|24|評価換算差額等|評価・換算差額等合計||0|評価差額|8|1|評価・換算差額等|1"),
          QStringLiteral("19|1|3680|1|25|新株予約権|新株予約権合計||0||0|1|新株予約権|1"),
          QStringLiteral("38|1|8400|0|45|当期純利益|当期純利益|当期純損失|1||0|1||0")}},
        {"general sole proprietor", individual(1), "31", "25:5900:売上総損失 27:6200:営業損失 30:7300:経常損失",
         {QStringLiteral("15|1|3480|0|23|青色申告特別控除前|青申特別控除前所得||0||0|1||0"),
          QStringLiteral("19|1|5250|0|29|当期製造原価|当期製造原価||0|当期製造原価|0|0||0"),
          QStringLiteral("31|1|8400|0|45|青色申告特別控除前|青申特別控除前所得||0||0|1||0")}},
        {"real-estate sole proprietor", individual(2), "24", "20:6200:営業損失 23:7300:経常損失",
         {QStringLiteral("3|1|1380|0|4|その他流動資産計|その他流動資産計||0|その他流動資産|14|1||0"),
          QStringLiteral("19|1|6180|0|37|販売費一般管理費|販売費・一般管理費||0|販売費・一般管理費|18|1||0"),
          QStringLiteral("24|1|8400|0|45|青色申告特別控除前|青申特別控除前所得||0||0|1||0")}},
        {"clinic", individual(3), "0", "", {}},
        {"agriculture", individual(4), "0", "", {}},
        {"medical corporation", medical(1), "0", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useBaseDataSet(c.company);
        // An earlier table with rows of its own: the step replaces it whole.
        accExec(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('1180', '旧名称')"));
        accExec(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('9999', '旧名称')"));
        ASSERT_EQ(stepProc(1, 0, 5)(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dataVersion(), QStringLiteral("1.0.5"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM ACCTOTALNAME")), QLatin1String(c.count));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM ACCTOTALNAME WHERE VERSION <> 1 OR PLUSNAME = '旧名称'")),
                  QStringLiteral("0"));
        EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || KGROUP || ':' || MINUSNAME FROM ACCTOTALNAME "
                                           "WHERE MODIFY = 1 ORDER BY REC")).join(QLatin1Char(' ')),
                  QString::fromUtf8(c.negativeNames));
        const QStringList all = totalNames().split(QLatin1Char('\n'));
        for (const QString& row : c.rows)
            EXPECT_TRUE(all.contains(row)) << row.toStdString();
    }
}

TEST_F(AccountingSteps100Test, Step105LinksHeadingsAndRecreatesTheMenuPlaces)
{
    useBaseDataSet(FixtureCompany::Corporation());
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (3, 0, 3, '雑費')"));
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (4, 1, 4, '交通')"));
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (5, 0, 5, '通信')"));
    accExec(QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (200, 2, 0)"));
    ASSERT_EQ(stepProc(1, 0, 5)(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();

    // Only the headings without a link point to themselves; 4 keeps its link to 1.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || CREC FROM ORGDIC_1 ORDER BY REC")),
              QStringList({QStringLiteral("1:1"), QStringLiteral("2:2"), QStringLiteral("3:3"), QStringLiteral("4:1"),
                           QStringLiteral("5:5")}));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ONE_TIME_PROC'")),
              QStringLiteral("0"));

    // The menu places in their new layout, empty, with their defaults.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                       "WHERE RDB$RELATION_NAME = 'JOBCONTROL' ORDER BY RDB$FIELD_POSITION")),
              QStringList({QStringLiteral("REC"), QStringLiteral("LEVELNO"), QStringLiteral("PAGENO"),
                           QStringLiteral("MENUNO")}));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM JOBCONTROL")), QStringLiteral("0"));
    accExec(QStringLiteral("INSERT INTO JOBCONTROL (REC) VALUES (1)"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT LEVELNO || '/' || PAGENO || '/' || MENUNO FROM JOBCONTROL")),
              QStringLiteral("1/0/0"));
    // The key has no generator behind it.
    EXPECT_THROW(accExec(QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO) VALUES (200)")), std::exception);
}

TEST_F(AccountingSteps100Test, Step105OnADatabaseThatCannotBeOpenedStopsTheStep)
{
    useStubIsql("SQL> \n", 0);
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    EXPECT_EQ(stepProc(1, 0, 5)(), 16);
    EXPECT_TRUE(stubFile("args").isEmpty()) << "isql never started";
    EXPECT_FALSE(messages.texts().isEmpty()) << "the data module said why";
}

// The whole-company rows are cleared before the body only where head and branches are
// managed; the script is read from a stand-in isql.
TEST_F(AccountingSteps100Test, Step103ClearsTheWholeCompanyRowsOnlyWithHeadAndBranches)
{
    const QString clearing = QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=0,ZEIGAKU=0\r\nWHERE SCODE=' ';\r\n"
                                            "UPDATE KAMOKU_SZ SET KAKOZAN=0\r\nWHERE SCODE=' ';\r\n"
                                            "UPDATE KAMOKU_MS SET BYOSAN=0\r\nWHERE SCODE=' ';\r\nCOMMIT;\r\n");
    for (int siten : {0, 1}) {
        SCOPED_TRACE(siten);
        useBaseDataSet(FixtureCompany::Corporation());
        accExec(QStringLiteral("UPDATE ACCDEF1 SET SITEN = :S"), {{"S", siten}});
        useStubIsql("SQL> \n", 0);
        stepProc(1, 0, 3)(); // the stub stamps nothing: the result is a failure
        const QString script = stubScript();
        const int at = script.indexOf(clearing);
        if (siten == 1) {
            ASSERT_GE(at, 0);
            EXPECT_LT(at, script.indexOf(QStringLiteral("SET TERM ^ ;"))) << "the clearing comes first";
        } else {
            EXPECT_EQ(at, -1);
            EXPECT_FALSE(script.contains(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=0")));
        }
        EXPECT_FALSE(script.contains(QStringLiteral("SET NAMES")));
    }
}
