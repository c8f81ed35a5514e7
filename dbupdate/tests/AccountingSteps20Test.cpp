// The accounting steps 2.0.0 and 2.0.4: what their scripts hold for each kind of data set,
// the look at the live database that 2.0.4 takes for real-estate sole proprietors, the
// journal readers on the base, and the procedures, tables and triggers of both steps run
// by the real isql on data sets at 1.0.5.
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include "core/TACCINF.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "tools/fixture/Fixture.h"

namespace {

// Journal entries and the readers of step 2.0.0 on the chosen data set.
class JournalTest : public AccountingDataSetTest
{
protected:
    // The paged journal readers of step 2.0.0, applied to the chosen data set alone.
    void addReaders()
    {
        // ASSERT_TRUE leaves only this helper when it fails, not the test that called it; the test
        // then runs on without the readers and fails at its first query of them.
        QFile resource(QStringLiteral(":/dbupdate/acc200_readers.sql"));
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        // The readers are compiled in as a Qt resource, which a separate isql process cannot open,
        // so they are copied to a real file. The object has to stay in scope until RunIsql
        // returns, because its destructor removes the file.
        QTemporaryFile script;
        ASSERT_TRUE(script.open());
        script.write(resource.readAll());
        // Closing flushes the buffered bytes before isql reads the file; fileName() stays valid
        // after the close.
        script.close();
        Fixture::RunIsql(folder.AccountingDatabase(1), script.fileName());
    }

    // One journal entry of facility 09 (debit 1101, credit 4101) numbered by SIWAKE_REC_GEN
    // as the journal procedures number it; returns its entry number w (lines 2w-1, 2w).
    int addEntry(const char* date, int kessan, int swkno)
    {
        // GEN_ID with a step of 1 advances the generator and returns the new value. Generators
        // stand outside transaction control, so the number is used up even if the inserts fail.
        // Tests that expect a correction to take number w + 1 depend on nothing else drawing from
        // the generator in between.
        const int w = accValue(QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 1) FROM RDB$DATABASE")).toInt();
        // Side 1 is the debit line and side 2 the credit line, each naming the other's account in
        // R_KCODE. With w = 5 the lines get REC 2*5-2+1 = 9 and 2*5-2+2 = 10. Both start with
        // SITREC equal to SWKNO, which lets a later test find them after the journal number has
        // moved.
        for (int side : {1, 2}) {
            accExec(QStringLiteral(
                        "INSERT INTO SIWAKE (REC, SWKREC, SWKNO, SITREC, TAISHAKU, HIZUKE, MNUM, KESSAN, SCODE, "
                        "KCODE, R_KCODE, NUK, R_NUK, KINGAKU) VALUES (:R, :W, :N, :N, :T, :D, 1, :K, '09', :KC, :RK, "
                        "1000, 1000, 1000)"),
                    {{"R", 2 * w - 2 + side}, {"W", w}, {"N", swkno}, {"T", side}, {"D", QLatin1String(date)},
                     {"K", kessan}, {"KC", QLatin1String(side == 1 ? "1101" : "4101")},
                     {"RK", QLatin1String(side == 1 ? "4101" : "1101")}});
        }
        return w;
    }
};

// Works on the base data set with a stub in place of isql. A step run here has its script captured
// for stubScript() but not applied, so these tests judge the text a step produces. Anything a test
// needs in the database itself is put there by accExec or addReaders.
class AccountingSteps20Test : public JournalTest
{
protected:
    void SetUp() override
    {
        // The parent prepares the folder and connections that the two calls below build on, so it
        // has to run first.
        JournalTest::SetUp();
        useBaseDataSet(FixtureCompany::Corporation());
        useStubIsql("SQL> \n", 0);
    }

    // Runs the registered step of the version under the stub isql (which stamps nothing,
    // so the step reports a failure) and returns its result.
    int runStep(int major, int minor1, int minor2)
    {
        // The step is looked up in the same list the updater holds, so a version that is not
        // registered there fails the test instead of being passed over.
        TDbUpdateBox box;
        for (const TDbUpdateListRec& step : box.AccountingList) {
            if (step.Major == major && step.Minor1 == minor1 && step.Minor2 == minor2)
                return step.Proc();
        }
        // ADD_FAILURE records the failure without leaving the method, so a return value is still
        // needed.
        ADD_FAILURE() << "no step";
        return 0;
    }

