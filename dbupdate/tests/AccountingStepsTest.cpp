// The accounting database steps 0.1.1 to 0.1.4 run by the real isql on an embedded
// database built from the 0.1.0 base: what each step leaves, and the procedures and
// triggers it creates.
#include <array>
#include <utility>
#include <vector>

#include <QDate>
#include <QFile>
#include <QTreeWidget>

#include "core/AppGlobals.h"
#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "ui/controls/TxCheckBox.h"

namespace {

// Each test starts from a fresh 0.1.0 corporation data set, raises it with runUpTo or a
// TDbUpdateBox step, then reads the tables back as text and compares whole rows. Most tests run
// the steps for real and then insert, update or delete rows to set off the new triggers, or call
// the new procedures directly. The column-check tests swap isql for a stub and look at the script
// or at whether isql started. Cases that loop over one data set must clean up after themselves,
// while those that alter the schema or the version table rebuild it each time. The expected counts
// and totals rest on the contents of the base data set.
class AccountingStepsTest : public AccountingDataSetTest
{
protected:
    // The base class must be set up before the data set can be built. Tests that need another data
    // kind, or a fresh copy per case, call useBaseDataSet again and replace this one.
    void SetUp() override
    {
        AccountingDataSetTest::SetUp();
        useBaseDataSet(FixtureCompany::Corporation());
    }
};

// The settings row SP_KS_INSSETSWK writes for an account group and data type, as
// GSTAISYOU|GSKEIJYO|GSKAHI|GSHOUHOU|SETSWK|RUIKEIKCODE|SYOKYAKU1_KCODE|BAISONKCODE|BAIEKIKCODE,
// "-" for null; "none" when it writes no row.
struct InsSetswkCase { const char* name; int dataType; int group; const char* kcode; const char* row; };
// The pairs sit on both sides of each group limit: 1399/1400, 1599/1600, 1799/1800/1801. Account
// 1501 differs from 1101 within group 1600, so a row for the account itself must win over the
// class default. Between corporation and individual, group 1400 differs just in the last two
// fields: 8201|8101 for type 1 becomes 1608|2205 for type 2. A medical corporation still gets a
// row in group 1400, but with all nine values null, which is not the same as "none".
const InsSetswkCase kInsSetswkCases[] = {
    {"1399 is no fixed-asset group", 1, 1399, "1101", "none"},
    {"1400 tangible, class default", 1, 1400, "1101", "0|1|0|1|1|1416|6204|8201|8101"},
    {"1599 still tangible", 1, 1599, "1101", "0|1|0|1|1|1416|6204|8201|8101"},
    {"1600 intangible, class default", 1, 1600, "1101", "0|0|1|3|0|-|-|-|-"},
    {"1600 intangible, the account's own row", 1, 1600, "1501", "1|0|0|3|0|-|-|-|-"},
    {"1799 investments, class default", 1, 1799, "1101", "0|0|2|3|0|-|-|-|-"},
    {"1800 deferred assets", 1, 1800, "1101", "0|0|3|1|1|-|6204|8201|8101"},
    {"1801 no class", 1, 1801, "1101", "none"},
    {"individual, tangible", 2, 1400, "1101", "0|1|0|1|1|1416|6204|1608|2205"},
    {"individual, 1599", 2, 1599, "1403", "0|1|0|1|1|1416|6204|1608|2205"},
    {"individual, 1800", 2, 1800, "1101", "0|0|3|1|1|-|6204|1608|2205"},
    {"individual, 1801", 2, 1801, "1101", "none"},
    {"medical corporation, 1400: no initial values", 3, 1400, "1101", "-|-|-|-|-|-|-|-|-"},
    {"medical corporation, 1800", 3, 1800, "1101", "-|-|-|-|-|-|-|-|-"},
    {"medical corporation, 1399", 3, 1399, "1101", "none"},
};

// One data set serves all cases, because the procedure takes the group and account as arguments
// and reads the data type from ACCDEF1. Changing that one column is enough to switch kinds.
TEST_F(AccountingStepsTest, Step011InitialSettingsByAccountGroupAndDataType)
{
    runUpTo("0.1.1");
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK_INIT")), QStringLiteral("70"));
    for (const InsSetswkCase& c : kInsSetswkCases) {
        SCOPED_TRACE(c.name);
        // The step has already filled this table, and the previous case may have left a row. It is
        // emptied in full because the sub-account check below counts rows without naming an
        // account and expects exactly 1.
        accExec(QStringLiteral("DELETE FROM KS_SETSWK"));
        accExec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = :T WHERE REC = 1"), {{"T", c.dataType}});
        accExec(QStringLiteral("EXECUTE PROCEDURE SP_KS_INSSETSWK('01', :G, :K)"),
                {{"G", c.group}, {"K", QLatin1String(c.kcode)}});
        // Each column needs its own COALESCE: in SQL, joining a null to a text gives null, so a
        // single empty column would wipe out the whole row text.
        const QStringList rows = accColumn(QStringLiteral(
            "SELECT COALESCE(GSTAISYOU, '-') || '|' || COALESCE(GSKEIJYO, '-') || '|' || COALESCE(GSKAHI, '-') || '|' || "
            "COALESCE(GSHOUHOU, '-') || '|' || COALESCE(SETSWK, '-') || '|' || COALESCE(RUIKEIKCODE, '-') || '|' || "
            "COALESCE(SYOKYAKU1_KCODE, '-') || '|' || COALESCE(BAISONKCODE, '-') || '|' || COALESCE(BAIEKIKCODE, '-') "
            "FROM KS_SETSWK WHERE SCODE = '01' AND KCODE = :K"),
            {{"K", QLatin1String(c.kcode)}});
        // Two rows for the account would be joined with a comma and fail the comparison, so this
        // also proves that the procedure writes no duplicate.
        EXPECT_EQ(rows.isEmpty() ? QStringLiteral("none") : rows.join(QLatin1Char(',')), QLatin1String(c.row));
        if (!rows.isEmpty()) { // every sub-account column is left empty
            EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK WHERE RUIKEIHCODE IS NULL AND "
                                              "SYOKYAKU1_HCODE IS NULL AND BAISONHCODE IS NULL AND BAIEKIHCODE IS NULL")),
                      QStringLiteral("1"));
        }
    }
}

