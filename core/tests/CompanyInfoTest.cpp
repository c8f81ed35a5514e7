// The company-information reader and the accounting lookups on built data sets.
#include <QDate>

#include "core/AccReg.h"
#include "core/ReportTables.h"
#include "core/TACCINF.h"
#include "core/TextScramble.h"
#include "tools/testsupport/DmTest.h"
#include "platform/db/FbQuery.h"

namespace {

// Fixed head of the message a failed read shows. The detail follows the carriage return, so the
// test matches this part with startsWith and the detail with contains.
const QString kReadFailed = QStringLiteral("基本情報の取得に失敗しました。\r");

// A test connects a data set, changes it through SQL or the register, and then calls the reader
// under test on d. Results are checked in the shared AccInf() record, the report tables and the
// messages caught by the fixture.
class CompanyInfoTest : public DmTest
{
protected:
    // AccInf() hands out one record shared by the tests of the process, so it goes back to its
    // default state here. Otherwise a later test could pass on values read by an earlier one.
    void TearDown() override
    {
        AccInf() = TACCINF();
        DmTest::TearDown();
    }
    // A data set of the given company, built in a folder of its own.
    QString buildDataSet(const FixtureCompany& company, const FixtureSchema& schema = {})
    {
        FixtureSystem sys;
        // The array counts from 0 and the folder numbers from 1: dataSets[0] is what
        // DataSetFolder(1) returns below.
        sys.dataSets[0].company = company;
        sys.dataSets[0].schema = schema;
        m_extra.push_back(std::make_unique<FixtureTestFolder>(sys));
        return m_extra.back()->DataSetFolder(1);
    }
    void connect(const QString& dataFolder)
    {
        // A test may connect several data sets in turn, so the current connection is given up
        // before the next is opened.
        d->AccDatDisconnect(QString(), false, false);
        ASSERT_TRUE(d->fnAccDatConnected(QString(), dataFolder, false));
    }
    void exec(const QString& sql)
    {
        // The statement runs in a transaction of its own that is committed before returning.
        // Firebird carries out table changes at commit, so a DROP or ALTER is in force when the
        // next statement starts.
        FbTransactionGuard tr(d->IBTransactionDAT);
        FbQuery q(tr, sql);
        q.ExecQuery();
        tr.Commit();
    }
    // The key picks one of two register entries: データパスワード for the plain text or データパスワードV2 for the
    // scrambled one.
    void putPassword(const char* key, const QString& value)
    {
        PutAccReg(QStringLiteral("基本設定"), QString::fromUtf8(key), QStringLiteral("文字"), value);
    }