    // Fills the global company record from which the steps choose the parts of their scripts. Call
    // it before runStep: the script is put together while the step runs, and a later change has no
    // effect on it.
    void setCompany(int dataType, int codeType, int siten)
    {
        AccInf().DATATYPE = dataType;
        AccInf().CODETYPE = codeType;
        AccInf().SITEN = siten;
    }
};

// One statement that stands for the whole block of sole proprietor's settings: its presence shows
// that the block was written, its position where.
const char kKojinLine[] = "UPDATE KS_SETSWK_INIT SET SYOKYAKU1_KCODE = '6202'";

TEST_F(AccountingSteps20Test, Step200WritesTheSoleProprietorsSettingsOnlyForDataType2)
{
    // Only the data type varies; the code type stays 1 and SITEN 0 in setCompany, so a difference
    // between the scripts can come from nothing else.
    struct Case { const char* name; int dataType; bool kojin; };
    const Case cases[] = {{"corporation", 1, false}, {"sole proprietor", 2, true}, {"medical corporation", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, 1, 0);
        runStep(2, 0, 0);
        const QString script = stubScript();
        EXPECT_EQ(script.contains(QLatin1String(kKojinLine)), c.kojin);
        EXPECT_FALSE(script.contains(QStringLiteral("SET NAMES")));
        // The body's order: readers, thresholds and the budget-versus-actual readers,
        // overview items, the sole proprietor's settings, the trial balances, the budget
        // procedures, the carry-forward procedures, then the stamp.
        const QStringList order = {
            QStringLiteral("PROCEDURE SP_MONITOR_LISTUP "), QStringLiteral("PROCEDURE SP_SIWAKE_LISTUP "),
            QStringLiteral("PROCEDURE SP_MOTOCHO_LISTUP "), QStringLiteral("ADD MIROVANE_YOJITU_RATE1"),
            QStringLiteral("DROP TRIGGER SIWAKE_AFTER_DELETE"), QStringLiteral("PROCEDURE SP_CONVERT_12TO16"),
            QStringLiteral("PROCEDURE SP_YOJITU_HENDOU_SONEKI "), QStringLiteral("PROCEDURE SP_YOJITU_HENDOUSONEKI_BUMON "),
            QStringLiteral("TABLE GAIKYOSYO_ITEM"), QStringLiteral("PROCEDURE SP_SISANHYO_A4 "),
            QStringLiteral("PROCEDURE SP_SISANHYO_A3 "), QStringLiteral("PROCEDURE SP_SISANHYO_BUMON_A4 "),
            QStringLiteral("PROCEDURE SP_SISANHYO_BUMON_A3 "), QStringLiteral("PROCEDURE SP_SISANHYO_KESSAN "),
            QStringLiteral("PROCEDURE SP_UPDATE_YOSAN "),
            QStringLiteral("TRIGGER SISETUMST_AFTER_INSERT2"), QStringLiteral("EXECUTE PROCEDURE ONE_TIME_PROC;"),
            QStringLiteral("PROCEDURE SP_SETHOJOKAISIZAN"), QStringLiteral("UPDATE OR INSERT INTO ACCVERSION"),
        };
        // Compares each marker with the one before it. From the second marker on, a missing one
        // fails as well: indexOf gives -1, which cannot be greater than the index before it. The
        // blank at the end of many procedure names keeps a marker from matching a longer name that
        // begins the same way.
        for (int i = 1; i < order.size(); ++i)
            EXPECT_LT(script.indexOf(order[i - 1]), script.indexOf(order[i])) << order[i].toStdString();
        // The sole proprietor's block is missing from the other scripts, so it cannot stand in the
        // common list; its place between the overview items and the trial balances is checked
        // here.
        if (c.kojin) {
            EXPECT_LT(script.indexOf(QStringLiteral("TABLE GAIKYOSYO_ITEM")), script.indexOf(QLatin1String(kKojinLine)));
            EXPECT_LT(script.indexOf(QLatin1String(kKojinLine)), script.indexOf(QStringLiteral("PROCEDURE SP_SISANHYO_A4 ")));
        }
    }
}

// The depreciation settings check of 2.0.4, against the base data set's live database.
TEST_F(AccountingSteps20Test, Step204ReloadsTheRealEstateSettingsWhenAccount1401HasNone)
{
    // The doubled quote is SQL escaping, so the stored code is A'B, three characters. The step has
    // to double the quote again when it writes the code into its script, which the last case
    // checks.
    accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('A''B', 'x')"));
    // Deliberately cut off after the bracket: it serves as the prefix for picking out the calls
    // and as the start of the expected lines.
    const QString call = QStringLiteral("EXECUTE PROCEDURE SP_KS_INSSETSWK_CALL_SISETU(");
    struct Case { const char* name; bool row1401; int siten; QStringList calls; };
    const Case cases[] = {
        {"a 1401 row: no reload", true, 1, {}},
        {"no head/branch management: one call for the blank facility", false, 0, {call + QStringLiteral("' ');")}},
        {"head/branch management: one call per facility, codes quoted", false, 1,
         {call + QStringLiteral("' ');"), call + QStringLiteral("'01');"), call + QStringLiteral("'A''B');")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are emptied in the live database because the step looks there, and not in its
        // script, to decide on the reload. Without this the 1401 row of the first case would still
        // be there in the next two.
        accExec(QStringLiteral("DELETE FROM KS_SETSWK_INIT"));
        if (c.row1401)
            accExec(QStringLiteral("INSERT INTO KS_SETSWK_INIT (REC, ACCGROUP, KGROUP, KCODE, RUIKEIKCODE, SYOKYAKUKCODE, BAISONKCODE, JYOSONKCODE, BAIEKIKCODE) "
                            "VALUES (1, 2, 0, '1401', NULL, NULL, NULL, NULL, NULL)"));
        // Data type 2 with code type 2 is the real-estate sole proprietor. SITEN then decides
        // between one call for the blank facility and one call per facility.
        setCompany(2, 2, c.siten);
        runStep(2, 0, 4);
        const QString script = stubScript();
        QStringList calls;
        // The script uses CRLF line ends. Splitting at bare line feeds would leave a carriage
        // return on each line, and the comparison of whole lines below would fail.
        for (const QString& line : script.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(call))
                calls << line;
        }
        // Comparing the lists checks the number, the order and the quoting of the calls at once:
        // the blank facility first, then 01, then A'B.
        EXPECT_EQ(calls, c.calls);
        // A reload writes the full set of 35 settings rows however many facilities there are; the
        // facilities only multiply the procedure calls.
        EXPECT_EQ(script.count(QStringLiteral("INSERT INTO KS_SETSWK_INIT")), c.calls.isEmpty() ? 0 : 35);
        // The semicolon belongs to the search text: without it the statement for KS_SETSWK_INIT
        // would match too.
        EXPECT_EQ(script.contains(QStringLiteral("DELETE FROM KS_SETSWK;")), !c.calls.isEmpty());
        if (!c.calls.isEmpty()) {
            // After the monitor procedures, before the trial balances and the journal writer.
            EXPECT_LT(script.indexOf(QStringLiteral("PROCEDURE SP_MONITOR_LISTDOWN ")),
                      script.indexOf(QStringLiteral("DELETE FROM KS_SETSWK_INIT;")));
            // The last call is the one to compare, because it shows that the whole run of calls
            // ends before the next part of the script begins.
            EXPECT_LT(script.indexOf(c.calls.last()), script.indexOf(QStringLiteral("TABLE TUSIN_ID")));
        }
        // Checked for the case without a reload as well, so the connection has to be closed
        // whichever way the look at the database turns out.
        EXPECT_FALSE(d->IBDatabaseDAT.Connected()) << "the check closes the database again";
    }
}

TEST_F(AccountingSteps20Test, Step204NeverLooksAtTheDatabaseOfOtherDataSets)
{
    // A data set that cannot be opened: only the check would notice.
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    // The real-estate data set does look, fails and stops before isql.
    setCompany(2, 2, 1);
    // A failed look ends the step with 16 before any script is run. This half proves that the
    // broken path is noticed at all; otherwise the cases below would pass without showing
    // anything.
    EXPECT_EQ(runStep(2, 0, 4), 16);
    // The stub records the arguments it is started with, so an empty record means that isql was
    // not started.
    EXPECT_TRUE(stubFile("args").isEmpty());
    // Drops the message of the failed look above, so that the check at the end of the test sees
    // just the messages of the cases that follow.
    messages.shown.clear();

    struct Case { const char* name; int dataType; int codeType; };
    // Each pair misses the real-estate combination 2/2 in at least one value. The corporation with
    // code type 2 shows that the code type alone does not start the look, and the two sole
    // proprietors with code types 1 and 3 show the same for the data type.
    const Case cases[] = {{"corporation", 1, 2}, {"general sole proprietor", 2, 1}, {"clinic", 2, 3},
                          {"medical corporation", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, c.codeType, 1);
        runStep(2, 0, 4);
        EXPECT_FALSE(stubFile("args").isEmpty()) << "the script ran";
        EXPECT_FALSE(stubScript().contains(QStringLiteral("KS_SETSWK_INIT")));
    }
    // Only the stub's missing stamp is reported, never a database that could not be opened.
    for (const QString& text : messages.texts())
        EXPECT_TRUE(text.contains(QStringLiteral("Ver 2.0.4"))) << text.toStdString();
}

TEST_F(AccountingSteps20Test, Step200JournalBookPagesAroundTheAnchor)
{
    // The readers read only the journal and the company record: they run on the base.
    addReaders();
    // A facility of its own keeps journal entries of other facilities out of the pages, since the
    // readers are called with '09'.
    accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('09', 'テスト')"));
    // Journal numbers 1-5: two plain entries and a closing entry on 2019-04-10, one on the
    // day after and one on the day before.
    addEntry("2019-04-10", 0, 1);
    // Numbers follow the order of entry and not the dates: number 5 is the oldest entry, so a
    // reader that sorted by number alone would put it in the wrong place.
    addEntry("2019-04-10", 0, 2);
    addEntry("2019-04-10", 1, 3);
    addEntry("2019-04-11", 0, 4);
    addEntry("2019-04-09", 0, 5);
    // In the expected rows each item is RECORDCNT:SWKNO, newest entry first. An entry appears once
    // although it has two journal lines. A swkno of 0 sets no upper number on the end day, and a
    // limit of 0 sets no page size.
    struct Case { const char* name; const char* start; const char* end; int kessan; int swkno; int offset; int limit;
                  const char* rows; };
    const Case cases[] = {
        {"up to the day, plain side, no number", "2019-04-01", "2019-04-10", 0, 0, 0, 0, "1:2 2:1 3:5"},
        {"up to the day and number 1", "2019-04-01", "2019-04-10", 0, 1, 0, 0, "1:1 2:5"},
        {"closing side of the day", "2019-04-01", "2019-04-10", 1, 0, 0, 0, "1:3 2:2 3:1 4:5"},
        {"closing side up to number 2", "2019-04-01", "2019-04-10", 1, 2, 0, 0, "1:2 2:1 3:5"},
        {"an end before the start reads from the fiscal-year start", "2019-05-01", "2019-04-10", 0, 0, 0, 0, "1:2 2:1 3:5"},
        {"a page of two", "2019-04-01", "2019-04-30", 0, 0, 0, 2, "1:4 2:3"},
        {"skipping one", "2019-04-01", "2019-04-10", 0, 0, 1, 0, "2:1 3:5"},
        {"the range's start holds", "2019-04-10", "2019-04-10", 0, 0, 0, 0, "1:2 2:1"},
    };
    // The closing flag matters only on the end day itself. With the end at 04-10 and flag 0,
    // closing entry 3 is left out and the page reads 2, 1, 5; with the end at 04-30 the same entry
    // lies before the end and follows entry 4. An offset does not restart the count: skipping one
    // row gives 2:1 as the first item, not 1:1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accColumn(QStringLiteral("SELECT RECORDCNT || ':' || SWKNO FROM SP_SIWAKE_LISTUP('09', :K, :S, :E, :N, -1, "
                                           ":O, :L)"),
                            {{"K", c.kessan}, {"S", QLatin1String(c.start)}, {"E", QLatin1String(c.end)}, {"N", c.swkno},
                             {"O", c.offset}, {"L", c.limit}})
                      .join(QLatin1Char(' ')),
                  QLatin1String(c.rows));
    }
    // Downwards from the start, the closing entry after the day's plain ones.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT SWKNO FROM SP_SIWAKE_LISTDOWN('09', 0, '2019-04-10', '2019-04-30', 2, -1, 0, 0)"))
                  .join(QLatin1Char(' ')),
              QStringLiteral("2 3 4"));
}

