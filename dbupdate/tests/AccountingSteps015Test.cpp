// The accounting database steps 0.1.5 to 0.4.1 run by the real isql on embedded databases
// at the version before them: the dictionaries and audit items when a department or
// sub-account goes, the prior-years balances, the fourth grouping level with its view and
// procedures, and the management-analysis settings.
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include <QStringList>

#include "core/TSystemDef.h"
#include "dbupdate/TDbUpdateBackup.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/steps/MirovaneAccountSets.h"
#include "dbupdate/tests/AccountingDataSetTest.h"
#include "tools/fixture/Fixture.h"
#include "ui/controls/TxCheckBox.h"

namespace {

// Counts the backups a run asks for and takes none.
class CountingBackup : public TDbUpdateBackup
{
public:
    // The box takes ownership of this object, so the count lives in the test, which can still read
    // it after the run. The counter must outlive the box and is therefore declared before it.
    explicit CountingBackup(int& count) : m_count(count) {}
    // Answers true so that the run goes on as after a successful backup.
    bool Backup(const TDbUpdateBackupJob&) override { ++m_count; return true; }
    bool Restore(const TDbUpdateBackupJob&) override { return true; }

private:
    int& m_count;
};

// The tests start from useDataSetAt, which hands each a copy of its own, and then insert the few
// rows they need. The expected strings are built by concatenation in SQL, where one null makes the
// whole text null, so an unexpected null shows up as "<null>" rather than as a blank.
class AccountingSteps015Test : public AccountingDataSetTest
{
protected:
    // One space goes between rows. A value that is itself blank adds its own, so " :31 01:31" is a
    // row for the blank code followed by a row for 01.
    QString joined(const QString& sql, SqlParams params = {})
    {
        return accColumn(sql, params).join(QLatin1Char(' '));
    }

    // The registered step of the version, run on its own.
    int runStep(const char* version)
    {
        TDbUpdateBox box;
        for (const TDbUpdateListRec& step : box.AccountingList) {
            if (QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2) == QLatin1String(version))
                return step.Proc();
        }
        // ADD_FAILURE, because a function returning int cannot use FAIL. The 0 returned differs
        // from the 1 a step answers on success.
        ADD_FAILURE() << "no step " << version;
        return 0;
    }

    // The body of the script a step wrote: its lines between the connection line and the stamp.
    QString scriptBody()
    {
        const QString script = stubScript();
        // Looks for the first line end after CONNECT and skips its three characters, the
        // semicolon, CR and LF. The result is trimmed, so a body made of line breaks alone counts
        // as empty.
        const qsizetype from = script.indexOf(QStringLiteral(";\r\n"), script.indexOf(QStringLiteral("CONNECT "))) + 3;
        return script.mid(from, script.indexOf(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION")) - from).trimmed();
    }
};

TEST_F(AccountingSteps015Test, Step015BlanksTheReferencesOfADeletedDepartmentOrSubAccount)
{
    // Stops at 0.1.4 and then runs the step itself rather than copying the cached 0.1.5 result, so
    // the step runs within this test.
    useDataSetAt(FixtureCompany::Corporation(), "0.1.4");
    runUpTo("0.1.5");
    // Each row names department 001 on at least one side. Where the other side names 002 or
    // another account it must survive, which shows that the two sides are cleared independently.
    accExec(QStringLiteral("INSERT INTO SWKDIC (REC, SCODE, L_KCODE, L_HCODE, L_BCODE, R_KCODE, R_HCODE, R_BCODE) "
                           "VALUES (1, '01', '1142', '001', '001', '4101', ' ', '002')"));
    accExec(QStringLiteral("INSERT INTO TORDIC (REC, SCODE, KAR_KCODE, KAR_HCODE, KAR_BCODE, KAS_KCODE, KAS_HCODE, KAS_BCODE) "
                           "VALUES (1, '01', '1113', '001', '002', '1142', '001', '001')"));
    accExec(QStringLiteral("INSERT INTO TEKDIC (TEKCODE, SCODE, KAR_KCODE, KAR_HCODE, KAR_BCODE, KAS_KCODE, KAS_HCODE, KAS_BCODE) "
                           "VALUES (900, '01', '1142', '001', '001', '4101', ' ', '001')"));
    accExec(QStringLiteral("INSERT INTO KANSA_ITEM (REC, JUNJO, MOT_KCODE, MOT_HCODE, MOT_BCODE, TOZ_KCODE, TOZ_HCODE, "
                           "TOZ_BCODE) VALUES (2, 2, '1142', '001', '001', '1113', '001', '002')"));

    // Clears the department code on the matching side and keeps the row: SWKDIC goes from 001|002
    // to a blank and 002. The TEKDIC row had 001 on both sides and loses both.
    accExec(QStringLiteral("DELETE FROM BUMONMST WHERE BCODE = '001'"));
    EXPECT_EQ(joined(QStringLiteral("SELECT L_BCODE || '|' || R_BCODE FROM SWKDIC")), QStringLiteral(" |002"));
    EXPECT_EQ(joined(QStringLiteral("SELECT KAR_BCODE || '|' || KAS_BCODE FROM TORDIC")), QStringLiteral("002| "));
    EXPECT_EQ(joined(QStringLiteral("SELECT KAR_BCODE || '|' || KAS_BCODE FROM TEKDIC WHERE TEKCODE = 900")),
              QStringLiteral(" | "));
    EXPECT_EQ(joined(QStringLiteral("SELECT MOT_BCODE || '|' || TOZ_BCODE FROM KANSA_ITEM WHERE REC = 2")),
              QStringLiteral(" |002"));

    // Gives the sub-account recognisable values, so that the history row can be checked column by
    // column after the delete.
    accExec(QStringLiteral("UPDATE HOJOMST SET HKANA = 'ﾄｸｲ', BANK = '銀行', OPCODE = 7 WHERE KCODE = '1142' AND HCODE = '001'"));
    // Has to be read before the delete; the history row keeps this number in HREC, next to a REC
    // of its own.
    const QString hojoRec = accValue(QStringLiteral("SELECT REC FROM HOJOMST WHERE KCODE = '1142' AND HCODE = '001'"));
    accExec(QStringLiteral("DELETE FROM HOJOMST WHERE KCODE = '1142' AND HCODE = '001'"));
    // Only the sub-account code goes, the account code 1142 stays. The match is on account and
    // sub-account together, which is why 1113/001 in TORDIC and KANSA_ITEM keeps its 001.
    EXPECT_EQ(joined(QStringLiteral("SELECT L_KCODE || '/' || L_HCODE || '|' || R_KCODE || '/' || R_HCODE FROM SWKDIC")),
              QStringLiteral("1142/ |4101/ "));
    EXPECT_EQ(joined(QStringLiteral("SELECT KAR_HCODE || '|' || KAS_HCODE FROM TORDIC")), QStringLiteral("001| "))
        << "1113/001 is another sub-account";
    EXPECT_EQ(joined(QStringLiteral("SELECT KAR_HCODE FROM TEKDIC WHERE TEKCODE = 900")), QStringLiteral(" "));
    EXPECT_EQ(joined(QStringLiteral("SELECT MOT_HCODE || '|' || TOZ_HCODE FROM KANSA_ITEM WHERE REC = 2")),
              QStringLiteral(" |001"));
    // The history row: the generator's number, then the deleted row's 35 values.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'HOJOLOG'")),
              QStringLiteral("36"));
    EXPECT_EQ(joined(QStringLiteral("SELECT REC || '|' || HREC || '|' || KCODE || '|' || HCODE || '|' || HKANA || '|' || "
                                    "HNAME || '|' || BPFLG || '|' || BANK || '|' || OPCODE FROM HOJOLOG")),
              QStringLiteral("1|%1|1142|001|ﾄｸｲ|得意先Ａ|B|銀行|7").arg(hojoRec));

    // An account that goes no longer takes the dictionary rows with it.
    accExec(QStringLiteral("DELETE FROM KAMOKUMST WHERE KCODE = '4101'"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM SWKDIC")), QStringLiteral("1"));
}

// The opening balance of an account goes to the period before the data set's start.
TEST_F(AccountingSteps015Test, Step015OpeningBalanceLandsInThePeriodBeforeTheStart)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.1.5");
    struct Case { const char* name; int kaisino; const char* kcode; const char* changed; };
    // The start month k has period k + (k - 1) div 3, because a closing period follows each
    // quarter, and the balance belongs one period earlier. Month 7 has period 7 + 2 = 9, so period
    // 8 changes; month 12 has period 15, so 14 changes; month 1 gives 0.
    const Case cases[] = {
        {"start month 1: period 0", 1, "1101", "0"},
        {"start month 4: period 4, the closing period after the first quarter", 4, "1101", "4"},
        {"start month 2", 2, "1101", "1"},
        {"start month 7", 7, "1101", "8"},
        {"start month 12", 12, "1101", "14"},
        {"a start month out of range: period 0", 0, "1101", "0"},
        {"繰越利益剰余金 is not copied", 4, "3201", ""},
    };
    int amount = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        accExec(QStringLiteral("DELETE FROM KAMOKU_PZ"));
        // Periods -1 to 16 all start with 7, so the query by amount lists each period that took
        // the balance. A wrong period or a second one would show in the result.
        for (int m = -1; m <= 16; ++m)
            accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) "
                                   "VALUES ('01', :K, ' ', ' ', :M, 7)"),
                    {{"K", QLatin1String(c.kcode)}, {"M", m}});
        accExec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO = :N"), {{"N", c.kaisino}});
        // A new amount per case, 2000 for the first and 8000 for the last, makes each update a
        // real change and keeps an earlier case from matching.
        amount += 1000;
        accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = :A WHERE SCODE = '01' AND KCODE = :K AND HCODE = ' ' "
                               "AND BCODE = ' '"),
                {{"A", amount}, {"K", QLatin1String(c.kcode)}});
        EXPECT_EQ(joined(QStringLiteral("SELECT MNUM FROM KAMOKU_PZ WHERE NUKIZAN = :A ORDER BY MNUM"), {{"A", amount}}),
                  QLatin1String(c.changed));
        // The prior balance does not write back to the opening balance.
        accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = 5"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(KAISIZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = '01' AND KCODE = :K "
                                          "AND HCODE = ' ' AND BCODE = ' '"),
                           {{"K", QLatin1String(c.kcode)}}),
                  QString::number(amount));
    }
}

