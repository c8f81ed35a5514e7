// The accounting steps 8.0.0 to 10.0.0: which shipped files each reads, the work six of
// them do on the live database after their scripts (budget groups and evaluation rules,
// job control, rounded budgets, statement settings, day numbers), and what a failure of
// that work leaves.
#include <ostream>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingJobControl.h"
#include "dbupdate/steps/AccountingPostWork.h"
#include "dbupdate/tests/ShippedStepsTest.h"

namespace {

// The shipped files of each step, by the step tables.
const TStepFolder kStepFolders[] = {
    {"8.0.0", "800", 6}, {"8.0.2", "802", 7}, {"8.0.3", "803", 1}, {"9.0.0", "900", 5}, {"9.0.1", "901", 1},
    {"9.0.2", "902", 5}, {"9.0.3", "903", 2}, {"9.0.4", "904", 7}, {"9.0.5", "905", 2}, {"10.0.0", "1000", 4},
};

// Shared fixture for the database tests below. Most of them prepare a data set one step before the
// step under test, plant recognisable values, run the step through proc, and then compare whole
// tables flattened into one string. The helpers therefore fix the text format that the expected
// constants use.
class AccountingSteps800Test : public ShippedStepsTest
{
protected:
    // The data set of the kind at `version`, its company record loaded, in the edition.
    void prepare(const FixtureCompany& company, const char* version, int edition)
    {
        // The data set comes first, as the company record is loaded from it. Edition 0 is the
        // standard edition and 1 the federation edition; the cases with 2 expect the same
        // treatment as 1 where both are tried.
        dataSetAt(company, version);
        loadCompany();
        EditionKind = static_cast<uint8_t>(edition);
    }

    // The query must select exactly one text column, and its rows are joined by a blank. In
    // Firebird || with a NULL operand gives NULL, so one NULL column empties the text of its whole
    // row.
    QString rows(const char* sql) { return accColumn(QLatin1String(sql)).join(QLatin1Char(' ')); }
    // A table name cannot be bound as a parameter, so it is put into the SQL text; pass only
    // literals from the test code.
    int count(const char* table) { return accValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(); }

    // Accounts of the evaluation groups the budget steps update, and one of a group they leave.
    void addGroupAccounts(std::initializer_list<int> groups)
    {
        // The seed 2/7/3/7 reads back as 200/7/300/7, which no expected rule value equals, so an
        // account the step did not touch is recognised at once. The code is Z plus the group
        // number, such as Z7100, and both group columns get the same number, whichever of them the
        // step looks at.
        for (const int g : groups)
            accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM0, BPFLG, "
                                   "MIROVANE_YOJITU_RATE1, MIROVANE_YOJITU_KIND1, MIROVANE_YOJITU_RATE2, "
                                   "MIROVANE_YOJITU_KIND2) VALUES (:K, :K, 'x', :G, :G, 'P', 2, 7, 3, 7)"),
                    {{"K", QStringLiteral("Z%1").arg(g)}, {"G", g}});
    }
    // The four values of the test accounts, in code order: "Z7100:95/0/105/1 ...".
    QString groupValues()
    {
        // Rates are multiplied by 100 and cast so that the text does not depend on the column's
        // scale: 0.95 reads 95 and 1.05 reads 105. Only codes starting with Z are listed, which
        // keeps the data set's other accounts out of the expected strings.
        return rows("SELECT TRIM(KCODE) || ':' || CAST(MIROVANE_YOJITU_RATE1 * 100 AS INTEGER) || '/' || "
                    "MIROVANE_YOJITU_KIND1 || '/' || CAST(MIROVANE_YOJITU_RATE2 * 100 AS INTEGER) || '/' || "
                    "MIROVANE_YOJITU_KIND2 FROM KAMOKUMST WHERE KCODE STARTING WITH 'Z' ORDER BY KCODE");
    }
    QString rules()
    {
        // Sorting by the record key follows the stored order, so on a table the step has just
        // filled the expected string also checks the order of the inserts. The bad rate and its
        // range flag come before the good pair: 95/0/105/1 means bad 0.95 with 0, good 1.05 with
        // 1.
        return rows("SELECT FGCODE || ':' || FMEISHOU || ':' || CAST(FBAD_RATE * 100 AS INTEGER) || '/' || FBAD_HANI "
                    "|| '/' || CAST(FGOOD_RATE * 100 AS INTEGER) || '/' || FGOOD_HANI "
                    "FROM MIROVANE_YOJITU_HYOKARULE ORDER BY RDB$DB_KEY");
    }
    QString groups()
    {
        // The brackets make a blank FHCODE visible: the single space the step writes shows as [ ],
        // an empty string would show as [].
        return rows("SELECT FGNAME || ':' || FKCODE || ':[' || FHCODE || ']' FROM KAMOKU_KOSEI_GROUP ORDER BY RDB$DB_KEY");
    }

    // JOBCONTROL rows "level/page/menu ...".
    void setJobControl(const char* places)
    {
        // All rows of the data set go first, so the conversion sees nothing but the places given
        // here.
        accExec(QStringLiteral("DELETE FROM JOBCONTROL"));
        int rec = 0;
        for (const QString& p : QString::fromLatin1(places).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Each place needs all three numbers, since the parts are indexed without a check. REC
            // counts from 1 in the order of the list, which is also the order the expected
            // JOBCONTROL2 text has.
            const QStringList v = p.split(QLatin1Char('/'));
            accExec(QStringLiteral("INSERT INTO JOBCONTROL (REC, LEVELNO, PAGENO, MENUNO) VALUES (:R, :L, :P, :M)"),
                    {{"R", ++rec}, {"L", v[0].toInt()}, {"P", v[1].toInt()}, {"M", v[2].toInt()}});
        }
    }
    QString jobControl2()
    {
        // A procedure without an option ends in a bare colon, as in "200:QmSisanhyo:".
        return rows("SELECT LEVELNO || ':' || PROC_ID || ':' || PROC_OPTION FROM JOBCONTROL2 ORDER BY RDB$DB_KEY");
    }
};