// From here on the data sets are brought to 1.0.5 by the registered steps; expected
// values are worked out by hand from the data each test writes.
class AccountingSteps20ChainTest : public JournalTest
{
protected:
    // The chain tests need a real data set at 1.0.5, which exists only if each step before 2.0.0
    // can run. GTEST_SKIP in SetUp also keeps the test body from running, so a gap in the list
    // shows as skipped tests and not as failures.
    void SetUp() override
    {
        JournalTest::SetUp();
        TDbUpdateBox box;
        for (const TDbUpdateListRec& step : box.AccountingList) {
            if (step.Major < 2 && !step.Proc)
                GTEST_SKIP() << "the steps before 2.0.0 are not all registered yet";
        }
    }

    // The data set of the kind at 1.0.5, brought to `version` with the company record set.
    void useDataSetAfter(const FixtureCompany& company, const char* version)
    {
        // The company record has to be set before the steps run, because they choose their scripts
        // by it: 2.0.0 writes the sole proprietor's settings for data type 2 only. A value left
        // over from another test would bring the data set to a state of the wrong kind.
        AccInf().DATATYPE = static_cast<int>(company.kind);
        AccInf().CODETYPE = company.codeType;
        AccInf().SITEN = company.siten;
        useDataSetAt(company, "1.0.5");
        runUpTo(version);
    }