TEST_F(AccountingSteps015Test, Step015CreatesTheBlueReturnTablesAndTheNotesTitleFlag)
{
    struct Case { const char* name; bool columnThere; const char* flag; };
    // The step has to look for the column first, since adding one that exists would be an error.
    // The value 3 differs from the default 0, so a column dropped and added again, or a value
    // reset, would be noticed.
    for (const Case& c : {Case{"column missing: added as 0", false, "0"}, Case{"column there: left as it is", true, "3"}}) {
        SCOPED_TRACE(c.name);
        // Each case begins with a new copy at 0.1.4, so the column added for one is not there for
        // the next. The checks after the loop see the data set of the second case.
        useDataSetAt(FixtureCompany::Corporation(), "0.1.4");
        if (c.columnThere) {
            accExec(QStringLiteral("ALTER TABLE KESSAN ADD CHUKI_TITLEPRINT INTEGER DEFAULT 0"));
            accExec(QStringLiteral("UPDATE KESSAN SET CHUKI_TITLEPRINT = 3"));
        }
        runUpTo("0.1.5");
        EXPECT_EQ(accValue(QStringLiteral("SELECT CHUKI_TITLEPRINT FROM KESSAN WHERE REC = 1")), QLatin1String(c.flag));
    }
    EXPECT_EQ(joined(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
                                    "STARTING WITH 'AO_' ORDER BY 1")),
              QStringLiteral("AO_FUDOUSAN AO_HOUSHU AO_KYUUYO AO_NOTE AO_RISI AO_SINKOKU AO_TIDAI AO_URIAGE"));
    EXPECT_EQ(joined(QStringLiteral("SELECT REC || ':' || AO_KISHUZAN || '/' || AO_KIMATUZAN FROM EXTERKS ORDER BY REC")),
              QStringLiteral("1:0.0000/0.0000 2:0.0000/0.0000"));
    // The total is not inserted; the database works it out as 300 + 45. Joining an empty text
    // turns the number into text with its four decimals.
    accExec(QStringLiteral("INSERT INTO AO_KYUUYO (REC, KYUUYO, SHOUYO) VALUES (1, 300, 45)"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT GOUKEI || '' FROM AO_KYUUYO")), QStringLiteral("345.0000"));
    // Without these eight constraints an account can be deleted while the dictionary and audit
    // rows that name it stay.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME IN "
                                      "('SWKDIC_KAR_KCODE', 'SWKDIC_KAS_KCODE', 'TEKDIC_KAR_KCODE', 'TEKDIC_KAS_KCODE', "
                                      "'TORDIC_KAR_KCODE', 'TORDIC_KAS_KCODE', 'KANSA_ITEM_MOTKCODE', 'KANSA_ITEM_TOZKCODE')")),
              QStringLiteral("0"));
}

// 0.2.0 is the stamp alone and asks for no backup: as the only pending step the run takes none.
TEST_F(AccountingSteps015Test, Step020AlonePendingTakesNoBackup)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.1.5");
    int backups = 0;
    // The box owns the counting backup and would call it in place of a real one.
    TDbUpdateBox box(nullptr, std::make_unique<CountingBackup>(backups));
    // Cuts off the later steps, which would otherwise be pending too and could ask for a backup of
    // their own.
    box.AccountingList.resize(6); // up to 0.2.0
    ASSERT_TRUE(d->fnAccDatConnected(SystemDef().HOSTNAME, SystemDef().DataDir, false));
    box.MakeUpdateList(1, QString());
    // The index counts from 0, so 5 is the sixth and last entry left, and the single pending step.
    ASSERT_EQ(box.FirstPending, 5);
    EXPECT_EQ(box.BackupFlagSum, 0);
    box.show();
    box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"))->setChecked(true);
    // OK is pressed after consent is ticked, in the same order as in runDialog.
    box.btnOkClick();
    EXPECT_TRUE(box.UpdateSucceeded) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(backups, 0);
    // The data module lets go of the database before dataVersion opens a connection of its own.
    d->IBDatabaseDAT.Close();
    EXPECT_EQ(dataVersion(), QStringLiteral("0.2.0"));
}

