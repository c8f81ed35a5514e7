// The accounting steps 3.0.0 to 7.0.4: which shipped files each reads for a data set, the
// lines they add, what they look at or change in the live database before the script,
// and the files the project ships for them.
#include <QDate>
#include <QFile>
#include <QTreeWidget>

#include "core/AccReg.h"
#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "core/TextScramble.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/AccountingLiveWork.h"
#include "dbupdate/tests/ShippedStepsTest.h"
#include "ui/controls/TxCheckBox.h"

namespace {

// The shipped files of each step, by the step tables.
const TStepFolder kSteps300Folders[] = {
    {"3.0.0", "300", 10}, {"3.0.1", "301", 1}, {"3.0.3", "303", 6}, {"3.0.4", "304", 4}, {"3.0.6", "306", 2},
    {"3.0.7", "307", 8},  {"4.0.0", "400", 9}, {"4.0.2", "402", 6}, {"5.0.0", "500", 11}, {"5.0.2", "502", 2},
    {"5.0.5", "505", 5},  {"6.0.0", "600", 18}, {"6.1.0", "610", 5}, {"6.1.3", "613", 7}, {"7.0.0", "700", 11},
    {"7.0.2", "702", 2},  {"7.0.3", "703", 3}, {"7.0.4", "704", 4, {"qxzup70201.sql", "qxzup70202.sql"}},
};

// Fixture for the steps 3.0.0 to 7.0.4. It adds nothing to ShippedStepsTest but the folder table
// above. The tests set the company and the data set, call filesRead with a version, and then look
// at what was read, at stubScript or at the live database.
class AccountingSteps300Test : public ShippedStepsTest
{
protected:
    // Declaring this name hides the base method inside the class, so the base has to be called by
    // its qualified name. The form without an argument lets a test set up the folder without being
    // able to pass the table of another range of steps.
    void useMarkedSqlFolder() { ShippedStepsTest::useMarkedSqlFolder(kSteps300Folders); }
};

// Steps whose rules read only the company record and the edition.
const TRuleCase kSteps300RuleCases[] = {
    {"3.0.0 reads all ten", "3.0.0", 1, false, 0, "01 02 03 04 05 06 07 08 09 10"},
    {"3.0.1", "3.0.1", 2, false, 0, "01"},
    {"3.0.3, medical corporation: all six", "3.0.3", 3, true, 0, "01 02 03 04 05 06"},
    {"3.0.3, corporation: none", "3.0.3", 1, false, 0, ""},
    {"3.0.3, medical kind without the flag: none", "3.0.3", 3, false, 0, ""},
    {"4.0.0, corporation", "4.0.0", 1, false, 0, "01 02 03 06 07 08"},
    {"4.0.0, medical corporation", "4.0.0", 3, true, 0, "01 04 05 06 09"},
    {"4.0.2, corporation", "4.0.2", 1, false, 0, "01 02 03 04 05 06"},
    {"4.0.2, medical corporation skips 02", "4.0.2", 3, true, 0, "01 03 04 05 06"},
    {"5.0.0, standard edition never reads 09", "5.0.0", 1, false, 0, "02 04 05 06 07 08 10 11"},
    {"5.0.0, federation edition", "5.0.0", 1, false, 1, "02 04 05 06 07 08 09 10 11"},
    {"5.0.0, medical corporation, standard", "5.0.0", 3, true, 0, "01 03 04 05 06 07 08 11"},
    {"5.0.0, medical corporation, federation", "5.0.0", 3, true, 2, "01 03 04 05 06 07 08 09 11"},
    {"5.0.2, individual", "5.0.2", 2, false, 0, "01"},
    {"5.0.2, medical corporation", "5.0.2", 3, true, 0, "02"},
    {"5.0.5, individual, standard: neither 04 nor 05", "5.0.5", 2, false, 0, "01 02"},
    {"5.0.5, individual, federation: neither 04 nor 05", "5.0.5", 2, false, 1, "01 02"},
    {"5.0.5, corporation, standard: 04", "5.0.5", 1, false, 0, "01 02 04"},
    {"5.0.5, corporation, federation: 05", "5.0.5", 1, false, 1, "01 02 05"},
    {"5.0.5, corporation, edition 2: 05", "5.0.5", 1, false, 2, "01 02 05"},
    {"5.0.5, medical corporation", "5.0.5", 3, true, 0, "01 03"},
    {"5.0.5, medical kind without the flag", "5.0.5", 3, false, 1, "01 02"},
    {"6.0.0, corporation", "6.0.0", 1, false, 0, "01 02 03 04 05 06 07 08 09 15 16 18"},
    {"6.0.0, medical corporation", "6.0.0", 3, true, 0, "01 02 10 11 12 13 14 15 17 18"},
    {"6.1.0, corporation", "6.1.0", 1, false, 0, "01 02 03 04"},
    {"6.1.0, medical corporation", "6.1.0", 3, true, 0, "01 02 03 05"},
    {"6.1.3, individual", "6.1.3", 2, false, 0, "01 03 04 05 06 07"},
    {"6.1.3, medical corporation", "6.1.3", 3, true, 0, "01 02 04 05 07"},
    {"7.0.2", "7.0.2", 3, true, 1, "01 02"},
    {"7.0.3, corporation", "7.0.3", 1, false, 0, "02 03"},
    {"7.0.3, medical corporation", "7.0.3", 3, true, 0, "01 02 03"},
};

// The last column of a rule row is the exact list of file numbers. A file read in excess fails the
// row just as one left out does, and "" demands that the step reads nothing for that data.
TEST_F(AccountingSteps300Test, RulesReadExactlyTheFilesOfTheDataSet)
{
    expectFilesRead(kSteps300Folders, kSteps300RuleCases);
}

TEST_F(AccountingSteps300Test, ScriptFrameOfTheShippedSteps)
{
    // The marked folder has to be in place before filesRead. Each file that was read then leaves a
    // line such as "-- 400/qxzup08.sql" in the script, and the position checks here and in the
    // 4.0.0 test lean on those lines.
    useMarkedSqlFolder();
    setCompany(1, false, 0);
    struct Case { const char* version; bool setNames; };
    // On a corporation 3.0.3 reads no file, so this list also covers a script that holds nothing
    // but the frame. The other three versions put at least one file between the opening and the
    // stamp.
    for (const Case& c : {Case{"3.0.1", false}, Case{"3.0.3", false}, Case{"4.0.2", true}, Case{"6.1.0", true}}) {
        SCOPED_TRACE(c.version);
        filesRead(c.version);
        const QString script = stubScript();
        const QStringList lines = script.split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), 4);
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("CONNECT '"))) << lines[2].toStdString();
        // Comparing the two truth values tests both directions. 4.0.2 and 6.1.0 must have SET
        // NAMES directly after CONNECT, while 3.0.1 and 3.0.3 must not have it there.
        EXPECT_EQ(lines[3] == QLatin1String("SET NAMES SJIS_0208;"), c.setNames);
        // The stamp closes the script, after every file line; isql then reads it back.
        const QStringList v = QString::fromLatin1(c.version).split(QLatin1Char('.'));
        // The three parts of the version fill the stamp, so 4.0.2 gives VALUES(1,4,0,2,...). Using
        // endsWith pins the order as well: stamp, COMMIT, read-back, EXIT, and nothing behind
        // them.
        EXPECT_TRUE(script.endsWith(QStringLiteral("VALUES(1,%1,%2,%3,'<now>') MATCHING (REC);\r\nCOMMIT;\r\n"
                                                      "SET LIST ON;\r\nSELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 "
                                                      "AS STORED_VERSION FROM ACCVERSION WHERE REC=1;\r\nEXIT;\r\n")
                                        .arg(v[0], v[1], v[2])))
            << script.toStdString();
        // Where no file was read, lastIndexOf gives -1, and the check then asks only that the
        // stamp is in the script at all. With files, the stamp must stand after the last mark,
        // since a stamp set earlier would claim a version whose files had not all run.
        EXPECT_GT(script.indexOf(QStringLiteral("UPDATE OR INSERT INTO ACCVERSION")), script.lastIndexOf(QStringLiteral("-- ")));
    }
}