// Steps whose rules read only the company record.
const TRuleCase kRuleCases[] = {
    {"8.0.0 reads all six", "8.0.0", 1, false, 0, "01 02 03 04 05 06"},
    {"8.0.2, corporation: 07 first", "8.0.2", 1, false, 0, "07 01 02 05 06"},
    {"8.0.2, medical corporation", "8.0.2", 3, true, 0, "07 03 04 05 06"},
    {"8.0.3, individual", "8.0.3", 2, false, 0, "01"},
    {"8.0.3, medical corporation reads none", "8.0.3", 3, true, 0, ""},
    {"9.0.0, corporation", "9.0.0", 1, false, 0, "01 02 03 04"},
    {"9.0.0, medical corporation", "9.0.0", 3, true, 0, "01 02 03 05"},
    {"9.0.1", "9.0.1", 3, true, 0, "01"},
    {"9.0.2, individual", "9.0.2", 2, false, 0, "01 02 05"},
    {"9.0.2, medical corporation", "9.0.2", 3, true, 0, "01 02 03 04 05"},
    {"9.0.3, corporation", "9.0.3", 1, false, 0, "01"},
    {"9.0.3, medical corporation", "9.0.3", 3, true, 0, "02"},
    {"9.0.4, individual", "9.0.4", 2, false, 0, "01 02 03 04 06"},
    {"9.0.4, medical corporation", "9.0.4", 3, true, 0, "02 03 05 07"},
    {"9.0.5, corporation, federation", "9.0.5", 1, false, 1, "01"},
    {"9.0.5, medical corporation", "9.0.5", 3, true, 0, "02"},
    {"10.0.0, corporation", "10.0.0", 1, false, 0, "01 02 03 04"},
    {"10.0.0, medical corporation", "10.0.0", 3, true, 2, "01 02 03"},
};

// After the version a case gives the data type (1 corporation, 2 individual, 3 medical
// corporation), the medical flag, the edition and the numbers of the files read. The numbers stand
// in reading order, hence 07 before 01 for 8.0.2.
TEST_F(AccountingSteps800Test, RulesReadExactlyTheFilesOfTheDataSet)
{
    expectFilesRead(kStepFolders, kRuleCases);
}

// Every file of the table must be there, also one the rule leaves out: 18, no script, no
// work on the database.
TEST_F(AccountingSteps800Test, AMissingFileEndsTheStepWith18)
{
    // The cases cover both kinds of file. 8.0.2 reads 07 in any case, while 07 of 9.0.4 belongs to
    // medical data and 04 of 10.0.0 is not read on medical data; the answer has to be 18 for all
    // of them. The last field chooses medical data.
    const TMissingFileCase cases[] = {
        {"8.0.2 without the file it reads first", "8.0.2", "802", "qxzup07.sql", false},
        {"8.0.3 on medical data, which reads none", "8.0.3", "803", "qxzup01.sql", true},
        {"9.0.4, a file of medical data on other data", "9.0.4", "904", "qxzup07.sql", false},
        {"10.0.0, the last file", "10.0.0", "1000", "qxzup04.sql", true},
    };
    expectMissingFileEndsWith18(kStepFolders, cases);
}

// The work after the script comes only after a script that ran: here each would fail or
// clear the day numbers on the 0.1.0 base.
TEST_F(AccountingSteps800Test, NoWorkAfterAFailedScript)
{
    useMarkedSqlFolder(kStepFolders);
    useBaseDataSet(FixtureCompany::Corporation());
    // The mark that shows whether any step did its work: 9.0.5 would turn the 5 into 0.
    accExec(QStringLiteral("UPDATE SIWAKE SET DNUM = 5"));
    // Edition 1 matters here. In the standard edition 9.0.5 has no work after its script, and the
    // unchanged day numbers would prove nothing.
    setCompany(1, false, 1);
    for (const char* v : {"8.0.2", "9.0.3", "9.0.4", "9.0.5"}) {
        SCOPED_TRACE(v);
        // The stub reports a failed statement and exits with 1, so no script touches the database
        // and the step sees only the failure.
        useStubIsql("SQL> \nStatement failed, SQLSTATE = 42000\n", 1);
        EXPECT_EQ(proc(v)(), dbuIsqlFailed);
    }
    // DISTINCT gives a single 5 only if every journal row still holds it; an empty journal would
    // give an empty string and fail as well.
    EXPECT_EQ(rows("SELECT DISTINCT DNUM FROM SIWAKE"), QStringLiteral("5"));
}

// A plain TEST without the fixture, as it compares the step table with the shipped files and needs
// no data set.
TEST(AccountingShippedFiles, EveryFileOfTheStepsFrom800IsShipped)
{
    ExpectShippedFiles(kStepFolders);
}

