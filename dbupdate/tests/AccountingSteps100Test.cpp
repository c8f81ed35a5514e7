// The accounting database steps 1.0.0 to 1.0.5 run by the real isql on embedded
// databases: what each step leaves, the closing-balance check that 1.0.2 makes in the
// program, and the statements chosen by the company record.
#include <functional>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/steps/ClosingBalanceCheck.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "tools/fixture/Fixture.h"

namespace {

// Drives the registered update steps and the procedures and triggers they leave behind, and checks
// the outcome by reading the tables back as joined text. A test first builds a data set, fresh
// with useBaseDataSet or brought to a version with useDataSetAt, then puts in its own rows with
// accExec, runs a step through stepProc or runUpTo, and compares what accValue, accColumn or
// priorBalances return. Where the script or its absence is the point, useStubIsql takes the place
// of isql, and it has to come after the real isql has built the data set. The tests share the data
// set, messages and system definition of the base fixture, so the cases of a loop set up their
// data set anew.
class AccountingSteps100Test : public AccountingDataSetTest
{
protected:
    // The registered procedure of a step.
    std::function<int()> registeredProc(int major, int minor1, int minor2)
    {
        // All three version parts have to match, and the first hit wins. A step that is not
        // registered gives an empty function, and calling that throws std::bad_function_call, so a
        // missing registration fails the test instead of passing unnoticed.
        for (const TDbUpdateListRec& s : box.AccountingList)
            if (s.Major == major && s.Minor1 == minor1 && s.Minor2 == minor2)
                return s.Proc;
        return {};
    }

    // The same, run on the data set as it stands then, its company record loaded.
    std::function<int()> stepProc(int major, int minor1, int minor2)
    {
        // The step is looked up when the function is made, but the company record is loaded only
        // when it is called, so changes made to ACCDEF1 up to that moment count. The function
        // holds this and must not outlive the fixture.
        return [this, proc = registeredProc(major, minor1, minor2)] {
            loadCompanyRecord();
            return proc();
        };
    }

    QString totalNames()
    {
        // One line of text for each row, its 14 columns parted by bars. An empty text shows as two
        // bars side by side, while a null in one column would turn the whole line null and so
        // match no expected row.
        return accColumn(QStringLiteral("SELECT REC || '|' || VERSION || '|' || KGROUP || '|' || KESKUBUN || '|' || "
                                        "ARRAYNUM || '|' || KOUMOKU || '|' || PLUSNAME || '|' || MINUSNAME || '|' || "
                                        "MODIFY || '|' || LAYOUT_TEXT || '|' || LAYOUT_MAX || '|' || LAYOUT_USE || '|' || "
                                        "KESSAN_TEXT || '|' || KESSAN_USE FROM ACCTOTALNAME ORDER BY REC"))
            .join(QLatin1Char('\n'));
    }

    // The system accounts of the tests' chart by their names.
    void nameSystemAccounts()
    {
        // Matching on the name replaces the code of a name that is already there, so the tests can
        // rely on these four codes whatever the data set held before. The balance tests use 3201,
        // 3101 and 1608 as the accounts that get special treatment.
        for (const auto& [name, code] : {std::pair{"繰越利益剰余金", "3201"}, std::pair{"元入金", "3101"},
                                         std::pair{"事業主貸", "1608"}, std::pair{"事業主借", "2205"}})
            accExec(QStringLiteral("UPDATE OR INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES (:N, :K) MATCHING (KNAME)"),
                    {{"N", QString::fromUtf8(name)}, {"K", QLatin1String(code)}});
    }

    // A balance row of the whole company (facility and department blank) with its
    // prior-year rows of periods -31 to 16, all 0.
    void balanceRow(const char* kcode)
    {
        // The blank facility and department are one space, not an empty text or null, and all
        // lookups in these tests use the same form. A row that exists already is set back to an
        // opening balance of 0.
        accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) "
                               "VALUES (' ', :K, ' ', ' ', 0) MATCHING (SCODE, KCODE, HCODE, BCODE)"),
                {{"K", QLatin1String(kcode)}});
        // The recursion counts out the 48 periods from -31 to 16, and NOT EXISTS passes over those
        // already there, so a second call for the same account adds no duplicates.
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM) "
                               "WITH RECURSIVE M(N) AS (SELECT -31 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM M "
                               "WHERE N < 16) SELECT ' ', :K, ' ', ' ', N FROM M WHERE NOT EXISTS (SELECT 1 FROM KAMOKU_PZ P "
                               "WHERE P.SCODE = ' ' AND P.KCODE = :K AND P.HCODE = ' ' AND P.BCODE = ' ' AND P.MNUM = M.N)"),
                {{"K", QLatin1String(kcode)}});
        // Needed because rows that were there before the insert may carry amounts. It comes last,
        // so the account starts from zero in its prior-year rows and what shows up later was
        // written by the code under test.
        accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 0, ZEIGAKU = 0 WHERE SCODE = ' ' AND KCODE = :K"),
                {{"K", QLatin1String(kcode)}});
    }

    // The prior-year periods of the account's whole-company row that carry a balance, as
    // "period:amount" in period order.
    QString priorBalances(const char* kcode)
    {
        // Periods with 0 are left out, so an empty result means that no period carries an amount.
        // An opening balance of 5000 stored in period 8 alone reads "8:5000".
        return accColumn(QStringLiteral("SELECT MNUM || ':' || CAST(NUKIZAN AS INTEGER) FROM KAMOKU_PZ WHERE SCODE = ' ' "
                                        "AND KCODE = :K AND HCODE = ' ' AND BCODE = ' ' AND NUKIZAN <> 0 ORDER BY MNUM"),
                         {{"K", QLatin1String(kcode)}})
            .join(QLatin1Char(' '));
    }

    TDbUpdateBox box;
};