TEST_F(AccountingSteps300Test, Step303UnlocksTheRealEstateLineBeforeItsFiles)
{
    useMarkedSqlFolder();
    // The COMMIT belongs to the expected text, so the change must be closed by its own commit
    // directly after the UPDATE.
    const QString unlock = QStringLiteral("UPDATE EXTERKS SET KNAMELOCK=0\r\nWHERE KGROUP='4100' AND SUBREC=3;\r\nCOMMIT;\r\n");
    struct Case { const char* name; int dataType; int codeType; bool unlocked; };
    // The unlock needs both values, data type 2 and code type 2. The second case changes only the
    // code type and the third only the data type, so a rule that looked at just one of them would
    // fail here.
    for (const Case& c : {Case{"individual real estate", 2, 2, true}, Case{"individual general", 2, 1, false},
                          Case{"corporation of code type 2", 1, 2, false}}) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, false, 0);
        // Set after setCompany, so that the code type of the case is the one in force when the
        // step builds its script.
        AccInf().CODETYPE = c.codeType;
        filesRead("3.0.3");
        EXPECT_EQ(stubScript().contains(unlock), c.unlocked);
    }
    setCompany(3, true, 0); // medical data: no unlock, and the lines come before the files
    filesRead("3.0.3");
    // Searching for the table name alone is stricter than searching for the whole unlock text: any
    // statement on EXTERKS, in whatever wording, would fail on medical data.
    EXPECT_FALSE(stubScript().contains(QStringLiteral("EXTERKS")));
}

// Every file of the table must be there, also one the rule leaves out, in every step:
// 18, and isql is never started.
TEST_F(AccountingSteps300Test, AMissingFileEndsTheStepWith18)
{
    // The rows differ in whether the rule would have wanted the file. In 7.0.3 file 01 is read for
    // a medical corporation only, and 3.0.3 reads none of its six files on other data, yet the
    // step must stop in both cases. The last row takes away one of the two files that 7.0.4 uses
    // from folder 702.
    const TMissingFileCase cases[] = {
        {"7.0.3, a file other data would not read", "7.0.3", "703", "qxzup01.sql", false},
        {"5.0.5, a file the rule reads", "5.0.5", "505", "qxzup02.sql", false},
        {"3.0.3 on other data, which reads none", "3.0.3", "303", "qxzup06.sql", false},
        {"7.0.4, a file of the tax change", "7.0.4", "704", "qxzup70202.sql", true},
    };
    expectMissingFileEndsWith18(kSteps300Folders, cases);
}

// The field lines spells out the expected blocks in script order, one letter each: C for the
// cash-flow lines, G for the two ACCREG deletes, S for the SCODE line and B for the BCODE line.
// The compound-entry lines have no letter because every case expects them first.
struct Step400Case { const char* name; int dataType; bool medical; int runMode; int siten; int bumon; const char* lines; };
// The sub-account switch changes only while it is '×': to '－' if the account has no HOJOMST row
// with a code, otherwise to '○'. 9101 is the code the test stores in SYSKCODE[saShokuchi].
const char kCompoundLines[] =
    "UPDATE KAMOKUMST SET HOJOSW=CASE WHEN (SELECT COUNT(*) FROM HOJOMST WHERE (KCODE='9101' AND HCODE<>''))=0 "
    "THEN '－' ELSE '○' END\r\n"
    "WHERE (KCODE='9101') AND (HOJOSW='×');\r\n";
