// The system database steps run by the real isql on an embedded database: each from its
// predecessor, their conditions, and the chain from 0.3.0 to the current schema.
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <csignal>

#include "core/AppGlobals.h"
#include "core/TAppInfoRec.h"
#include "core/TDataPlaceTable.h"
#include "core/TSystemDef.h"
#include "dbupdate/SystemDbRepair.h"
#include "dbupdate/SystemDbUpdateCheck.h"
#include "dbupdate/TDbUpdateBox.h"
#include "dbupdate/TDbUpdateScript.h"
#include "dbupdate/steps/SystemDbUpdateProcs.h"
#include "dbupdate/tests/DbUpdateTest.h"
#include "dbupdate/tests/SchemaCatalog.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "tools/fixture/Gfix.h"
#include "tools/testsupport/OldFileManDatabase.h"

namespace {

class SystemStepsTest : public DbUpdateTest
{
protected:
    // Runs the registered steps from the first whose version is above the current one up
    // to and including `last`; every one must answer 1.
    void runUpTo(const char* last)
    {
        TDbUpdateBox box;
        for (const TDbUpdateListRec& step : box.SystemList) {
            const QString v = QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor1).arg(step.Minor2);
            const QStringList cur = systemVersion().split(QLatin1Char('.'));
            if (!step.IsNewerThan(cur[0].toInt(), cur[1].toInt(), cur[2].toInt()))
                continue;
            SCOPED_TRACE(v.toStdString());
            ASSERT_EQ(step.Proc(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(systemVersion(), v);
            if (v == QLatin1String(last))
                return;
        }
    }

    // Data place 3 takes 20,000 rows in one call of the catalogue procedure: rows up to
    // 9,999 keep their four digits, the rows above take their whole number, and no two
    // rows share a folder.
    void expectTwentyThousandRowsWithFoldersOfTheirOwn()
    {
        ASSERT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SP_DATALIST_INSERT(3, '/d/p', 20000)")),
                  QStringLiteral("20000"));
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) || '|' || COUNT(DISTINCT PASNAME) FROM DATALIST_EX "
                                       "WHERE DATAPLACEREC = 3")),
                  QStringLiteral("20000|20000"));
        struct Case { int rec; const char* folder; };
        const Case cases[] = {
            {1, "/d/p/0001"}, {999, "/d/p/0999"}, {9999, "/d/p/9999"}, {10000, "/d/p/10000"},
            {10001, "/d/p/10001"}, {19999, "/d/p/19999"}, {20000, "/d/p/20000"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(value(QStringLiteral("SELECT PASNAME FROM DATALIST_EX WHERE DATAPLACEREC = 3 AND REC = %1")
                                .arg(c.rec)),
                      QLatin1String(c.folder))
                << c.rec;
    }
};

TEST_F(SystemStepsTest, Step307RotatesPagesAboveLevel1000Only)
{
    useOldSystemDatabase();
    for (int level : {500, 1500})
        for (int page : {10, 11, 12})
            exec(QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(:L,:P,:M)"),
                 {{"L", level}, {"P", page}, {"M", page}});
    runUpTo("3.0.7");
    // The menu number kept the page the row had before the step.
    EXPECT_EQ(column(QStringLiteral("SELECT MENUNO || '>' || PAGENO FROM JOBCONTROL WHERE LEVELNO=1500 ORDER BY MENUNO")),
              QStringList({QStringLiteral("10>11"), QStringLiteral("11>12"), QStringLiteral("12>10")}));
    EXPECT_EQ(column(QStringLiteral("SELECT MENUNO || '>' || PAGENO FROM JOBCONTROL WHERE LEVELNO=500 ORDER BY MENUNO")),
              QStringList({QStringLiteral("10>10"), QStringLiteral("11>11"), QStringLiteral("12>12")}));
}