    // A facility of its own for the journal tests, and the periods of the accounts used.
    void addFacility09()
    {
        // Call this after the data set has reached the version under test. The insert also makes
        // the facility's kana index rows, which the kana test reads without writing any itself.
        accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('09', 'テスト')"));
        // Three accounts with 16 periods each make 48 rows. MATCHING goes by the full key, so a
        // row that is already there is kept and its amounts are not touched.
        for (const char* k : {"1101", "2102", "4101"}) {
            for (int m = 1; m <= 16; ++m)
                accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM) "
                                       "VALUES ('09', ' ', :K, ' ', :M) MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"),
                        {{"K", QLatin1String(k)}, {"M", m}});
        }
    }
};

TEST_F(AccountingSteps20ChainTest, Step200ConvertsMonthsToPeriods)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.0");
    // A month m from 1 to 12 becomes period m + m/3 in whole numbers, because each quarter takes
    // four periods: month 7 gives 7 + 2 = 9 and month 12 gives 12 + 4 = 16. Values outside the
    // months come back unchanged, so 13 stays 13 where the formula would give 17.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 4}, {6, 8}, {7, 9}, {9, 12}, {12, 16}, {0, 0}, {13, 13}};
    for (const auto& [month, period] : cases) {
        SCOPED_TRACE(month);
        EXPECT_EQ(accValue(QStringLiteral("SELECT TNUM FROM SP_CONVERT_12TO16(:F)"), {{"F", month}}),
                  QString::number(period));
    }
}

TEST_F(AccountingSteps20ChainTest, Step200StoresTwelveBudgetsCumulativelyByKind)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.0");
    // Makes sure the account has its 16 period rows in the blank facility and department, which is
    // where the stored budgets are read back.
    for (int m = 1; m <= 16; ++m)
        accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM) VALUES (' ', ' ', '4101', ' ', :M) "
                               "MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"), {{"M", m}});
    // Reads one budget column for the 16 periods in order. The cast drops the decimals, so the
    // expected lists can be written as whole numbers.
    auto stored = [&](const char* column) {
        return accColumn(QStringLiteral("SELECT CAST(%1 AS INTEGER) FROM KAMOKU_MS WHERE SCODE = ' ' AND BCODE = ' ' "
                                        "AND KCODE = '4101' AND HCODE = ' ' ORDER BY MNUM").arg(QLatin1String(column)))
            .join(QLatin1Char(','));
    };
    // Monthly amounts, an empty facility and department standing for the blank ones.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATE_YOSAN (1, 1, '', '4101', ' ', '', 10, 10, 10, 10, 10, 10, "
                           "10, 10, 10, 10, 10, 10)"));
    // Twelve amounts of 10 are added up and spread over 16 periods. The third month's total of 30
    // stands in periods 3 and 4, the sixth month's 60 in periods 7 and 8, and so on up to 120. The
    // rows found are those with a blank facility and department, although the call passed empty
    // strings.
    EXPECT_EQ(stored("RYOSAN"), QStringLiteral("10,20,30,30,40,50,60,60,70,80,90,90,100,110,120,120"));
    // The first call must leave the other budget column alone.
    EXPECT_EQ(stored("BYOSAN"), QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"));
    // Cumulative values as given, into the analysis budget.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_UPDATE_YOSAN (0, 0, ' ', '4101', ' ', ' ', 1, 2, 3, 4, 5, 6, 7, 8, 9, "
                           "10, 11, 12)"));
    EXPECT_EQ(stored("BYOSAN"), QStringLiteral("1,2,3,3,4,5,6,6,7,8,9,9,10,11,12,12"));
    // The second call in its turn must not disturb what the first one stored.
    EXPECT_EQ(stored("RYOSAN"), QStringLiteral("10,20,30,30,40,50,60,60,70,80,90,90,100,110,120,120"));
}