// The place table of the job-control conversion.
struct PlaceCase { const char* name; int dataType; int edition; int page; int menu; const char* procId; const char* option; };
// An empty procId means the place has no entry, and the conversion then writes no row for it. Data
// type and edition can change the answer for the same place: page 3, menu 5 is QmKojinKessansyo
// for type 2 and QmCashFlow for type 3. On page 4 the schedule number is the menu plus one, so
// menu 16 gives QmUtiwake17, while menu 17 has none.
const PlaceCase kPlaceCases[] = {
    {"journal", 1, 0, 2, 0, "QmSiwake", "SyoriType=0"},
    {"ledger", 3, 0, 2, 2, "QmMotocho", "SyoriType=0"},
    {"trial balance has no option", 1, 0, 2, 3, "QmSisanhyo", ""},
    {"first place of page 0", 2, 0, 0, 0, "QmMirovane1", ""},
    {"last place of page 0", 1, 0, 0, 19, "QmTusinSettei", ""},
    {"page 1, menu 19", 1, 0, 1, 19, "QmZenkamoku2", ""},
    {"page 1, a place not listed", 1, 0, 1, 13, "", ""},
    {"page 3, menu 4 of corporation data is dropped", 1, 0, 3, 4, "", ""},
    {"page 3, menu 4 of medical data", 3, 0, 3, 4, "QmMBHokukuKansa", ""},
    {"page 3, menu 5 of individual data", 2, 0, 3, 5, "QmKojinKessansyo", ""},
    {"page 3, menu 5 of medical data", 3, 0, 3, 5, "QmCashFlow", ""},
    {"page 3, menu 15", 3, 0, 3, 15, "QmTaxSinkokusyoSyusei", ""},
    {"page 2, menu 17 in the standard edition", 1, 0, 2, 17, "", ""},
    {"page 2, menu 17 in the federation edition", 1, 1, 2, 17, "QmKobetuIchiranhyo", ""},
    {"page 2, menu 18, edition 2", 3, 2, 2, 18, "QmKobetuMeisaihyo", ""},
    {"page 2, menu 19, federation", 2, 1, 2, 19, "QmKobetuMotocho", ""},
    {"first schedule", 1, 0, 4, 0, "QmUtiwake01", ""},
    {"schedule 17", 1, 0, 4, 16, "QmUtiwake17", ""},
    {"page 4, menu 17", 1, 0, 4, 17, "", ""},
    {"all schedules", 3, 0, 4, 19, "QmUtiwakeAll", ""},
    {"a page of no table", 1, 1, 5, 0, "", ""},
};

TEST(AccountingJobControl, PlaceTable)
{
    for (const PlaceCase& c : kPlaceCases) {
        SCOPED_TRACE(c.name);
        const TJobPlace p = FindJobPlace(c.dataType, c.edition, c.page, c.menu);
        // Qt treats a null QString and an empty one as equal here, so a place without an entry may
        // come back as either.
        EXPECT_EQ(p.ProcId, QLatin1String(c.procId));
        EXPECT_EQ(p.Option, QLatin1String(c.option));
    }
}

// The budget groups of individual data by edition and code type.
struct GroupCase { const char* name; int codeType; int edition; int groups; const char* first; };
// Code type 1 is general, 2 real estate, 3 clinic and 4 agriculture. The text in first starts
// without its opening quote because the statement pattern in the test supplies it; nullptr goes
// with the cases that expect no groups.
const GroupCase kGroupCases[] = {
    {"general, standard", 1, 0, 10, "減価償却費','5606'"},
    {"clinic, standard", 3, 0, 10, "減価償却費','5606'"},
    {"real estate, standard", 2, 0, 3, "減価償却費','6202'"},
    {"agriculture, standard", 4, 0, 7, "減価償却費','6204'"},
    {"general, federation", 1, 1, 15, "減価償却費','55400'"},
    {"real estate, edition 2", 2, 2, 3, "減価償却費','68400'"},
    {"agriculture, federation", 4, 1, 7, "減価償却費','68400'"},
    {"clinic, federation", 3, 1, 0, nullptr},
    {"another edition", 1, 3, 0, nullptr},
};

TEST(AccountingPostWork, IndividualBudgetGroupsByEditionAndCodeType)
{
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.name);
        // BudgetStatements803 only builds the SQL texts, so the choice by edition and code type
        // can be checked without a database. The first argument is the data type, 2 for individual
        // data.
        const QStringList all = BudgetStatements803(2, c.codeType, c.edition);
        // The group inserts are picked out by their table name, which keeps the rule inserts and
        // account updates out of the count.
        const QStringList groups = all.filter(QStringLiteral("KAMOKU_KOSEI_GROUP"));
        EXPECT_EQ(groups.size(), c.groups);
        if (c.first) {
            // With "減価償却費','5606'" the pattern becomes VALUES('減価償却費','5606',' '). value(0) yields
            // an empty string for an empty list, so a missing group fails the comparison and does
            // not stop the run.
            EXPECT_EQ(groups.value(0), QStringLiteral("INSERT INTO KAMOKU_KOSEI_GROUP VALUES('%1,' ')").arg(QString::fromUtf8(c.first)));
        }
        // General data in the standard edition give 10 + 10 + 2 = 22 statements, a clinic in the
        // federation edition 0 + 10 + 2 = 12.
        EXPECT_EQ(all.size(), c.groups + 10 + 2) << "ten rules and two account groups in every case";
    }
    // Corporation (1) and medical data (3) get no statements at all, not even the rules.
    EXPECT_TRUE(BudgetStatements803(1, 1, 0).isEmpty());
    EXPECT_TRUE(BudgetStatements803(3, 1, 0).isEmpty());
}