TEST_F(SystemStepsTest, Step500MakesTheDataPlaces)
{
    useOldSystemDatabase();
    runUpTo("5.0.0");
    EXPECT_EQ(value(QStringLiteral("SELECT ORDERKBN || '|' || NAME || '|' || PATH FROM DATAPLACEMAN WHERE REC=12")),
              QStringLiteral("13||") + folder.SysDir() + QStringLiteral("12"));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATAPLACEMAN")), QStringLiteral("100"));
    const QString place0 = value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC=0"));
    EXPECT_EQ(place0, folder.SysDir().toUtf8().size() <= 40 ? folder.SysDir() : QStringLiteral("標準の場所"));
    // The catalogue procedure of the step numbers the folders of a data place.
    EXPECT_EQ(column(QStringLiteral("SELECT PATHNAME FROM SP_DATALIST_INSERT(3, '/d/p', 2)")),
              QStringList({QStringLiteral("/d/p/0001"), QStringLiteral("/d/p/0002")}));
}

TEST_F(SystemStepsTest, ACatalogueBeyond9999RowsHasADistinctFolderForEveryRow)
{
    useOldSystemDatabase();
    runUpTo("5.0.0");
    expectTwentyThousandRowsWithFoldersOfTheirOwn();
}

// The catalogue procedure as the first builds' data place step defined it: every row the
// last four digits of its number, so row 10,001 gets the folder of row 1.
const char kFourDigitDefinition[] =
    "CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (\n"
    "  DATAPLACEREC INTEGER,\n"
    "  PATHTEXT     VARCHAR(254),\n"
    "  MAXCNT       INTEGER)\n"
    "RETURNS (\n"
    "  REC      INTEGER,\n"
    "  PATHNAME VARCHAR(254))\n"
    "AS\n"
    "DECLARE VARIABLE CNT INTEGER;\n"
    "BEGIN\n"
    "    /* DATALISTテーブルの最大REC値を参照する */\n"
    "  IF (DATAPLACEREC = 0) THEN\n"
    "    SELECT MAX(REC) FROM DATALIST INTO :CNT;\n"
    "  ELSE\n"
    "    SELECT MAX(REC) FROM DATALIST_EX WHERE DATAPLACEREC = :DATAPLACEREC INTO :CNT;\n"
    "  IF (CNT IS NULL) THEN CNT = 0;\n"
    "  WHILE (CNT < MAXCNT) DO\n"
    "  BEGIN\n"
    "    CNT = CNT + 1;\n"
    "/* ファイルパスの生成用 */\n"
    "    PATHNAME = PATHTEXT || '/' || f_Right(CNT + 10000, 4);\n"
    "    REC = CNT;\n"
    "    IF (DATAPLACEREC = 0) THEN\n"
    "      INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, CODETYPE, NENDO,\n"
    "                            KISHU, KIMATU)\n"
    "        VALUES (:REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');\n"
    "    ELSE\n"
    "      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,\n"
    "                               CODETYPE, NENDO, KISHU, KIMATU)\n"
    "        VALUES (:DATAPLACEREC, :REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');\n"
    "    SUSPEND;\n"
    "  END\n"
    "END";

class CatalogueRepairTest : public SystemStepsTest
{
protected:
    // A system database at 9.0.4 whose catalogue procedure is `definition`, connected.
    void useCurrentDatabaseWithProcedure(const QString& definition)
    {
        useOldSystemDatabase();
        runUpTo("9.0.4");
        d->fnAccDefConnected(QString());
        FbTransaction tr(d->IBDatabaseDEF, FbTransaction::Concurrency);
        tr.StartTransaction();
        FbExecuteDefinition(tr, definition);
        tr.Commit();
    }

    // The procedure's stored record: a redefinition writes a new version of it even where
    // the source stays the same.
    QString procedureRecord()
    {
        return value(QStringLiteral("SELECT RDB$RECORD_VERSION || '|' || RDB$PROCEDURE_SOURCE FROM RDB$PROCEDURES "
                                    "WHERE RDB$PROCEDURE_NAME = 'SP_DATALIST_INSERT'"));
    }

    QString row10001Folder()
    {
        return value(QStringLiteral("SELECT PATHNAME FROM SP_DATALIST_INSERT(4, '/d/q', 10001) WHERE REC = 10001"));
    }