// The code type selects the kind of business: the cases for 1.0.5 use 1 for general, 2 for real
// estate, 3 for a clinic and 4 for agriculture.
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
    // After each three months one period number is passed over, so 3, 7 and 11 never appear. The
    // values equal (month - 1) + (month - 1) / 3 in whole numbers: month 4 gives 3 + 1 = 4, month
    // 7 gives 6 + 2 = 8, and month 12 gives 11 + 3 = 14.
    const int expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // The assertion has to stop the test here, because the next line dereferences the
        // optional, which is undefined when it is empty.
        ASSERT_TRUE(PeriodBeforeStart(month).has_value());
        EXPECT_EQ(*PeriodBeforeStart(month), expected[month - 1]);
    }
    // Months outside 1 to 12 have no period at all, not a clamped one. The case with start month
    // 13 in the test of step 1.0.2 relies on this: nothing is written and the step still goes on.
    for (int month : {0, 13, -1})
        EXPECT_FALSE(PeriodBeforeStart(month).has_value()) << month;
}

// The total items a data set of each kind starts with: which set, the rows that use a
// name for a negative amount (MODIFY 1), and some whole rows as the tables give them.
TEST_F(AccountingSteps100Test, Step105LoadsTheTotalItemsOfTheDataKind)
{
    // The negative names are listed as "REC:KGROUP:MINUSNAME" with spaces between them, and the
    // rows have the form that totalNames gives. A count of 0 means that the step empties the table
    // for this kind and loads nothing.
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
        // Group 1180 is also one of the corporation's groups, while 9999 is in none of the rows
        // listed above. Together they show up a step that only updates matching groups as well as
        // one that only adds rows.
        accExec(QStringLiteral("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES ('9999', '旧名称')"));
        // A step returns 1 on success; the failing runs further down return 16. The collected
        // messages are printed so that a failure names its cause.
        ASSERT_EQ(stepProc(1, 0, 5)(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(dataVersion(), QStringLiteral("1.0.5"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM ACCTOTALNAME")), QLatin1String(c.count));
        // Counts rows that survived from before the step or have a version other than 1. The total
        // count alone would not tell an old row from a new one.
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM ACCTOTALNAME WHERE VERSION <> 1 OR PLUSNAME = '旧名称'")),
                  QStringLiteral("0"));
        EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || KGROUP || ':' || MINUSNAME FROM ACCTOTALNAME "
                                           "WHERE MODIFY = 1 ORDER BY REC")).join(QLatin1Char(' ')),
                  QString::fromUtf8(c.negativeNames));
        // Splitting undoes the join in totalNames, so that contains compares whole rows and a mere
        // part of a longer row does not count as a match.
        const QStringList all = totalNames().split(QLatin1Char('\n'));
        for (const QString& row : c.rows)
            EXPECT_TRUE(all.contains(row)) << row.toStdString();
    }
}

// Rows 1 and 2 of ORGDIC_1 come with the base data set, which is why they appear in the expected
// list although the test inserts only 3, 4 and 5.
TEST_F(AccountingSteps100Test, Step105LinksHeadingsAndRecreatesTheMenuPlaces)
{
    useBaseDataSet(FixtureCompany::Corporation());
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (3, 0, 3, '雑費')"));
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (4, 1, 4, '交通')"));
    // Another heading without a link after the linked one, so passing over 4 must not end the work
    // early.
    accExec(QStringLiteral("INSERT INTO ORGDIC_1 (REC, CREC, SORTCODE, TEXT) VALUES (5, 0, 5, '通信')"));
    // A row in the old menu table. The count of 0 below proves that the step does not carry it
    // over into the new one.
    accExec(QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO, PAGENO, MENUNO) VALUES (200, 2, 0)"));
    ASSERT_EQ(stepProc(1, 0, 5)(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();

    // Only the headings without a link point to themselves; 4 keeps its link to 1.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || CREC FROM ORGDIC_1 ORDER BY REC")),
              QStringList({QStringLiteral("1:1"), QStringLiteral("2:2"), QStringLiteral("3:3"), QStringLiteral("4:1"),
                           QStringLiteral("5:5")}));
    // No procedure of this name may stay in the data set after the step. Firebird keeps unquoted
    // names in upper case in its system tables, so the name is compared in that form.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ONE_TIME_PROC'")),
              QStringLiteral("0"));

    // The menu places in their new layout, empty, with their defaults.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                       "WHERE RDB$RELATION_NAME = 'JOBCONTROL' ORDER BY RDB$FIELD_POSITION")),
              QStringList({QStringLiteral("REC"), QStringLiteral("LEVELNO"), QStringLiteral("PAGENO"),
                           QStringLiteral("MENUNO")}));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM JOBCONTROL")), QStringLiteral("0"));
    accExec(QStringLiteral("INSERT INTO JOBCONTROL (REC) VALUES (1)"));
    // A null in one of the three columns would make the whole text null, so this one comparison
    // proves that each of them has its default.
    EXPECT_EQ(accValue(QStringLiteral("SELECT LEVELNO || '/' || PAGENO || '/' || MENUNO FROM JOBCONTROL")),
              QStringLiteral("1/0/0"));
    // The key has no generator behind it.
    EXPECT_THROW(accExec(QStringLiteral("INSERT INTO JOBCONTROL (LEVELNO) VALUES (200)")), std::exception);
}