// Earlier years' rates follow this year's; the blank department's prior balances go to 0
// only where the account has department rows.
TEST_F(AccountingSteps015Test, Step021RepairsThePriorYearsBalances)
{
    struct Case { const char* name; bool departments; const char* after; };
    // Periods of earlier years lie 16 and 32 below this year's: the rate 25 of period 1 goes to
    // -15 and -31. Period -5 corresponds to 11, which has no row, so its rate stays 0. The entries
    // for -32 and -16 are empty because no such rows exist and the step must not create them.
    const Case cases[] = {
        {"no departments: only the rates", false,
         "-32: |-31:0/0/25 |-16: |-15:0/0/25 |-5:300/30/0 |0:500/50/0 |1:100/10/25 |001:-15:40/4/0"},
        {"departments in use: the blank department's prior balances go", true,
         "-32: |-31:0/0/25 |-16: |-15:0/0/25 |-5:0/0/0 |0:0/0/0 |1:100/10/25 |001:-15:40/4/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useDataSetAt(FixtureCompany::Corporation(), "0.2.0");
        struct Row { const char* bcode; int mnum; int nuk; int zei; int haibun; };
        // Department 001 has a prior balance in both cases. That alone does not count as using
        // departments, as the first case shows; its own 40/4/0 stays untouched in both.
        for (const Row& r : {Row{" ", -31, 0, 0, 0}, Row{" ", -15, 0, 0, 0}, Row{" ", -5, 300, 30, 0}, Row{" ", 0, 500, 50, 0},
                             Row{" ", 1, 100, 10, 25}, Row{"001", -15, 40, 4, 0}})
            accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU, HAIBUN) "
                                   "VALUES ('01', '1101', ' ', :B, :M, :N, :Z, :H)"),
                    {{"B", QLatin1String(r.bcode)}, {"M", r.mnum}, {"N", r.nuk}, {"Z", r.zei}, {"H", r.haibun}});
        // This opening-balance row is what makes the account one with departments. The blank
        // department's 300/30 and 500/50 then go to 0, while period 1, which belongs to this year,
        // keeps 100/10.
        if (c.departments)
            accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1101', ' ', '001')"));
        runUpTo("0.2.1");
        QStringList rows;
        // A period without a row yields an empty value, so a row the step wrongly added would
        // change the expected text.
        for (int m : {-32, -31, -16, -15, -5, 0, 1})
            rows << QStringLiteral("%1:").arg(m)
                        + accValue(QStringLiteral("SELECT CAST(NUKIZAN AS INTEGER) || '/' || CAST(ZEIGAKU AS INTEGER) || '/' || "
                                                  "CAST(HAIBUN AS INTEGER) FROM KAMOKU_PZ WHERE SCODE = '01' AND KCODE = '1101' "
                                                  "AND BCODE = ' ' AND MNUM = :M"),
                                   {{"M", m}});
        rows << QStringLiteral("001:-15:")
                    + accValue(QStringLiteral("SELECT CAST(NUKIZAN AS INTEGER) || '/' || CAST(ZEIGAKU AS INTEGER) || '/' || "
                                              "CAST(HAIBUN AS INTEGER) FROM KAMOKU_PZ WHERE BCODE = '001'"));
        EXPECT_EQ(rows.join(QStringLiteral(" |")), QLatin1String(c.after));
        // The step's helper procedure must not stay behind in the database.
        EXPECT_TRUE(accColumn(QStringLiteral("SELECT 1 FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = 'ONE_TIME_PROC'")).isEmpty());
    }
}


TEST_F(AccountingSteps015Test, StampOnlyStepsWriteNoBody)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.1.0");
    useStubIsql("SQL> \n", 0);
    for (const char* v : {"0.2.0", "0.3.0", "0.3.2", "0.4.0"}) {
        SCOPED_TRACE(v);
        runStep(v); // the stand-in stamps nothing
        EXPECT_EQ(scriptBody(), QString());
        // Characters 2 and 4 of the version are its second and third numbers: "0.3.2" gives
        // VALUES(1,0,3,2. This works because each number has one digit.
        EXPECT_TRUE(stubScript().contains(QStringLiteral("VALUES(1,0,%1,%2,'<now>') MATCHING (REC);")
                                              .arg(QLatin1Char(v[2]))
                                              .arg(QLatin1Char(v[4]))));
    }
}