    // Connects the system database again as `account`.
    void reconnectAs(const QString& account)
    {
        d->IBDatabaseDEF.Close();
        SystemDef().USER = account;
        ASSERT_TRUE(d->fnAccDefConnected(QString()));
    }
};

// A system database that reached 9.0.4 while the catalogue procedure still gave every row
// the last four digits of its number (row 10,001 the folder of row 1): nothing is pending,
// yet the check before use brings the procedure to the current rule, leaves the version
// alone, and a data place then takes 20,000 rows, each with a folder of its own.
TEST_F(CatalogueRepairTest, ACurrentDatabaseWithTheFourDigitFolderRuleIsBroughtToTheNewRule)
{
    useCurrentDatabaseWithProcedure(QString::fromUtf8(kFourDigitDefinition));
    ASSERT_EQ(row10001Folder(), QStringLiteral("/d/q/0001")); // the old rule, as such a database has it
    exec(QStringLiteral("DELETE FROM DATALIST_EX WHERE DATAPLACEREC = 4"));
    ASSERT_TRUE(fnSystemDbUpdate());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(systemVersion(), QStringLiteral("9.0.4"));
    expectTwentyThousandRowsWithFoldersOfTheirOwn();

    // Brought once: the next checks find the procedure current and write nothing.
    const QString record = procedureRecord();
    EXPECT_TRUE(RepairSystemDb());
    ASSERT_TRUE(fnSystemDbUpdate());
    EXPECT_EQ(procedureRecord(), record);
}

// A body this build does not know (a newer program sharing the system database defined
// it) is another build's own: the check leaves it, and its rule, as they are.
TEST_F(CatalogueRepairTest, ABodyOfAnotherBuildIsLeftAsItIs)
{
    QString other = QString::fromUtf8(kFourDigitDefinition);
    other.replace(QStringLiteral("f_Right(CNT + 10000, 4)"), QStringLiteral("f_Right(CNT + 1000000, 6)"));
    useCurrentDatabaseWithProcedure(other);
    const QString record = procedureRecord();
    ASSERT_TRUE(fnSystemDbUpdate());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(procedureRecord(), record);
    EXPECT_EQ(row10001Folder(), QStringLiteral("/d/q/010001"));
}

// A body this build does not know that still gives row 10,001 the folder of row 1 (the old
// rule written another way): naming a place of 10,001 rows is refused by what the procedure
// did, the place keeps no row and no name, and the operator is told which folder it shared.
TEST_F(CatalogueRepairTest, ABodyThatGivesTwoRowsOneFolderNamesNoPlace)
{
    QString other = QString::fromUtf8(kFourDigitDefinition);
    other.replace(QStringLiteral("f_Right(CNT + 10000, 4)"), QStringLiteral("f_Right(CNT + 20000, 4)"));
    useCurrentDatabaseWithProcedure(other);
    ASSERT_TRUE(fnSystemDbUpdate()); // not the known old body: left as it is
    exec(QStringLiteral("DELETE FROM DATALIST_EX WHERE DATAPLACEREC = 5"));
    AppInfo().DataListCnt = 10001;
    TDataPlaceTable places;
    places.Load(false);
    ASSERT_TRUE(places.CanNamePlace()); // its text cannot tell
    TDataPlaceEntry* place = nullptr;
    for (TDataPlaceEntry& e : places.Entries)
        if (e.REC == 5)
            place = &e;
    ASSERT_NE(place, nullptr);
    const QString nameBefore = value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC = 5"));
    place->NAME = QStringLiteral("支店");
    place->PATH = QStringLiteral("/d/r");
    place->State = TDataPlaceEntry::Named;
    QString told;
    try {
        places.Save();
    } catch (const FbError& e) {
        FAIL() << e.Message().toStdString();
    } catch (const std::runtime_error& e) {
        told = QString::fromStdString(e.what());
    }
    EXPECT_TRUE(told.contains(QStringLiteral("/d/r/0001"))) << told.toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC = 5")), QStringLiteral("0"));
    EXPECT_EQ(value(QStringLiteral("SELECT NAME FROM DATAPLACEMAN WHERE REC = 5")), nameBefore);
}