// The order of the statements matters. Group 60 moves to 70 first, then 50 to 60, then 40 to 50,
// which leaves 40 free for the new line. Run the other way round, a line moved from 40 to 50 would
// be caught by the next statement and end in 60. The same sequence runs for CM_KIND 1 and then for
// 0, with its own order numbers.
const char kCashFlowLines[] =
    "UPDATE CASHFMST SET CM_GROUP=70,CM_ORDER=41,CM_NAME1='Ⅶ　現金及び現金同等物の期末残高'\r\n"
    "WHERE (CM_KIND=1)AND(CM_GROUP=60);\r\n"
    "UPDATE CASHFMST SET CM_GROUP=60,CM_ORDER=40,CM_NAME1='Ⅵ　現金及び現金同等物の期首残高'\r\n"
    "WHERE (CM_KIND=1)AND(CM_GROUP=50);\r\n"
    "UPDATE CASHFMST SET CM_GROUP=50,CM_ORDER=39,CM_NAME1='Ⅴ　現金及び現金同等物の増加額'\r\n"
    "WHERE (CM_KIND=1)AND(CM_GROUP=40);\r\n"
    "INSERT INTO CASHFMST (CM_REC,CM_JIGYOU,CM_KIND,CM_GROUP,CM_ORDER,CM_DEL,CM_MKU,CM_MARGIN,CM_NAME1,CM_HOSEI)\r\n"
    "VALUES (43,15,1,40,38,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);\r\n"
    "UPDATE CASHFMST SET CM_GROUP=70,CM_ORDER=39,CM_NAME1='Ⅶ　現金及び現金同等物の期末残高'\r\n"
    "WHERE (CM_KIND=0)AND(CM_GROUP=60);\r\n"
    "UPDATE CASHFMST SET CM_GROUP=60,CM_ORDER=38,CM_NAME1='Ⅵ　現金及び現金同等物の期首残高'\r\n"
    "WHERE (CM_KIND=0)AND(CM_GROUP=50);\r\n"
    "UPDATE CASHFMST SET CM_GROUP=50,CM_ORDER=37,CM_NAME1='Ⅴ　現金及び現金同等物の増加額'\r\n"
    "WHERE (CM_KIND=0)AND(CM_GROUP=40);\r\n"
    "INSERT INTO CASHFMST (CM_REC,CM_JIGYOU,CM_KIND,CM_GROUP,CM_ORDER,CM_DEL,CM_MKU,CM_MARGIN,CM_NAME1,CM_HOSEI)\r\n"
    "VALUES (89,15,0,40,36,1,1,0,'Ⅳ　現金及び現金同等物に係る換算差額',0);\r\n";
// Expected only in the cases with run mode 3, whatever the data type.
const char kGassanLines[] = "DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ区分');\r\n"
                            "DELETE FROM ACCREG WHERE (AGROUP='基本設定') AND (ACODE='合算データ数');\r\n";
// Expected when SITEN is not 0. The BCODE line after it depends on BUMON in the same way, and with
// both set this one comes first.
const char kSitenLine[] = "UPDATE ACCDEF5 SET NUM1=0 WHERE (SCODE='');\r\n";
const char kBumonLine[] = "UPDATE ACCDEF5 SET NUM1=0 WHERE (BCODE='');\r\n";

// Compares the script from the mark of the last file up to the stamp as one unbroken text, so a
// line too many, too few or out of order fails the case.
TEST_F(AccountingSteps300Test, Step400AddsItsOwnLinesAfterTheFiles)
{
    useMarkedSqlFolder();
    // A statement without the group-70 line the step looks for (a new data set has it).
    accExec(QStringLiteral("DELETE FROM CASHFMKU"));
    // An empty table is enough here, because the test compares the text of the script and not the
    // rows it would change.
    accExec(QStringLiteral("DELETE FROM CASHFMST"));
    const QString compound = QString::fromUtf8(kCompoundLines);
    const QString cash = QString::fromUtf8(kCashFlowLines);
    const QString gassan = QString::fromUtf8(kGassanLines);
    // The cash-flow lines appear in the two medical cases only. The individual case has run mode
    // 3, facilities and departments all at once and still has no C, which shows that the data type
    // decides about it.
    const Step400Case cases[] = {
        {"corporation, no facilities or departments", 1, false, 0, 0, 0, ""},
        {"corporation with departments", 1, false, 0, 0, 2, "B"},
        {"medical corporation with facilities, run mode 3", 3, true, 3, 1, 0, "CGS"},
        {"medical corporation with both", 3, true, 0, 1, 1, "CSB"},
        {"individual, run mode 3, both", 2, false, 3, 1, 2, "GSB"},
    };
    for (const Step400Case& c : cases) {
        SCOPED_TRACE(c.name);
        setCompany(c.dataType, c.medical, 0);
        AccInf().SYSKCODE[saShokuchi] = QStringLiteral("9101");
        AccInf().SITEN = c.siten;
        AccInf().BUMON = c.bumon;
        // RunMode is a global that outlives the case, so it is set in every round. Otherwise the 3
        // of the third case would still hold in the fourth, which expects no ACCREG deletes.
        RunMode = static_cast<uint8_t>(c.runMode);
        filesRead("4.0.0");
        QString expected = compound;
        // "CGS" appends the cash-flow lines, the two deletes and the SCODE line to the compound
        // lines, in that order. A letter other than C, G or S gives the BCODE line, and an empty
        // string adds nothing.
        for (const char part : QByteArray(c.lines)) {
            expected += part == 'C' ? cash : part == 'G' ? gassan : part == 'S' ? QString::fromUtf8(kSitenLine)
                                                                                 : QString::fromUtf8(kBumonLine);
        }
        // Carrying the expected text on into the stamp leaves no room for an unexpected statement
        // between the added lines and the end of the script.
        expected += QStringLiteral("COMMIT;\r\nUPDATE OR INSERT INTO ACCVERSION");
        const QString script = stubScript();
        // The last file depends on the data: the rule for a medical corporation ends with 09, and
        // the one for the other kinds with 08.
        const QString lastFile = c.medical ? QStringLiteral("-- 400/qxzup09.sql\r\n") : QStringLiteral("-- 400/qxzup08.sql\r\n");
        EXPECT_TRUE(script.contains(lastFile + expected)) << script.toStdString();
    }
}