TEST_F(AccountingStepsTest, Step011FillsTheSettingsOfEveryFacilityAndFixedAssetAccount)
{
    runUpTo("0.1.1");
    // Facilities ' ' and '01'; the base chart's accounts of groups 1400-1800: 1401-1412,
    // 1416, 1501-1506, 1601-1608, 1620 and 1701-1703.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT SCODE || ':' || COUNT(*) FROM KS_SETSWK GROUP BY SCODE ORDER BY SCODE")),
              QStringList({QStringLiteral(" :31"), QStringLiteral("01:31")}));
    EXPECT_EQ(accValue(QStringLiteral("SELECT GDNAM FROM GENKADIV WHERE CODE = 6")), QStringLiteral("リース期間定額法"));
    // Neither procedure may remain in the system table once the step is done. A leftover name
    // would show up as a row here.
    EXPECT_TRUE(accColumn(QStringLiteral("SELECT RDB$PROCEDURE_NAME FROM RDB$PROCEDURES "
                                         "WHERE RDB$PROCEDURE_NAME IN ('SP_KS_SISAN_MUJUN', 'ONE_TIME_PROC')")).isEmpty());
    // A new facility gets its settings, dictionaries and period rows from its trigger.
    accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, BUMEX) VALUES ('02', '支店', 1)"));
    // 31 is the number of accounts in the groups listed above: 12 + 1 + 6 + 8 + 1 + 3. The new
    // facility must therefore end up with as many settings as the two that existed when the step
    // ran.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = '02'")), QStringLiteral("31"));
    // 48 agrees with three years of 16 periods, the spacing between years that the head count test
    // below relies on.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM ACCDEF5 WHERE SCODE = '02'")), QStringLiteral("48"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM SWKDICTI WHERE SCODE = '02'")), QStringLiteral("50"));
    // The insert named no department, so both rows come from the facility's trigger.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT BCODE FROM SISETUBUM WHERE SCODE = '02' ORDER BY BCODE")),
              QStringList({QStringLiteral("001"), QStringLiteral("002")}));
    // The standard description of sub-account 1142/001 keeps it; an unknown one falls back to ' '.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT T.KAR_KCODE || '/' || T.KAR_HCODE || '/' || T.KAS_KCODE FROM TEKDIC T "
                                       "WHERE T.SCODE = '02' ORDER BY T.TEKCODE")),
              QStringList({QStringLiteral("1101/ /4101"), QStringLiteral("1142/001/4101"), QStringLiteral("6101/ /1101")}));
}