    // Owns the extra folders. They must outlive the paths handed to connect, and as members they
    // are destroyed only after TearDown has run.
    std::vector<std::unique_ptr<FixtureTestFolder>> m_extra;
};

TEST_F(CompanyInfoTest, CorporationYearPeriodsAndVersion)
{
    connect(folder.DataSetFolder(1));
    ASSERT_TRUE(d->fnGetAccInfo());
    const TACCINF& a = AccInf();
    EXPECT_EQ(a.SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    EXPECT_EQ(a.DATATYPENAME, QStringLiteral("法人"));
    EXPECT_TRUE(a.CODETYPENAME.isEmpty());
    EXPECT_EQ(a.KISHU, QDate(2019, 4, 1));
    EXPECT_EQ(a.KIKANMONTHS, 11);
    EXPECT_EQ(a.LASTKIKANNO, 15);
    EXPECT_EQ(a.KAISIINDEX, 4);
    EXPECT_EQ(a.KAISIMONTHS, 0);
    // No earlier years recorded: twelve months back each.
    EXPECT_EQ(a.NENDOKISHU[1], QDate(2018, 4, 1));
    EXPECT_EQ(a.NENDOKISHU[2], QDate(2017, 4, 1));
    // A year ends the day before the next one starts: 2019-04-01 plus twelve months less one day
    // is 2020-03-31. The two earlier ends follow in the same way from NENDOKISHU[0] and [1].
    EXPECT_EQ(a.NENDOKIMATU[0], QDate(2020, 3, 31));
    EXPECT_EQ(a.NENDOKIMATU[1], QDate(2019, 3, 31));
    EXPECT_EQ(a.NENDOKIMATU[2], QDate(2018, 3, 31));
    EXPECT_EQ(a.NENDOKAISI[1], QDate(2018, 4, 1));
    EXPECT_EQ(a.VER_MAJOR, 10);
    EXPECT_EQ(a.IRYOUFLG, 0);
    EXPECT_EQ(a.BUMONCNT, 0);
    EXPECT_EQ(a.Reserve4Bit4, 1); // SITEN 0
    EXPECT_EQ(CashFlowTable().size(), 39u);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CompanyInfoTest, NewestVersionRowAndScrambledPassword)
{
    connect(folder.DataSetFolder(1));
    exec(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 10, 1, 2)"));
    // This row has the highest REC but a lower version. Expecting 10.1.2 below shows that the
    // version numbers decide and not the order of the rows.
    exec(QStringLiteral("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (3, 6, 0, 0)"));
    TEasyEncodeInfo info;
    TextScrambleInit(info);
    // Both lengths are 8 because "abc12345" has exactly eight characters and needs no padding.
    info.PaddedLen = info.TrueLen = 8;
    info.KeyText = DataPasswordKey();
    info.PlainText = "abc12345";
    ASSERT_TRUE(TextScramble(info));
    // With version 10 the V2 entry must win: if the reader took this one, the password would come
    // out as "old".
    putPassword("データパスワード", QStringLiteral("old"));
    // The full-width space in front and the blank behind are not part of the scrambled text. They
    // must be trimmed before it is turned back, or the result would not be "abc12345".
    putPassword("データパスワードV2", QStringLiteral("　") + QString::fromLatin1(info.ScrambledText) + QStringLiteral(" "));

    ASSERT_TRUE(d->fnGetAccInfo());
    EXPECT_EQ(AccInf().VER_MAJOR, 10);
    EXPECT_EQ(AccInf().VER_MINOR1, 1);
    EXPECT_EQ(AccInf().VER_MINOR2, 2);
    EXPECT_EQ(AccInf().データパスワード, QStringLiteral("abc12345"));
}

TEST_F(CompanyInfoTest, BeforeVersionSevenThePasswordIsPlain)
{
    connect(folder.DataSetFolder(1));
    exec(QStringLiteral("UPDATE ACCVERSION SET MAJOR=6"));
    // Only the outer spaces go, the full-width one included; the blank inside "pass word" belongs
    // to the password and stays.
    putPassword("データパスワード", QStringLiteral("　pass word "));
    ASSERT_TRUE(d->fnGetAccInfo());
    EXPECT_EQ(AccInf().データパスワード, QStringLiteral("pass word"));
}

TEST_F(CompanyInfoTest, EmptyAccdef1FailsAndKeepsThePreviousRecord)
{
    connect(folder.DataSetFolder(1));
    // A good read of the corporation comes first, so that there is a record to keep. The failing
    // data set is an individual's, so a half-done overwrite would show in DATATYPE or SHOUGOU.
    ASSERT_TRUE(d->fnGetAccInfo());
    FixtureSchema empty;
    empty.emptyAccdef1 = true;
    connect(buildDataSet(FixtureCompany::Individual(), empty));

    EXPECT_FALSE(d->fnGetAccInfo());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].first.startsWith(kReadFailed));
    EXPECT_TRUE(messages.shown[0].first.contains(QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。")));
    EXPECT_EQ(AccInf().SHOUGOU, QStringLiteral("株式会社髙橋商店"));
    EXPECT_EQ(AccInf().DATATYPE, 1);
    // The failed read must also end its transaction, or the connection would be left with one
    // open.
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
}

TEST_F(CompanyInfoTest, IndividualAfterCorporationDropsTheBillAccounts)
{
    connect(folder.DataSetFolder(1));
    ASSERT_TRUE(d->fnGetAccInfo());
    connect(buildDataSet(FixtureCompany::Individual()));
    ASSERT_TRUE(d->fnGetAccInfo());
    const TACCINF& a = AccInf();
    EXPECT_EQ(a.DATATYPENAME, QStringLiteral("個人"));
    EXPECT_EQ(a.CODETYPENAME, QStringLiteral("一般"));
    // The record is reused from read to read. Codes that an individual's data does not supply must
    // be cleared, or those of the corporation read before would remain.
    for (const QString& code : a.TEGATAKCODE)
        EXPECT_TRUE(code.isEmpty());
    for (int i = 8; i < 12; ++i)
        EXPECT_TRUE(a.SYSKCODE[i].isEmpty());
}

TEST_F(CompanyInfoTest, MedicalCorporationSwitchesTheReportTables)
{
    connect(buildDataSet(FixtureCompany::Medical()));
    ASSERT_TRUE(d->fnGetAccInfo());
    EXPECT_EQ(AccInf().IRYOUFLG, 1);
    EXPECT_EQ(AccInf().DATATYPENAME, QStringLiteral("医療法人"));
    EXPECT_EQ(CashFlowTable().size(), 38u);
    // This code marks the medical table. FailedReadKeepsTheReportTables uses the same entry to
    // prove that no switch took place.
    EXPECT_EQ(ReportKamokuTable().SingleCodes[4], QStringLiteral("9600"));
}

TEST_F(CompanyInfoTest, OlderSchemaWithoutOptionalColumns)
{
    connect(folder.DataSetFolder(1));
    // With KURIKOSI1 and KURIKOSI2 dropped, all three KURIKOSI entries must show this 2. The other
    // dropped columns checked below read as 0 or empty, so the fallback can be told apart from a
    // plain default.
    exec(QStringLiteral("UPDATE ACCDEF1 SET TAXDEFUH=2"));
    for (const char* column : {"KESSAN_KIKAN", "CASHFLOW_KIKAN1", "CASHFLOW_KIKAN2", "SDAI_HASUU3", "WEB_HOLDER",
                               "KURIKOSI1", "KURIKOSI2", "GENKA_HWORD6"})
        exec(QStringLiteral("ALTER TABLE ACCDEF1 DROP %1").arg(QLatin1String(column)));
    ASSERT_TRUE(d->fnGetAccInfo());
    const TACCINF& a = AccInf();
    EXPECT_EQ(a.KESSAN_KIKAN, 0);
    EXPECT_EQ(a.CASHFLOW_KIKAN1, 0);
    EXPECT_EQ(a.SDAI_HASUU3, 0);
    EXPECT_TRUE(a.WEB_HOLDER.isEmpty());
    EXPECT_TRUE(a.GENKA_HWORD6.isEmpty());
    EXPECT_EQ(a.KURIKOSI[0], 2);
    EXPECT_EQ(a.KURIKOSI[1], 2);
    EXPECT_EQ(a.KURIKOSI[2], 2);
}

TEST_F(CompanyInfoTest, DataBaseVersion)
{
    connect(folder.DataSetFolder(1));
    QString version;
    d->fnGetDataBaseVer(version);
    EXPECT_EQ(version, QStringLiteral("10.0.0"));
    // An empty version table is no error for this call: it yields "0.0.0" and shows no message.
    exec(QStringLiteral("DELETE FROM ACCVERSION"));
    d->fnGetDataBaseVer(version);
    EXPECT_EQ(version, QStringLiteral("0.0.0"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CompanyInfoTest, RightsCheck)
{
    connect(folder.DataSetFolder(1));
    const int fixtureOperator = FixtureOperator{}.OpNo();
    SystemDef().OPNO = fixtureOperator;
    EXPECT_TRUE(d->fnGetExistsOpeDefSisetu());
    // A default facility without a licence row is no right.
    exec(QStringLiteral("DELETE FROM OPLICENSE"));
    EXPECT_FALSE(d->fnGetExistsOpeDefSisetu());
    // OPLICENSE is still empty here, so the right can come only from job level 9.
    SystemDef().JOBLEVEL = 9;
    EXPECT_TRUE(d->fnGetExistsOpeDefSisetu());
}

TEST_F(CompanyInfoTest, AdministratorWithoutFacilitiesGetsTheTradeName)
{
    connect(folder.DataSetFolder(1));
    ASSERT_TRUE(d->fnGetAccInfo());
    SystemDef().JOBLEVEL = 9;
    QString name;
    d->GetOpeDefSisetu(name);
    EXPECT_EQ(name, QStringLiteral("株式会社髙橋商店"));
    // No facility is written as a single blank, not as an empty string.
    EXPECT_EQ(SystemDef().DEFSISETUCODE, QStringLiteral(" "));
    EXPECT_EQ(SystemDef().SISETUCODE, QStringLiteral(" "));
    EXPECT_EQ(SystemDef().SISETUCOLOR, 0xFFAF80);
}

// One row of the table test: the state to set up, then what GetOpeDefSisetu must leave in the
// name, in SystemDef() and among the messages.
struct DefaultFacilityCase
{
    const char* name;
    bool medical;
    int jobLevel;
    std::initializer_list<const char*> setup; // after the common state; %1 is the operator
    const char* facilityName;
    const char* code;
    int jigyo;
    int color;
    const char* failure; // the detail of the one message shown, or none
};

TEST_F(CompanyInfoTest, DefaultFacilityByOperatorAndDataKind)
{
    // Corporation: 01 本社 (its own colour) and 02 支店. Medical corporation: 00 法人本部
    // (business kind 8), 01 病院 (4) and 02 診療所 (2). The operator's default is 01.
    const char* const corporationState[] = {
        "UPDATE OR INSERT INTO SISETUMST (SCODE,SNAME,XSTR) VALUES ('01','本社','COLOR=255') MATCHING (SCODE)",
        "UPDATE OR INSERT INTO SISETUMST (SCODE,SNAME,XSTR) VALUES ('02','支店','') MATCHING (SCODE)",
        "UPDATE ACCDEF1 SET SITEN=1",
        "DELETE FROM OPDEFSISETU",
        "INSERT INTO OPDEFSISETU (OPCODE,SCODE) VALUES (%1,'01')",
    };
    // Facility 00 is not written here. The case of the operator without a default relies on the
    // medical data set bringing it along.
    const char* const medicalState[] = {
        "UPDATE OR INSERT INTO SISETUMST (SCODE,SNAME,MB_JIGYOU,XSTR) VALUES ('01','病院',4,'COLOR=255') MATCHING (SCODE)",
        "UPDATE OR INSERT INTO SISETUMST (SCODE,SNAME,MB_JIGYOU,XSTR) VALUES ('02','診療所',2,'') MATCHING (SCODE)",
        "UPDATE ACCDEF1 SET SITEN=1",
        "DELETE FROM OPDEFSISETU",
        "INSERT INTO OPDEFSISETU (OPCODE,SCODE) VALUES (%1,'01')",
    };
    const QString failed = QStringLiteral("通常使用するデータ（本・支店）の取得に失敗しました。");
    // COLOR=255 in XSTR gives facility 01 the colour 255; facility 02 has an empty XSTR and gets
    // the standard 0xFFAF80.
    const DefaultFacilityCase cases[] = {
        {"administrator, corporation without facility management: the trade name", false, 9,
         {"UPDATE ACCDEF1 SET SITEN=0"}, "株式会社髙橋商店", " ", 1, 0xFFAF80, nullptr},
        {"administrator, corporation with facilities: the lowest code", false, 9, {}, "本社", "01", 1, 255, nullptr},
        {"operator, corporation: his default facility", false, 1,
         {"DELETE FROM OPDEFSISETU", "INSERT INTO OPDEFSISETU (OPCODE,SCODE) VALUES (%1,'02')"}, "支店", "02", 1,
         0xFFAF80, nullptr},
        {"administrator, medical corporation: the lowest code but 00", true, 9, {}, "病院", "01", 4, 255, nullptr},
        {"operator, medical corporation: his facility and its business kind", true, 1,
         {"DELETE FROM OPDEFSISETU", "INSERT INTO OPDEFSISETU (OPCODE,SCODE) VALUES (%1,'02')"}, "診療所", "02", 2,
         0xFFAF80, nullptr},
        {"operator, medical corporation without a default: facility 00", true, 1, {"DELETE FROM OPDEFSISETU"},
         "法人本部", "00", 8, 0xFFAF80, nullptr},
        {"administrator, medical corporation without facility management: refused", true, 9,
         {"UPDATE ACCDEF1 SET SITEN=0"}, "", "unset", -7, -7,
         "このデータは医療法人データですが、施設管理がおこなわれていません。\rデータが損傷している可能性があります。"},
    };
    // Built once and shared by the medical cases, so changes persist from one case to the next.
    // The common state is therefore written anew each time.
    const QString medicalFolder = buildDataSet(FixtureCompany::Medical());
    const QString op = QString::number(FixtureOperator{}.OpNo());
    for (const DefaultFacilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        connect(c.medical ? medicalFolder : folder.DataSetFolder(1));
        const auto run = [&](const char* sql) {
            const QString text = QString::fromUtf8(sql);
            // Qt prints a warning when arg() finds no place marker, so only statements with %1 get
            // the operator number.
            exec(text.contains(QStringLiteral("%1")) ? text.arg(op) : text);
        };
        for (const char* sql : c.medical ? medicalState : corporationState)
            run(sql);
        // These must run after the common state, which they partly undo: SITEN=1 from above
        // becomes 0, or the default facility moves from 01 to 02.
        for (const char* sql : c.setup)
            run(sql);
        // Read again after the SQL, because the lookup below depends on the data type, SITEN and
        // the trade name of this case.
        ASSERT_TRUE(d->fnGetAccInfo());
        TSystemDef& sd = SystemDef();
        sd.OPNO = FixtureOperator{}.OpNo();
        sd.JOBLEVEL = c.jobLevel;
        // Values no lookup would return. The refused case expects them back unchanged, while its
        // name must be emptied from "old".
        sd.DEFSISETUCODE = sd.SISETUCODE = QStringLiteral("unset");
        sd.JIGYOKBN = sd.SISETUCOLOR = -7;
        messages.shown.clear();

        QString name = QStringLiteral("old");
        d->GetOpeDefSisetu(name);
        EXPECT_EQ(name, QString::fromUtf8(c.facilityName));
        EXPECT_EQ(sd.DEFSISETUCODE, QString::fromUtf8(c.code));
        EXPECT_EQ(sd.SISETUCODE, QString::fromUtf8(c.code));
        EXPECT_EQ(sd.JIGYOKBN, c.jigyo);
        EXPECT_EQ(sd.SISETUCOLOR, c.color);
        if (c.failure) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].first, failed + QStringLiteral("\r\r[詳細情報]\r") + QString::fromUtf8(c.failure));
        } else {
            EXPECT_TRUE(messages.shown.empty());
        }
        EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    }
}

TEST_F(CompanyInfoTest, FailedReadKeepsTheReportTables)
{
    connect(folder.DataSetFolder(1));
    ASSERT_TRUE(d->fnGetAccInfo());
    ASSERT_EQ(CashFlowTable().size(), 39u); // a corporation's tables
    // A medical corporation whose system accounts cannot be read.
    connect(buildDataSet(FixtureCompany::Medical()));
    // Firebird refuses to drop a table that other objects depend on, so those go first.
    for (const QString& drop : dependentDrops(d->IBTransactionDAT, QStringLiteral("ACCDEF2")))
        exec(drop);
    exec(QStringLiteral("DROP TABLE ACCDEF2"));
    EXPECT_FALSE(d->fnGetAccInfo());
    // The medical flag and both tables must still be the corporation's, although the failed data
    // set was a medical one.
    EXPECT_EQ(AccInf().IRYOUFLG, 0);
    EXPECT_EQ(CashFlowTable().size(), 39u);
    EXPECT_NE(ReportKamokuTable().SingleCodes[4], QStringLiteral("9600"));
}

// The text is the expected name in the first test below and the expected exception text in the
// second.
struct TypeCase { const char* name; int dataType; int codeType; const char* text; };

TEST(TypeTexts, NamesWithDataType)
{
    const TypeCase cases[] = {
        {"clinic", 2, 3, "個人／クリニック"},
        {"corporation", 1, 1, "法人"},
        {"medical", 3, 1, "医療法人"},
        {"agriculture", 2, 4, "個人／農業"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With true, an individual's name carries the code type after the data type, as in 個人／農業
        // for 2 and 4. Both corporation kinds show the data type alone.
        EXPECT_EQ(TDM::GetCodeTypeName(c.dataType, c.codeType, true), QString::fromUtf8(c.text));
    }
}

TEST(TypeTexts, Refusals)
{
    const TypeCase cases[] = {
        {"corporation, code type 2", 1, 2, "このプログラムでは、該当のデータタイプを処理することが出来ません。(CodeType=2)"},
        {"medical, code type 2", 3, 2, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=2)"},
        {"individual, code type 5", 2, 5, "このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=5)"},
        {"data type 4", 4, 1, "このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TDM::GetCodeTypeName(c.dataType, c.codeType, false);
            // Reached only if the call above did not throw.
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(c.text));
        }
    }
}

struct ColorCase { const char* name; const char* xstr; int color; };

TEST(GetXstrItem, FacilityColour)
{
    const ColorCase cases[] = {
        {"no COLOR line", "NAME=x", 0xFFAF80},
        {"empty value", "COLOR=", 0xFFAF80},
        {"negative", "COLOR=-5", 0xFFAF80},
        {"not a number", "COLOR=abc", 0xFFAF80},
        {"a colour", "NAME=x\r\nCOLOR=255", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The key is given in small letters while the lines say COLOR, so the lookup must ignore
        // case. Missing, empty, negative and non-numeric values all give 0xFFAF80, which is
        // 16756608 as a decimal number.
        EXPECT_EQ(TDM::GetXstrItem(QString::fromUtf8(c.xstr), QStringLiteral("color")).toInt(), c.color);
    }
}

} // namespace