// The kind comes from the company record the program holds, so nothing is asked of the
// data set before isql; a data set that is gone fails there, and says so.
TEST_F(AccountingSteps100Test, Step105OnADatabaseThatCannotBeOpenedFailsInIsql)
{
    useBaseDataSet(FixtureCompany::Corporation());
    loadCompanyRecord();
    // Changed only after the company record is loaded, since the record is read from the data set
    // that the path pointed to until now.
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    // Calls the registered procedure directly. stepProc would load the company record again, now
    // from a data set that does not exist, and the failure would no longer come from the step
    // itself.
    EXPECT_EQ(registeredProc(1, 0, 5)(), 16);
    EXPECT_TRUE(messages.contains(QStringLiteral("Ver 1.0.5のデータベース更新に失敗しました。")));
    EXPECT_FALSE(QFileInfo::exists(SystemDef().DataDir)) << "nothing was made where the data set was";
}

// The whole-company rows are cleared before the body only where head and branches are
// managed; the script is read from a stand-in isql.
TEST_F(AccountingSteps100Test, Step103ClearsTheWholeCompanyRowsOnlyWithHeadAndBranches)
{
    // Compared word for word, with its CR LF line ends, the order of the three tables and the
    // closing COMMIT, so a change in the layout of the generated script has to be made here too.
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
            // An index of -1 for a missing SET TERM would fail this too, as the clearing was found
            // at 0 or later. The test therefore also proves that the body follows.
            EXPECT_LT(at, script.indexOf(QStringLiteral("SET TERM ^ ;"))) << "the clearing comes first";
        } else {
            EXPECT_EQ(at, -1);
            // Looks for the start of the first statement alone as well, so that a clearing with
            // another WHERE or other line ends is also caught.
            EXPECT_FALSE(script.contains(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN=0")));
        }
        EXPECT_FALSE(script.contains(QStringLiteral("SET NAMES")));
    }
}


// A changed opening balance lands in the period before the start, by data type.
TEST_F(AccountingSteps100Test, Step100TriggerKeepsThePriorYearBalanceOfTheStartPeriod)
{
    // A null job means that OPINF stays empty, that is, no carry-forward was ever recorded. The
    // expected text has the form of priorBalances, and an empty one means that the trigger leaves
    // the prior year alone.
    struct Case { const char* name; FixtureCompany company; int startMonth; const char* job; const char* kcode; const char* prior; };
    // The periods follow the same table as PeriodBeforeStart: start month 7 lands in 8 and month
    // 12 in 14. For an individual, capital and drawings are held back when the start month is 1,
    // and capital also once a carry-forward job is in OPINF; without one, a start in month 4 gives
    // capital 4:5000.
    const Case cases[] = {
        {"corporation: retained earnings stay with the ledger", FixtureCompany::Corporation(), 1, nullptr, "3201", ""},
        {"corporation: another account, start month 1", FixtureCompany::Corporation(), 1, nullptr, "1101", "0:5000"},
        {"corporation: start month 7", FixtureCompany::Corporation(), 7, nullptr, "1101", "8:5000"},
        {"corporation: start month 12", FixtureCompany::Corporation(), 12, nullptr, "1101", "14:5000"},
        {"individual from month 1: capital kept", individual(1), 1, nullptr, "3101", ""},
        {"individual from month 1: drawings kept", individual(1), 1, nullptr, "1608", ""},
        {"individual from month 1: another account", individual(1), 1, nullptr, "1101", "0:5000"},
        {"individual from month 4, never carried forward: capital too", individual(1), 4, nullptr, "3101", "4:5000"},
        {"individual from month 4, carried forward: capital kept", individual(1), 4, "繰越残高調整", "3101", ""},
        {"individual from month 4, next-year update: another account", individual(1), 4, "翌年度更新", "1101", "4:5000"},
        {"individual, start month outside 1-12", individual(1), 13, nullptr, "1101", ""},
        {"medical corporation: nothing", medical(1), 1, nullptr, "1101", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useDataSetAt(c.company, "1.0.0");
        // An ASSERT inside a helper only leaves that helper, so the test has to ask for itself
        // whether the set-up failed before it goes on with a half-built data set.
        ASSERT_FALSE(HasFatalFailure());
        nameSystemAccounts();
        accExec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO = :M WHERE REC = 1"), {{"M", c.startMonth}});
        // Cleared so that the job of the case alone decides whether the data counts as carried
        // forward.
        accExec(QStringLiteral("DELETE FROM OPINF"));
        if (c.job)
            accExec(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (1, :J)"), {{"J", QString::fromUtf8(c.job)}});
        // Comes after the settings that the trigger depends on, and puts the balance at 0, so the
        // following update to 5000 is a real change and the only source of the amounts read
        // afterwards.
        balanceRow(c.kcode);
        accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = 5000 WHERE SCODE = ' ' AND KCODE = :K AND HCODE = ' ' "
                               "AND BCODE = ' '"),
                {{"K", QLatin1String(c.kcode)}});
        EXPECT_EQ(priorBalances(c.kcode), QLatin1String(c.prior));
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(KAISIZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = ' ' AND KCODE = :K "
                                          "AND HCODE = ' ' AND BCODE = ' '"),
                           {{"K", QLatin1String(c.kcode)}}),
                  QStringLiteral("5000"))
            << "the opening balance itself is never changed";
    }
    // Runs once after the loop and so reads the data set of the last case, the medical
    // corporation.
    EXPECT_EQ(accValue(QStringLiteral("SELECT MEISHOU FROM MIROVANE_HIKAKU WHERE REC = 31")), QStringLiteral("一人当たり人件費"));
}