TEST_F(AccountingSteps20ChainTest, Step200KeepsTheBudgetThresholdsOfProfitAndLossAccountsUpTo7000)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.0");
    // In SQL a concatenation with one null part is null as a whole, so COALESCE answers 'null' as
    // soon as one of the four thresholds is missing.
    auto thresholds = [&](const char* kcode) {
        return accValue(QStringLiteral("SELECT COALESCE(MIROVANE_YOJITU_RATE1 || '/' || MIROVANE_YOJITU_KIND1 || '/' || "
                                       "MIROVANE_YOJITU_RATE2 || '/' || MIROVANE_YOJITU_KIND2, 'null') FROM KAMOKUMST "
                                       "WHERE KCODE = :K"), {{"K", QLatin1String(kcode)}});
    };
    // The corporation thresholds of step 0.3.3: revenue 0.95/0/1.05/1, expenses the reverse.
    EXPECT_EQ(thresholds("4101"), QStringLiteral("0.9500/0/1.0500/1"));
    EXPECT_EQ(thresholds("6204"), QStringLiteral("1.0500/1/0.9500/0"));
    // Accounts on both sides of the range that gets thresholds: balance sheet accounts below it,
    // and accounts from 7101 upwards, past the limit of 7000.
    for (const char* k : {"1101", "2102", "3101", "7101", "7201", "8101", "9999"}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(thresholds(k), QStringLiteral("null"));
    }
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || MEISHOU || ':' || RATE1 || ':' || KIND1 || ':' || RATE2 || ':' || "
                                       "KIND2 FROM MIROVANE_YOJITUHENDOU ORDER BY REC")),
              QStringList({QStringLiteral("1:売    上:0.9500:0:1.0500:1"), QStringLiteral("2:変 動 費:1.0500:1:0.9500:0"),
                           QStringLiteral("3:限界利益:0.9500:0:1.0500:1"), QStringLiteral("4:固 定 費:1.0500:1:0.9500:0"),
                           QStringLiteral("5:営業利益:0.9500:0:1.0500:1")}));
    // IS DISTINCT FROM treats null as a value of its own, so the count takes in rows whose budget
    // is null as well as those that are not zero. A plain <> 0 would pass over the nulls.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE RYOSAN IS DISTINCT FROM 0")), QStringLiteral("0"));
}

TEST_F(AccountingSteps20ChainTest, Step200TiesCashFlowLine2To9999OnceForCorporationsOfCodeType1)
{
    // Counting the rows, instead of asking whether one exists, is what reveals a second row added
    // beside an existing one.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM CASHFMKU WHERE CM_REC = 2 AND CF_KCODE = '9999'");
    struct Case { const char* name; FixtureCompany company; bool removeFirst; const char* after; };
    const Case cases[] = {
        {"corporation with the row: no second one", FixtureCompany::Corporation(), false, "1"},
        {"corporation without the row: added", FixtureCompany::Corporation(), true, "1"},
        {"sole proprietor without the row: none", FixtureCompany::Individual(), true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setup is written out here and does not go through useDataSetAfter, because the row
        // has to be removed between 1.0.5 and 2.0.0.
        AccInf().DATATYPE = static_cast<int>(c.company.kind);
        AccInf().CODETYPE = c.company.codeType;
        useDataSetAt(c.company, "1.0.5");
        if (c.removeFirst)
            accExec(QStringLiteral("DELETE FROM CASHFMKU WHERE CM_REC = 2 AND CF_KCODE = '9999'"));
        runUpTo("2.0.0");
        EXPECT_EQ(accValue(count), QLatin1String(c.after));
        // The step makes ONE_TIME_PROC for this one conditional insert; it must be gone
        // afterwards, whether a row was added or not.
        EXPECT_TRUE(accColumn(QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ONE_TIME_PROC'")).isEmpty());
    }
}

TEST_F(AccountingSteps20ChainTest, Step200LabelsTheKanaIndexOfANewFacility)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.0");
    // The facility is added after the step, so its labels come from what the step installed and
    // not from the step's own run over existing facilities.
    addFacility09();
    // The sort codes run in blocks of ten, one block per vowel: 1 is あ, 11 is い, 41 is お. Within a
    // block the consonant rows follow in order, so 10 is わ and 18 is the や row with the vowel i.
    // Places without a kana hold a full-width space, not an empty text.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT SORTCODE || '=' || TEXT FROM TORDICTI WHERE SCODE = '09' "
                                       "AND SORTCODE IN (1, 10, 11, 18, 20, 30, 41, 50) ORDER BY SORTCODE")),
              QStringList({QStringLiteral("1=あ"), QStringLiteral("10=わ"), QStringLiteral("11=い"), QStringLiteral("18=　"),
                           QStringLiteral("20=　"), QStringLiteral("30=　"), QStringLiteral("41=お"), QStringLiteral("50=　")}));
}

TEST_F(AccountingSteps20ChainTest, Step200CarriesTheYearEndBalancesForward)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.0");
    addFacility09();
    // The two tax amounts, 30 and 20, differ from the other figures and from each other, so a
    // result shows whether tax was counted and on which side.
    const struct { const char* k; int open; int kar; int karTax; int kas; int kasTax; } rows[] = {
        {"1101", 1000, 300, 30, 100, 0}, // debit side (DAC 1)
        {"2102", 500, 50, 0, 200, 20},   // credit side (DAC 2)
        {"4101", 70, 10, 0, 900, 0},     // profit and loss
    };
    struct Case { int tax; const char* balances; };
    // With 0 the tax is included: 1101 gives 1000 + 300 + 30 - 100 = 1230, and 2102 gives 500 +
    // 200 + 20 - 50 = 670. With 1 it is left out, giving 1200 and 650. A credit account grows by
    // its credit amounts, a debit account by its debit amounts. The profit and loss account starts
    // the new year at 0 either way.
    const Case cases[] = {{0, "1101=1230 2102=670 4101=0"}, {1, "1101=1200 2102=650 4101=0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tax);
        // The procedure overwrites the opening balances it starts from, so they are written again
        // for each case. Otherwise the second case would begin with 1230 in place of 1000 for
        // account 1101.
        for (const auto& r : rows) {
            accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = :Z WHERE SCODE = '09' AND KCODE = :K AND HCODE = ' ' "
                                   "AND BCODE = ' '"), {{"Z", r.open}, {"K", QLatin1String(r.k)}});
            accExec(QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK = :A, KAR_TAX = :B, KAS_NUK = :C, KAS_TAX = :D "
                                   "WHERE SCODE = '09' AND KCODE = :K AND HCODE = ' ' AND BCODE = ' ' AND MNUM = 5"),
                    {{"A", r.kar}, {"B", r.karTax}, {"C", r.kas}, {"D", r.kasTax}, {"K", QLatin1String(r.k)}});
        }
        // Selecting from the procedure is what runs it: the new balances are written as a side
        // effect, and the row returned holds the counts of the accounts handled.
        const QString counts = accValue(QStringLiteral("SELECT BCOUNT || '/' || PCOUNT FROM SP_SETHOJOKAISIZAN(:T)"),
                                        {{"T", c.tax}});
        // The expected counts come from the data set itself, because the procedure works through
        // the balances of each facility and not just those of 09. Accounts flagged B are counted
        // apart from the rest.
        EXPECT_EQ(counts, accValue(QStringLiteral("SELECT SUM(IIF(K.BPFLG = 'B', 1, 0)) || '/' || SUM(IIF(K.BPFLG = 'B', 0, 1)) "
                                                  "FROM KAMOKU_SZ Z JOIN KAMOKUMST K ON K.KCODE = Z.KCODE")));
        EXPECT_EQ(accColumn(QStringLiteral("SELECT KCODE || '=' || CAST(KAISIZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = '09' "
                                           "AND HCODE = ' ' AND BCODE = ' ' AND KCODE IN ('1101', '2102', '4101') ORDER BY KCODE"))
                      .join(QLatin1Char(' ')),
                  QLatin1String(c.balances));
    }
}