TEST_F(AccountingSteps015Test, Step022BuildsTheFourthGroupingLevel)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    // IS DISTINCT FROM also counts a null on one side as a difference, so an account that was not
    // filled in would be found; a plain <> would pass over it.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE GROUPM0 IS DISTINCT FROM CAST(GROUPM1 AS VARCHAR(6))")),
              QStringLiteral("0"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT GROUPM0 FROM KAMOKUMST WHERE KCODE = '1401'")), QStringLiteral("1400"));
    // One view row per balance row: a join that lost or doubled rows would change the count.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_VIEW")), accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ")));
    EXPECT_EQ(accValue(QStringLiteral("SELECT GROUPM0 || '/' || SNAME || '/' || KNAME FROM KAMOKU_VIEW WHERE SCODE = '01' "
                                      "AND KCODE = '1101' AND BCODE = ' '")),
              QStringLiteral("1100/本社/現金"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK_INIT")), QStringLiteral("70"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT MIN(REC) || '-' || MAX(REC) FROM KS_SETSWK_INIT")), QStringLiteral("1-70"));
    // Every facility has its settings again, numbered from 1.
    EXPECT_EQ(joined(QStringLiteral("SELECT SCODE || ':' || COUNT(*) FROM KS_SETSWK GROUP BY SCODE ORDER BY SCODE")),
              QStringLiteral(" :31 01:31"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT MIN(REC) FROM KS_SETSWK")), QStringLiteral("1"));
    // Names the operator column alone, so the values read next are the defaults of the table.
    accExec(QStringLiteral("INSERT INTO CHARTINF (OPCODE) VALUES (5)"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT BAKCOL || '/' || ECOL1 || '/' || ECOL4 || '/' || THREE_D || '/' || HANREI FROM CHARTINF")),
              QStringLiteral("16777215/16711680/16776960/20/1"));
    EXPECT_TRUE(hasColumn("AO_SINKOKU", "TEGAKI"));
    EXPECT_TRUE(hasColumn("AO_RISI", "KIMATU"));
    // The old spelling must be gone as well as the new one present; the same goes for KAISI, which
    // gave way to KAISI_YY.
    EXPECT_FALSE(hasColumn("AO_RISI", "KIMARU"));
    EXPECT_TRUE(hasColumn("AO_FUDOUSAN", "KAISI_YY"));
    EXPECT_FALSE(hasColumn("AO_FUDOUSAN", "KAISI"));
    EXPECT_EQ(joined(QStringLiteral("SELECT REC FROM AO_RISI ORDER BY REC")), QStringLiteral("1 2"));
    // The schedules and their first rows.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME STARTING WITH 'UTIWAKE'")),
              QStringLiteral("27"));
    // Some schedules come with starting rows and some, such as UTIWAKE01, stay empty.
    for (const auto& [table, rows] : {std::pair{"UTIWAKE05_INI", "1"}, std::pair{"UTIWAKE09B", "4"}, std::pair{"UTIWAKE10B", "12"},
                                      std::pair{"UTIWAKE14B", "1"}, std::pair{"UTIWAKE17_TITLE", "1"}, std::pair{"UTIWAKE01", "0"}}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))), QLatin1String(rows));
    }
    EXPECT_EQ(joined(QStringLiteral("SELECT TRIM(RDB$CONSTRAINT_NAME) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = "
                                    "'UTIWAKE10A' AND RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'")),
              QStringLiteral("UTIWAKE10_KAMOKU"));
    // The total adds the first five amounts, 1 + 2 + 3 + 4 + 5 = 15. TAISYOKU is set to 100 so
    // that its inclusion would be plain to see.
    accExec(QStringLiteral("INSERT INTO UTIWAKE14 (REC, SIYOUNIN, TEIKIDOUGAKU, JIZENTODOKE, RIEKIRENDOU, SONOTA, TAISYOKU) "
                           "VALUES (1, 1, 2, 3, 4, 5, 100)"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT GOUKEI || '' FROM UTIWAKE14")), QStringLiteral("15.0000"));
    // A deleted sub-account leaves its schedule lines without it.
    accExec(QStringLiteral("INSERT INTO UTIWAKE01 (REC, KCODE, HCODE) VALUES (1, '1113', '001')"));
    accExec(QStringLiteral("DELETE FROM HOJOMST WHERE KCODE = '1113' AND HCODE = '001'"));
    // Both codes become null, the account as well as the sub-account, and the line itself stays.
    // COALESCE turns each null into a dash, since a null would swallow the whole text.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COALESCE(KCODE, '-') || COALESCE(HCODE, '-') FROM UTIWAKE01")), QStringLiteral("--"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMST")), QStringLiteral("102"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU")), QStringLiteral("491"));
    // A new fixed-asset account of the new grouping level gets its settings in every facility.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_KS_INSSETSWK_CALL_SISETU('01')"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK WHERE SCODE = '01'")), QStringLiteral("62"));
}

// A data set whose accounts have GROUPM0 gets the stamp alone: a second run leaves the
// settings and the cash-flow masters as they were.
TEST_F(AccountingSteps015Test, Step022OnDataWithGroupm0WritesTheStampAlone)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    // Sets the stamp back to 0.2.1 while the schema stays at 0.2.2, so that the stamp written by
    // the second run can be seen.
    accExec(QStringLiteral("UPDATE ACCVERSION SET MINOR2 = 1"));
    // A marker: if the step loaded the cash-flow masters again, these rows would be back.
    accExec(QStringLiteral("DELETE FROM CASHFMKU WHERE CM_REC = 1"));
    ASSERT_EQ(runStep("0.2.2"), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(dataVersion(), QStringLiteral("0.2.2"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK_INIT")), QStringLiteral("70"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMST")), QStringLiteral("102"));
    // Still 31 for each of the two facilities; a repeated load would have changed the number or
    // added to it.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KS_SETSWK")), QStringLiteral("62"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM CASHFMKU WHERE CM_REC = 1")), QStringLiteral("0")) << "not reloaded";
    // The real run above showed the effect on the data; this one captures the script to show that
    // it holds the stamp and nothing before it.
    useStubIsql("SQL> \n", 0);
    runStep("0.2.2");
    EXPECT_EQ(scriptBody(), QString());
}

TEST_F(AccountingSteps015Test, Step022StopsWhenTheDatabaseCannotBeAsked)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.1");
    useStubIsql("SQL> \n", 0);
    // There is no database at this path. The step must ask whether the accounts have GROUPM0
    // before it can choose its script; when it cannot, it answers 16 instead of 1 and runs
    // nothing.
    SystemDef().DataDir = folder.DataSetFolder(1) + QStringLiteral("/missing");
    EXPECT_EQ(runStep("0.2.2"), 16);
    EXPECT_TRUE(stubFile("script.sql").isEmpty()) << "no script was run";
}

// The department trial balance with the common department "00" allotted by the rates of the
// department's own opening-balance row; shares are FLOOR(0.5 + x), so -301.5 becomes -301.
TEST_F(AccountingSteps015Test, Step022DepartmentTrialBalance)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    accExec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', '共通')"));
    // Department 00 holds what is to be shared out, with its own rate of 50 percent at the start
    // of the year and 20 in period 5; department 001 takes 30 and 25.
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN, HAIBUN01, HAIBUN05) "
                           "VALUES ('01', '4101', ' ', '00', 1000, 50, 20)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN, HAIBUN01, HAIBUN05) "
                           "VALUES ('01', '4101', ' ', '001', 300, 30, 25)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK, KAS_NUK) "
                           "VALUES ('01', '00', '4101', ' ', 1, -1005, 2001)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK, KAS_NUK, KAS_TAX) "
                           "VALUES ('01', '001', '4101', ' ', 1, 100, 10, 8)"));
    struct Case { const char* name; int kaisino; int bumon; int ptax; int phibun; const char* bcode; const char* row; };
    // First case: the opening balance is 300 + 30% of 1000 = 600; debit is 100 + FLOOR(0.5 -
    // 301.5) = 100 - 301 = -201; credit is 10 + FLOOR(0.5 + 600.3) = 610. Department 00 gets half:
    // 500, -502 and 1001. Starting in month 4, only the opening balance uses the rate of period 5,
    // so 001 has 300 + 250 = 550 and 00 has 200. With tax included, the tax of 8 joins the credit
    // of 10.
    const Case cases[] = {
        {"start of year, another department: its own plus the shares of 00", 1, 2, 1, 1, "001", "600/-201/610"},
        {"start of year, 00 keeps its own share", 1, 2, 1, 1, "00", "500/-502/1001"},
        {"mid-year from month 4: the rate of period 5", 4, 2, 1, 1, "001", "550/-201/610"},
        {"mid-year, 00: only its share of the opening balance", 4, 2, 1, 1, "00", "200/-502/1001"},
        {"start of year without department use: the opening balance is its own", 1, 0, 1, 1, "001", "300/-201/610"},
        {"no allotment", 1, 2, 1, 0, "001", "300/100/10"},
        {"tax included", 1, 2, 0, 0, "001", "300/100/18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start month and the use of departments come from the company record; tax, allotment
        // and department are arguments of the procedure.
        accExec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO = :K, BUMON = :B"), {{"K", c.kaisino}, {"B", c.bumon}});
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(KAISIZAN AS INTEGER) || '/' || CAST(KAR01 AS INTEGER) || '/' || "
                                          "CAST(KAS01 AS INTEGER) FROM SP_SISANHYO_BUMON(:T, :H, '01', :D) WHERE KCODE = '4101'"),
                           {{"T", c.ptax}, {"H", c.phibun}, {"D", QLatin1String(c.bcode)}}),
                  QLatin1String(c.row));
    }
    // Tax excluded: the provisional output-tax account takes the department's output tax.
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '2108', ' ', '001')"));
    accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_TAX (SCODE, BCODE, KKUBUN, MNUM, KAR, KAS) VALUES ('01', '001', 1, 1, 0, 80) "
                           "MATCHING (SCODE, BCODE, KKUBUN, MNUM)"));
    const QString taxRow = QStringLiteral("SELECT CAST(KAS01 AS INTEGER) FROM SP_SISANHYO_BUMON(:T, 0, '01', '001') "
                                          "WHERE KCODE = '2108'");
    EXPECT_EQ(accValue(taxRow, {{"T", 1}}), QStringLiteral("80"));
    EXPECT_EQ(accValue(taxRow, {{"T", 0}}), QStringLiteral("0"));
    // Sub-accounts follow their account; the blank one only when it carries amounts.
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', '1142', ' ', '001', 0)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', '1142', '001', '001', 70)"));
    EXPECT_EQ(joined(QStringLiteral("SELECT HOJCNT || ':' || HCODE || ':' || HNAME || ':' || CAST(KAISIZAN AS INTEGER) "
                                    "FROM SP_SISANHYO_BUMON(0, 0, '01', '001') WHERE KCODE = '1142'")),
              QStringLiteral("1:::70 1:001:得意先Ａ:70"));
}