// Journal lines through the triggers of 0.1.1: the movement, tax and count totals.
TEST_F(AccountingStepsTest, Step011JournalTriggersKeepTheTotals)
{
    runUpTo("0.1.1");
    // The tax and movement rows read by totals are prepared before any line is added, so that the
    // text compared is never null for want of a row.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_KAMOKU_TAX_INSERT('01', '001')"));
    // UPDATE OR INSERT with MATCHING leaves the test independent of whether the row is already
    // there. The journal lines below are all posted to period 2.
    for (int m : {1, 2})
        accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM) "
                               "VALUES ('01', '001', '5201', ' ', :M) MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"),
                {{"M", m}});
    // Gives three parts separated by blanks: debit net/debit tax/credit net/credit tax of account
    // 5201, then debit/credit of the tax table, then the facility's journal count. The tax row is
    // looked up under department '001' when BUMON is 2 and under ' ' otherwise, so tax booked
    // under the wrong department shows as zeros.
    auto totals = [&] {
        return accValue(QStringLiteral(
                   "SELECT M.KAR_NUK || '/' || M.KAR_TAX || '/' || M.KAS_NUK || '/' || M.KAS_TAX FROM KAMOKU_MS M "
                   "WHERE M.SCODE = '01' AND M.BCODE = '001' AND M.KCODE = '5201' AND M.HCODE = ' ' AND M.MNUM = 2"))
               + QLatin1Char(' ')
               + accValue(QStringLiteral("SELECT T.KAR || '/' || T.KAS FROM KAMOKU_TAX T WHERE T.SCODE = '01' "
                                         "AND T.BCODE = :B AND T.KKUBUN = 3 AND T.MNUM = 2"),
                          {{"B", accValue(QStringLiteral("SELECT BUMON FROM ACCDEF1")) == QLatin1String("2")
                                     ? QStringLiteral("001")
                                     : QStringLiteral(" ")}})
               + QLatin1Char(' ') + accValue(QStringLiteral("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = '01'"));
    };
    // The expected texts below end in a fixed 4 or 3, which is right only if the count starts at
    // 3. That is why the next check is an ASSERT.
    const QString before = accValue(QStringLiteral("SELECT SIWAKECOUNT FROM SISETUMST WHERE SCODE = '01'"));
    ASSERT_EQ(before, QStringLiteral("3")); // one debit line per entry of the base data set

    struct Case { const char* name; int bumon; int taishaku; const char* afterInsert; const char* afterFlag; };
    // A debit of 1000 with tax 80 gives 1000/80/0/0, tax 80/0, and raises the count from 3 to 4.
    // The same amounts as a credit land in the last two places, and the count stays at 3 because
    // it follows debit lines. Flagging the line must bring everything back to zero and 3.
    const Case cases[] = {
        {"debit, departments off: tax under the blank department", 0, 1,
         "1000.0000/80.0000/0.0000/0.0000 80.0000/0.0000 4", "0.0000/0.0000/0.0000/0.0000 0.0000/0.0000 3"},
        {"credit, BUMON 2: tax under the line's department", 2, 2,
         "0.0000/0.0000/1000.0000/80.0000 0.0000/80.0000 3", "0.0000/0.0000/0.0000/0.0000 0.0000/0.0000 3"},
        {"debit, BUMON 1 counts as no department", 1, 1,
         "1000.0000/80.0000/0.0000/0.0000 80.0000/0.0000 4", "0.0000/0.0000/0.0000/0.0000 0.0000/0.0000 3"},
    };
    // Raised before each insert, giving RECs 1001 to 1003. Earlier lines stay in the table with
    // their flag set, so a number cannot be used twice.
    int rec = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accExec(QStringLiteral("UPDATE ACCDEF1 SET BUMON = :B"), {{"B", c.bumon}});
        ++rec;
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, "
                               "TAXUH, NUK, ZEI) VALUES (:R, :R, :T, '2019-05-10', 2, '01', '5201', ' ', '001', 3, 1000, 80)"),
                {{"R", rec}, {"T", c.taishaku}});
        EXPECT_EQ(totals(), QLatin1String(c.afterInsert));
        accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE REC = :R"), {{"R", rec}});
        EXPECT_EQ(totals(), QLatin1String(c.afterFlag));
        // Clearing the flag must add the amounts exactly once. Adding them twice would show 2000
        // here, and not at all would show 0.
        accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 0 WHERE REC = :R"), {{"R", rec}});
        EXPECT_EQ(totals(), QLatin1String(c.afterInsert)) << "restored";
        // An update trigger that reacted to any change, instead of a change of the flag, would
        // count the line again here.
        accExec(QStringLiteral("UPDATE SIWAKE SET TEKTEXT = 'x' WHERE REC = :R"), {{"R", rec}});
        EXPECT_EQ(totals(), QLatin1String(c.afterInsert)) << "another update changes nothing";
        // Takes the line out again before the next case. All cases post to the same account,
        // department and period, so an amount left behind would appear in the next expected text.
        accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE REC = :R"), {{"R", rec}});
    }
}

// Lines made from the fixed-asset register mark their assets as transferred.
TEST_F(AccountingStepsTest, Step011JournalTriggersMarkTheTransferredAssets)
{
    runUpTo("0.1.1");
    // Sub-accounts 1401/'1' and 140/'11' join to the same text; only the first is meant.
    accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('140', '140', 'X', 9000)"));
    // Asset 1 belongs to this sub-account and asset 2 to the one below. A match on the joined
    // codes, "1401" + "1" against "140" + "11", would mark both.
    accExec(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('1401', '1', 'A')"));
    accExec(QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('140', '11', 'B')"));
    // Asset 3 has the same account and sub-account as asset 1 but sits in this facility, which
    // shows that the facility is part of the match.
    accExec(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')"));
    // The insert leaves REC to the database, so it has to be read back. The line made below links
    // to the sub-account through this number.
    const QString hojoRec = accValue(QStringLiteral("SELECT REC FROM HOJOMST WHERE KCODE = '1401' AND HCODE = '1'"));
    struct Asset { int rec; const char* scode; const char* kcode; const char* hcode; };
    for (const Asset& a : {Asset{1, "01", "1401", "1"}, Asset{2, "01", "140", "11"}, Asset{3, "02", "1401", "1"},
                           Asset{4, "01", "1406", " "}})
        accExec(QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, "
                               "SYUNYUHCODE, TRANSKBN) VALUES (:R, :S, :K, :H, NULL, NULL, NULL, NULL, 0)"),
                {{"R", a.rec}, {"S", QLatin1String(a.scode)}, {"K", QLatin1String(a.kcode)}, {"H", QLatin1String(a.hcode)}});
    // Lists all assets in REC order as "REC:mark", so each check also proves that the other assets
    // were left alone.
    auto flags = [&] {
        return accColumn(QStringLiteral("SELECT REC || ':' || TRANSKBN FROM KS_SISAN ORDER BY REC")).join(QLatin1Char(' '));
    };
    // The line is always in facility '01' on account 1401/'1'. Which assets it touches therefore
    // depends on the link key and record passed in, not on where the line is posted.
    auto addLine = [&](int rec, const QString& linkKey, int linkRec) {
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, NUK, "
                               "LINKKUB, LINKKEY, LINKREC) VALUES (:R, :R, 1, '2019-05-10', 2, '01', '1401', '1', 1, 8, :K, :L)"),
                {{"R", rec}, {"K", linkKey}, {"L", linkRec}});
    };

    // Asset 4 is on account 1406 while the line is on 1401, so it can be found only through the
    // linked REC.
    addLine(2001, QStringLiteral("1-B"), 4); // an asset by its REC
    EXPECT_EQ(flags(), QStringLiteral("1:0 2:0 3:0 4:1"));
    addLine(2002, QStringLiteral("2-A01"), hojoRec.toInt()); // the sub-account's assets of the facility
    EXPECT_EQ(flags(), QStringLiteral("1:1 2:0 3:0 4:1"));

    // A flagged line keeps its link and can be restored: the asset stays transferred.
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1 WHERE REC = 2001"));
    EXPECT_EQ(flags(), QStringLiteral("1:1 2:0 3:0 4:1"));
    // A line whose link goes with the flag was the last one: the mark is cleared.
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 1, LINKKUB = 0 WHERE REC = 2002"));
    // Asset 4 keeps its mark although its line is flagged as well, because that line still has its
    // link. Clearing is decided per asset.
    EXPECT_EQ(flags(), QStringLiteral("1:0 2:0 3:0 4:1"));
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 0 WHERE REC = 2001")); // restored: nothing changes
    EXPECT_EQ(flags(), QStringLiteral("1:0 2:0 3:0 4:1"));
    // Flag value 2 must act like 1 here: what releases the asset is that LINKKUB goes to 0 in the
    // same update.
    accExec(QStringLiteral("UPDATE SIWAKE SET DELFLG = 2, LINKKUB = 0 WHERE REC = 2001"));
    EXPECT_EQ(flags(), QStringLiteral("1:0 2:0 3:0 4:0"));
}