// An account that may not redefine the procedure: the operator is told once in the run,
// with the account and the database, the error log gets one record, and naming a place
// of more than 9,999 rows is refused before anything is written while a place of 9,999
// rows is still made.
TEST_F(CatalogueRepairTest, AnAccountThatMayNotRedefineItIsToldOnceAndRowsPast9999AreRefused)
{
    useCurrentDatabaseWithProcedure(QString::fromUtf8(kFourDigitDefinition));
    const QString record = procedureRecord();
    reconnectAs(QStringLiteral("CLERK"));
    for (int logOn = 0; logOn < 3; ++logOn)
        ASSERT_TRUE(fnSystemDbUpdate()); // the database serves as it is
    EXPECT_EQ(procedureRecord(), record);
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(messages.texts().front().contains(QStringLiteral("ユーザー CLERK")));
    EXPECT_TRUE(messages.texts().front().contains(d->IBDatabaseDEF.DatabaseName()));
    EXPECT_EQ(logLines(logFile("log")).size(), 2); // one record of two lines

    TDataPlaceTable places;
    struct Case { const char* name; int rows; bool named; };
    const Case cases[] = {{"9,999 rows fit the four digits", 9999, true}, {"10,000 rows do not", 10000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppInfo().DataListCnt = c.rows;
        const qsizetype shown = messages.texts().size();
        EXPECT_EQ(places.CanNamePlace(), c.named);
        EXPECT_EQ(messages.texts().size(), shown + (c.named ? 0 : 1));
        if (!c.named) {
            EXPECT_TRUE(messages.texts().back().contains(QStringLiteral("SP_DATALIST_INSERT")));
        }
    }

    // The owner's next log-on brings the procedure to the current rule; places then fit.
    reconnectAs(Fixture::User());
    ASSERT_TRUE(fnSystemDbUpdate());
    EXPECT_EQ(row10001Folder(), QStringLiteral("/d/q/10001"));
    EXPECT_TRUE(places.CanNamePlace());
}

// Another program holding an uncommitted redefinition of the procedure makes the engine
// answer with a conflict, which is no question of the account's rights: the operator is told
// what happened and that the next log-on tries again, never to log on as the administrator;
// once the other program's work is over, the next log-on brings the procedure current.
TEST_F(CatalogueRepairTest, AProcedureHeldByAnotherProgramIsToldSoAndRepairedAtTheNextLogOn)
{
    useCurrentDatabaseWithProcedure(QString::fromUtf8(kFourDigitDefinition));
    FbDatabase other;
    other.SetDatabaseName(d->IBDatabaseDEF.DatabaseName());
    other.SetParams(Fixture::Params());
    other.Open();
    {
        FbTransaction held(other, FbTransaction::Concurrency);
        held.StartTransaction();
        FbExecuteDefinition(held, QString::fromUtf8(kFourDigitDefinition));
        EXPECT_FALSE(RepairSystemDb());
        ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
        const QString told = messages.texts().front();
        EXPECT_TRUE(told.contains(QStringLiteral("他のプログラムが使用中"))) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("次回のログオン時にもう一度更新します。"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("SYSDBA"))) << told.toStdString();
        held.Rollback();
    }
    other.Close();
    EXPECT_EQ(row10001Folder(), QStringLiteral("/d/q/0001"));
    exec(QStringLiteral("DELETE FROM DATALIST_EX WHERE DATAPLACEREC = 4"));
    ASSERT_TRUE(fnSystemDbUpdate());
    EXPECT_EQ(row10001Folder(), QStringLiteral("/d/q/10001"));
}

TEST_F(SystemStepsTest, StepsThatWriteOnlyTheStampInTheirCondition)
{
    useOldSystemDatabase();
    runUpTo("4.0.0");
    EditionKind = 1;
    TDbUpdateBox box;
    ASSERT_EQ(box.SystemList[8].Proc(), 1); // 4.0.2 in the federation edition
    EXPECT_EQ(systemVersion(), QStringLiteral("4.0.2"));
    EXPECT_TRUE(value(QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME='DATALIST' "
                                     "AND RDB$FIELD_NAME='DATA_STATUS'")).isEmpty());
}