// A department group's trial balance adds up its departments' rows; the account row and
// its blank sub-account stay apart.
TEST_F(AccountingSteps015Test, Step022TrialBalanceOfADepartmentGroup)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    accExec(QStringLiteral("INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '001')"));
    accExec(QStringLiteral("INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '002')"));
    // For 1142 the group adds up to 5 + 70 + 30 = 105. The blank sub-account has 5 and sub-account
    // 001 has 70 + 30 = 100 from two departments.
    for (const auto& [kcode, hcode, bcode, zan] : {std::tuple{"1142", " ", "001", 5}, std::tuple{"1142", "001", "001", 70},
                                                   std::tuple{"1142", "001", "002", 30}, std::tuple{"4101", " ", "002", 30}})
        accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', :K, :H, :B, :Z)"),
                {{"K", QLatin1String(kcode)}, {"H", QLatin1String(hcode)}, {"B", QLatin1String(bcode)}, {"Z", zan}});
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, KAR_NUK) VALUES ('01', '002', '4101', ' ', 3, 12)"));
    // The account row has an empty sub-account code and the blank sub-account a single space,
    // which is how the two can be told apart. 4101 has no sub-accounts, so it gives one row with a
    // count of 0.
    EXPECT_EQ(joined(QStringLiteral("SELECT KCODE || '|' || HOJCNT || '|' || HCODE || '|' || CAST(KAISIZAN AS INTEGER) || '|' || "
                                    "CAST(KAR03 AS INTEGER) FROM SP_SISANHYO_BUMON_GROUP(0, '01', 'G1')")),
              QStringLiteral("1142|2||105|0 1142|2| |5|0 1142|2|001|100|0 4101|0||30|12"));
}

TEST_F(AccountingSteps015Test, Step022PriorYearBalancesOfADepartment)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    accExec(QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('00', '共通')"));
    // The rates for prior balances stand in the prior-balance rows themselves, 50 for 00 and 30
    // for 001.
    for (const auto& [bcode, nuk, haibun] : {std::tuple{"00", 1000, 50}, std::tuple{"001", 300, 30}})
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, HAIBUN) "
                               "VALUES ('01', '4101', ' ', :B, 0, :N, :H)"),
                {{"B", QLatin1String(bcode)}, {"N", nuk}, {"H", haibun}});
    // The budget is shared by the rate in the opening-balance table instead. Department 00 gets no
    // such row here, so its share of the budget is 0.
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, HAIBUN01) VALUES ('01', '4101', ' ', '001', 30)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN) VALUES ('01', '00', '4101', ' ', 1, 200)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN) VALUES ('01', '001', '4101', ' ', 1, 10)"));
    struct Case { const char* bcode; int phibun; const char* row; };
    // For 001 the balance is 300 + 30% of 1000 = 600 and the budget 10 + 30% of 200 = 70.
    // Department 00 keeps 50% of 1000 = 500. Without allotment 001 shows just its own 300 and 10.
    for (const Case& c : {Case{"001", 1, "600/70"}, Case{"00", 1, "500/0"}, Case{"001", 0, "300/10"}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.bcode)).arg(c.phibun).toStdString());
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(ZANM00 AS INTEGER) || '/' || CAST(YOSAN01 AS INTEGER) FROM "
                                          "SP_KANENDO_BUMON_ZANDAKA('01', :B, :H) WHERE KCODE = '4101'"),
                           {{"B", QLatin1String(c.bcode)}, {"H", c.phibun}}),
                  QLatin1String(c.row));
    }
}

// Periods 1-15 count as before the start of a mid-year data set when they lie before the
// start month's own period k + (k - 1) div 3: month 3 starts at period 3, month 6 at 7.
TEST_F(AccountingSteps015Test, Step022PriorBalancesBeforeAMidYearStart)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    // Each balance equals its period number, so the result shows directly which periods were
    // taken.
    for (int m : {2, 3, 6, 7})
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES ('01', '1101', ' ', ' ', :M, :M)"),
                {{"M", m}});
    struct Case { int kaisino; const char* periods; };
    // Start month 1 has nothing before it. Month 6 has period 7, which takes in 2, 3 and 6 but not
    // 7 itself; month 7 has period 9, so all four count.
    for (const Case& c : {Case{1, "0/0/0/0"}, Case{3, "2/0/0/0"}, Case{6, "2/3/6/0"}, Case{7, "2/3/6/7"}}) {
        SCOPED_TRACE(c.kaisino);
        accExec(QStringLiteral("UPDATE ACCDEF1 SET KAISINO = :K"), {{"K", c.kaisino}});
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(ZANP02 AS INTEGER) || '/' || CAST(ZANP03 AS INTEGER) || '/' || "
                                          "CAST(ZANP06 AS INTEGER) || '/' || CAST(ZANP07 AS INTEGER) FROM SP_KANENDO_ZANDAKA('01') "
                                          "WHERE KCODE = '1101'")),
                  QLatin1String(c.periods));
    }
}