class AccountingSteps204ChainTest : public AccountingSteps20ChainTest
{
protected:
    // Corrects an entry of facility 09 through SP_SIWAKE_UPD as the journal writer does
    // (debit 1101, credit 4101): "NEWREC|NEWSWKREC|NEWSWKNO|UPREC".
    QString correct(int rec, int swkrec, int swkno, const char* date, int amount, const char* comment, int linkKub = 0,
                    int reserve1 = 0)
    {
        // The fixed arguments repeat what addEntry writes: facility 09, debit 1101, credit 4101.
        // With the original date and an amount of 1000 a correction therefore changes nothing but
        // the comment. The amount goes in for the debit side, the credit side and the total, so
        // the entry stays balanced.
        return accValue(
            QStringLiteral(
                "SELECT NEWREC || '|' || NEWSWKREC || '|' || NEWSWKNO || '|' || UPREC FROM SP_SIWAKE_UPD(:REC, :SWKREC, "
                ":SWKNO, 0, :HIZUKE, 1, 0, 3, 4, 0, 0, '09', "
                "'', '1101', ' ', ' ', '', '', '', 0, 0, 0, :NUK, 0, 0, 0, "
                "'', '4101', ' ', ' ', '', '', '', 0, 0, 0, :NUK, 0, 0, 0, "
                ":NUK, 0, 0, 0, 0, 0, 0, '', 0, '', 0, 0, 0, 0, 0, NULL, :CMT, '', '', :LINKKUB, 0, 0, :RESERVE1, 0, 7)"),
            {{"REC", rec}, {"SWKREC", swkrec}, {"SWKNO", swkno}, {"HIZUKE", QLatin1String(date)}, {"NUK", amount},
             {"CMT", QString::fromUtf8(comment)}, {"LINKKUB", linkKub}, {"RESERVE1", reserve1}});
    }

    // The lines first numbered `swkno` (SITREC keeps it when the number moves).
    QStringList lines(int swkno)
    {
        // Asking for either number finds the lines whether or not the journal number has moved.
        // COMMENT is quoted because it is a reserved word in Firebird.
        return accColumn(QStringLiteral("SELECT REC || ':' || SWKREC || ':' || SWKNO || ':' || SITREC || ':' || DELFLG || ':' || "
                                        "LINKREC || ':' || \"COMMENT\" FROM SIWAKE WHERE SCODE = '09' AND (SWKNO = :N OR "
                                        "SITREC = :N) ORDER BY REC"), {{"N", swkno}});
    }
};