TEST_F(SystemStepsTest, Step500ReadsTheTemplatesInTheFederationEdition)
{
    useOldSystemDatabase();
    runUpTo("4.0.2");
    EditionKind = 1;
    AppInfo().OEM = QStringLiteral("OrvalisData");
    AppInfo().VerTest.clear();
    TDbUpdateBox box;
    ASSERT_EQ(box.SystemList[9].Proc(), 1);
    EXPECT_EQ(column(QStringLiteral("SELECT RECNO || ':' || NAME || ':' || DATATYPE || ':' || CODETYPE FROM USERCODE "
                                    "WHERE RECNO IN (1, 5, 7, 9, 10) ORDER BY RECNO")),
              QStringList({QStringLiteral("1:販売業:1:1"), QStringLiteral("5:病院:3:1"), QStringLiteral("7::0:0"),
                           QStringLiteral("9:個人不動産:2:2"), QStringLiteral("10:個人医業:2:3")}));
    EXPECT_TRUE(value(QStringLiteral("SELECT INIDAT2 FROM USERCODE WHERE RECNO=1"))
                    .startsWith(QStringLiteral("2,101,現金,1,0\r\n2,102,普通預金,1,0\r\n21,101,01,小口現金")));
}

TEST_F(SystemStepsTest, AFailingTemplateEndsStep500Before)
{
    useOldSystemDatabase();
    runUpTo("4.0.2");
    EditionKind = 1;
    AppInfo().OEM = QStringLiteral("OtherMaker"); // the templates name another product
    TDbUpdateBox box;
    EXPECT_EQ(box.SystemList[9].Proc(), 19);
    EXPECT_EQ(systemVersion(), QStringLiteral("4.0.2"));
}