TEST_F(AccountingSteps300Test, Step400QuotesTheCompoundEntryCode)
{
    useMarkedSqlFolder();
    setCompany(1, false, 0);
    // A quote within the code must be doubled, so 9'1 becomes '9''1'. Left single, it would end
    // the SQL literal after the 9 and break the statement.
    AccInf().SYSKCODE[saShokuchi] = QStringLiteral("9'1");
    filesRead("4.0.0");
    EXPECT_TRUE(stubScript().contains(QStringLiteral("WHERE (KCODE='9''1') AND (HOJOSW='×');")));
}

// Steps that look at the live database, on the 0.1.0 base.
TEST_F(AccountingSteps300Test, Step304ReadsTheFourthFileOnlyWithoutTheTrigger)
{
    useMarkedSqlFolder();
    useBaseDataSet(FixtureCompany::Corporation());
    setCompany(1, false, 0);
    // The first run is on the base as it comes, without the trigger. It has to precede the CREATE
    // TRIGGER below, since the second run looks at the same database.
    EXPECT_EQ(filesRead("3.0.4"), QStringLiteral("01 02 03 04"));
    EXPECT_FALSE(d->IBDatabaseDAT.Connected()) << "the step disconnects";
    // The body does nothing, and still file 04 must drop out: it is enough that a trigger of this
    // name exists.
    accExec(QStringLiteral("CREATE TRIGGER KAMOKUMST_AFTER_UPDATE2 FOR KAMOKUMST ACTIVE AFTER UPDATE POSITION 5 AS BEGIN END"));
    EXPECT_EQ(filesRead("3.0.4"), QStringLiteral("01 02 03"));
}

TEST_F(AccountingSteps300Test, Step307CreatesTheEmptyTriggerOnlyWhenMissing)
{
    useMarkedSqlFolder();
    useBaseDataSet(FixtureCompany::Medical());
    setCompany(3, true, 0);
    // Joins body, table and type into one value, so a single comparison shows that the trigger has
    // the right text and hangs on the right table and event. TRIM takes off the blanks that pad
    // names in the system tables.
    const QString source = QStringLiteral("SELECT RDB$TRIGGER_SOURCE || '|' || TRIM(RDB$RELATION_NAME) || '|' || RDB$TRIGGER_TYPE "
                                          "FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = 'KAMOKUSZ_AFTER_DELETE2'");
    EXPECT_EQ(filesRead("3.0.7"), QStringLiteral("01 02 03 04 05 06 07 08"));
    // An after-delete trigger is type 6.
    EXPECT_EQ(accValue(source), QStringLiteral("AS\nDECLARE dvSITEN  INTEGER;\nBEGIN\nEND|KAMOKU_SZ|6"));

    // The trigger made by the first run is replaced by one with a different body. If the step
    // created its own again, the text would change, so an unchanged body proves that an existing
    // trigger is kept.
    accExec(QStringLiteral("DROP TRIGGER KAMOKUSZ_AFTER_DELETE2"));
    accExec(QStringLiteral("CREATE TRIGGER KAMOKUSZ_AFTER_DELETE2 FOR KAMOKU_SZ ACTIVE AFTER DELETE POSITION 0 AS "
                           "DECLARE X INTEGER; BEGIN X = 1; END"));
    setCompany(1, false, 0);
    EXPECT_EQ(filesRead("3.0.7"), QStringLiteral("01 08"));
    EXPECT_EQ(accValue(source), QStringLiteral("AS DECLARE X INTEGER; BEGIN X = 1; END|KAMOKU_SZ|6")) << "left alone";
}