TEST_F(AccountingSteps204ChainTest, Step204CorrectsAnEntryAndKeepsItsHistory)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.4");
    addFacility09();
    // Builds a line in the column order that lines() reads: REC, SWKREC, SWKNO, SITREC, DELFLG,
    // LINKREC and comment.
    auto line = [](int rec, int w, int no, int sit, int del, int link, const char* cmt) {
        return QStringLiteral("%1:%2:%3:%4:%5:%6:%7").arg(rec).arg(w).arg(no).arg(sit).arg(del).arg(link).arg(QLatin1String(cmt));
    };
    {
        SCOPED_TRACE("only the comment: the same lines");
        const int w = addEntry("2019-04-10", 0, 11);
        // The old line and entry numbers come back, which shows that a change of comment alone is
        // written in place and takes no new number. UPREC is 0 when the correction went through.
        EXPECT_EQ(correct(2 * w - 1, w, 11, "2019-04-10", 1000, "memo"), QStringLiteral("%1|%2|11|0").arg(2 * w - 1).arg(w));
        // Both lines get the comment, though only the debit line's REC was passed.
        EXPECT_EQ(lines(11), QStringList({line(2 * w - 1, w, 11, 11, 0, 0, "memo"), line(2 * w, w, 11, 11, 0, 0, "memo")}));
    }
    {
        SCOPED_TRACE("a new amount: lines marked 2, new lines from the generator");
        const int w = addEntry("2019-04-10", 0, 12);
        const int n = w + 1;
        EXPECT_EQ(correct(2 * w - 1, w, 12, "2019-04-10", 2000, ""), QStringLiteral("%1|%2|12|0").arg(2 * n - 1).arg(n));
        // The old lines stay as history with DELFLG 2, and the new ones are live with 0. All four
        // keep journal number 12, because the date did not change.
        EXPECT_EQ(lines(12), QStringList({line(2 * w - 1, w, 12, 12, 2, 0, ""), line(2 * w, w, 12, 12, 2, 0, ""),
                                          line(2 * n - 1, n, 12, 12, 0, 0, ""), line(2 * n, n, 12, 12, 0, 0, "")}));
        // The totals have to follow the live lines: the corrected 1000 is taken out again and 2000
        // is added. The entry of the block before this one still counts, so the blocks cannot be
        // reordered without changing this figure.
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(KAR_NUK AS INTEGER) || '/' || CAST(KAS_NUK AS INTEGER) FROM KAMOKU_MS "
                                          "WHERE SCODE = '09' AND KCODE = '1101' AND HCODE = ' ' AND BCODE = ' ' AND MNUM = 1")),
                  QStringLiteral("3000/0")) << "the first test entry's 1000, and 2000 in place of the corrected 1000";
        SCOPED_TRACE("the old entry again: corrected before");
        // UPREC -2 refuses a correction of an entry that has already been replaced. NEWREC then
        // points to the line that took its place, 2n-1, so the caller can find the current entry.
        EXPECT_EQ(correct(2 * w - 1, w, 12, "2019-04-10", 3000, ""), QStringLiteral("%1|0|12|-2").arg(2 * n - 1));
        EXPECT_EQ(lines(12).size(), 4) << "nothing written";
    }
    {
        SCOPED_TRACE("a deleted entry: nothing written");
        const int w = addEntry("2019-04-10", 0, 13);
        accExec(QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_DEL(:W, 7)"), {{"W", w}});
        // UPREC -1 refuses a deleted entry. There is no replacement to point to, so NEWREC is -1
        // as well.
        EXPECT_EQ(correct(2 * w - 1, w, 13, "2019-04-10", 5000, ""), QStringLiteral("-1|0|13|-1"));
        // Deletion leaves DELFLG 1, apart from the 2 of a corrected entry; both lines are still
        // there, unchanged by the refused correction.
        EXPECT_EQ(lines(13), QStringList({line(2 * w - 1, w, 13, 13, 1, 0, ""), line(2 * w, w, 13, 13, 1, 0, "")}));
    }
    {
        SCOPED_TRACE("a new date: the entry's lines move to the new journal number");
        const int w = addEntry("2019-04-10", 0, 14);
        const int n = w + 1;
        // A new date needs a new journal number, and the new entry's own number n is used for it,
        // which is why the same value stands in the second and third places.
        EXPECT_EQ(correct(2 * w - 1, w, 14, "2019-04-12", 1000, ""), QStringLiteral("%1|%2|%2|0").arg(2 * n - 1).arg(n));
        // The old lines take journal number n too, so the history stays together under one number.
        // SITREC keeps 14 on all four lines, and that is how lines(14) still finds them.
        EXPECT_EQ(lines(14), QStringList({line(2 * w - 1, w, n, 14, 2, 0, ""), line(2 * w, w, n, 14, 2, 0, ""),
                                          line(2 * n - 1, n, n, 14, 0, 0, ""), line(2 * n, n, n, 14, 0, 0, "")}));
    }
}

TEST_F(AccountingSteps204ChainTest, Step204KeepsTheLinkOfACorrectedCashBookEntry)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.4");
    addFacility09();
    struct Case { const char* name; int linkKub; int reserve1; bool linked; };
    const Case cases[] = {{"cash-book link kind 10", 10, 0, true}, {"sent with the cash book", 0, 1, true},
                          {"an ordinary entry", 0, 0, false}};
    // Each case gets a journal number of its own, 21 to 23, so the query below cannot pick up
    // lines of an earlier case.
    int swkno = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++swkno;
        const int w = addEntry("2019-04-10", 0, swkno);
        // The amount changes from 1000 to 4000 on purpose: a change of comment alone would keep
        // the old lines, and there would be no new line to carry a link.
        correct(2 * w - 1, w, swkno, "2019-04-10", 4000, "", c.linkKub, c.reserve1);
        EXPECT_EQ(accColumn(QStringLiteral("SELECT LINKKUB || '/' || LINKREC FROM SIWAKE WHERE SWKNO = :N AND DELFLG = 0 "
                                           "ORDER BY REC"), {{"N", swkno}}),
                  QStringList(2, QStringLiteral("%1/%2").arg(c.linkKub).arg(c.linked ? 2 * w - 1 : 0)));
    }
}