// The monthly budget from last year's movement: months 4-6 (periods 5-7) take
// F_ROUND(55 x 1.5) = 83, the others keep 100; the budget is stored cumulatively.
TEST_F(AccountingSteps015Test, Step022BudgetFromLastYearsMovement)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    for (int month = 1; month <= 12; ++month) {
        // Month 3 has period 3, month 4 has period 5 and month 12 has period 15; the periods
        // skipped are the closing periods after each quarter.
        const int period = month + (month - 1) / 3;
        // The last month of a quarter also fills the closing period behind it with the same
        // cumulative budget: month 6 writes periods 7 and 8.
        for (int p : month % 3 == 0 ? std::vector<int>{period, period + 1} : std::vector<int>{period})
            accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_MS (SCODE, BCODE, KCODE, HCODE, MNUM, BYOSAN) "
                                   "VALUES ('01', ' ', '6101', ' ', :P, :B) MATCHING (SCODE, BCODE, KCODE, HCODE, MNUM)"),
                    {{"P", p}, {"B", 100 * month}});
        // Last year's months lie 16 periods lower, from -15 to -1. The amounts are cumulative too,
        // so each month moves by 50 plus 5 tax, the 55 that the budget is worked out from.
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) "
                               "VALUES ('01', '6101', ' ', ' ', :P, :N, :Z)"),
                {{"P", period - 16}, {"N", 50 * month}, {"Z", 5 * month}});
    }
    // The last three arguments are the factor and the first and last month to change.
    accExec(QStringLiteral("EXECUTE PROCEDURE SP_MB_UPDATE_JISSEKIYOSAN('01', '6101', '', 1.5, 4, 6)"));
    // Up to month 3 the total stays 300. Months 4 to 6 add 83 each, giving 383 in period 5 and 549
    // in period 7, and closing period 8 repeats 549. The six months after that add 100 each, so
    // the year ends at 1149.
    EXPECT_EQ(joined(QStringLiteral("SELECT MNUM || ':' || CAST(BYOSAN AS INTEGER) FROM KAMOKU_MS WHERE SCODE = '01' AND "
                                    "KCODE = '6101' AND HCODE = ' ' AND BCODE = ' ' AND MNUM IN (3, 4, 5, 7, 8, 15, 16) ORDER BY MNUM")),
              QStringLiteral("3:300 4:300 5:383 7:549 8:549 15:1149 16:1149"));
}

TEST_F(AccountingSteps015Test, Step022CarriesTheRetainedEarningsOfCorporationsOnly)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.2.2");
    const QString retained = QStringLiteral("SELECT CAST(KAISIZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = '01' AND KCODE = '3201' "
                                            "AND HCODE = ' ' AND BCODE = :B");
    // Blank department: 1101 500,000 and 1113 200 on the debit side, 3101 500,000 on the credit side.
    accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = 200 WHERE SCODE = '01' AND KCODE = '1113' AND HCODE = ' ' AND BCODE = ' '"));
    // With this data type the procedure must return no row and leave the balance of 3201 at 0.
    accExec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = 2"));
    EXPECT_TRUE(accColumn(QStringLiteral("SELECT BCODE FROM SP_ZENKURI('01', '3201')")).isEmpty());
    EXPECT_EQ(accValue(retained, {{"B", QStringLiteral(" ")}}), QStringLiteral("0"));
    accExec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = 1"));
    // Selecting from the procedure also writes the result: 500,000 + 200 - 500,000 = 200. The next
    // check reads it from the table, which works because onAcc commits its reads.
    EXPECT_EQ(joined(QStringLiteral("SELECT BCODE || ':' || CAST(KAISIZAN AS INTEGER) FROM SP_ZENKURI('01', '3201')")),
              QStringLiteral(" :200"));
    EXPECT_EQ(accValue(retained, {{"B", QStringLiteral(" ")}}), QStringLiteral("200"));
    // With departments in every account and in the facility: once per department.
    for (const auto& [kcode, bcode, zan] : {std::tuple{"1101", "001", 700}, std::tuple{"2101", "001", 200}, std::tuple{"3201", "001", 5},
                                            std::tuple{"3201", "002", 9}})
        accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', :K, ' ', :B, :Z)"),
                {{"K", QLatin1String(kcode)}, {"B", QLatin1String(bcode)}, {"Z", zan}});
    accExec(QStringLiteral("UPDATE ACCDEF1 SET BUMON = 2"));
    EXPECT_EQ(joined(QStringLiteral("SELECT BCODE || ':' || CAST(KAISIZAN AS INTEGER) FROM SP_ZENKURI('01', '3201')")),
              QStringLiteral("001:500 002:0"));
    EXPECT_EQ(accValue(retained, {{"B", QStringLiteral("001")}}), QStringLiteral("500"));
    EXPECT_EQ(accValue(retained, {{"B", QStringLiteral("002")}}), QStringLiteral("0"));
}

TEST_F(AccountingSteps015Test, Step031SumsTheGroupAndMarksPriorBalances)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.3.1");
    // The brackets show that the new column is empty and not null, as a null would turn the whole
    // text into "<null>".
    EXPECT_EQ(accValue(QStringLiteral("SELECT '[' || WEB_HOLDER || ']' FROM ACCDEF1")), QStringLiteral("[]"));
    accExec(QStringLiteral("INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '001')"));
    accExec(QStringLiteral("INSERT INTO GROUPLIST (GCODE, BCODE) VALUES ('G1', '002')"));
    for (const auto& [bcode, nuk] : {std::pair{"001", 100}, std::pair{"002", 50}})
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN) VALUES ('01', '4101', ' ', :B, 0, :N)"),
                {{"B", QLatin1String(bcode)}, {"N", nuk}});
    // The group's figure is the sum over its departments, 100 + 50.
    EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(ZANM00 AS INTEGER) FROM SP_KANENDO_BUMON_GROUPZANDAKA('01', 'G1')")),
              QStringLiteral("150"));

    // KAKOZAN: the largest non-zero prior balance of the row, period -32 left out.
    const QString kakozan = QStringLiteral("SELECT CAST(KAKOZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = '01' AND KCODE = '1101' "
                                           "AND HCODE = ' ' AND BCODE = ' '");
    // The rows are inserted without amounts, so that the updates below are what moves KAKOZAN.
    for (int m : {-32, -5, -1, 0})
        accExec(QStringLiteral("INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES ('01', '1101', ' ', ' ', :M)"), {{"M", m}});
    struct Step { const char* name; int mnum; int nuk; const char* kakozan; };
    // The steps build on one another and their order matters. After 700 in period -5 and 800 in -1
    // the result is 800; clearing -1 brings back 700. With -5 at -7 the zeros are passed over and
    // -7 is left; then -3 in period 0 is the larger of the two negatives. The 900 in period -32
    // stays throughout and never counts.
    const Step steps[] = {
        {"only period -32 carries an amount", -32, 900, "0"},
        {"another period", -5, 700, "700"},
        {"the largest one", -1, 800, "800"},
        {"back to the other", -1, 0, "700"},
        {"a negative balance counts", -5, -7, "-7"},
        {"the largest of the negative balances", 0, -3, "-3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        accExec(QStringLiteral("UPDATE KAMOKU_PZ SET NUKIZAN = :N WHERE SCODE = '01' AND KCODE = '1101' AND BCODE = ' ' AND MNUM = :M"),
                {{"N", s.nuk}, {"M", s.mnum}});
        EXPECT_EQ(accValue(kakozan), QLatin1String(s.kakozan));
    }
}