// The twelve groups of the standard edition in the order they are inserted. The federation edition
// has other codes and nineteen rows, which the 8.0.2 test checks by count and by both ends of the
// list.
const char kCorporationGroups[] =
    "法人税等:8301:[ ] 法人税等:8302:[ ] 減価償却費:5606:[ ] 減価償却費:6204:[ ] 短期借入金返済:2103:[ ] "
    "長期借入金返済:2202:[ ] 期首期末棚卸:5101:[ ] 期首期末棚卸:5301:[ ] 期首期末棚卸:5401:[ ] "
    "期首期末棚卸:5411:[ ] 期首期末棚卸:5701:[ ] 期首期末棚卸:5801:[ ]";
// Cost lines carry the pairs the other way round. For 売上 (4800) the bad rate is 95 and the good
// one 105; for 変動費 (5100) 105 is bad and 95 good. The flag stays with the rate: 0 with 95, 1 with
// 105.
const char kCorporationRules[] =
    "4800:売上:95/0/105/1 5100:変動費:105/1/95/0 5400:限界利益:95/0/105/1 5600:人件費:105/1/95/0 "
    "5700:固定費:105/1/95/0 6200:営業利益:95/0/105/1 7180:営業外収益:95/0/105/1 7280:営業外費用:105/1/95/0 "
    "7300:経常利益:95/0/105/1 8180:特別利益:95/0/105/1 8280:特別損失:105/1/95/0 8290:税引前当期純利益:95/0/105/1";
// Level/page/menu of the JOBCONTROL rows every 8.0.2 case starts from.
const char kPlaces[] = "200/0/0 200/1/19 200/2/0 200/2/3 200/2/17 200/3/4 200/4/16 200/5/1 1200/2/2 1200/3/4 1200/4/0";