// The OPINF row is there only to be emptied by the step. The second half calls the procedure
// SP_UPDATE_KANENDOZAN on the data set at 1.0.1, once for each way of giving the amounts.
TEST_F(AccountingSteps100Test, Step101StoresPriorYearMovementsAndEmptiesTheHistory)
{
    useDataSetAt(FixtureCompany::Corporation(), "1.0.0");
    ASSERT_FALSE(HasFatalFailure());
    accExec(QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (1, '翌年度更新')"));
    runUpTo("1.0.1");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM OPINF")), QStringLiteral("0"));
    // Groups that are not used have to be empty texts, not nulls: row 26 reads "26:-/-", while a
    // null in any group would turn its whole line null.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || GROUPA1 || '-' || GROUPA2 || '/' || GROUPB1 || '-' || GROUPB2 "
                                       "FROM MIROVANE_HIKAKU WHERE REC IN (1, 13, 26, 28, 35) ORDER BY REC")),
              QStringList({QStringLiteral("1:4100-5820/-"), QStringLiteral("13:4100-4110/-"), QStringLiteral("26:-/-"),
                           QStringLiteral("28:5100-5300/5510-5530"), QStringLiteral("35:1400-1410/-")}));

    // Movements of a balance-sheet account run on from the balance before; values are stored as given.
    balanceRow("1101");
    balanceRow("4101");
    // Has no condition on the account, so 1101 and 4101 both get 1000 plus 80 of tax in period
    // -16. That gives 1101 the 1080 to run on from, and lets 4101 prove that it ignores the amount
    // before.
    accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 1000, ZEIGAKU = 80 WHERE SCODE = ' ' AND MNUM = -16"));
    accExec(QStringLiteral("UPDATE KAMOKUMST SET BPFLG = 'P' WHERE KCODE = '4101'"));
    // With :H as 1 the amounts are movements that add up, with 0 they are balances stored as
    // given. The sixteen amounts fall on periods -15 to 0 in order: 10 on -15, 20 on -14, 30 on
    // -13, twelve zeros, and 5 on period 0.
    const QString call = QStringLiteral("EXECUTE PROCEDURE SP_UPDATE_KANENDOZAN(:H, ' ', :K, ' ', ' ', -15, 0, "
                                        "10, 20, 30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5)");
    accExec(call, {{"H", 1}, {"K", QStringLiteral("1101")}});
    // The same amounts on the account marked P above add up from 0: 10, then 10 + 20 = 30, then 30
    // + 30 = 60, where a start from the balance before would give 1090 in period -15.
    accExec(call, {{"H", 1}, {"K", QStringLiteral("4101")}});
    // 1101: 1080 + 10, + 20, + 30, then flat, + 5 in period 0; stored without the tax of each period.
    EXPECT_EQ(priorBalances("1101"), QStringLiteral("-16:1000 -15:1090 -14:1110 -13:1140 -12:1140 -11:1140 -10:1140 "
                                                    "-9:1140 -8:1140 -7:1140 -6:1140 -5:1140 -4:1140 -3:1140 -2:1140 "
                                                    "-1:1140 0:1145"));
    // A profit-and-loss account starts from nothing.
    EXPECT_EQ(priorBalances("4101").section(QLatin1Char(' '), 0, 3), QStringLiteral("-16:1000 -15:10 -14:30 -13:60"));
    accExec(call, {{"H", 0}, {"K", QStringLiteral("1101")}});
    // The second call overwrites the running balances of the first. Periods -12 to -1 are now 0
    // and drop out of the text, so the fifth entry is already period 0 with its 5.
    EXPECT_EQ(priorBalances("1101").section(QLatin1Char(' '), 0, 4), QStringLiteral("-16:1000 -15:10 -14:20 -13:30 0:5"));
}