// The account set the company record chooses.
TEST(MirovaneAccountUpdates, SetByDataTypeAndCodeType)
{
    struct Case { int dataType; int codeType; int count; };
    // Data type 1 gets the same number of statements for code types 1 and 4. Types 2 and 3 share a
    // count under code type 1, while type 2 has a smaller set for code type 2 and an empty one for
    // 3 and 4.
    for (const Case& c : {Case{1, 1, 250}, Case{1, 4, 250}, Case{2, 1, 222}, Case{3, 1, 222}, Case{2, 2, 162}, Case{2, 3, 0},
                          Case{2, 4, 0}}) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.dataType).arg(c.codeType).toStdString());
        EXPECT_EQ(MirovaneAccountUpdates(c.dataType, c.codeType).size(), c.count);
    }
    // Compares the whole statement including its spacing, so a change of layout in the generated
    // text fails here as well.
    EXPECT_EQ(MirovaneAccountUpdates(1, 1).first(),
              QStringLiteral("UPDATE KAMOKUMST SET KKANA='genki'  ,Mirovane_BadRate=0.95 ,Mirovane_BadKind=0 "
                             ",Mirovane_GoodRate=1.05 ,Mirovane_GoodKind=1   WHERE KCODE ='1101';"));
}

TEST_F(AccountingSteps015Test, Step033ThresholdsAndKeysOfTheCorporationChart)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.3.2");
    // The account settings are UPDATE statements and cannot add an account, so 7106 and 8105 are
    // put in before the step runs.
    accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM0) VALUES ('7106', '7106', '雑収入', 7100, '7100')"));
    accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM0) VALUES ('8105', '8105', '特別利益', 8100, '8100')"));
    runUpTo("0.3.3");
    const QString row = QStringLiteral("SELECT KKANA || '|' || Mirovane_BadRate || '|' || Mirovane_BadKind || '|' || "
                                       "Mirovane_GoodRate || '|' || Mirovane_GoodKind FROM KAMOKUMST WHERE KCODE = :K");
    struct Case { const char* kcode; const char* row; };
    // Kind 0 goes with 0.95 and kind 1 with 1.05. For 1101 the lower rate is the bad one and for
    // 2101 it is the good one, so swapped sides would be noticed. 8105 has an empty key, and 9999
    // has a key but zeros for its thresholds.
    for (const Case& c : {Case{"1101", "genki|0.9500|0|1.0500|1"}, Case{"2101", "shiha|1.0500|1|0.9500|0"},
                          Case{"7106", "zassy|0.9500|0|1.0500|1"}, Case{"7201", "sihar|1.0500|1|0.9500|0"},
                          Case{"8105", "|0.9500|0|1.0500|1"}, Case{"8201", "kotei|1.0500|1|0.9500|0"},
                          Case{"9999", "syoku|0.0000|0|0.0000|0"}}) {
        SCOPED_TRACE(c.kcode);
        EXPECT_EQ(accValue(row, {{"K", QLatin1String(c.kcode)}}), QLatin1String(c.row));
    }
    EXPECT_EQ(joined(QStringLiteral("SELECT NUM || ':' || MEISHOU FROM MIROVANE_HIKAKU_COL ORDER BY REC")),
              QStringLiteral("1:過去3ヶ月 2:過去6ヶ月 3:過去12ヶ月 4:過去24ヶ月 5:当期平均 6:前期平均 7:前々期平均 8:２期平均"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM MIROVANE_HIKAKU")), QStringLiteral("35"));
    // Reads one indicator by number with all its columns. Number 27 has no account groups; its
    // four trailing fields are empty texts, since nulls would make the whole line "<null>".
    const QString indicator = QStringLiteral("SELECT BUNRUI || '|' || MEISHOU || '|' || TANIMEI || '|' || BadRate || '|' || BadKind || '|' || "
                                             "GoodRate || '|' || GoodKind || '|' || GROUPA1 || '|' || GROUPA2 || '|' || GROUPB1 || '|' || "
                                             "GROUPB2 FROM MIROVANE_HIKAKU WHERE REC = :R");
    EXPECT_EQ(accValue(indicator, {{"R", 9}}), QStringLiteral("2|流動資産回転率|回|0.9500|0|1.0500|1|1100|1320|4100|4110"));
    EXPECT_EQ(accValue(indicator, {{"R", 23}}), QStringLiteral("4|売上高対支払利息比率|％|1.0500|1|0.9500|0|4100|4110|7100|7200"));
    EXPECT_EQ(accValue(indicator, {{"R", 27}}), QStringLiteral("4|従業員延人数|人|1.0500|1|0.9500|0||||"));
}

// A sole proprietor of another code scheme gets the tables but no account settings.
TEST_F(AccountingSteps015Test, Step033UpdatesNoAccountForAnotherCodeType)
{
    FixtureCompany company = FixtureCompany::Individual();
    useDataSetAt(company, "0.3.2");
    // Changed in the database before runUpTo, which loads the company record first, so the step
    // sees code type 3.
    accExec(QStringLiteral("UPDATE ACCDEF1 SET CODETYPE = 3"));
    runUpTo("0.3.3");
    // Counts accounts with either a key or a threshold, so a partly applied set would be found
    // too. The indicator table is filled all the same.
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KKANA <> '' OR Mirovane_BadRate IS NOT NULL")),
              QStringLiteral("0"));
    EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM MIROVANE_HIKAKU")), QStringLiteral("35"));
}