TEST_F(AccountingSteps300Test, Step704SkipsTheTaxChangeWhenCode116IsThere)
{
    useMarkedSqlFolder();
    useBaseDataSet(FixtureCompany::Corporation());
    setCompany(1, false, 0);
    // The two files of the tax change come first and belong to folder 702. They are the extra
    // names in the last row of the folder table, and their marks carry the longer numbers 70201
    // and 70202.
    EXPECT_EQ(filesRead("7.0.4"), QStringLiteral("70201 70202 01 02 03"));
    // The first run only built a script, so code 116 is not in TAXMST yet and the test can insert
    // it. From here on the step must leave out both tax files.
    accExec(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (116, 'x')"));
    EXPECT_EQ(filesRead("7.0.4"), QStringLiteral("01 02 03"));
    // Code 116 is still in the table, so the tax files stay out. The data kind only swaps the last
    // file, 04 in place of 03.
    setCompany(3, true, 0);
    EXPECT_EQ(filesRead("7.0.4"), QStringLiteral("01 02 04"));
}

TEST_F(AccountingSteps300Test, LiveWorkOnADatabaseThatCannotBeOpenedIsAnError)
{
    useMarkedSqlFolder();
    useStubIsql("SQL> \n", 0);
    // The path lies below the test folder but is never created, so opening the database there has
    // to fail.
    SystemDef().DataDir = folder.Root() + QStringLiteral("/no-such-data-set");
    for (const char* v : {"3.0.4", "3.0.6", "3.0.7", "7.0.0", "7.0.4"}) {
        SCOPED_TRACE(v);
        // The failure must reach the caller as an exception. A return code such as the 18 for an
        // absent file would not pass.
        EXPECT_THROW(proc(v)(), std::exception);
        // The stub isql leaves its arguments in this file when it is started, so an empty one
        // means that the step stopped before the script.
        EXPECT_TRUE(stubFile("args").isEmpty()) << "no script is run";
    }
}

// 7.0.0's data-password conversion. Passwords are the reader's: the first eight
// characters count, and one outside the scrambler's letters and digits ends it.
struct PasswordCase { const char* name; const char* stored; int result; const char* oldAfter; const char* readBack; };
// Result 16 means that the conversion went through and the run failed only afterwards, at the
// version check. Result 19 means that the conversion itself was refused, and then the old entry
// must still be there unchanged. "ab-cd" keeps "ab" because reading ends at the hyphen, whereas
// "-abc" leaves no character at all and is refused. Blanks alone, full-width ones included, count
// as no password.
const PasswordCase kPasswordCases[] = {
    {"no password", nullptr, 16, "<none>", "<none>"},
    {"blanks only", "　 　", 16, "<none>", "<none>"},
    {"a password", " abc123 ", 16, "<none>", "abc123"},
    {"longer than eight", "abcdefghij", 16, "<none>", "abcdefgh"},
    {"a character outside the table", "ab-cd", 16, "<none>", "ab"},
    {"nothing the table holds", "-abc", 19, "-abc", "<none>"},
    {"kana only", "ぱすわーど", 19, "ぱすわーど", "<none>"},
};

TEST_F(AccountingSteps300Test, Step700ConvertsTheDataPassword)
{
    useMarkedSqlFolder();
    setCompany(1, false, 0);
    const QString settingText = QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = '基本設定' AND ACODE = :K");
    auto setting = [&](const char* key) {
        const QStringList rows = accColumn(settingText, {{"K", QString::fromUtf8(key)}});
        return rows.isEmpty() ? QStringLiteral("<none>") : rows.first();
    };
    for (const PasswordCase& c : kPasswordCases) {
        SCOPED_TRACE(c.name);
        // A fresh base for each case, so that neither the old nor the new password row of the case
        // before can be mistaken for a result of this one.
        useBaseDataSet(FixtureCompany::Corporation());
        // A null pointer means that no row is written at all, which is a different case from a row
        // holding only blanks.
        if (c.stored)
            accExec(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', 'データパスワード', '文字', :T)"),
                    {{"T", QString::fromUtf8(c.stored)}});
        useStubIsql("SQL> \n", 0);
        EXPECT_EQ(proc("7.0.0")(), c.result); // 16: the stand-in isql stamps nothing
        EXPECT_EQ(setting("データパスワード"), QString::fromUtf8(c.oldAfter));
        const QString v2 = setting("データパスワードV2");
        EXPECT_EQ(v2 == QLatin1String("<none>") ? v2 : UnscrambleDataPassword(v2), QString::fromUtf8(c.readBack));
        if (QLatin1String(c.readBack) != QLatin1String("<none>")) {
            EXPECT_NE(v2, QString::fromUtf8(c.readBack)) << "stored scrambled";
        }
        EXPECT_EQ(stubFile("args").isEmpty(), c.result == 19) << "a failed conversion runs no script";
        // A password the second form cannot hold is refused with its reason, to the
        // operator and in the update log, and the password itself is in neither.
        const QString reason = QStringLiteral("データパスワードが英数字で始まっていないため、新しい形式に変換できません。");
        // The log is read before the clean-up at the end of the round deletes it.
        const QString log = logLines(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log")).join(QLatin1Char('\n'));
        EXPECT_EQ(messages.contains(reason), c.result == 19);
        EXPECT_EQ(log.contains(QStringLiteral("Ver 7.0.0: ") + reason), c.result == 19);
        // Only a refused password is checked. The test on stored also keeps a null pointer out,
        // because an empty search text is found in any string and the check would fail for no
        // reason.
        if (c.stored && c.result == 19) {
            EXPECT_FALSE(log.contains(QString::fromUtf8(c.stored)));
            EXPECT_FALSE(messages.contains(QString::fromUtf8(c.stored)));
        }
        // Messages, log and argument file outlive a round and must be cleared. An argument file
        // left by a case with result 16 would make the next one with result 19 look as if it had
        // run a script.
        messages.shown.clear();
        QFile::remove(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log"));
        EXPECT_FALSE(d->IBDatabaseDAT.Connected());
        QFile::remove(stubDir.path() + QStringLiteral("/args"));
    }
}

TEST(AccountingLiveWork, OpeningBalanceSlotOfEachMonth)
{
    // For month k the slot is (k - 1) + (k - 1) / 3 in whole numbers: month 4 gives 3 + 1 = 4 and
    // month 12 gives 11 + 3 = 14. Slots 3, 7 and 11 therefore never come up.
    const int expected[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14};
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(OpeningBalanceSlot(k), expected[k - 1]) << k;
    // Months outside 1 to 12 fall back to slot 0, the same value as month 1, so a caller cannot
    // tell the two apart by the result.
    EXPECT_EQ(OpeningBalanceSlot(0), 0);
    EXPECT_EQ(OpeningBalanceSlot(13), 0);
}

// The files the project ships: every file of every table, Shift_JIS text.
TEST(AccountingShippedFiles, EveryFileOfEveryTableIsShipped)
{
    // Runs on the same folder table as the rule tests, so a file added to a step there is looked
    // for here without a second list to keep up.
    ExpectShippedFiles(kSteps300Folders);
}

// Through the version-up dialog, every step from 3.0.0 up to 7.0.4 ends done with its
// version on each data kind. The steps reach only objects the 0.1.0 base already holds (or
// that their own files add), so the base stamped 2.0.4 stands in for the chain here.
TEST_F(AccountingSteps300Test, EveryStepEndsDoneOnEachDataKind)
{
    const FixtureCompany kinds[] = {FixtureCompany::Corporation(), FixtureCompany::Individual(),
                                    FixtureCompany::Medical()};
    for (const FixtureCompany& kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind.kind));
        useBaseDataSet(kind);
        accExec(QStringLiteral("UPDATE ACCVERSION SET MAJOR = 2, MINOR1 = 0, MINOR2 = 4 WHERE REC = 1"));
        // The company data is read from the stamped base and the connection closed again before
        // the dialog is built, so the dialog starts with a known company and no open database.
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        ASSERT_TRUE(d->fnGetAccInfo());
        d->AccDatDisconnect(SystemDef().DataDir, false, false);
        TDbUpdateBox box;
        // Entries are taken off the end only, which relies on the list being in ascending order.
        // 7.0.5 would go because of its Minor2 and 8.0.0 because of its Major. It has to happen
        // before MakeUpdateList, which builds the rows from what is left.
        while (box.AccountingList.back().Major > 7 || box.AccountingList.back().Minor2 > 4)
            box.AccountingList.pop_back(); // up to 7.0.4
        box.MakeUpdateList(1, QStringLiteral("2.0.4"));
        auto* agree = box.findChild<TxCheckBox*>(QStringLiteral("cboxAgree"));
        ASSERT_TRUE(agree);
        agree->setChecked(true);
        box.btnOkClick();
        auto* list = box.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        // One row for each of the 18 entries in the folder table. The count is asserted first
        // because the loop below would pass without a single check on an empty list.
        ASSERT_EQ(list->topLevelItemCount(), 18);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(2), QStringLiteral("完了")) << list->topLevelItem(i)->text(0).toStdString();
        // Besides the state shown in the list, the stamp in the database must have arrived at the
        // last version. The checks after it look for a column, a tax row and a procedure
        // parameter, so that a stamp without the changes themselves does not pass.
        EXPECT_EQ(dataVersion(), QStringLiteral("7.0.4")) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(hasColumn("KS_SISAN", "TEIRITU200"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM TAXMST WHERE TAX_CODE = 116")), QStringLiteral("1"));
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM RDB$PROCEDURE_PARAMETERS WHERE RDB$PROCEDURE_NAME = "
                                          "'SP_SIWAKE_INS' AND RDB$PARAMETER_NAME = 'NEWSITREC'")),
                  QStringLiteral("1"));
    }
}