// One run of 8.0.2 with its expected tables. The number of groups also decides which content check
// runs: 12 compares the full standard list, 19 the two ends of the federation list, 0 only the
// count.
struct Step802Case
{
    const char* name;
    FixtureCompany company;
    int edition;
    const char* places;
    int groups;
    const char* accounts; // after the step
    const char* jobControl2;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// struct.
void PrintTo(const Step802Case& c, std::ostream* os) { *os << c.name; } // the test's name shows the case
// Corporation and individual data take the rows of level 200 and skip level 1200; medical data do
// the reverse and store 200. Of the level 200 places, 5/1 and 3/4 have no entry for these kinds,
// and 2/17 has one only in the federation run, which therefore shows one row more. Z7300 keeps its
// seed in every case, as its group belongs to no update.
const Step802Case kStep802Cases[] = {
    {"corporation, standard edition", FixtureCompany::Corporation(), 0, kPlaces, 12,
     "Z7100:95/0/105/1 Z7200:105/1/95/0 Z7300:200/7/300/7 Z8100:95/0/105/1 Z8200:105/1/95/0",
     "200:QmMirovane1: 200:QmZenkamoku2: 200:QmSiwake:SyoriType=0 200:QmSisanhyo: 200:QmUtiwake17:"},
    {"corporation, federation edition", FixtureCompany::Corporation(), 1, kPlaces, 19,
     "Z7100:95/0/105/1 Z7200:105/1/95/0 Z7300:200/7/300/7 Z8100:95/0/105/1 Z8200:105/1/95/0",
     "200:QmMirovane1: 200:QmZenkamoku2: 200:QmSiwake:SyoriType=0 200:QmSisanhyo: 200:QmKobetuIchiranhyo: "
     "200:QmUtiwake17:"},
    {"individual: job control only", FixtureCompany::Individual(), 0, kPlaces, 0,
     "Z7100:200/7/300/7 Z7200:200/7/300/7 Z7300:200/7/300/7 Z8100:200/7/300/7 Z8200:200/7/300/7",
     "200:QmMirovane1: 200:QmZenkamoku2: 200:QmSiwake:SyoriType=0 200:QmSisanhyo: 200:QmUtiwake17:"},
    {"medical: level 1200 written as 200", FixtureCompany::Medical(), 0, kPlaces, 0,
     "Z7100:200/7/300/7 Z7200:200/7/300/7 Z7300:200/7/300/7 Z8100:200/7/300/7 Z8200:200/7/300/7",
     "200:QmMotocho:SyoriType=0 200:QmMBHokukuKansa: 200:QmUtiwake01:"},
    {"medical without rows of its level", FixtureCompany::Medical(), 0, "200/2/0 200/2/3", 0,
     "Z7100:200/7/300/7 Z7200:200/7/300/7 Z7300:200/7/300/7 Z8100:200/7/300/7 Z8200:200/7/300/7", ""},
};

// WithParamInterface adds just the parameter, because the fixture already brings in testing::Test;
// TestWithParam would inherit it a second time.
class Step802Test : public AccountingSteps800Test, public testing::WithParamInterface<Step802Case>
{
};

TEST_P(Step802Test, BudgetRowsThenJobControl)
{
    const Step802Case& c = GetParam();
    SCOPED_TRACE(c.name);
    prepare(c.company, "8.0.0", c.edition);
    // The accounts must be there before the step runs, since it updates existing rows. 7300 is the
    // control group that has to keep its seed.
    addGroupAccounts({7100, 7200, 7300, 8100, 8200});
    setJobControl(c.places);
    // A failed step ends the test here, with the messages it gave, as the tables below would then
    // say nothing useful.
    ASSERT_EQ(proc("8.0.2")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("8.0.2"));
    // The step works on the live database after its script and must leave the connection closed;
    // the failure tests below expect the same.
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(count("KAMOKU_KOSEI_GROUP"), c.groups);
    if (c.groups == 12) {
        EXPECT_EQ(groups(), QString::fromUtf8(kCorporationGroups));
    }
    if (c.groups == 19) {
        // The federation list is checked at its first two and last four rows; the count of 19
        // above covers the rows between them.
        EXPECT_TRUE(groups().startsWith(QStringLiteral("法人税等:98100:[ ] 法人税等:98300:[ ]")));
        EXPECT_TRUE(groups().endsWith(QStringLiteral("期首期末棚卸:59300:[ ] 期首期末棚卸:59700:[ ] "
                                                     "期首期末棚卸:59800:[ ] 期首期末棚卸:59900:[ ]")));
    }
    // For the other kinds the rule table must be empty: no rows join to an empty string, which
    // equals QString().
    EXPECT_EQ(rules(), c.company.kind == FixtureCompanyKind::Corporation ? QString::fromUtf8(kCorporationRules) : QString());
    EXPECT_EQ(groupValues(), QLatin1String(c.accounts));
    EXPECT_EQ(jobControl2(), QLatin1String(c.jobControl2));
}

INSTANTIATE_TEST_SUITE_P(Cases, Step802Test, testing::ValuesIn(kStep802Cases));

// 8.0.3 on individual data: the groups by edition and code type, the ten rules and two
// account groups; on other data nothing.
struct Step803Case { const char* name; FixtureCompany company; int codeType; int edition; int groups; int rules; const char* accounts; };

void PrintTo(const Step803Case& c, std::ostream* os) { *os << c.name; } // the test's name shows the case
// Z8100 appears in both texts with its seed. On individual data the step updates the groups 7100
// and 7200 but not 8100, unlike 8.0.2 on corporation data.
const char kUnchanged803[] = "Z7100:200/7/300/7 Z7200:200/7/300/7 Z8100:200/7/300/7";
const char kUpdated803[] = "Z7100:95/0/105/1 Z7200:105/1/95/0 Z8100:200/7/300/7";
// The two clinic cases show that the groups depend on the edition while the ten rules do not: the
// federation edition has no groups for a clinic, yet it still gets the rules and account updates.
const Step803Case kStep803Cases[] = {
    {"clinic, standard edition", FixtureCompany::Individual(), 3, 0, 10, 10, kUpdated803},
    {"clinic, federation edition", FixtureCompany::Individual(), 3, 1, 0, 10, kUpdated803},
    {"medical corporation: nothing", FixtureCompany::Medical(), 1, 0, 0, 0, kUnchanged803},
};

class Step803Test : public AccountingSteps800Test, public testing::WithParamInterface<Step803Case>
{
};

TEST_P(Step803Test, BudgetRowsOfIndividualData)
{
    const Step803Case& c = GetParam();
    SCOPED_TRACE(c.name);
    prepare(c.company, "8.0.2", c.edition);
    // Changed in memory once prepare has loaded the company record, so one individual data set can
    // stand for several code types.
    AccInf().CODETYPE = c.codeType;
    addGroupAccounts({7100, 7200, 8100});
    ASSERT_EQ(proc("8.0.3")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("8.0.3"));
    EXPECT_EQ(count("KAMOKU_KOSEI_GROUP"), c.groups);
    EXPECT_EQ(count("MIROVANE_YOJITU_HYOKARULE"), c.rules);
    EXPECT_EQ(groupValues(), QLatin1String(c.accounts));
}

INSTANTIATE_TEST_SUITE_P(Cases, Step803Test, testing::ValuesIn(kStep803Cases));

TEST_F(AccountingSteps800Test, Step803RulesAndGroupsOfGeneralIndividualData)
{
    // The individual rules: no extraordinary items, the blue-return income in their place.
    prepare(FixtureCompany::Individual(), "8.0.2", 0);
    // CODETYPE is not changed here, so the one from the data set's company record chooses the
    // groups.
    ASSERT_EQ(proc("8.0.3")(), dbuDone);
    EXPECT_EQ(rules(), QStringLiteral("4800:売上:95/0/105/1 5100:変動費:105/1/95/0 5400:限界利益:95/0/105/1 "
                                      "5600:人件費:105/1/95/0 5700:固定費:105/1/95/0 6200:営業利益:95/0/105/1 "
                                      "7180:営業外収益:95/0/105/1 7280:営業外費用:105/1/95/0 7300:経常利益:95/0/105/1 "
                                      "8400:青申特別控除前所得:95/0/105/1"));
    // Compared with the corporation list, the two 法人税等 rows are gone and the second depreciation
    // code is 6202, not 6204, which leaves ten rows.
    EXPECT_EQ(groups(), QStringLiteral("減価償却費:5606:[ ] 減価償却費:6202:[ ] 短期借入金返済:2103:[ ] 長期借入金返済:2202:[ ] "
                                       "期首期末棚卸:5101:[ ] 期首期末棚卸:5301:[ ] 期首期末棚卸:5401:[ ] 期首期末棚卸:5411:[ ] "
                                       "期首期末棚卸:5701:[ ] 期首期末棚卸:5801:[ ]"));
}

struct Step902Case { const char* name; FixtureCompany company; const char* rules; const char* accounts; };
void PrintTo(const Step902Case& c, std::ostream* os) { *os << c.name; } // the test's name shows the case
// Medical data use account groups of their own: 7110, 7210, 8110 and 8210 get new values, while
// 7100, which 8.0.2 updates for corporations, stays at its seed. The last rule is 8300 here, not
// 8290. A nullptr in rules means the rules must be the same as before the step.
const Step902Case kStep902Cases[] = {
    {"medical corporation", FixtureCompany::Medical(),
     "4800:事業収益:95/0/105/1 5100:変動費:105/1/95/0 5400:限界利益:95/0/105/1 5600:人件費:105/1/95/0 "
     "5700:固定費:105/1/95/0 6200:事業利益:95/0/105/1 7180:事業外収益:95/0/105/1 7280:事業外費用:105/1/95/0 "
     "7300:経常利益:95/0/105/1 8180:臨時利益:95/0/105/1 8280:臨時損失:105/1/95/0 8300:税引前当期純利益:95/0/105/1",
     "Z7100:200/7/300/7 Z7110:95/0/105/1 Z7210:105/1/95/0 Z8110:95/0/105/1 Z8210:105/1/95/0"},
    {"individual: nothing new", FixtureCompany::Individual(), nullptr,
     "Z7100:200/7/300/7 Z7110:200/7/300/7 Z7210:200/7/300/7 Z8110:200/7/300/7 Z8210:200/7/300/7"},
};

class Step902Test : public AccountingSteps800Test, public testing::WithParamInterface<Step902Case>
{
};

TEST_P(Step902Test, RulesOfMedicalData)
{
    const Step902Case& c = GetParam();
    SCOPED_TRACE(c.name);
    prepare(c.company, "9.0.1", 0);
    // Read before the step, because the individual case expects the rules unchanged, whatever the
    // data set holds at 9.0.1.
    const QString before = rules();
    addGroupAccounts({7100, 7110, 7210, 8110, 8210});
    ASSERT_EQ(proc("9.0.2")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rules(), c.rules ? QString::fromUtf8(c.rules) : before);
    EXPECT_EQ(groupValues(), QLatin1String(c.accounts));
}

INSTANTIATE_TEST_SUITE_P(Cases, Step902Test, testing::ValuesIn(kStep902Cases));

TEST_F(AccountingSteps800Test, Step903RoundsTheThreeBudgetsToWholeYen)
{
    prepare(FixtureCompany::Corporation(), "9.0.2", 0);
    // An empty table would let the updates below run without a row and leave nothing to round.
    ASSERT_FALSE(accColumn(QStringLiteral("SELECT 1 FROM KAMOKU_MS")).isEmpty());
    // With all other rows at 0, the final count can show that the step changed no budget but those
    // of the marked row.
    accExec(QStringLiteral("UPDATE KAMOKU_MS SET BYOSAN = 0, BYOSAN2 = 0, BYOSAN3 = 0"));
    accExec(QStringLiteral("UPDATE KAMOKU_MS SET BYOSAN = 1234.5, BYOSAN2 = -2.5, BYOSAN3 = 0.4999 "
                           "WHERE RDB$DB_KEY = (SELECT FIRST 1 RDB$DB_KEY FROM KAMOKU_MS)"));
    ASSERT_EQ(proc("9.0.3")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The expected values show halves going away from zero: 1234.5 becomes 1235 and -2.5 becomes
    // -3, while 0.4999 drops to 0. The third column is multiplied by 10000 because a plain cast
    // would turn an unrounded 0.4999 into 0 too; this way it would read 4999.
    EXPECT_EQ(rows("SELECT CAST(BYOSAN AS INTEGER) || '/' || CAST(BYOSAN2 AS INTEGER) || '/' || "
                   "CAST(BYOSAN3 * 10000 AS INTEGER) FROM KAMOKU_MS WHERE RDB$DB_KEY = "
                   "(SELECT FIRST 1 RDB$DB_KEY FROM KAMOKU_MS)"),
              QStringLiteral("1235/-3/0"));
    // The marked row still counts through its first two budgets, so exactly one row may differ
    // from 0.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE BYOSAN <> 0 OR BYOSAN2 <> 0 OR BYOSAN3 <> 0")),
              QStringLiteral("1"));
}

// 9.0.4 takes the statement settings of the signed-on operator into corporation data.
struct KessanCase
{
    const char* name;
    FixtureCompany company;
    // In the corporation cases zeroPrint 1 sets both ZEROKAMOKUPRINT and ZEROPRINT, 2 sets only
    // the first and 0 neither. reserve2 is read as bits: 2 sets SOTOWAKUKAHEN, 1 sets
    // FUSAINOBUKAIPAGE, and 4 must set neither. The other three are taken over as they are.
    int zeroPrint, sankakuPlus, reserve2, hanbai, tegata;
    const char* after; // ZEROKAMOKUPRINT ZEROPRINT SONSHITUSANKAKU SOTOWAKUKAHEN FUSAINOBUKAIPAGE HANBAIHIKUMIIRE TEGATASOSAI
};
void PrintTo(const KessanCase& c, std::ostream* os) { *os << c.name; } // the test's name shows the case
// The planted 9 separates two outcomes that look alike: on individual data the step writes 0 over
// it whatever the operator's settings are, on medical data it writes nothing and the 9 stays.
const KessanCase kKessanCases[] = {
    {"corporation, zero accounts printed, outer frame", FixtureCompany::Corporation(), 1, 1, 2, 1, 0, "1 1 1 1 0 1 0"},
    {"corporation, zero accounts kept, page break", FixtureCompany::Corporation(), 2, 0, 1, 0, 1, "1 0 0 0 1 0 1"},
    {"corporation, a higher bit of Reserve2 only", FixtureCompany::Corporation(), 0, 0, 4, 0, 0, "0 0 0 0 0 0 0"},
    {"individual: all 0", FixtureCompany::Individual(), 1, 1, 3, 1, 1, "0 0 0 0 0 0 0"},
    {"medical: left alone", FixtureCompany::Medical(), 1, 1, 3, 1, 1, "9 9 9 9 9 9 9"},
};

class Step904Test : public AccountingSteps800Test, public testing::WithParamInterface<KessanCase>
{
};

TEST_P(Step904Test, WritesTheStatementSettings)
{
    const KessanCase& c = GetParam();
    SCOPED_TRACE(c.name);
    prepare(c.company, "9.0.3", 0);
    // SystemDef() hands out the settings object itself, so the values are set by reference. Every
    // case sets all five fields, and none is carried over from the case before.
    TSystemDef& sd = SystemDef();
    sd.ZeroPrint = c.zeroPrint;
    sd.SankakuPlus = c.sankakuPlus;
    sd.Reserve2 = c.reserve2;
    sd.決算書販売費組入区分 = c.hanbai;
    sd.決算書手形相殺区分 = c.tegata;
    // The script keeps columns that are there already: 9 marks what the step replaces.
    accExec(QStringLiteral("ALTER TABLE KESSAN ADD ZEROKAMOKUPRINT INTEGER, ADD ZEROPRINT INTEGER, "
                           "ADD SONSHITUSANKAKU INTEGER, ADD SOTOWAKUKAHEN INTEGER, ADD FUSAINOBUKAIPAGE INTEGER, "
                           "ADD HANBAIHIKUMIIRE INTEGER, ADD TEGATASOSAI INTEGER"));
    // A statement of its own after the ALTER, because Firebird lets a statement use new columns
    // only once the change of the table is committed.
    accExec(QStringLiteral("UPDATE KESSAN SET ZEROKAMOKUPRINT=9,ZEROPRINT=9,SONSHITUSANKAKU=9,SOTOWAKUKAHEN=9,"
                           "FUSAINOBUKAIPAGE=9,HANBAIHIKUMIIRE=9,TEGATASOSAI=9"));
    ASSERT_EQ(proc("9.0.4")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows("SELECT ZEROKAMOKUPRINT || ' ' || ZEROPRINT || ' ' || SONSHITUSANKAKU || ' ' || SOTOWAKUKAHEN "
                   "|| ' ' || FUSAINOBUKAIPAGE || ' ' || HANBAIHIKUMIIRE || ' ' || TEGATASOSAI FROM KESSAN WHERE REC = 1"),
              QLatin1String(c.after));
}

INSTANTIATE_TEST_SUITE_P(Cases, Step904Test, testing::ValuesIn(kKessanCases));

// Fresh data get the settings' columns as 0 from the script; the step fills them.
TEST_F(AccountingSteps800Test, Step904AddsTheSettingsColumns)
{
    // Medical data are the kind whose settings the step leaves alone, so the zeros read below come
    // from the script's new columns and not from the step.
    prepare(FixtureCompany::Medical(), "9.0.3", 0);
    ASSERT_EQ(proc("9.0.4")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(rows("SELECT ZEROKAMOKUPRINT || ' ' || ZEROPRINT || ' ' || SONSHITUSANKAKU || ' ' || SOTOWAKUKAHEN "
                   "|| ' ' || FUSAINOBUKAIPAGE || ' ' || HANBAIHIKUMIIRE || ' ' || TEGATASOSAI FROM KESSAN WHERE REC = 1"),
              QStringLiteral("0 0 0 0 0 0 0"));
}

// 9.0.5 clears the day numbers of the journal in the federation edition only.
TEST_F(AccountingSteps800Test, Step905ClearsTheDayNumbersOnlyInTheFederationEdition)
{
    struct Case { const char* name; int edition; const char* dnum; };
    for (const Case& c : {Case{"standard edition: no work after the script", 0, "5"}, Case{"federation edition", 1, "0"},
                          Case{"edition 2", 2, "0"}}) {
        SCOPED_TRACE(c.name);
        // Each round prepares its data set again at 9.0.4, since the round before has raised the
        // version and may have cleared the journal.
        prepare(FixtureCompany::Corporation(), "9.0.4", c.edition);
        // Without journal rows the DISTINCT query would return nothing, and there would be no day
        // number to clear or keep.
        ASSERT_NE(count("SIWAKE"), 0);
        accExec(QStringLiteral("UPDATE SIWAKE SET DNUM = 5"));
        ASSERT_EQ(proc("9.0.5")(), dbuDone) << messages.texts().join(QLatin1Char('|')).toStdString();
        // A single value means that all rows agree: "0" only if every day number was cleared, "5"
        // only if none was.
        EXPECT_EQ(rows("SELECT DISTINCT DNUM FROM SIWAKE"), QLatin1String(c.dnum));
    }
}

// A failure of the work after a script that ran: 8.0.2 rolls back all of its work with
// its version stamp and answers 19, the database stays as the script left it at the old
// version (the run then restores its backup).
TEST_F(AccountingSteps800Test, AFailedConversionLeavesTheDatabaseAsTheScriptDid)
{
    prepare(FixtureCompany::Corporation(), "8.0.0", 0);
    addGroupAccounts({7100});
    accExec(QStringLiteral("DROP TABLE JOBCONTROL")); // the job-control conversion, after the budget rows, fails
    // 8.0.2 reports the failure as a return value, whereas 9.0.5 lets the exception through, as
    // the next test shows.
    EXPECT_EQ(proc("8.0.2")(), dbuConversionFailed);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(dataVersion(), QStringLiteral("8.0.0")) << "no stamp without the step's work";
    // The column comes from the script, which has run and been committed before the step's own
    // work begins, so the rollback does not take it away.
    EXPECT_TRUE(hasColumn("JOBCONTROL2", "PROC_OPTION"));
    // The budget rows and account updates were made before the conversion failed. That they are
    // gone, and Z7100 is back at its seed, shows that they share one transaction with the
    // conversion.
    EXPECT_EQ(count("KAMOKU_KOSEI_GROUP"), 0);
    EXPECT_EQ(count("MIROVANE_YOJITU_HYOKARULE"), 0);
    EXPECT_EQ(groupValues(), QStringLiteral("Z7100:200/7/300/7"));
    // The table dropped above is still absent, so neither the script nor the rollback has brought
    // it back.
    EXPECT_FALSE(accColumn(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'JOBCONTROL'")).size());
}

// 9.0.5's work passes its error on to the run, rolled back.
TEST_F(AccountingSteps800Test, AFailedSettingPassesTheErrorOn)
{
    // The federation edition is needed, as the standard edition would skip the update that is
    // meant to fail.
    prepare(FixtureCompany::Corporation(), "9.0.4", 1);
    accExec(QStringLiteral("UPDATE SIWAKE SET DNUM = 5"));
    // The exception has to exist before the trigger that names it can be created.
    accExec(QStringLiteral("CREATE EXCEPTION E_NO_DNUM 'no'"));
    // The trigger refuses only a new day number of 0, the value the step writes. Firebird fires
    // triggers in ascending position, so 99 lets those with lower positions run first and checks
    // the value they leave.
    accExec(QStringLiteral("CREATE TRIGGER SIWAKE_NO_DNUM FOR SIWAKE ACTIVE BEFORE UPDATE POSITION 99 AS "
                           "BEGIN IF (NEW.DNUM = 0) THEN EXCEPTION E_NO_DNUM; END"));
    EXPECT_THROW(proc("9.0.5")(), std::exception);
    EXPECT_FALSE(d->IBDatabaseDAT.Connected());
    EXPECT_EQ(dataVersion(), QStringLiteral("9.0.4")) << "no stamp without the step's work";
    // Every row still holds 5, so no part of the journal was cleared before the error.
    EXPECT_EQ(rows("SELECT DISTINCT DNUM FROM SIWAKE"), QStringLiteral("5"));
}

// Every step from 8.0.0 runs, to the newest version, on each data kind with its company
// record loaded.
struct ChainCase { const char* name; FixtureCompany company; int rules; };
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; } // the test's name shows the case
// Each kind gets its rules from a different step: corporation data from 8.0.2, individual data
// from 8.0.3, medical data from 9.0.2. The totals after the whole chain also show that no later
// step adds them a second time.
const ChainCase kChainCases[] = {
    {"corporation", FixtureCompany::Corporation(), 12},
    {"individual", FixtureCompany::Individual(), 10},
    {"medical corporation", FixtureCompany::Medical(), 12},
};

class ChainTo1000Test : public AccountingSteps800Test, public testing::WithParamInterface<ChainCase>
{
};

TEST_P(ChainTo1000Test, EveryStepRunsOnTheDataKind)
{
    const ChainCase& c = GetParam();
    SCOPED_TRACE(c.name);
    // 7.0.4 lies before the first step of the table, so 8.0.0 is part of the run.
    prepare(c.company, "7.0.4", 0);
    runUpTo("10.0.0");
    EXPECT_EQ(dataVersion(), QStringLiteral("10.0.0"));
    // The first and last of the seven statement columns stand for the set that 9.0.4 adds.
    for (const char* column : {"ZEROKAMOKUPRINT", "TEGATASOSAI"})
        EXPECT_TRUE(hasColumn("KESSAN", column)) << column;
    EXPECT_TRUE(hasColumn("KAMOKU_MS", "BYOSAN3"));
    EXPECT_EQ(count("MIROVANE_YOJITU_HYOKARULE"), c.rules);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainTo1000Test, testing::ValuesIn(kChainCases));

} // namespace