TEST_F(AccountingSteps015Test, Step033CarriesTheOwnersCapital)
{
    useDataSetAt(FixtureCompany::Individual(), "0.3.3");
    // Blank department: cash 500,000 and 200 at the bank, drawings 30,000 (debit); capital
    // 500,000 and contributions 10,000 (credit).
    for (const auto& [kcode, zan] : {std::pair{"1113", 200}, std::pair{"1608", 30000}, std::pair{"2205", 10000}})
        accExec(QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN = :Z WHERE SCODE = '01' AND KCODE = :K AND HCODE = ' ' AND BCODE = ' '"),
                {{"K", QLatin1String(kcode)}, {"Z", zan}});
    // The columns are the new capital, the old capital, the drawings, the contributions, and the
    // debit and credit totals. Here the totals are 500,000 + 200 + 30,000 = 530,200 and 500,000 +
    // 10,000 = 510,000.
    const QString result = QStringLiteral("SELECT BCODE || ':' || CAST(MOTOIREZAN AS INTEGER) || '/' || CAST(KIMATU_MOTOIREZAN AS INTEGER) "
                                          "|| '/' || CAST(KIMATU_JIGYOKASIZAN AS INTEGER) || '/' || CAST(KIMATU_JIGYOKARIZAN AS INTEGER) "
                                          "|| '/' || CAST(KIMATU_KARIZAN AS INTEGER) || '/' || CAST(KIMATU_KASIZAN AS INTEGER) "
                                          "FROM SP_MOTOIREKIN_KURIIRE('01')");
    // 500,000 + (530,200 - 510,000) + 10,000 - 30,000
    EXPECT_EQ(joined(result), QStringLiteral(" :500200/500000/30000/10000/530200/510000"));
    // The select above has also written to the balances: the capital account takes the new amount,
    // and drawings and contributions start again from 0.
    EXPECT_EQ(joined(QStringLiteral("SELECT KCODE || '=' || CAST(KAISIZAN AS INTEGER) FROM KAMOKU_SZ WHERE SCODE = '01' AND "
                                    "KCODE IN ('3101', '1608', '2205') AND BCODE = ' ' ORDER BY KCODE")),
              QStringLiteral("1608=0 2205=0 3101=500200"));
    // Per department, each starting from nothing: 002 has no capital row of its own.
    accExec(QStringLiteral("UPDATE ACCDEF1 SET BUMON = 2"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', '3101', ' ', '001', 100)"));
    accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES ('01', '1101', ' ', '002', 50)"));
    // For 001 the capital of 100 faces no debit, so 100 + (0 - 100) = 0. For 002 the cash of 50
    // becomes its capital. The blank department no longer appears once departments are in use.
    EXPECT_EQ(joined(result), QStringLiteral("001:0/100/0/0/0/100 002:50/0/0/0/50/0"));
    // Not for a corporation.
    accExec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = 1"));
    EXPECT_TRUE(accColumn(result).isEmpty());
}

TEST_F(AccountingSteps015Test, Step034SystemAccountLookupAndQuickAssets)
{
    useDataSetAt(FixtureCompany::Corporation(), "0.3.4");
    // An unknown name gives one row with an empty code, not an empty result; the brackets make the
    // difference visible.
    EXPECT_EQ(joined(QStringLiteral("SELECT '[' || CODE || ']' FROM SYSKMKCODEINF('存在しない科目')")), QStringLiteral("[]"));
    EXPECT_EQ(joined(QStringLiteral("SELECT CODE FROM SYSKMKCODEINF('繰越利益剰余金')")), QStringLiteral("3201"));
    EXPECT_EQ(joined(QStringLiteral("SELECT KCODE || ':' || GROUPM2 FROM KAMOKUMST WHERE KCODE IN ('1101', '1141', '1142') ORDER BY KCODE")),
              QStringLiteral("1101:1100 1141:1130 1142:1130"));
    for (const char* table : {"EXTERA3", "EXTERA4"}) {
        SCOPED_TRACE(table);
        // The range begins one below the first expected number, which shows that no row 6 exists.
        // Rows 7 to 12 hold the six parts of group 1130, and 1200 follows as 13.
        EXPECT_EQ(joined(QStringLiteral("SELECT REC || ':' || KGROUP || '/' || SUBREC FROM %1 WHERE REC BETWEEN 6 AND 13 ORDER BY REC")
                             .arg(QLatin1String(table))),
                  QStringLiteral("7:1130/1 8:1130/2 9:1130/3 10:1130/4 11:1130/5 12:1130/6 13:1200/0"));
    }
}

TEST_F(AccountingSteps015Test, Step041LoadsTwelveAuditItems)
{
    struct Case { FixtureCompany company; const char* accounts; };
    // The two kinds use different account codes for the same items: item 8 points to 1306 for the
    // corporation and to 2104 for the sole proprietor. Items not listed have no account on either
    // side.
    for (const Case& c : {Case{FixtureCompany::Corporation(), "3:-/1102 8:1306/- 9:1101/- 10:6206/- 12:6212/-"},
                          Case{FixtureCompany::Individual(), "3:-/1102 8:2104/- 9:1101/- 10:6109/- 12:6107/-"}}) {
        SCOPED_TRACE(c.company.entText.toStdString());
        useDataSetAt(c.company, "0.4.0");
        // A row outside the standard twelve. The step replaces the whole table, so this one must
        // be gone afterwards.
        accExec(QStringLiteral("INSERT INTO KANSA_ITEM (REC, JUNJO, TEXT) VALUES (50, 50, 'x')"));
        runUpTo("0.4.1");
        // Counts the rows whose number equals their order. Together with the total below, this
        // shows that there are twelve rows, numbered 1 to 12, and no others.
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) || ':' || MIN(REC) || '-' || MAX(REC) FROM KANSA_ITEM WHERE REC = JUNJO")),
                  QStringLiteral("12:1-12"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KANSA_ITEM")), QStringLiteral("12"));
        EXPECT_EQ(joined(QStringLiteral("SELECT REC || ':' || COALESCE(MOT_KCODE, '-') || '/' || COALESCE(TOZ_KCODE, '-') FROM KANSA_ITEM "
                                        "WHERE MOT_KCODE IS NOT NULL OR TOZ_KCODE IS NOT NULL ORDER BY REC")),
                  QLatin1String(c.accounts));
        // The last field joins four flags, so 0011 means that the first two are off and the last
        // two on.
        EXPECT_EQ(accValue(QStringLiteral("SELECT TEXT || '|' || NOTE || '|' || PRINT || CHECKMARK || CHOUBO || KENSAKU FROM KANSA_ITEM "
                                          "WHERE REC = 1")),
                  QStringLiteral("監査済み仕訳の修正チェック|前回監査から今回監査までの間に訂正・追加・削除した監査済み仕訳を確認しました。|0011"));
    }
}

// Every data kind of the fixture goes from the base to 0.4.1; the data sets at 0.4.1 are
// the ones the later steps start from.
TEST_F(AccountingSteps015Test, EachDataKindReachesTheLastStepHere)
{
    for (const FixtureCompany& company :
         {FixtureCompany::Corporation(), FixtureCompany::Individual(), FixtureCompany::Medical()}) {
        SCOPED_TRACE(company.entText.toStdString());
        // The first request for a kind goes back through all the versions below 0.4.1 and leaves
        // each of them in the cache for other tests.
        useDataSetAt(company, "0.4.1");
        EXPECT_EQ(dataVersion(), QStringLiteral("0.4.1"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KANSA_ITEM")), QStringLiteral("12"));
        // The movements of facility 01 must come to the same debit total for all three kinds at
        // the end of the chain, which guards against a step that loses or doubles rows.
        EXPECT_EQ(accValue(QStringLiteral("SELECT CAST(SUM(KAR_NUK) AS INTEGER) FROM KAMOKU_MS WHERE SCODE = '01'")), QStringLiteral("190000"));
    }
}

} // namespace