// The check of last year's closing balances runs before the script: a stand-in isql shows
// whether a script was written at all.
TEST_F(AccountingSteps100Test, Step102ChecksTheClosingBalancesBeforeItsScript)
{
    struct Case { const char* name; FixtureCompany company; QDate kishu; QDate kaisi; int startMonth; const char* prior1101;
                  const char* prior3101; const char* prior4101; };
    // What is written depends on whether KISHU and KAISI are the same day. If so, profit and loss
    // is left out, and for an individual account 3101 as well; otherwise all three accounts are
    // written. The period comes from the start month: month 7 puts 5000, 7000 and 3000 in period
    // 8.
    const Case cases[] = {
        {"individual from the year's start: owner accounts and profit and loss left out", individual(1), {2019, 1, 1},
         {2019, 1, 1}, 1, "0:5000", "", ""},
        {"corporation from the year's start: profit and loss left out", FixtureCompany::Corporation(), {2019, 4, 1},
         {2019, 4, 1}, 1, "0:5000", "0:7000", ""},
        {"mid-year start in month 7: period 8, profit and loss too", FixtureCompany::Corporation(), {2019, 4, 1},
         {2019, 10, 1}, 7, "8:5000", "8:7000", "8:3000"},
        {"individual mid-year: the owner accounts too", individual(1), {2019, 1, 1}, {2019, 4, 1}, 4, "4:5000", "4:7000",
         "4:3000"},
        {"start month 13: nothing to write, the step goes on", FixtureCompany::Corporation(), {2019, 4, 1},
         {2019, 10, 1}, 13, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemDef().PROGDIR = QStringLiteral(QX_BIN_DIR); // the real isql for the chain
        useDataSetAt(c.company, "1.0.1");
        ASSERT_FALSE(HasFatalFailure());
        nameSystemAccounts();
        accExec(QStringLiteral("UPDATE KAMOKUMST SET BPFLG = IIF(KCODE = '4101', 'P', 'B') WHERE KCODE IN ('1101', '3101', '4101')"));
        // Three different amounts, so that a balance written to the wrong account shows in the
        // result.
        for (const auto& [kcode, amount] : {std::pair{"1101", 5000}, std::pair{"3101", 7000}, std::pair{"4101", 3000}}) {
            balanceRow(kcode);
            accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = :A WHERE SCODE = ' ' AND KCODE = :K AND HCODE = ' ' "
                                   "AND BCODE = ' '"),
                    {{"A", amount}, {"K", QLatin1String(kcode)}});
        }
        // Without this reset the expected amounts could come from the trigger of step 1.0.0, which
        // reacts to the opening balances set just above, and the check would pass without having
        // written anything.
        accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 0")); // what the trigger wrote is undone
        accExec(QStringLiteral("UPDATE ACCDEF1 SET KISHU = :S, KAISI = :K, KAISINO = :M WHERE REC = 1"),
                {{"S", c.kishu}, {"K", c.kaisi}, {"M", c.startMonth}});
        // A file left from the round before would make the check below see a script run that did
        // not take place.
        QFile::remove(stubDir.filePath(QStringLiteral("args")));
        useStubIsql("SQL> \n", 0);
        stepProc(1, 0, 2)();
        EXPECT_FALSE(stubFile("args").isEmpty()) << "the script was written and run";
        EXPECT_EQ(priorBalances("1101"), QLatin1String(c.prior1101));
        EXPECT_EQ(priorBalances("3101"), QLatin1String(c.prior3101));
        EXPECT_EQ(priorBalances("4101"), QLatin1String(c.prior4101));
        EXPECT_FALSE(d->IBDatabaseDAT.Connected()) << "the check closes the database again";
    }
}

TEST_F(AccountingSteps100Test, Step102CheckFailureRollsBackAndWritesNoScript)
{
    useDataSetAt(FixtureCompany::Corporation(), "1.0.1");
    ASSERT_FALSE(HasFatalFailure());
    for (const char* kcode : {"1101", "4101"}) {
        balanceRow(kcode);
        accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = 5000 WHERE SCODE = ' ' AND KCODE = :K"), {{"K", QLatin1String(kcode)}});
    }
    // Has to run before T_FAIL exists, because it also updates the rows of 4101 and would raise
    // the exception itself.
    accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 0"));
    // The two dates differ, so this is a mid-year start and profit and loss is written too. With
    // equal dates 4101 would be left out, the trigger would never fire and no failure would occur.
    accExec(QStringLiteral("UPDATE ACCDEF1 SET KISHU = '2019-04-01', KAISI = '2019-10-01', KAISINO = 7 WHERE REC = 1"));
    // The second row fails after the first was written.
    accExec(QStringLiteral("CREATE EXCEPTION E_TEST 'injected'"));
    // Fails only for 4101, so the balance of 1101 can be written first, and its absence afterwards
    // shows that both belong to one transaction.
    accExec(QStringLiteral("CREATE TRIGGER T_FAIL FOR KAMOKU_PZ BEFORE UPDATE AS BEGIN "
                           "IF (NEW.KCODE = '4101') THEN EXCEPTION E_TEST; END"));
    useStubIsql("SQL> \n", 0);
    EXPECT_EQ(stepProc(1, 0, 2)(), 16);
    EXPECT_TRUE(stubFile("args").isEmpty()) << "no script was run";
    EXPECT_TRUE(messages.texts().contains(QStringLiteral("Ver 1.0.2のデータベース更新に失敗しました。(過年度残高の評価と修復)")))
        << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(priorBalances("1101"), QString()) << "rolled back";
    // The version has to stay where it was, so that the failed step is still due on the next
    // update.
    EXPECT_EQ(dataVersion(), QStringLiteral("1.0.1"));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
}