// The steps by the real isql on data sets the registered steps brought to a version.
using AccountingSteps300ChainTest = AccountingSteps300Test;

TEST_F(AccountingSteps300ChainTest, Step700KeepsTheDataPasswordReadable)
{
    // 6.1.3 is the step directly before 7.0.0 in the table, so runUpTo has just the one step with
    // the conversion to carry out.
    dataSetAt(FixtureCompany::Corporation(), "6.1.3");
    accExec(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                           "VALUES ('基本設定', 'データパスワード', '文字', 'Secret99x') MATCHING (AGROUP, ACODE)"));
    loadCompany();
    runUpTo("7.0.0");
    EXPECT_TRUE(accColumn(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE = 'データパスワード'")).isEmpty());
    // Loaded a second time because AccInf still holds the values read before the step. Only a new
    // read shows that the password can be recovered from its new form.
    loadCompany();
    EXPECT_EQ(AccInf().データパスワード, QStringLiteral("Secret99")) << "the reader keeps eight characters";
}

// 7.0.4 touches only TAXMST, which the base holds: the base stamped 7.0.3 stands in for the chain.
TEST_F(AccountingSteps300ChainTest, Step704LeavesAnExistingCode116Alone)
{
    // The row with the name 'own' goes in before the step. Finding that name afterwards shows that
    // the row was neither replaced nor overwritten, and reaching the check shows that the step did
    // not fail on it.
    useBaseDataSet(FixtureCompany::Corporation());
    accExec(QStringLiteral("UPDATE ACCVERSION SET MAJOR = 7, MINOR1 = 0, MINOR2 = 3 WHERE REC = 1"));
    accExec(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (116, 'own')"));
    loadCompany();
    runUpTo("7.0.4"); // the tax change's INSERT would fail on a second 116
    EXPECT_EQ(accValue(QStringLiteral("SELECT TAX_NAME FROM TAXMST WHERE TAX_CODE = 116")), QStringLiteral("own"));
}

// File 01 belongs to a count of 377 and file 02 to 567. 400 matches neither, and a corporation
// with 377 gets no file, so both the exact count and the medical flag are needed.
TEST_F(AccountingSteps300ChainTest, Step306AccountKindByTheMedicalAccountCount)
{
    useMarkedSqlFolder();
    struct Case { const char* name; FixtureCompany company; bool medical; int accounts; const char* read; };
    const Case cases[] = {
        {"medical, 377 accounts", FixtureCompany::Medical(), true, 377, "01"},
        {"medical, 567 accounts", FixtureCompany::Medical(), true, 567, "02"},
        {"medical, 400 accounts", FixtureCompany::Medical(), true, 400, ""},
        {"corporation, 377 accounts", FixtureCompany::Corporation(), false, 377, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dataSetAt(c.company, "3.0.4");
        const int have = accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST")).toInt();
        // The filler below can only add accounts, so a base that already has more than the case
        // asks for could not be brought to the count.
        ASSERT_LE(have, c.accounts);
        // The recursive query yields its first row whatever the limit is, so running it with a
        // difference of 0 would add one account too many. With 370 accounts and 377 wanted, the
        // limit is 7 and it adds Z0001 to Z0007.
        if (have < c.accounts)
            accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM0, BPFLG) "
                                   "WITH RECURSIVE N AS (SELECT 1 AS I FROM RDB$DATABASE UNION ALL "
                                   "SELECT I + 1 FROM N WHERE I < %1) "
                                   "SELECT 'Z' || LPAD(I, 4, '0'), 'Z' || LPAD(I, 4, '0'), 'x', 9000, '9000', 'P' FROM N")
                        .arg(c.accounts - have));
        setCompany(c.medical ? 3 : 1, c.medical, 0);
        EXPECT_EQ(filesRead("3.0.6"), QLatin1String(c.read));
        // The system accounts that keep no sub-accounts, on medical data only.
        EXPECT_EQ(accColumn(QStringLiteral("SELECT K.KCODE FROM KAMOKUMST K JOIN ACCDEF2 A ON A.KCODE = K.KCODE "
                                           "WHERE K.HOJOSW = '×' ORDER BY K.KCODE"))
                      .join(QLatin1Char(' ')),
                  c.medical ? QStringLiteral("1208 2108 9999") : QString());
        // The count of 0 makes the check above complete: no account outside ACCDEF2, the filler
        // ones included, may have been switched to '×'.
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE HOJOSW = '×' AND KCODE NOT IN "
                                          "(SELECT KCODE FROM ACCDEF2)")),
                  QStringLiteral("0"));
    }
}