TEST_F(AccountingSteps204ChainTest, Step204AddsTheRowsOfANewSubAccountByModeAndDepartments)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.4");
    addFacility09();
    // 5201 (group 5200, profit and loss) and 1113 (group 1100, balance sheet) kept in the
    // whole-company facility, in facility 01 in the blank department, "00" and "001", and in
    // 09 with a sub-account.
    for (const char* k : {"5201", "1113"}) {
        // Each text is facility and department, split at the bar; an X in the second place asks
        // for a sub-account in the blank department instead. Thus "01|00" is department 00 of
        // facility 01, and "09|X" is sub-account X of facility 09.
        for (const char* row : {" | ", "01|00", "01|001", "09|X"}) {
            const QStringList p = QString::fromLatin1(row).split(QLatin1Char('|'));
            const bool sub = p[1] == QLatin1String("X");
            accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (:S, :K, :H, :B) "
                                   "MATCHING (SCODE, KCODE, HCODE, BCODE)"),
                    {{"S", p[0]}, {"K", QLatin1String(k)}, {"H", sub ? QStringLiteral("X") : QStringLiteral(" ")},
                     {"B", sub ? QStringLiteral(" ") : p[1]}});
        }
    }
    struct Case { const char* name; int mode; int bumon; const char* kcode; const char* rows; };
    // With BUMON 2 the departments are added for either kind of account, with 1 only for profit
    // and loss accounts, and with 0 not at all: 5201 gets 01/00 under 1 while 1113 does not. Mode
    // 1 leaves out the blank whole-company facility, which mode 0 adds. Facility 09 gets its row
    // although the call names 01.
    const Case cases[] = {
        {"mode 1, every department", 1, 2, "5201", "01/ ,01/00,01/001,09/ "},
        {"mode 1, departments for profit and loss", 1, 1, "5201", "01/ ,01/00,01/001,09/ "},
        {"mode 1, departments for profit and loss: a balance account", 1, 1, "1113", "01/ ,09/ "},
        {"mode 1, no departments", 1, 0, "5201", "01/ ,09/ "},
        {"mode 0, every facility the account is kept in", 0, 2, "5201", " / ,01/ ,01/00,01/001,09/ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the rows of the case before; otherwise rows left from a wider case would appear
        // in a narrower one.
        accExec(QStringLiteral("DELETE FROM KAMOKU_SZ WHERE HCODE = 'N01'"));
        accExec(QStringLiteral("UPDATE ACCDEF1 SET HOJO_INS_MODE = :M, BUMON = :B"), {{"M", c.mode}, {"B", c.bumon}});
        // Selecting from the procedure makes it insert the rows. It answers with the facility,
        // account and sub-account it was called for, however many rows were added.
        EXPECT_EQ(accValue(QStringLiteral("SELECT OUT_SCODE || '/' || OUT_KCODE || '/' || OUT_HCODE FROM "
                                          "SP_HOJO_KAMOKUSZ_INS('01', :K, 'N01')"), {{"K", QLatin1String(c.kcode)}}),
                  QStringLiteral("01/%1/N01").arg(QLatin1String(c.kcode)));
        EXPECT_EQ(accColumn(QStringLiteral("SELECT SCODE || '/' || BCODE FROM KAMOKU_SZ WHERE KCODE = :K AND HCODE = 'N01' "
                                           "ORDER BY SCODE, BCODE"), {{"K", QLatin1String(c.kcode)}})
                      .join(QLatin1Char(',')),
                  QLatin1String(c.rows));
        // Where a department row was added, its starting values are checked too: both balances 0,
        // and a share of 100 in the first and the last of the 16 periods.
        if (QByteArray(c.rows).contains("01/00")) {
            EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(KAISIZAN AS INTEGER) || '/' || CAST(KAKOZAN AS INTEGER) || '/' || "
                                              "CAST(HAIBUN01 AS INTEGER) || '/' || CAST(HAIBUN16 AS INTEGER) FROM KAMOKU_SZ "
                                              "WHERE SCODE = '01' AND BCODE = '00' AND KCODE = :K AND HCODE = 'N01'"),
                               {{"K", QLatin1String(c.kcode)}}),
                      QStringLiteral("0/0/100/100"));
        }
    }
}

TEST_F(AccountingSteps204ChainTest, Step204ReloadsTheDepreciationSettingsOfARealEstateSoleProprietor)
{
    // The fixture offers a sole proprietor of its own code type; code type 2 makes it the
    // real-estate kind that the check in 2.0.4 looks for.
    FixtureCompany estate = FixtureCompany::Individual();
    estate.codeType = 2;
    AccInf().DATATYPE = 2;
    AccInf().CODETYPE = 2;
    AccInf().SITEN = estate.siten;
    useDataSetAt(estate, "1.0.5");
    // Step 2.0.4 reloads only when account 1401 has no row, so the row is removed after 1.0.5 is
    // reached and before the remaining steps run.
    accExec(QStringLiteral("DELETE FROM KS_SETSWK_INIT WHERE KCODE = '1401'"));
    runUpTo("2.0.4");
    // 35 rows of ACCGROUP 2: 13 + 6 + 9 + 3 accounts and a group row for each of the four groups.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT ACCGROUP || '/' || KGROUP || ':' || COUNT(*) || '/' || COUNT(KCODE) "
                                       "FROM KS_SETSWK_INIT GROUP BY ACCGROUP, KGROUP ORDER BY ACCGROUP, KGROUP")),
              QStringList({QStringLiteral("2/0:14/13"), QStringLiteral("2/1:7/6"), QStringLiteral("2/2:10/9"),
                           QStringLiteral("2/3:4/3")}));
    // Together with the 35 rows counted above, this shows that the reload numbers its rows from 1
    // and that no rows with higher numbers were left behind.
    EXPECT_EQ(accValue(QStringLiteral("SELECT MIN(REC) || '-' || MAX(REC) FROM KS_SETSWK_INIT")), QStringLiteral("1-35"));
    // A null in one of these columns would make the whole text null, so the comparison also proves
    // that each of them is filled.
    EXPECT_EQ(accValue(QStringLiteral(
                  "SELECT GSKEIJYO || '/' || GSHOUHOU || '/' || RUIKEIKCODE || '/' || SYOKYAKU1_KCODE || '/' || "
                  "JIGYOUNUSI_KCODE || '/' || BAISONKCODE || '/' || BAIEKIKCODE || '/' || TEKIYO FROM KS_SETSWK_INIT "
                  "WHERE KCODE = '1401'")),
              QStringLiteral("0/1/1416/6202/1608/1608/2205/購入"));
    // The settings of the data set's facility were made again from them.
    EXPECT_NE(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK")), QStringLiteral("0"));
}

TEST_F(AccountingSteps204ChainTest, Step204AddsTheCommunicationIdentityAndTheChangedEntries)
{
    useDataSetAfter(FixtureCompany::Corporation(), "2.0.4");
    // The step leaves one row ready, numbered 1, with holder and password empty but not null; a
    // null would have wiped out the whole text.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || '/' || HOLDER || '/' || PASWORD FROM TUSIN_ID")),
              QStringList({QStringLiteral("1//")}));
    // Naming SWKREC alone shows that the table exists and that its other columns can be left out
    // of an insert.
    accExec(QStringLiteral("INSERT INTO SUITOTYO_SABUN (SWKREC) VALUES (5)"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM SUITOTYO_SABUN")), QStringLiteral("1"));
}

} // namespace