// The journal repair gives the totals the journal triggers keep, from the lines that are
// not deleted.
TEST_F(AccountingSteps100Test, Step102JournalRepairRebuildsTheTriggersTotals)
{
    useDataSetAt(FixtureCompany::Corporation(), "1.0.2");
    ASSERT_FALSE(HasFatalFailure());
    // Tax and balance rows are made for facility 01 both without a department and with department
    // 001, the two keys that the journal lines below use.
    for (const char* b : {" ", "001"}) {
        accExec(QStringLiteral("EXECUTE PROCEDURE SP_KAMOKU_TAX_INSERT('01', :B)"), {{"B", QLatin1String(b)}});
        for (const char* k : {"5201", "1101"})
            accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', :K, ' ', :B) "
                                   "MATCHING (SCODE, KCODE, HCODE, BCODE)"),
                    {{"K", QLatin1String(k)}, {"B", QLatin1String(b)}});
    }
    const QString repair = QStringLiteral("SELECT RPCNT FROM SP_SIWAKE_REPAIR");
    accValue(repair); // every key has its rows now
    struct Line { int rec; int taishaku; const char* kcode; const char* bcode; int mnum; int taxuh; int nuk; int zei; };
    // Three entries of one debit and one credit line each, where the credit is the debit with its
    // tax: 1000 + 80 = 1080, 500 + 40 = 540, 700 + 56 = 756. The first and third share accounts,
    // department and period, so deleting the third has to take its part out of a common total.
    const Line lines[] = {
        {9001, 1, "5201", "001", 2, 3, 1000, 80}, {9002, 2, "1101", "001", 2, 0, 1080, 0},
        {9003, 1, "5201", " ", 3, 3, 500, 40},    {9004, 2, "1101", " ", 3, 0, 540, 0},
        {9005, 1, "5201", "001", 2, 3, 700, 56},  {9006, 2, "1101", "001", 2, 0, 756, 0},
    };
    for (const Line& l : lines)
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, "
                               "TAXUH, NUK, ZEI) VALUES (:R, :R, :R, :T, '2019-05-10', :M, '01', :K, ' ', :B, :X, :N, :Z)"),
                {{"R", l.rec}, {"T", l.taishaku}, {"M", l.mnum}, {"K", QLatin1String(l.kcode)}, {"B", QLatin1String(l.bcode)},
                 {"X", l.taxuh}, {"N", l.nuk}, {"Z", l.zei}});
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE REC IN (9005, 9006)")); // one entry deleted
    // Puts account totals, tax totals and journal counts by facility into one list, leaving out
    // total rows that are all 0. Totals carry an equals sign and counts a colon, which lets the
    // end of the test pick out the totals alone.
    auto totals = [&] {
        return accColumn(QStringLiteral("SELECT SCODE || '/' || BCODE || '/' || KCODE || '/' || HCODE || '/' || MNUM || '=' || "
                                        "KAR_NUK || ',' || KAR_TAX || ',' || KAS_NUK || ',' || KAS_TAX FROM KAMOKU_MS "
                                        "WHERE KAR_NUK <> 0 OR KAR_TAX <> 0 OR KAS_NUK <> 0 OR KAS_TAX <> 0 "
                                        "ORDER BY SCODE, BCODE, KCODE, HCODE, MNUM"))
               + accColumn(QStringLiteral("SELECT SCODE || '/' || BCODE || '/' || KKUBUN || '/' || MNUM || '=' || KAR || ',' || KAS "
                                          "FROM KAMOKU_TAX WHERE KAR <> 0 OR KAS <> 0 ORDER BY SCODE, BCODE, KKUBUN, MNUM"))
               + accColumn(QStringLiteral("SELECT SCODE || ':' || SIWAKECOUNT FROM SISETUMST ORDER BY SCODE"));
    };
    const QStringList byTriggers = totals();
    // Guards the comparison below: if the triggers had kept nothing, two lists without totals
    // would be equal. The 1000 and 80 are the first entry alone, without the 700 and 56 of the
    // deleted one.
    ASSERT_TRUE(byTriggers.contains(QStringLiteral("01/001/5201/ /2=1000.0000,80.0000,0.0000,0.0000")));
    // Spoils rows that should be 0 as well as those with movements, so the repair has to reset the
    // former and not just recompute the keys that have journal lines.
    accExec(QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK = 1, KAS_TAX = 2"));
    accExec(QStringLiteral("UPDATE KAMOKU_TAX SET KAR = 3"));
    accExec(QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT = 99"));
    // Counted from the table instead of fixed at 4, so lines that the data set may already hold
    // are included. The repair returns this number of lines that are not deleted.
    const QString live = accValue(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELFLG = 0"));
    EXPECT_EQ(accValue(repair), live);
    EXPECT_EQ(totals(), byTriggers);

    // Every line deleted: no movement, no count.
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1"));
    EXPECT_EQ(accValue(repair), QStringLiteral("0"));
    // Only texts with an equals sign are totals, so the facility counts, which stay in the list
    // with 0, do not disturb the comparison.
    EXPECT_EQ(totals().filter(QStringLiteral("=")), QStringList());
    EXPECT_EQ(accValue(QStringLiteral("SELECT SUM(SIWAKECOUNT) FROM SISETUMST")), QStringLiteral("0"));
}

// The repair's dictionary pass: empty codes become none, and each customer entry is linked
// again to the facility's description entry with its description text.
TEST_F(AccountingSteps100Test, Step102JournalRepairClearsEmptyDictionaryCodesAndRelinksCustomers)
{
    useDataSetAt(FixtureCompany::Corporation(), "1.0.2");
    ASSERT_FALSE(HasFatalFailure());
    accExec(QStringLiteral("DELETE FROM TORDIC"));
    accExec(QStringLiteral("DELETE FROM TEKDIC"));
    accExec(QStringLiteral("INSERT INTO TEKDIC (TEKCODE, CREC, TEXT, SCODE, KAR_KCODE, KAR_HCODE, KAR_BCODE, KAS_KCODE) "
                           "VALUES (0, 1, '売上代金', '01', '1101', '', '', '4101')"));
    const QString tekcode = accValue(QStringLiteral("SELECT TEKCODE FROM TEKDIC"));
    // The linked customer starts with code 0, so a description that also had 0 would let the test
    // pass without any relinking.
    ASSERT_NE(tekcode.toInt(), 0) << "the next number, not the 0 inserted";
    const struct { const char* text; const char* tektext; int tekcode; } customers[] = {
        {"linked", "売上代金", 0},   // a description with that text on this facility
        {"stale", "なし", 99},       // none: the old link goes
    };
    for (const auto& c : customers)
        accExec(QStringLiteral("INSERT INTO TORDIC (REC, TEKCODE, CREC, TEXT, TEKTEXT, SCODE, KAR_KCODE, KAR_BCODE) "
                               "VALUES (0, :T, 1, :X, :TT, '01', '1101', '')"),
                {{"T", c.tekcode}, {"X", QString::fromUtf8(c.text)}, {"TT", QString::fromUtf8(c.tektext)}});
    accValue(QStringLiteral("SELECT RPCNT FROM SP_SIWAKE_REPAIR"));
    // COALESCE makes the null visible. An empty code that was left as it was would read "/"
    // instead of "null/null".
    EXPECT_EQ(accColumn(QStringLiteral("SELECT COALESCE(KAR_HCODE, 'null') || '/' || COALESCE(KAR_BCODE, 'null') FROM TEKDIC")),
              QStringList{QStringLiteral("null/null")});
    // Here -1 stands for no link. The first customer goes from 0 to the code of the description
    // with its text, the second from 99 to none, and the empty department becomes null in both.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT TEXT || '=' || COALESCE(TEKCODE, -1) || '/' || COALESCE(KAR_BCODE, 'null') "
                                       "FROM TORDIC ORDER BY REC")),
              QStringList({QStringLiteral("linked=%1/null").arg(tekcode), QStringLiteral("stale=-1/null")}));
}