// The opening-balance copy of converted data. Rows in GROUPM0 order: three balance-sheet
// accounts (2108 an owner account in the individual cases), a profit-and-loss account,
// and a balance-sheet account after it.
struct CopyCase { const char* name; int convert; int dataType; int kaisino; int slot; const char* after; };
// The last column lists code:balance for the slot, where -1 is the value written beforehand and so
// means untouched. In month 1 ZB stays at -1 although it is a balance-sheet account, which shows
// that the copy ends at the first P row and does not merely skip it. 2108 is an owner account by
// its setting in every case, yet only month 1 on individual data leaves it out.
const CopyCase kCopyCases[] = {
    {"month 1: balance sheet into slot 0, stop at the first P row", 1, 1, 1, 0,
     "1101:1000 1208:2000 2108:3000 4101:-1 ZB:-1"},
    {"month 1, individual: the owner account stays", 1, 2, 1, 0, "1101:1000 1208:2000 2108:-1 4101:-1 ZB:-1"},
    {"month 4: every row into slot 4", 1, 1, 4, 4, "1101:1000 1208:2000 2108:3000 4101:500 ZB:700"},
    {"month 4, individual: owner accounts too", 1, 2, 4, 4, "1101:1000 1208:2000 2108:3000 4101:500 ZB:700"},
    {"month 12 goes to slot 14", 1, 1, 12, 14, "1101:1000 1208:2000 2108:3000 4101:500 ZB:700"},
    {"data not converted: nothing", 0, 1, 4, 4, "1101:-1 1208:-1 2108:-1 4101:-1 ZB:-1"},
};

TEST_F(AccountingSteps300ChainTest, Step306CopiesTheOpeningBalancesOfConvertedData)
{
    useMarkedSqlFolder();
    for (const CopyCase& c : kCopyCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because the copy changes KAMOKU_PZ and an earlier result would
        // hide a row that this case fails to write.
        dataSetAt(FixtureCompany::Corporation(), "3.0.4");
        accExec(QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, GROUPM0, BPFLG) "
                               "VALUES ('ZB', 'ZB', 'x', 9500, '9500', 'B')"));
        struct Row { const char* kcode; const char* group; const char* bp; int zan; };
        const Row rows[] = {{"1101", "1101", "B", 1000}, {"1208", "1208", "B", 2000}, {"2108", "2108", "B", 3000},
                            {"4101", "4101", "P", 500},  {"ZB", "9500", "B", 700}};
        // Emptied so that the five rows inserted below are the only source of opening balances.
        accExec(QStringLiteral("DELETE FROM KAMOKU_SZ"));
        for (const Row& r : rows) {
            // GROUPM0 fixes the order in which the step meets the accounts, and BPFLG marks where
            // the balance sheet ends. Both are set here, so the result does not hang on what the
            // base has for these codes.
            accExec(QStringLiteral("UPDATE KAMOKUMST SET GROUPM0 = :G, BPFLG = :B WHERE KCODE = :K"),
                    {{"G", QLatin1String(r.group)}, {"B", QLatin1String(r.bp)}, {"K", QLatin1String(r.kcode)}});
            accExec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KAISIZAN) VALUES (' ', :K, ' ', ' ', :Z)"),
                    {{"K", QLatin1String(r.kcode)}, {"Z", r.zan}});
            // Seeds the target slot with a balance of -1 and a tax of 9, values the copy would not
            // write. Afterwards -1 marks a row that was not touched, and a tax still at 9 beside a
            // new balance would show an incomplete write.
            accExec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_PZ (SCODE, KCODE, HCODE, BCODE, MNUM, NUKIZAN, ZEIGAKU) "
                                   "VALUES (' ', :K, ' ', ' ', :M, -1, 9) MATCHING (SCODE, KCODE, HCODE, BCODE, MNUM)"),
                    {{"K", QLatin1String(r.kcode)}, {"M", c.slot}});
        }
        setCompany(c.dataType, false, 0);
        AccInf().CONVERT = c.convert;
        AccInf().KAISINO = c.kaisino;
        // Of the three owner accounts only 2108 is among the seeded rows. The other two get codes
        // without a seeded balance, so they cannot affect the listed result.
        AccInf().SYSKCODE[saJigyounusiKari] = QStringLiteral("2108");
        AccInf().SYSKCODE[saJigyounusiKasi] = QStringLiteral("2109");
        AccInf().SYSKCODE[saMotoirekin] = QStringLiteral("2110");
        filesRead("3.0.6");
        EXPECT_EQ(accColumn(QStringLiteral("SELECT TRIM(KCODE) || ':' || CAST(NUKIZAN AS INTEGER) FROM KAMOKU_PZ "
                                           "WHERE SCODE = ' ' AND MNUM = :M ORDER BY KCODE"),
                            {{"M", c.slot}})
                      .join(QLatin1Char(' ')),
                  QLatin1String(c.after));
        // A written row has no tax left.
        EXPECT_EQ(accValue(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_PZ WHERE MNUM = :M AND NUKIZAN <> -1 AND ZEIGAKU <> 0"),
                           {{"M", c.slot}}),
                  QStringLiteral("0"));
    }
}