TEST_F(SystemStepsTest, Step802ConvertsJobControlAndStep904TheDictionarySettings)
{
    useOldSystemDatabase();
    runUpTo("8.0.0");
    exec(QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(500,1,0)"));
    exec(QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(500,1,15)"));  // empty place
    exec(QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(1500,2,0)"));
    exec(QStringLiteral("INSERT INTO SYSDEF(OPCODE,DICTEKAUTO,DICTORAUTO) VALUES(100000010,2,1)"));
    exec(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(100000010,'摘要項目の入力区分','整数','3')"));
    runUpTo("9.0.4");
    EXPECT_EQ(column(QStringLiteral("SELECT LEVELNO || ':' || PROC_ID || ':' || PROC_OPTION FROM JOBCONTROL2 ORDER BY LEVELNO")),
              QStringList({QStringLiteral("500:QmSiwake:SyoriType=1"), QStringLiteral("1500:QmMBKessansyo:")}));
    QMap<QString, QString> settings;
    for (const QString& row : column(QStringLiteral("SELECT SCODE || '=' || STEXT FROM SYSREG WHERE OPCODE=100000010")))
        settings.insert(row.section(QLatin1Char('='), 0, 0), row.section(QLatin1Char('='), 1));
    const std::pair<const char*, const char*> expected[] = {
        {"摘要＿辞書開く区分", "0"},   {"摘要＿連想開く区分", "1"},   {"摘要＿自動開く区分", "1"},   {"摘要＿入力なし区分", "1"},
        {"取引先＿辞書開く区分", "1"}, {"取引先＿連想開く区分", "0"}, {"取引先＿自動開く区分", "1"}, {"取引先＿入力なし区分", "0"},
        {"取引先項目の入力区分", "0"},
    };
    for (const auto& [key, v] : expected)
        EXPECT_EQ(settings.value(QString::fromUtf8(key)), QString::fromUtf8(v)) << key;
}

// The version-up up to the one point between step 9.0.4's script and its conversion,
// started as a child by the test below: the seam kills it there, when isql has ended and
// no database is attached.
TEST(StepCutChild, DISABLED_RunsStep904UpToItsConversion)
{
    const QString sysDir = qEnvironmentVariable("QX_CUT_SYSDIR");
    if (sysDir.isEmpty())
        GTEST_SKIP() << "run by ACutBetweenScriptAndConversionLeavesTheOldVersion";
    TSystemDef& sd = SystemDef();
    sd.SYSDIR = sysDir;
    sd.LOGDIR = qEnvironmentVariable("QX_CUT_LOGDIR");
    sd.USER = qEnvironmentVariable("QX_CUT_USER");
    sd.PASSWORD = qEnvironmentVariable("ISC_PASSWORD");
    sd.PROGDIR = QStringLiteral(QX_BIN_DIR);
    sd.SQLDIR = QStringLiteral(QX_BUILD_SQL_DIR);
    sd.HOSTNAME.clear();
    SysDbFileName = QStringLiteral("qxaccdef.fdb");
    StepScriptDoneHook = [](const QString&) { ::raise(SIGKILL); };
    SystemDbUpdate904();
    ADD_FAILURE() << "the step went past its seam";
}

// Killed between its script and its conversion, step 9.0.4 leaves the database at 8.0.2,
// so the next run does both; the stamp never stands without the conversion.
TEST_F(SystemStepsTest, ACutBetweenScriptAndConversionLeavesTheOldVersion)
{
    useOldSystemDatabase();
    runUpTo("8.0.2");
    exec(QStringLiteral("INSERT INTO SYSDEF(OPCODE,DICTEKAUTO,DICTORAUTO) VALUES(100000010,2,1)"));
    exec(QStringLiteral("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(100000010,'摘要項目の入力区分','整数','3')"));
    const QString converted = QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=100000010 AND SCODE='摘要＿辞書開く区分'");
    d->IBDatabaseDEF.Close();

    QProcess program;
    StartChildTest(program, "StepCutChild.DISABLED_RunsStep904UpToItsConversion",
                   {{QStringLiteral("QX_CUT_SYSDIR"), folder.SysDir()},
                    {QStringLiteral("QX_CUT_LOGDIR"), SystemDef().LOGDIR},
                    {QStringLiteral("QX_CUT_USER"), SystemDef().USER},
                    {QStringLiteral("ISC_PASSWORD"), SystemDef().PASSWORD}});
    ASSERT_TRUE(program.waitForFinished(-1));
    ASSERT_EQ(program.exitStatus(), QProcess::CrashExit) << program.readAll().constData();
    EXPECT_EQ(systemVersion(), QStringLiteral("8.0.2"));
    EXPECT_TRUE(value(converted).isEmpty());

    TDbUpdateBox box;
    ASSERT_EQ(box.SystemList.back().Proc(), 1) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(systemVersion(), QStringLiteral("9.0.4"));
    EXPECT_EQ(value(converted), QStringLiteral("0"));
}

// Step 9.0.4 gives a file-manager database made before FILEOPERATION belonged to it the
// procedure, so that it then holds what a new one holds; one that has it, or none at all,
// leaves the step nothing to do there. One it cannot change fails the step before its stamp.
TEST_F(SystemStepsTest, Step904DeclaresTheFileManagersFileOperation)
{
    const QString fileMan = folder.SysDir() + QStringLiteral("/qxfileman.fdb");
    const QString reference = folder.Root() + QStringLiteral("/reference-fileman.fdb");
    Fixture::CreateFromScript(reference, Fixture::SqlDir() + QStringLiteral("/fileman.sql"));
    const SchemaCatalog wanted = SchemaCatalog::Read(reference);
    ASSERT_TRUE(wanted.objects.contains(QStringLiteral("procedure FILEOPERATION")));
    useOldSystemDatabase();
    runUpTo("8.0.2");
    d->IBDatabaseDEF.Close();
    const QString at802 = folder.Root() + QStringLiteral("/system-802.fdb");
    ASSERT_TRUE(QFile::copy(folder.SystemDatabase(), at802));

    enum class Start { None, Old, Current, OldReadOnly };
    const struct
    {
        const char* name;
        Start start;
        int result;
        const char* version;
    } cases[] = {
        {"no file-manager database", Start::None, 1, "9.0.4"},
        {"one made before the procedure", Start::Old, 1, "9.0.4"},
        {"one that has it", Start::Current, 1, "9.0.4"},
        {"an old one that cannot be changed", Start::OldReadOnly, 19, "8.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d->IBDatabaseDEF.Close();
        ASSERT_TRUE(QFile::remove(folder.SystemDatabase()) && QFile::copy(at802, folder.SystemDatabase()));
        QFile::remove(fileMan);
        if (c.start == Start::Old || c.start == Start::OldReadOnly)
            CreateOldFileManDatabase(fileMan);
        if (c.start == Start::Current)
            Fixture::CreateFromScript(fileMan, Fixture::SqlDir() + QStringLiteral("/fileman.sql"));
        if (c.start == Start::OldReadOnly) {
            ASSERT_TRUE(RunGfix({QStringLiteral("-mode"), QStringLiteral("read_only"), fileMan}));
        }

        TDbUpdateBox box;
        EXPECT_EQ(box.SystemList.back().Proc(), c.result) << messages.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(systemVersion(), QLatin1String(c.version));
        EXPECT_FALSE(d->IBFileMan.Connected());
        if (c.start == Start::None) {
            EXPECT_FALSE(QFileInfo::exists(fileMan));
        } else if (c.start == Start::OldReadOnly) {
            EXPECT_FALSE(SchemaCatalog::Read(fileMan).objects.contains(QStringLiteral("procedure FILEOPERATION")));
        } else {
            const SchemaCatalog upgraded = SchemaCatalog::Read(fileMan);
            EXPECT_EQ(upgraded.DifferencesFrom(wanted).join(QLatin1Char('\n')).toStdString(), "");
            EXPECT_EQ(upgraded.ExtrasOver(wanted).join(QLatin1Char('\n')).toStdString(), "");
        }
    }
}

TEST_F(SystemStepsTest, Step032AddsTheSystemUserAnd033EmptiesItsPassword)
{
    useOldSystemDatabase();
    runUpTo("0.3.2");
    EXPECT_EQ(value(QStringLiteral("SELECT OPNAME || ':' || JOBLEVEL || ':' || PASWORD FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=1")),
              QStringLiteral("システムユーザー:9:1"));
    runUpTo("0.3.3");
    EXPECT_EQ(value(QStringLiteral("SELECT '[' || PASWORD || ']' FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=1")),
              QStringLiteral("[]"));
}

TEST_F(SystemStepsTest, TheSystemUsersPasswordReachesNoLogWhenStep032Fails)
{
    useOldSystemDatabase();
    runUpTo("0.3.1");
    AppInfo().SysUserPassword = QStringLiteral("7x9secret");
    exec(QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME) VALUES(10000,1,'taken')"));
    TDbUpdateBox box;
    EXPECT_EQ(box.SystemList[1].Proc(), 16);
    EXPECT_EQ(systemVersion(), QStringLiteral("0.3.1"));
    const QStringList log = logLines(SystemDef().LOGDIR + QStringLiteral("/ErrDataup.log"));
    EXPECT_TRUE(log.join(QLatin1Char('\n')).contains(QStringLiteral("PRIMARY")));
    EXPECT_FALSE(log.join(QLatin1Char('\n')).contains(QStringLiteral("7x9secret")));
}

// The setting rows a system database starts with, compared row by row: the steps give them
// to an upgraded database and a new one must hold them alike. Per table the rows compared,
// their key, and the count and the first and last key both databases hold.
const struct
{
    SchemaCatalog::SettingRows rows;
    const char* key;
    const char* expected;
} kSystemSettingRows[] = {
    {{"OPERATOR", "OPCODE < 10"}, "OPCODE", "1: 1-1"}, // the system user of 0.3.2
    {{"USERCODE", ""}, "RECNO", "20: 1-20"},           // code schemes, 11-20 of 4.0.0
    {{"SYSTEMINI", ""}, "REC", "1: 10-10"},
    {{"DATAPLACEMAN", ""}, "REC", "100: 0-99"},        // the data places of 5.0.0
    {{"GENGO", ""}, "YEAROFFSET", "5: 1868-2019"},     // four eras of 4.0.0, Reiwa of 8.0.2
    {{"LEVELNAME", ""}, "LEVELNO", "10: 0-9"},
    {{"USERGROUP", ""}, "GROUPID", "1: 10000-10000"},
    {{"SYSREG", ""}, "SCODE", "0: -"},
    {{"JOBCONTROL", ""}, "LEVELNO", "0: -"},
    {{"JOBCONTROL2", ""}, "LEVELNO", "0: -"},
};

std::vector<SchemaCatalog::SettingRows> systemSettingRows()
{
    std::vector<SchemaCatalog::SettingRows> rows;
    for (const auto& t : kSystemSettingRows)
        rows.push_back(t.rows);
    return rows;
}

// The system database brought up from 0.3.0 and one made from sql/system.sql cannot be
// told apart: every table, column, key, index, generator, source and grant alike, both
// ways, and the setting rows.
TEST_F(SystemStepsTest, ChainFrom030HoldsTheCurrentSchemaAndRows)
{
    d->IBDatabaseDEF.Close();
    const SchemaCatalog current = SchemaCatalog::Read(folder.SystemDatabase(), systemSettingRows());
    QStringList currentCounts;
    for (const auto& t : kSystemSettingRows)
        currentCounts << value(QStringLiteral("SELECT COUNT(*) || ': ' || COALESCE(MIN(%1), '') || '-' || COALESCE(MAX(%1), '') "
                                              "FROM %2%3")
                                   .arg(QLatin1String(t.key), QLatin1String(t.rows.table),
                                        *t.rows.where ? QStringLiteral(" WHERE ") + QLatin1String(t.rows.where) : QString()));
    useOldSystemDatabase();
    runUpTo("9.0.4");
    ASSERT_EQ(systemVersion(), QStringLiteral("9.0.4"));
    size_t i = 0;
    for (const auto& t : kSystemSettingRows) {
        SCOPED_TRACE(t.rows.table);
        EXPECT_EQ(currentCounts[int(i++)], QLatin1String(t.expected)) << "new";
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) || ': ' || COALESCE(MIN(%1), '') || '-' || COALESCE(MAX(%1), '') "
                                       "FROM %2%3")
                            .arg(QLatin1String(t.key), QLatin1String(t.rows.table),
                                 *t.rows.where ? QStringLiteral(" WHERE ") + QLatin1String(t.rows.where) : QString())),
                  QLatin1String(t.expected))
            << "upgraded";
    }
    d->IBDatabaseDEF.Close();
    const SchemaCatalog chained = SchemaCatalog::Read(folder.SystemDatabase(), systemSettingRows());
    EXPECT_EQ(chained.DifferencesFrom(current).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(chained.ExtrasOver(current).join(QLatin1Char('\n')).toStdString(), "");
}

// The fixed operator 1 answers the log-on procedure alike on a new system database and on
// one brought up from 0.3.0: it is there, without a password, in both.
TEST_F(SystemStepsTest, NewAndUpgradedSystemDatabasesKnowTheSystemUserAlike)
{
    const QString logon = QStringLiteral("SELECT NUM FROM LOGONUSERTEST('PC01', 10000, 1, 1, '')");
    const QString fresh = value(logon);
    useOldSystemDatabase();
    runUpTo("9.0.4");
    EXPECT_EQ(value(logon), fresh);
    EXPECT_EQ(fresh, QStringLiteral("1"));
}

// The fixed operator 1, through which the suite's other applications confirm their
// password, logs on to an upgraded system database as to a new one.
TEST_F(SystemStepsTest, ChainFrom030AcceptsTheFixedOperator)
{
    useOldSystemDatabase();
    runUpTo("9.0.4");
    exec(QStringLiteral("UPDATE OPERATOR SET PASWORD='pw1' WHERE GROUPID=10000 AND OPCODE=1"));
    EXPECT_EQ(value(QStringLiteral("SELECT NUM FROM LOGONUSERTEST('PC01', 10000, 1, 1, 'pw1')")), QStringLiteral("1"));
}

} // namespace