TEST_F(AccountingSteps100Test, Step103MonitorPagesThroughTheEntries)
{
    useDataSetAt(FixtureCompany::Corporation(), "1.0.3");
    ASSERT_FALSE(HasFatalFailure());
    accExec(QStringLiteral("DELETE FROM SIWAKE"));
    // Entries 1-60 of facility 02, journal number = SWKREC = SITREC; a credit line beside each.
    accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, DELFLG) "
                           "WITH RECURSIVE M(N) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT N + 1 FROM M WHERE N < 120) "
                           "SELECT N, (N + 1) / 2, (N + 1) / 2, (N + 1) / 2, 2 - MOD(N, 2), '2019-05-10', 2, '02', '1101', "
                           "IIF((N + 1) / 2 = 7, 1, 0) FROM M"));
    // The procedure name cannot be a bound parameter and is put into the text. The start entry is
    // given by record and number, a deletion flag of -1 takes in deleted entries and 0 leaves them
    // out, and each result reads "running count:entry".
    auto list = [&](const char* proc, int swkrec, int swkno, int delflg1, int offset, int limit) {
        return accColumn(QStringLiteral("SELECT RECORDCNT || ':' || SWKREC FROM %1('02', :R, :N, :D, 0, 0, :O, :L)")
                             .arg(QLatin1String(proc)),
                         {{"R", swkrec}, {"N", swkno}, {"D", delflg1}, {"O", offset}, {"L", limit}});
    };
    EXPECT_EQ(list("SP_MONITOR_LISTUP", 0, 0, -1, 0, 0).size(), 50) << "a limit of 0 means 50";
    EXPECT_EQ(list("SP_MONITOR_LISTUP", 0, 0, -1, 0, 0).first(), QStringLiteral("1:60")) << "from the last entry";
    // LISTUP includes the entry it starts from and goes towards lower numbers; a start of 0, as
    // above, means the last entry.
    EXPECT_EQ(list("SP_MONITOR_LISTUP", 10, 10, -1, 0, 3), QStringList({"1:10", "2:9", "3:8"}));
    EXPECT_EQ(list("SP_MONITOR_LISTUP", 10, 10, 0, 0, 4), QStringList({"1:10", "2:9", "3:8", "4:6"})) << "7 is deleted";
    // The running count goes on through the skipped entries, so the page starts with 3 and not 1.
    // Entry 7 is listed because the flag is -1.
    EXPECT_EQ(list("SP_MONITOR_LISTUP", 10, 10, -1, 2, 2), QStringList({"3:8", "4:7"})) << "the first two skipped";
    // LISTDOWN goes towards higher numbers and ends with the last entry, well below the 50 that a
    // limit of 0 allows.
    EXPECT_EQ(list("SP_MONITOR_LISTDOWN", 58, 58, -1, 0, 0), QStringList({"1:58", "2:59", "3:60"}));
    // Only debit lines make entries; the credit side rides along.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM SP_MONITOR_LISTDOWN('02', 0, 0, -1, 0, 0, 0, 200) WHERE TAISHAKU <> 1")),
              QStringLiteral("0"));
}