// The journal writer's procedures as the later steps leave them: the insert numbers an
// entry in its facility (NEWSITREC, from 6.1.0 on) and in its day (NEWSDAYNUM); a
// correction that moves an entry to another day puts it at the end of that day.
TEST_F(AccountingSteps300ChainTest, JournalProceduresNumberEntriesInFacilityAndDay)
{
    dataSetAt(FixtureCompany::Corporation(), "6.1.3");
    // The procedure is called through a SELECT, so inserting and reading back the four new numbers
    // is one statement. They come joined by colons: line, entry, number in the day, number in the
    // facility. Only the date, the day number and the facility vary between calls.
    const QString insert = QStringLiteral(
        "SELECT NEWREC || ':' || NEWSWKREC || ':' || NEWSDAYNUM || ':' || NEWSITREC FROM SP_SIWAKE_INS("
        ":D, 2, 0, :N, 0, 0, 0, :S, '', '1101', ' ', ' ', 'a', '', '', 0, 0, 0, 1000, 0, 0, 0, "
        "'', '4101', ' ', ' ', 'b', '', '', 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 't', 0, '', "
        "0, 0, 0, 0, 0, CURRENT_TIMESTAMP, '', '', '', 0, 0, 0, 0, 0, 100000010)");
    // Both highest numbers are taken before the first insert, and COALESCE turns an empty facility
    // or day into 0, so the checks below work whatever the base already holds.
    const QString firstSit = accValue(QStringLiteral("SELECT COALESCE(MAX(SITREC), 0) FROM SIWAKE WHERE SCODE = '01'"));
    const QString firstDay = accValue(QStringLiteral("SELECT COALESCE(MAX(SDAYNUM), 0) FROM SIWAKE WHERE SCODE = '01' "
                                                     "AND HIZUKE = '2019-05-10' AND KESSAN = 0 AND DELFLG = 0"));
    const QStringList a = accValue(insert, {{"D", QDate(2019, 5, 10)}, {"N", 0}, {"S", QStringLiteral("01")}})
                              .split(QLatin1Char(':'));
    const QStringList b = accValue(insert, {{"D", QDate(2019, 5, 10)}, {"N", 0}, {"S", QStringLiteral("01")}})
                              .split(QLatin1Char(':'));
    // Comes after the two calls with day number 0, which expect to follow each other directly. An
    // entry with number 9 placed before them could shift the end of the day.
    const QStringList c = accValue(insert, {{"D", QDate(2019, 5, 10)}, {"N", 9}, {"S", QStringLiteral("01")}})
                              .split(QLatin1Char(':'));
    // Guards the indexing below. If the procedure returned no row, the split would give a single
    // empty part.
    ASSERT_EQ(a.size(), 4);
    // Entry 5, for example, has its debit line at 9.
    EXPECT_EQ(a[0].toInt(), 2 * a[1].toInt() - 1) << "the debit line is 2w - 1";
    EXPECT_EQ(b[1].toInt(), a[1].toInt() + 1);
    EXPECT_EQ(a[3].toInt(), firstSit.toInt() + 1);
    EXPECT_EQ(b[3].toInt(), firstSit.toInt() + 2);
    EXPECT_EQ(a[2].toInt(), firstDay.toInt() + 1) << "no day number: the end of the day";
    EXPECT_EQ(b[2].toInt(), firstDay.toInt() + 2);
    EXPECT_EQ(c[2], QStringLiteral("9")) << "a day number of its own is kept";
    // An entry is stored as two rows, debit 1101 and credit 4101. Both must carry the same entry
    // number and the same facility number, namely those the procedure returned.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT TAISHAKU || ':' || KCODE || ':' || SWKNO || ':' || SITREC FROM SIWAKE "
                                       "WHERE SWKREC = :W ORDER BY REC"),
                        {{"W", a[1].toInt()}}),
              QStringList({QStringLiteral("1:1101:%1:%2").arg(a[1], a[3]), QStringLiteral("2:4101:%1:%2").arg(a[1], a[3])}));

    // Both calls pass 5 as the day number. On the unchanged date it must come back as 5, while the
    // move to another day has to ignore it and number by what that day already holds. The line and
    // entry numbers come from the inserts above, so those have to run first.
    const QString update = QStringLiteral(
        "SELECT NEWSDAYNUM FROM SP_SIWAKE_UPD(:R, :W, :W, 0, :D, 2, 0, 5, 0, 0, 0, '01', "
        "'', '1101', ' ', ' ', 'a', '', '', 0, 0, 0, 1000, 0, 0, 0, "
        "'', '4101', ' ', ' ', 'b', '', '', 0, 0, 0, 1000, 0, 0, 0, 1000, 0, 0, 0, 0, 0, 0, 't', 0, '', "
        "0, 0, 0, 0, 0, CURRENT_TIMESTAMP, :C, '', '', 0, 0, 0, 0, 0, 100000010)");
    // Only the comment changes: the given day number stays.
    EXPECT_EQ(accValue(update, {{"R", a[0].toInt()}, {"W", a[1].toInt()}, {"D", QDate(2019, 5, 10)}, {"C", QStringLiteral("x")}}),
              QStringLiteral("5"));
    // Moved to a day without entries: first of that day.
    EXPECT_EQ(accValue(update, {{"R", b[0].toInt()}, {"W", b[1].toInt()}, {"D", QDate(2019, 5, 20)}, {"C", QString()}}),
              QStringLiteral("1"));
}

} // namespace