// Calls the first step on hand-made version rows. The database already has the 0.1.0 structure, so
// the step can run whatever the table claims. When no row says 0.1.0, the old rows go and a single
// 0.1.1 row is left. When one does, the old rows stay, and 0.1.1 is added as REC 1, which makes
// three.
TEST_F(AccountingStepsTest, Step011BringsTheVersionTableToOneRow)
{
    struct Case { const char* name; std::vector<std::array<int, 4>> rows; QStringList after; };
    // Each inner list is REC, MAJOR, MINOR1, MINOR2: {7, 0, 1, 5} is version 0.1.5 under REC 7. It
    // is higher than the target, yet it is removed too.
    const Case cases[] = {
        {"rows without 0.1.0", {{4, 0, 0, 9}, {7, 0, 1, 5}},
         {QStringLiteral("1:0.1.1")}},
        {"the 0.1.0 row under another REC is kept", {{3, 0, 1, 0}, {8, 0, 0, 9}},
         {QStringLiteral("1:0.1.1"), QStringLiteral("3:0.1.0"), QStringLiteral("8:0.0.9")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case has already applied step 0.1.1 to its database, so each case needs an
        // untouched one.
        useBaseDataSet(FixtureCompany::Corporation());
        accExec(QStringLiteral("DELETE FROM ACCVERSION"));
        for (const auto& r : c.rows)
            accExec(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (:R, :A, :B, :C)"),
                    {{"R", r[0]}, {"A", r[1]}, {"B", r[2]}, {"C", r[3]}});
        TDbUpdateBox box;
        // Proc returns 1 when the step went through. The step is called directly on the list
        // entry, so the rows above reach it unchanged.
        ASSERT_EQ(box.AccountingList[0].Proc(), 1);
        EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || ':' || MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION "
                                           "ORDER BY REC")),
                  c.after);
    }
}