// The whole-company rows stay without head and branches and are cleared with them.
TEST_F(AccountingSteps100Test, Step103HeadAndBranchClearing)
{
    for (int siten : {0, 1}) {
        SCOPED_TRACE(siten);
        // Stops one version short, so that runUpTo below runs step 1.0.3 on rows that already
        // carry amounts.
        useDataSetAt(FixtureCompany::Corporation(), "1.0.2");
        ASSERT_FALSE(HasFatalFailure());
        balanceRow("1101");
        accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN) "
                               "VALUES (' ', ' ', '1101', ' ', 1, 50) MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"));
        accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 100, ZEIGAKU = 8 WHERE SCODE = ' ' AND KCODE = '1101' AND MNUM = -3"));
        accExec(QStringLiteral("UPDATE ACCDEF1 SET SITEN = :S"), {{"S", siten}});
        runUpTo("1.0.3");
        ASSERT_FALSE(HasFatalFailure());
        // Net amount, tax, KAKOZAN and BYOSAN in this order. The test never sets KAKOZAN itself;
        // where the rows are kept it has to equal the 100 put into period -3.
        const QString kept = siten == 1 ? QStringLiteral("0/0/0/0") : QStringLiteral("100/8/100/50");
        // The joins need the row in all three tables, so a step that deleted one instead of
        // setting it to 0 would give no result and fail.
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(P.NUKIZAN AS INTEGER) || '/' || CAST(P.ZEIGAKU AS INTEGER) || '/' || "
                                          "CAST(Z.KAKOZAN AS INTEGER) || '/' || CAST(M.BYOSAN AS INTEGER) FROM KAMOKU_PZ P "
                                          "JOIN KAMOKU_SZ Z ON Z.SCODE = P.SCODE AND Z.KCODE = P.KCODE AND Z.HCODE = P.HCODE "
                                          "AND Z.BCODE = P.BCODE JOIN KAMOKU_MS M ON M.SCODE = P.SCODE AND M.KCODE = P.KCODE "
                                          "AND M.HCODE = P.HCODE AND M.BCODE = P.BCODE AND M.MNUM = 1 "
                                          "WHERE P.SCODE = ' ' AND P.KCODE = '1101' AND P.MNUM = -3")),
                  kept);
    }
}

// Converted data only: every asset counts its cost as entered, and an asset on an account
// that is no depreciable one moves to the first depreciable account of the balances.
TEST_F(AccountingSteps100Test, Step102RepairsTheAssetsOfConvertedData)
{
    for (int converted : {0, 1}) {
        SCOPED_TRACE(converted);
        useDataSetAt(FixtureCompany::Corporation(), "1.0.1");
        ASSERT_FALSE(HasFatalFailure());
        // Gives 1401 a balance row, which makes it the depreciable account that a misplaced asset
        // can move to.
        balanceRow("1401");
        // The account is marked as having sub-accounts and gets 001 as one, so the moved asset has
        // to take over a sub-account too and ends as 1401/001.
        accExec(QStringLiteral("UPDATE KAMOKUMST SET HOJOSW = '○' WHERE KCODE = '1401'"));
        accExec(QStringLiteral("UPDATE OR INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1401', '001', '本社') "
                               "MATCHING (KCODE, HCODE)"));
        accExec(QStringLiteral("DELETE FROM KS_SISAN"));
        accExec(QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, "
                               "SYUNYUHCODE) VALUES (1, '01', '1406', ' ', NULL, NULL, NULL, NULL)"));
        // Asset 2 stands on 5201, which is no depreciable account, while asset 1 on 1406 is
        // already well placed and shows that the repair does not move such assets.
        accExec(QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, "
                               "SYUNYUHCODE) VALUES (2, '01', '5201', ' ', NULL, NULL, NULL, NULL)"));
        accExec(QStringLiteral("UPDATE ACCDEF1 SET \"CONVERT\" = :C WHERE REC = 1"), {{"C", converted}});
        // A name outside the system accounts, put in so that the last check has something to find
        // if the step does not remove it. It has to go in both rounds, converted or not.
        accExec(QStringLiteral("UPDATE OR INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES ('雑費', '6101') MATCHING (KNAME)"));
        runUpTo("1.0.2");
        ASSERT_FALSE(HasFatalFailure());
        // With converted data asset 1 keeps 1406 and its blank sub-account, asset 2 moves from
        // 5201 to 1401/001, and both get the flag 1. Otherwise both stay as entered, and COALESCE
        // lets a flag that is null read as 0.
        EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || KCODE || '/' || HCODE || ':' || COALESCE(ISINPSYUTOKIN, 0) "
                                           "FROM KS_SISAN ORDER BY REC")),
                  converted ? QStringList({QStringLiteral("1:1406/ :1"), QStringLiteral("2:1401/001:1")})
                            : QStringList({QStringLiteral("1:1406/ :0"), QStringLiteral("2:5201/ :0")}));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ONE_TIME_PROC'")),
                  QStringLiteral("0"));
        // Only the system account names are kept.
        EXPECT_EQ(accColumn(QStringLiteral("SELECT KNAME FROM ACCDEF2 WHERE KNAME NOT IN ('現金', '仮受消費税', '仮払消費税', "
                                           "'繰越利益剰余金', '諸口', '事業主借', '事業主貸', '元入金')")),
                  QStringList());
    }
}