// The ACCDEF1 column check asks the live database while the script is written: a stand-in
// isql keeps the script, so what the step would add is read from it.
TEST_F(AccountingStepsTest, ColumnCheckAddsOnlyTheMissingColumns)
{
    // The step is an index into AccountingList counted from 0, so 0 is 0.1.1 and 3 is 0.1.4. The
    // two "present" flags say which columns are created beforehand, the two "alter" flags which
    // ALTER statements the script must then hold. With KESSAN_KIKAN present and SDAI_HASUU3
    // missing, 0.1.3 adds just the latter, while 0.1.4 adds nothing.
    struct Case { const char* name; int step; bool sdaiPresent; bool kessanPresent; bool sdaiAlter; bool kessanAlter; };
    const Case cases[] = {
        {"0.1.1, both missing", 0, false, false, true, true},
        {"0.1.1, both present", 0, true, true, false, false},
        {"0.1.3, only KESSAN_KIKAN present", 2, false, true, true, false},
        {"0.1.4 never looks at SDAI_HASUU3", 3, false, false, false, true},
        {"0.1.4, KESSAN_KIKAN present", 3, false, true, false, false},
        {"0.1.2 has no check", 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns added for one case would still be there for the next, so the database is rebuilt
        // each time.
        useBaseDataSet(FixtureCompany::Corporation());
        if (c.sdaiPresent)
            accExec(QStringLiteral("ALTER TABLE ACCDEF1 ADD SDAI_HASUU3 INTEGER DEFAULT 0"));
        if (c.kessanPresent)
            accExec(QStringLiteral("ALTER TABLE ACCDEF1 ADD KESSAN_KIKAN INTEGER DEFAULT -1"));
        useStubIsql("SQL> \n", 0);
        TDbUpdateBox box;
        box.AccountingList[c.step].Proc(); // the stub stamps nothing: the result is a failure
        const QString script = stubScript();
        EXPECT_EQ(script.contains(QStringLiteral("ALTER TABLE ACCDEF1 ADD SDAI_HASUU3")), c.sdaiAlter);
        EXPECT_EQ(script.contains(QStringLiteral("ALTER TABLE ACCDEF1 ADD KESSAN_KIKAN")), c.kessanAlter);
        // The check comes after the body, before the stamp.
        if (c.kessanAlter) {
            // indexOf gives -1 for a text that is not found. If the stamp were missing, the
            // comparison would fail as well, so no separate check for it is needed.
            EXPECT_LT(script.indexOf(QStringLiteral("ADD KESSAN_KIKAN")),
                      script.indexOf(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION")));
        }
        EXPECT_FALSE(script.contains(QStringLiteral("SET NAMES")));
        EXPECT_FALSE(d->IBDatabaseDAT.Connected()) << "the check closes the database again";
    }
}

TEST_F(AccountingStepsTest, ColumnCheckOnADatabaseThatCannotBeOpenedStopsTheStep)
{
    // The stub is there so that a start would be noticed: it would leave its arguments in a file,
    // which must stay empty.
    useStubIsql("SQL> \n", 0);
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    TDbUpdateBox box;
    // These are the three steps with a column check. 0.1.2 (index 1) has none, so it would not be
    // stopped at this point.
    for (int step : {0, 2, 3}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(box.AccountingList[step].Proc(), 16);
        EXPECT_TRUE(stubFile("args").isEmpty()) << "isql never started";
    }
    EXPECT_FALSE(messages.texts().isEmpty()) << "the data module said why";
}

TEST_F(AccountingStepsTest, Step011AddsTheSettingsColumnsWithTheirValues)
{
    runUpTo("0.1.1");
    // This row existed before the columns did. In Firebird, the DEFAULT of a nullable new column
    // does not reach existing rows, so the check covers the stored values and not just the
    // declaration. One null among the four would turn the whole text into null.
    EXPECT_EQ(accValue(QStringLiteral("SELECT SDAI_HASUU3 || '/' || KESSAN_KIKAN || '/' || CASHFLOW_KIKAN1 || '/' || "
                                      "CASHFLOW_KIKAN2 FROM ACCDEF1 WHERE REC = 1")),
              QStringLiteral("0/-1/-1/-1"));
    // 0.1.3 finds them and adds nothing; its script would fail on a second ADD.
    runUpTo("0.1.3");
}

// Journal lines of account 1112 for the reconciliation procedures: REC, date, closing
// flag, journal number, side, period.
struct TouzaLine { int rec; const char* date; int kessan; int swkno; int taishaku; int mnum; };
// 102 and 103 are the two sides of journal 2, with 101 and 104 below and above it on the same day.
// 105 is a closing line dated one day earlier with a higher number, and 106 and 107 are ordinary
// lines on an earlier and a later day. Together they show each rule of the order.
const TouzaLine kTouzaLines[] = {
    {101, "2019-04-10", 0, 1, 1, 1}, {102, "2019-04-10", 0, 2, 1, 1}, {103, "2019-04-10", 0, 2, 2, 1},
    {104, "2019-04-10", 0, 3, 1, 1}, {105, "2019-04-09", 1, 9, 1, 1}, {106, "2019-04-08", 0, 5, 1, 1},
    {107, "2019-04-11", 0, 6, 1, 1},
};

// A journal number of 0 matches no line, which is the "no anchor" case. The period matters to the
// downward list, and rows holds "RECORDCNT:REC" pairs in the order the procedure returns them.
struct ListCase { const char* name; const char* proc; int kessan; int swkno; int taishaku; int mnum; int limit; const char* rows; };
// Going up from the credit side of journal 2 starts at 103 and then takes its debit side 102; from
// the debit side, 103 is skipped. Going down reverses this: 102, 103, 104, and then 107 on the
// next day. With period 0, 107 (period 1) drops out, but 103 and 104 stay although they are in
// period 1 too, because the limit applies to later days and not to the anchor day.
const ListCase kListCases[] = {
    // Up from the anchor 2019-04-10, journal 2 debit: lower numbers, the closing line of
    // the day before (same key as the anchor day), earlier days.
    {"up from journal 2 debit", "SP_TOUZACHOSEIHYO_LISTUP", 0, 2, 1, 1, 0, "1:102 2:101 3:105 4:106"},
    {"up from journal 2 credit", "SP_TOUZACHOSEIHYO_LISTUP", 0, 2, 2, 1, 0, "1:103 2:102 3:101 4:105 5:106"},
    {"up with no anchor line", "SP_TOUZACHOSEIHYO_LISTUP", 0, 0, 1, 1, 0, "1:104 2:103 3:102 4:101 5:105 6:106"},
    {"up, three at most", "SP_TOUZACHOSEIHYO_LISTUP", 0, 2, 1, 1, 3, "1:102 2:101 3:105"},
    {"up from a closing anchor: the whole day", "SP_TOUZACHOSEIHYO_LISTUP", 1, 2, 1, 1, 0,
     "1:104 2:103 3:102 4:101 5:105 6:106"},
    {"down from journal 2 debit", "SP_TOUZACHOSEIHYO_LISTDOWN", 0, 2, 1, 1, 0, "1:102 2:103 3:104 4:107"},
    {"down, later days only up to the period", "SP_TOUZACHOSEIHYO_LISTDOWN", 0, 2, 1, 0, 0, "1:102 2:103 3:104"},
    {"down with no anchor line", "SP_TOUZACHOSEIHYO_LISTDOWN", 0, 0, 1, 1, 0, "1:101 2:102 3:103 4:104 5:107"},
};

TEST_F(AccountingStepsTest, Step012ListsTheLinesAroundAnAnchor)
{
    runUpTo("0.1.2");
    for (const TouzaLine& l : kTouzaLines)
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, KESSAN, MNUM, SCODE, KCODE, "
                               "HCODE, BCODE, NUK) VALUES (:R, :R, :N, :T, :D, :K, :M, '01', '1112', ' ', ' ', 100)"),
                {{"R", l.rec}, {"N", l.swkno}, {"T", l.taishaku}, {"D", QDate::fromString(QLatin1String(l.date), Qt::ISODate)},
                 {"K", l.kessan}, {"M", l.mnum}});
    for (const ListCase& c : kListCases) {
        SCOPED_TRACE(c.name);
        // The anchor day is 2019-04-10 in both directions. It closes the date range going up (from
        // 04-01) and opens it going down (to 04-30).
        const bool up = QLatin1String(c.proc).endsWith(QLatin1String("UP"));
        // The procedure name is put into the text with arg because SQL cannot bind a name as a
        // parameter; the values are bound.
        const QStringList rows = accColumn(
            QStringLiteral("SELECT RECORDCNT || ':' || REC FROM %1(0, '', '1112', '', '', :M, :K, :S, :E, :N, :T, 0, 0, :L)")
                .arg(QLatin1String(c.proc)),
            {{"M", c.mnum}, {"K", c.kessan}, {"S", up ? QDate(2019, 4, 1) : QDate(2019, 4, 10)},
             {"E", up ? QDate(2019, 4, 10) : QDate(2019, 4, 30)}, {"N", c.swkno}, {"T", c.taishaku}, {"L", c.limit}});
        EXPECT_EQ(rows.join(QLatin1Char(' ')), QLatin1String(c.rows));
    }
    // A tagged line leaves the reconciliation list (type 1) but not the full list (type 0).
    accExec(QStringLiteral("UPDATE SIWAKE SET FUSEN2 = 1 WHERE REC = 101"));
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC FROM SP_TOUZACHOSEIHYO_LISTUP(1, '', '1112', '', '', 1, 0, "
                                       "'2019-04-01', '2019-04-10', 2, 1, 0, 0, 0)")).join(QLatin1Char(' ')),
              QStringLiteral("102 105 106"));
    // A limit of 0 means 50.
    for (int i = 0; i < 60; ++i)
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE) "
                               "VALUES (:R, :R, :R, 1, '2019-04-05', 1, '01', '1113')"),
                {{"R", 3000 + i}});
    for (const auto& [limit, count] : {std::pair{0, "50"}, std::pair{3, "3"}})
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM SP_TOUZACHOSEIHYO_LISTUP(0, '', '1113', '', '', 1, 0, "
                                          "'2019-04-01', '2019-04-10', 0, 1, 0, 0, :L)"),
                           {{"L", limit}}),
                  QLatin1String(count));
}

TEST_F(AccountingStepsTest, Step012RunningBalanceOfTheReconciliation)
{
    runUpTo("0.1.2");
    // Balance 10,000 on the debit side; tax left out (kind 1). Seen from the other side, a
    // debit line lowers the balance and a credit line raises it.
    struct Line { int swkrec; int taishaku; int nuk; const char* date; };
    // Each line carries tax of 7. If it were counted by mistake, the first result would be 8993
    // instead of 9000.
    for (const Line& l : {Line{10, 1, 1000, "2019-04-01"}, Line{11, 2, 300, "2019-04-02"}, Line{12, 1, 50, "2019-04-03"}})
        accExec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, NUK, ZEI) "
                               "VALUES (:R, :R, :T, :D, 1, '01', '1112', :N, 7)"),
                {{"R", l.swkrec}, {"T", l.taishaku}, {"D", QDate::fromString(QLatin1String(l.date), Qt::ISODate)}, {"N", l.nuk}});
    struct Case { const char* name; int procType; int calcType; int swkrec; int taishaku; const char* balance; };
    const Case cases[] = {
        {"stops at its line", 0, 0, 11, 2, "9000"},
        {"same journal, other side: not its line", 0, 0, 11, 1, "9250"},
        {"no line matches: all of them", 0, 0, 99, 1, "9250"},
        {"final balance of the period", 0, 1, 11, 2, "9250"},
        {"unknown processing type", 2, 0, 11, 2, "10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(accValue(QStringLiteral("SELECT ZANDAKA FROM SP_TOUZACHOSEIHYO_ZENZAN(:P, :C, '', '1112', '', '', 1, 1, "
                                          "'2019-04-30', 0, 1, :S, :T, 10000)"),
                           {{"P", c.procType}, {"C", c.calcType}, {"S", c.swkrec}, {"T", c.taishaku}}),
                  QLatin1String(c.balance));
    }
}

TEST_F(AccountingStepsTest, Step013ReplacesTheAuditItems)
{
    runUpTo("0.1.3");
    // Firebird names unnamed constraints INTEG_ plus a number, so the prefix proves that the eight
    // foreign keys were given explicit names.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'KANSA_ITEM' "
                                      "AND RDB$CONSTRAINT_TYPE = 'FOREIGN KEY' AND RDB$CONSTRAINT_NAME STARTING WITH 'KANSA_ITEM_'")),
              QStringLiteral("8"));
    // Neither this query nor the next has a WHERE clause, so an old row left in either table would
    // make the list longer and fail the comparison.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || '|' || TITLE || '|' || NOTE FROM KANSA")),
              QStringList({QStringLiteral("1|監査報告書|監査対象期間において、下記項目の監査が完了致しましたのでご報告申し上げます。")}));
    EXPECT_EQ(accColumn(QStringLiteral("SELECT REC || '|' || JUNJO || '|' || TEXT || '|' || NOTE || '|' || PRINT || '|' || "
                                       "CHECKMARK || '|' || CHOUBO || '|' || KENSAKU FROM KANSA_ITEM")),
              QStringList({QStringLiteral("1|1|現・預金の残高確認|現・預金の残高を確認しました。|0|0|0|0")}));
}

TEST_F(AccountingStepsTest, Step014WritesTheCashFlowLines)
{
    runUpTo("0.1.4");
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMST")), QStringLiteral("102"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU")), QStringLiteral("491"));
    EXPECT_EQ(accColumn(QStringLiteral("SELECT CM_REC || CF_CAL || CF_KCODE FROM CASHFMKU WHERE CF_REC = 97 ORDER BY CF_KCODE")),
              QStringList({QStringLiteral("34-3311"), QStringLiteral("34+8101"), QStringLiteral("34-8201"),
                           QStringLiteral("34-8202")}));
    // The numbers 291 to 301 are left out on purpose of the test, so the highest CF_REC, 499,
    // cannot be used to work out the number of rows, 491.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU WHERE CF_REC BETWEEN 291 AND 301")), QStringLiteral("0"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT MAX(CF_REC) FROM CASHFMKU")), QStringLiteral("499"));
    // Line 34 carries the gain and losses on sales, line 77 does not; 3316 is in 97, not in 54.
    const QString accountsOf = QStringLiteral("SELECT LIST(CF_CAL || CF_KCODE || '[' || CF_CTYPE || ']', ' ') FROM "
                                              "(SELECT * FROM CASHFMKU WHERE CM_REC = :L ORDER BY CF_REC, CF_KCODE)");
    EXPECT_EQ(accValue(accountsOf, {{"L", 34}}),
              QStringLiteral("+1401[4] +1402[4] +1403[4] +1404[4] +1405[4] +1406[4] +1407[4] +1408[4] +1410[4] +1411[4] "
                             "+1412[4] +1416[2] -6204[2] -3311[3] +8101[2] -8201[2] -8202[2]"));
    EXPECT_EQ(accValue(accountsOf, {{"L", 77}}),
              QStringLiteral("+1401[4] +1402[4] +1403[4] +1404[4] +1405[4] +1406[4] +1407[4] +1408[4] +1410[4] +1411[4] "
                             "+1412[4] +1416[2] -6204[2] -3311[3]"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU WHERE CF_KCODE = '3316' AND CM_REC = :L"), {{"L", 54}}),
              QStringLiteral("0"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU WHERE CF_KCODE = '3316' AND CM_REC = :L"), {{"L", 97}}),
              QStringLiteral("1"));
    // Lines: kind, group, order, fixed, heading, indent, caption (the numerals are CP932 bytes).
    const QString line = QStringLiteral("SELECT CM_KIND || '/' || CM_GROUP || '/' || CM_ORDER || '/' || CM_DEL || CM_MKU || "
                                        "CM_MARGIN || '/' || CM_HOSEI || '/' || CM_NAME1 FROM CASHFMST WHERE CM_REC = :L");
    struct LineCase { int rec; const char* row; };
    for (const LineCase& c : {LineCase{1, "1/10/1/110/0/Ⅰ　営業活動によるキャッシュ・フロー"},
                              LineCase{2, "1/11/1/111/0/税引前当期純利益（損失）"},
                              LineCase{25, "1/12/1/112/0/小　計"},
                              LineCase{58, "1/60/1/100/0/Ⅵ　現金及び現金同等物の期首残高"},
                              LineCase{60, "0/10/1/110/0/Ⅰ　営業活動によるキャッシュ・フロー"},
                              LineCase{61, "0/11/1/001/0/営業収入"},
                              LineCase{102, "0/70/1/100/0/Ⅶ　現金及び現金同等物の期末残高"}}) {
        SCOPED_TRACE(c.rec);
        // The captions are Japanese, so the expected text has to be read as UTF-8; QLatin1String,
        // used elsewhere for plain ASCII, would garble it.
        EXPECT_EQ(accValue(line, {{"L", c.rec}}), QString::fromUtf8(c.row));
    }
    EXPECT_FALSE(hasColumn("CASHFMST_SISETU", "SCODE"));
    // A new line now has no per-facility copy to make.
    accExec(QStringLiteral("INSERT INTO CASHFMST (CM_KIND, CM_NAME1) VALUES (1, 'x')"));
}

// Every data kind of the fixture goes from the base to 0.1.4, one step at a time.
TEST_F(AccountingStepsTest, EachDataKindRunsFromTheBaseToTheLastStepHere)
{
    for (const FixtureCompany& company :
         {FixtureCompany::Corporation(), FixtureCompany::Individual(), FixtureCompany::Medical()}) {
        SCOPED_TRACE(company.entText.toStdString());
        // Replaces the corporation data set that SetUp has built, so that each kind starts from
        // its own base.
        useBaseDataSet(company);
        ASSERT_EQ(dataVersion(), QStringLiteral("0.1.0"));
        runUpTo("0.1.4");
        EXPECT_EQ(accColumn(QStringLiteral("SELECT REC FROM ACCVERSION")), QStringList({QStringLiteral("1")}));
        // The journal totals the base's triggers kept (three entries of 190,000 yen in all per
        // facility) are untouched by the steps.
        const QString perFacility = QStringLiteral("190000.0000");
        // The medical corporation has journal lines in two facilities, the other two kinds in one.
        // The totals below are read for facility '01', which all three have.
        const QString facilities = company.kind == FixtureCompanyKind::Medical ? QStringLiteral("2") : QStringLiteral("1");
        // Debit and credit must match as well as stay at 190,000: a step whose triggers posted an
        // entry again would raise these sums.
        EXPECT_EQ(accValue(QStringLiteral("SELECT SCODE || ':' || SUM(KAR_NUK) || '/' || SUM(KAS_NUK) FROM KAMOKU_MS "
                                          "WHERE SCODE = '01' GROUP BY SCODE")),
                  QStringLiteral("01:") + perFacility + QLatin1Char('/') + perFacility);
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(DISTINCT SCODE) FROM SIWAKE")), facilities);
    }
}

TEST_F(AccountingStepsTest, Step011DepartmentSharesOfTheAssets)
{
    runUpTo("0.1.1");
    // Department '00' takes whatever the others leave. It is linked to facility '01' before the
    // shares are made, so that it gets a share row along with 001 and 002.
    accExec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', '共通')"));
    accExec(QStringLiteral("INSERT INTO SISETUBUM (SCODE, BCODE) VALUES ('01', '00')"));
    accExec(QStringLiteral("INSERT INTO KS_SISAN (REC, SCODE, KCODE, HCODE, SIHAKCODE, SIHAHCODE, SYUNYUKCODE, "
                           "SYUNYUHCODE) VALUES (1, '01', '1406', ' ', NULL, NULL, NULL, NULL)"));
    // The asset must already exist, since the procedure adds a zero share for each department of
    // the facility to the assets it finds.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_KS_BUMONHB_ADD('01')"));
    const QString shares = QStringLiteral("SELECT BCODE || '=' || HAIBUN FROM KS_BUMONHB WHERE KS_REC = 1 ORDER BY BCODE");
    EXPECT_EQ(accColumn(shares), QStringList({QStringLiteral("00=0.0000"), QStringLiteral("001=0.0000"),
                                              QStringLiteral("002=0.0000")}));
    accExec(QStringLiteral("UPDATE KS_BUMONHB SET HAIBUN = 30 WHERE BCODE = '001'"));
    accExec(QStringLiteral("UPDATE KS_BUMONHB SET HAIBUN = 20 WHERE BCODE = '002'"));
    // Selecting from this procedure does the repair; the value tells whether something was
    // changed. The shares 30 + 20 leave 50 of 100, which goes to '00'.
    EXPECT_EQ(accValue(QStringLiteral("SELECT SYUFUKU FROM SP_KS_SISAN_SYUFUKU_HAIBUNRITU('01')")), QStringLiteral("1"));
    EXPECT_EQ(accColumn(shares), QStringList({QStringLiteral("00=50.0000"), QStringLiteral("001=30.0000"),
                                              QStringLiteral("002=20.0000")}));
    // The shares now add up to 100, so a second run finds nothing to do and reports 0.
    EXPECT_EQ(accValue(QStringLiteral("SELECT SYUFUKU FROM SP_KS_SISAN_SYUFUKU_HAIBUNRITU('01')")), QStringLiteral("0"));
    // A facility without departments: nothing to repair, and no row from a selecting call.
    EXPECT_TRUE(accColumn(QStringLiteral("SELECT SYUFUKU FROM SP_KS_SISAN_SYUFUKU_HAIBUNRITU(' ')")).isEmpty());
}

TEST_F(AccountingStepsTest, Step011HeadCountsOfThreeYears)
{
    runUpTo("0.1.1");
    // Month 1 is period 1, month 4 period 5; last year's periods are 16 lower, the year before's 32.
    for (const auto& [mnum, num] : {std::pair{1, 5}, std::pair{5, 6}, std::pair{4, 99}, std::pair{-15, 4}, std::pair{-31, 3}})
        accExec(QStringLiteral("UPDATE ACCDEF5 SET NUM1 = :N WHERE SCODE = '01' AND BCODE = ' ' AND MNUM = :M"),
                {{"N", num}, {"M", mnum}});
    // Period 1 gives 5 for month 1 and period 5 gives 6 for month 4. One year back is period 1 -
    // 16 = -15 with 4, two years back 1 - 32 = -31 with 3. The 99 in period 4 belongs to no month
    // asked for: it must show neither as month 4 nor as month 3, which may be null or 0.
    EXPECT_EQ(accValue(QStringLiteral("SELECT T_NINZU1 || '/' || T_NINZU4 || '/' || Z_NINZU1 || '/' || ZZ_NINZU1 || '/' || "
                                      "COALESCE(T_NINZU3, 0) FROM SP_MB_SELECT_SYUGYOU('', '')")),
              QStringLiteral("5/6/4/3/0"));
}

// The four steps through the dialog's run on the data set, its backup taken by the data
// module: each row done, the database and the dialog at 0.1.4.
TEST_F(AccountingStepsTest, TheDialogRunsTheStepsOnTheDataSet)
{
    TDbUpdateBox box;
    // Cuts the list so that the run ends at 0.1.4. The four rows and the final version expected
    // below depend on it.
    box.AccountingList.resize(4); // the steps built so far
    // The data module's connection has to be open before the list is made, because the pending
    // steps depend on the version stored in this data set.
    ASSERT_TRUE(d->fnAccDatConnected(SystemDef().HOSTNAME, SystemDef().DataDir, false));
    box.MakeUpdateList(1, QString());
    // The data is at 0.1.0, so the first entry, 0.1.1, is already pending.
    ASSERT_EQ(box.FirstPending, 0);
    ASSERT_EQ(box.BackupFlagSum, 4);
    box.show();
    box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
    // The handler is called directly and the results are read right after it, without an event
    // loop, so the whole run must be finished when it returns.
    box.btnOkClick();
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
    QStringList rows;
    // Column 0 holds the version and column 2 the state, which must read 完了 (done) for each of the
    // four steps.
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(2);
    EXPECT_EQ(rows, QStringList({QStringLiteral("0.1.1 完了"), QStringLiteral("0.1.2 完了"), QStringLiteral("0.1.3 完了"),
                                 QStringLiteral("0.1.4 完了")}));
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(box.CurMajor).arg(box.CurMinor).arg(box.CurRevision), QStringLiteral("0.1.4"));
    // The data module's connection is closed before the stored version is read. The dialog's own
    // version fields were checked above, so this last check shows that the database itself was
    // stamped.
    d->IBDatabaseDAT.Close();
    EXPECT_EQ(dataVersion(), QStringLiteral("0.1.4"));
}

} // namespace
