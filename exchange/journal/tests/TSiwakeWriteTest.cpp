// The journal-entry writer on the fixture data set: the check and its two wordings, the
// store through the journal procedures (insert, correction, entries deleted or corrected by
// another connection, a row held by another connection), reading, deleting and restoring.

#include <QDateTime>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "core/TACCINF.h"
#include "core/TDM.h"
#include "core/TSystemDef.h"
#include "exchange/journal/TSiwakeWrite.h"
#include "platform/db/FbDatabase.h"
#include "platform/db/FbError.h"
#include "platform/db/FbQuery.h"
#include "platform/db/FbTransaction.h"
#include "tools/fixture/Fixture.h"
#include "tools/testsupport/SystemDbTest.h"

namespace {

// Amounts in a record are whole numbers of a ten-thousandth of a yen: 1,080 yen is 10,800,000,
// which the database shows as 1080.0000.
constexpr qint64 kYen = 10000;
// What the engine reports for a row changed by a transaction still running.
const long kUpdateConflict = 335544336;

// Gives a test an open accounting data set with a small account set for facility 01, a writer on
// the shared transaction, and helpers that look at the database through transactions of their own.
class TSiwakeWriteTest : public SystemDbTest
{
protected:
    void SetUp() override
    {
        SystemDbTest::SetUp();
        // A fatal failure here keeps the test body from running, but TearDown still runs.
        ASSERT_TRUE(d->fnAccDatConnected(QString(), SystemDef().DataDir, false));
        // Facility 01 of the fixture: cash, sales (kept under the user code 4101, over the
        // standard account of that code), bills with two sub-accounts, received consumption
        // tax, purchases kept by department, the sundry account.
        accExec({"UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, FUN_LCODE, FUN_RCODE) "
                 "VALUES ('8101', '4101', '売上高', 4100, 0, 0) MATCHING (KCODE)",
                 "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('5201', '5201', '仕入高', 5200)",
                 "UPDATE KAMOKUMST SET FUN_LCODE = 11, FUN_RCODE = 12 WHERE KCODE = '1101'",
                 "UPDATE OR INSERT INTO HOJOMST (REC, KCODE, HCODE, HNAME) VALUES (101, '8101', ' ', '') MATCHING (KCODE, HCODE)",
                 "UPDATE OR INSERT INTO HOJOMST (REC, KCODE, HCODE, HNAME) VALUES (102, '5201', ' ', '') MATCHING (KCODE, HCODE)",
                 "UPDATE OR INSERT INTO HOJOMST (REC, KCODE, HCODE, HNAME) VALUES (103, '1111', '001', 'Ａ商事') MATCHING (KCODE, HCODE)",
                 "UPDATE OR INSERT INTO HOJOMST (REC, KCODE, HCODE, HNAME) VALUES (104, '1111', '002', 'Ｂ商事') MATCHING (KCODE, HCODE)",
                 "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('001', '営業部')",
                 // The facility's trigger gave it a row per account; its set here is the one below.
                 "DELETE FROM KAMOKU_SZ WHERE SCODE = '01'",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1101', ' ', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '8101', ' ', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1111', ' ', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1111', '001', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '1111', '002', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '2208', ' ', ' ')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '5201', ' ', '001')",
                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', '9999', ' ', ' ')"});
        ASSERT_TRUE(d->fnGetAccInfo());
        // The writer works in the transaction that the tests can inspect, so they can see whether
        // an operation left it open.
        writer.SetTransaction(d->IBTransactionDAT);
        // Stands in for the real pause between attempts at a held row: the test loses no time, the
        // length asked for is recorded, and onWait may change the situation before the next
        // attempt.
        writer.LockRetryWait = [this](int ms) {
            waits.push_back(ms);
            if (onWait)
                onWait();
        };
    }

    void TearDown() override
    {
        // DatabaseErrorIsLoggedAndRaisedAndItsOwnTransactionEnded finishes with the transaction
        // still open, so it has to be ended before the base class clears up.
        if (d->IBTransactionDAT.InTransaction())
            d->IBTransactionDAT.Rollback();
        SystemDbTest::TearDown();
    }

    // Runs the statements in order in one transaction and commits it, so that the writer's later
    // transactions find the rows. The texts are UTF-8 because of the Japanese names.
    void accExec(std::initializer_list<const char*> statements)
    {
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        for (const char* sql : statements) {
            FbQuery q(tr, QString::fromUtf8(sql));
            q.ExecQuery();
        }
        tr.Commit();
    }

    // Returns the first column of the result as text, one element per row, so a whole result
    // compares with one list. Its transaction is new for each call and is never committed, which
    // suits reading alone.
    QStringList accColumn(const QString& sql, SqlParams params = {})
    {
        FbTransaction tr(d->IBDatabaseDAT);
        tr.StartTransaction();
        FbQuery q(tr, sql);
        if (params.size())
            q.Bind(params);
        QStringList out;
        for (q.Open(); !q.Eof(); q.Next())
            out << q.Field(0).AsString();
        return out;
    }

    // Cash received for sales on 2019-04-10, 1,080 yen, with no consumption tax.
    TSWKREC cashSale()
    {
        TSWKREC r;
        // Supplies the defaults, among them tax code 910 on both sides, which the tax tests
        // replace.
        writer.InitSiwakeRec(r, 0, QDate(2019, 4, 10));
        r.SCODE = QStringLiteral("01");
        r.L.USERCODE = QStringLiteral("1101");
        r.R.USERCODE = QStringLiteral("4101");
        r.KINGAKU = 1080 * kYen;
        r.L.NUK = r.R.NUK = r.KINGAKU;
        // The tab and the line end are there on purpose: the check has to remove them, and later
        // tests expect the text without them.
        r.TEKTEXT = QStringLiteral("売上\t計上\r\n");
        return r;
    }

    // A checked and stored cash sale, committed.
    TSWKREC storedSale()
    {
        TSWKREC r = cashSale();
        int code = -1;
        QString message;
        EXPECT_TRUE(own(writer).TestSiwake(r, code, message)) << message.toStdString();
        // The switch is set for the store again, since it covers one operation and the check
        // before it was one.
        writer.OwnTransaction = true;
        // An insert answers with a positive number, an update with 0, and a refused update with -1
        // or -2.
        EXPECT_GT(writer.PutSiwake(r), 0);
        return r;
    }

    // A second connection to the same data set, as another workstation has it.
    void openOther()
    {
        // Must run before a transaction on this connection is started.
        other.SetDatabaseName(folder.AccountingDatabase(1));
        other.SetParams(Fixture::Params());
        other.Open();
    }

    int errorRecords(const char* context)
    {
        int n = 0;
        // The blank after the context keeps a longer name with the same beginning from being
        // counted. The comparison adds 0 or 1 for a line.
        for (const QString& line : logLines(logFile("log")))
            n += line.startsWith(QStringLiteral("Error=") + QLatin1String(context) + QLatin1Char(' '));
        return n;
    }

    // The writer for one operation in a transaction of its own, as the import hands it over.
    static TSiwakeWrite& own(TSiwakeWrite& w)
    {
        w.OwnTransaction = true;
        return w;
    }

    TSiwakeWrite writer;
    FbDatabase other;
    // Length in milliseconds of each pause the writer asked for, in order.
    std::vector<int> waits;
    // Empty unless a test sets it; the pause is then merely recorded.
    std::function<void()> onWait;
};

// One departure from a valid cash sale. arrange may change the record, the writer and the global
// settings; code 0 means that the entry passes and both wordings are empty.
struct CheckCase
{
    const char* name;
    std::function<void(TSWKREC&, TSiwakeWrite&)> arrange;
    int code;
    const char* wording0; // entry at the screen
    const char* wording1; // imported data
};

// Every case starts from the same valid sale and runs once for each wording, so the expected code
// can be put down to what arrange changed.
TEST_F(TSiwakeWriteTest, CheckCodesAndBothWordings)
{
    // Sets the lock with its two dates: entries up to the fixed date are closed, and without an
    // audit date the lock has no effect.
    auto audit = [](const QDate& fixDate, const QDate& auditDate) {
        AccInf().KANSA_LOCK = 1;
        AccInf().KANSA_FIXDATE = fixDate;
        AccInf().KANSA_DATE = auditDate;
    };
    const QDate fixed(2019, 5, 31), audited(2019, 6, 30);
    auto dated = [](TSWKREC& r, const QDate& date) { r.HIZUKE = date.startOfDay(); };
    // The limits are tried from both sides. Half a yen is 5,000 units and counts as no amount; ten
    // digits of yen pass and eleven do not. The credit account 8101 is unknown because look-ups go
    // by user code, and that account has the user code 4101.
    const CheckCase cases[] = {
        {"a valid entry", [](TSWKREC&, TSiwakeWrite&) {}, 0, "", ""},
        {"amount of half a yen", [](TSWKREC& r, TSiwakeWrite&) { r.KINGAKU = kYen / 2; }, 31,
         "金額を入力してください。", "金額の設定が不正です。（０円 または null）"},
        {"amount of -3 yen", [](TSWKREC& r, TSiwakeWrite&) { r.KINGAKU = -3 * kYen; }, 31,
         "マイナス金額は入力できません。", "金額にマイナス値が設定されました。"},
        {"amount of 9,999,999,999 yen", [](TSWKREC& r, TSiwakeWrite&) { r.KINGAKU = 9999999999LL * kYen; }, 0, "", ""},
        {"amount of 10,000,000,000 yen", [](TSWKREC& r, TSiwakeWrite&) { r.KINGAKU = 10000000000LL * kYen; }, 31,
         "金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
        {"a day before the first day of entry", [&](TSWKREC& r, TSiwakeWrite&) { dated(r, QDate(2019, 3, 31)); }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"a day after the fiscal year", [&](TSWKREC& r, TSiwakeWrite&) { dated(r, QDate(2020, 4, 1)); }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"audit lock, on the audited date",
         [&](TSWKREC& r, TSiwakeWrite&) { audit(fixed, audited); dated(r, fixed); }, 3,
         "監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
        {"audit lock, the day after",
         [&](TSWKREC& r, TSiwakeWrite&) { audit(fixed, audited); dated(r, fixed.addDays(1)); }, 0, "", ""},
        {"audit lock, operator of job level 9",
         [&](TSWKREC& r, TSiwakeWrite&) { audit(fixed, audited); dated(r, fixed); SystemDef().JOBLEVEL = 9; }, 0, "", ""},
        {"audit lock without an audit date",
         [&](TSWKREC& r, TSiwakeWrite&) { audit(fixed, QDate()); dated(r, fixed); }, 0, "", ""},
        {"audit lock, an audited entry",
         [&](TSWKREC& r, TSiwakeWrite&) {
             // The entry is dated 2019-06-01, one day past the fixed date, so code 3 cannot arise.
             // Its CTIME of 2019-07-01, later than the audit date 2019-06-30, is what brings code
             // 2.
             audit(fixed, audited);
             dated(r, fixed.addDays(1));
             r.CTIME = QDateTime(QDate(2019, 7, 1), QTime(10, 0));
         },
         2, "監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
        {"branch accounting, blank facility",
         [](TSWKREC& r, TSiwakeWrite&) { AccInf().SITEN = 1; r.SCODE = QStringLiteral(" "); }, 5,
         "本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
        {"medical corporation, blank facility",
         [](TSWKREC& r, TSiwakeWrite&) { AccInf().SITEN = 1; AccInf().DATATYPE = 3; r.SCODE = QString(); }, 5,
         "施設コードが不正です。データを選択し直してください。", "施設コードが不正です。"},
        {"unknown debit account", [](TSWKREC& r, TSiwakeWrite&) { r.L.USERCODE = QStringLiteral("8888"); }, 11,
         "借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
        {"unknown credit account", [](TSWKREC& r, TSiwakeWrite&) { r.R.USERCODE = QStringLiteral("8101"); }, 21,
         "貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
        {"debit account with sub-accounts, none given",
         [](TSWKREC& r, TSiwakeWrite&) { r.L.USERCODE = QStringLiteral("1111"); }, 11,
         "借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
        {"debit sub-account given", [](TSWKREC& r, TSiwakeWrite&) {
             // Account 1111 has the sub-accounts 001 and 002, so the debit refused in the case
             // before passes once one of them is named.
             r.L.USERCODE = QStringLiteral("1111");
             r.L.HCODE = QStringLiteral("002");
         }, 0, "", ""},
        {"credit account kept by department, none given",
         [](TSWKREC& r, TSiwakeWrite&) { r.R.USERCODE = QStringLiteral("5201"); }, 21,
         "貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
        {"credit department given", [](TSWKREC& r, TSiwakeWrite&) {
             // The facility holds 5201 under department 001 and has no row without a department,
             // so the code must be given.
             r.R.USERCODE = QStringLiteral("5201");
             r.R.BCODE = QStringLiteral("001");
         }, 0, "", ""},
        {"unknown debit tax code", [](TSWKREC& r, TSiwakeWrite&) { r.L.TAXCODE = 999; }, 12,
         "借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
        {"unknown credit tax code", [](TSWKREC& r, TSiwakeWrite&) { r.R.TAXCODE = 999; }, 22,
         "貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"},
        {"individual cost 7 found as 0007", [](TSWKREC& r, TSiwakeWrite& w) {
             // The number 7 is filled up with zeros to four digits before the list is searched.
             AccInf().個別原価使用区分 = 1;
             AccInf().個別原価コード桁数 = 1;
             w.KobetuList = {{QStringLiteral("0007"), QStringLiteral("本社工事")}};
             r.SNUM = 7;
         }, 0, "", ""},
        {"individual cost 12345 looked up as 2345", [](TSWKREC& r, TSiwakeWrite& w) {
             // Of 12345 the last four digits, 2345, are searched for. The entry found has an empty
             // name, which does not matter to the check.
             AccInf().個別原価使用区分 = 1;
             AccInf().個別原価コード桁数 = 1;
             AccInf().個別原価別名 = QStringLiteral("工事");
             w.KobetuList = {{QStringLiteral("0007"), QStringLiteral("本社工事")}, {QStringLiteral("2345"), QString()}};
             r.SNUM = 12345;
         }, 0, "", ""},
        {"individual cost not listed, under the company's word", [](TSWKREC& r, TSiwakeWrite& w) {
             // The list holds the full 12345, but the search is for 2345 and finds nothing. The
             // message then uses the word set in the company data.
             AccInf().個別原価使用区分 = 1;
             AccInf().個別原価コード桁数 = 1;
             AccInf().個別原価別名 = QStringLiteral("工事");
             w.KobetuList = {{QStringLiteral("12345"), QString()}};
             r.SNUM = 12345;
         }, 4, "工事コードが見つかりません。", "工事コードの設定が不正です。"},
        {"individual cost check switched off", [](TSWKREC& r, TSiwakeWrite& w) {
             // No list is given, so this number would be refused if the flag did not turn the
             // check off.
             AccInf().個別原価使用区分 = 1;
             w.CheckFlags[TSiwakeWrite::cfKobetu] = false;
             r.SNUM = 12345;
         }, 0, "", ""},
    };
    // The cases change these global settings; the copies put them back before each run, so that
    // one case cannot influence the next.
    const TACCINF company = AccInf();
    const TSystemDef environment = SystemDef();
    for (const CheckCase& c : cases) {
        for (quint8 msgType : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (msgType ? " (imported)" : " (screen)"));
            AccInf() = company;
            SystemDef() = environment;
            // A new writer for each run, because the cost list and the check flags set by arrange
            // belong to the writer.
            TSiwakeWrite w;
            w.SetTransaction(d->IBTransactionDAT);
            w.MsgType = msgType;
            TSWKREC r = cashSale();
            c.arrange(r, w);
            int code = -1;
            // Text put in beforehand shows that the check empties the message for a valid entry
            // instead of leaving it alone.
            QString message = QStringLiteral("left over");
            EXPECT_EQ(own(w).TestSiwake(r, code, message), c.code == 0);
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(message, QString::fromUtf8(msgType ? c.wording1 : c.wording0));
        }
    }
}

// Beyond the refusal, these cases look at the tax codes left in the record: some rules correct
// them, others leave them as entered.
TEST_F(TSiwakeWriteTest, TaxRuleFailuresCarryTheRuleMessageAndTheCorrectedCode)
{
    struct TaxCase
    {
        const char* name;
        const char* debit; int debitCode;
        const char* credit; int creditCode;
        int oldRate;
        int code;
        const char* message;
        // The codes expected in the record after the refusal, equal to the entered ones where the
        // rule corrects nothing.
        int debitAfter, creditAfter;
    };
    // The tens digit names the side on which the special account stands, not the side corrected.
    // With 2208 as debit, code 14 comes back and the credit goes from 110 to 810; with 2208 as
    // credit, it is code 24 and the debit goes from 110 to 810.
    const TaxCase cases[] = {
        {"received tax account with a sales code", "2208", 110, "1101", 910, 0, 13,
         "仮受消費税の税コードは[600番台,810,910]を使用してください。", 110, 910},
        {"the other side of the received tax account", "2208", 910, "4101", 110, 0, 14,
         "仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。", 910, 810},
        {"the sundry account with a sales code", "9999", 110, "4101", 910, 0, 15,
         "諸口の消費税コードは、[810,910]を使用してください。", 810, 910},
        {"a specified purchase at the rate of 5 %", "1101", 551, "4101", 910, 2, 16,
         "特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[5%]は使用できません。", 551, 910},
        {"the credit side's own numbers", "1101", 110, "2208", 910, 0, 24,
         "仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。", 810, 910},
    };
    for (const TaxCase& c : cases) {
        for (quint8 msgType : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (msgType ? " (imported)" : " (screen)"));
            // Built anew for each run, since the check writes corrected codes into the record.
            TSWKREC r = cashSale();
            r.L.USERCODE = QLatin1String(c.debit);
            r.L.TAXCODE = c.debitCode;
            r.R.USERCODE = QLatin1String(c.credit);
            r.R.TAXCODE = c.creditCode;
            r.OLDRATE = c.oldRate;
            writer.MsgType = msgType;
            int code = -1;
            QString message;
            EXPECT_FALSE(own(writer).TestSiwake(r, code, message));
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(message, QString::fromUtf8(c.message)); // the rule's own text in either wording
            EXPECT_EQ(r.L.TAXCODE, c.debitAfter);
            EXPECT_EQ(r.R.TAXCODE, c.creditAfter);
        }
    }
}

// A passing check also fills in the record: month slot, group, names, funds codes and cleaned
// text. The caller must therefore store the record the check has worked on.
TEST_F(TSiwakeWriteTest, CheckCompletesTheRecord)
{
    TSWKREC r = cashSale();
    r.HIZUKE = QDate(2019, 7, 15).startOfDay(); // fourth month: the first slot of the second quarter
    r.L.USERCODE = QStringLiteral("1111");
    r.L.HCODE = QStringLiteral("001");
    r.L.KNAME = QStringLiteral("違う名前");
    int code = -1;
    QString message;
    ASSERT_TRUE(own(writer).TestSiwake(r, code, message)) << message.toStdString();
    // The year begins in April and a quarter takes four slots, so April to June lie within 1 to 4
    // and July comes to 5.
    EXPECT_EQ(r.MNUM, 5);
    EXPECT_EQ(r.L.KGROUP, QStringLiteral("1100"));
    EXPECT_EQ(r.L.KNAME, QStringLiteral("受取手形")); // a new entry takes the master's names
    EXPECT_EQ(r.L.HNAME, QStringLiteral("Ａ商事"));
    EXPECT_EQ(r.R.KNAME, QStringLiteral("売上高"));
    EXPECT_EQ(r.R.HCODE, QStringLiteral(" "));     // an empty sub-account is the account's own row
    EXPECT_EQ(r.R.KGROUP, QStringLiteral("4100"));
    EXPECT_EQ(r.L.TAXCODE, 910);
    // The tab and the line end that cashSale put into the text are gone.
    EXPECT_EQ(r.TEKTEXT, QStringLiteral("売上計上"));

    // The funds code of each side comes from the account's own column for that side.
    TSWKREC cash = cashSale();
    ASSERT_TRUE(own(writer).TestSiwake(cash, code, message));
    EXPECT_EQ(cash.L.SIKIN, 11);
    // Cash moves to the credit side, where the funds code comes from FUN_RCODE, 12, instead of
    // FUN_LCODE, 11.
    std::swap(cash.L.USERCODE, cash.R.USERCODE);
    ASSERT_TRUE(own(writer).TestSiwake(cash, code, message));
    EXPECT_EQ(cash.R.SIKIN, 12);
}

// The three records are copies of one stored entry, so each change is judged against the same
// stored state.
TEST_F(TSiwakeWriteTest, StoredEntryKeepsOrReplacesNames)
{
    TSWKREC r = storedSale();
    int code = -1;
    QString message;

    TSWKREC keep = r;
    ASSERT_TRUE(own(writer).TestSiwake(keep, code, message));
    EXPECT_EQ(keep.L.KNAME, QStringLiteral("現金"));

    TSWKREC renamed = r;
    renamed.L.KNAME = QStringLiteral("手元現金");
    ASSERT_TRUE(own(writer).TestSiwake(renamed, code, message));
    EXPECT_EQ(renamed.L.KNAME, QStringLiteral("現金")) << "a name the entry never had is the master's";

    TSWKREC moved = r; // the account changes, the old name left in the record
    // The record still says 現金 for an account that is now 9999. The old name must not stay with
    // the new account.
    moved.L.USERCODE = QStringLiteral("9999");
    ASSERT_TRUE(own(writer).TestSiwake(moved, code, message));
    EXPECT_EQ(moved.L.KNAME, QStringLiteral("諸口"));
}

// One entry becomes two journal lines, debit and credit. Storing it under three data versions also
// shows from which version on the record receives its SITREC.
TEST_F(TSiwakeWriteTest, InsertWritesTwoLinesUnderTheAccountCode)
{
    struct VersionCase { const char* name; int major, minor; bool sitrec; };
    const VersionCase cases[] = {{"data version 6.0", 6, 0, false}, {"data version 6.1", 6, 1, true},
                                 {"data version 10.0", 10, 0, true}};
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the sale is stored, since the store goes by the version in the global company
        // data.
        AccInf().VER_MAJOR = c.major;
        AccInf().VER_MINOR1 = c.minor;
        TSWKREC r = storedSale();
        const QStringList sitrecs = accColumn(QStringLiteral("SELECT SITREC FROM SIWAKE WHERE SWKREC = :S"), {{"S", r.SWKREC}});
        ASSERT_EQ(sitrecs.size(), 2);
        // The database line has a positive SITREC in every version, but the record gets it from
        // 6.1 on and keeps 0 under 6.0.
        EXPECT_EQ(r.SITREC, c.sitrec ? sitrecs[0].toInt() : 0);
        EXPECT_GT(sitrecs[0].toInt(), 0);
        EXPECT_EQ(r.REC, 2 * r.SWKREC - 1);
        EXPECT_EQ(r.SWKNO, r.SWKREC);
        // Each line holds its own account and the opposite one, so the second mirrors the first.
        // The sale entered as 4101 is stored as 8101.
        EXPECT_EQ(accColumn(QStringLiteral("SELECT TAISHAKU || ':' || KCODE || ':' || R_KCODE FROM SIWAKE "
                                           "WHERE SWKREC = :S ORDER BY REC"), {{"S", r.SWKREC}}),
                  (QStringList{QStringLiteral("1:1101:8101"), QStringLiteral("2:8101:1101")}));
    }

    // Read back: user codes, not account codes, and the stored values.
    TSWKREC back;
    own(writer).GetSiwake(back, 1, 0);
    EXPECT_EQ(back.REC, 1);
    EXPECT_EQ(back.R.USERCODE, QStringLiteral("4101"));
    EXPECT_EQ(back.KINGAKU, 1080 * kYen);
    EXPECT_EQ(back.HIZUKE.date(), QDate(2019, 4, 10));
    EXPECT_EQ(back.TEKTEXT, QStringLiteral("売上計上"));
}

// An update has two outcomes, both answered with 0: the lines are changed in place, or new lines
// replace them. The record's REC tells which one happened.
TEST_F(TSiwakeWriteTest, UpdateCorrectsOrKeepsTheEntry)
{
    TSWKREC r = storedSale();
    const int first = r.REC;

    TSWKREC comment = r; // a change without accounting meaning
    comment.COMMENT = QStringLiteral("確認済み");
    writer.OwnTransaction = true;
    EXPECT_EQ(writer.PutSiwake(comment), 0);
    EXPECT_EQ(comment.REC, first);
    EXPECT_EQ(accColumn(QStringLiteral("SELECT \"COMMENT\" FROM SIWAKE WHERE REC = :R"), {{"R", first}}),
              QStringList{QStringLiteral("確認済み")});

    TSWKREC amount = comment; // a correction: new lines, the old kept as history
    amount.KINGAKU = 2160 * kYen;
    writer.OwnTransaction = true;
    EXPECT_EQ(writer.PutSiwake(amount), 0);
    // The record now points to the new line, while SWKNO stays the same and ties the versions
    // together.
    EXPECT_NE(amount.REC, first);
    EXPECT_EQ(amount.SWKNO, r.SWKNO);
    // The single value 2 says that both lines under the old SWKREC are marked as history.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT DISTINCT DELFLG FROM SIWAKE WHERE SWKREC = :S"), {{"S", r.SWKREC}}),
              QStringList{QStringLiteral("2")});
    // The cast takes away the four decimals, so that the text compares as 2160.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT CAST(KINGAKU AS INTEGER) FROM SIWAKE WHERE REC = :R"), {{"R", amount.REC}}),
              QStringList{QStringLiteral("2160")});
}

// The other writer commits its change first; mine then tries to store from the outdated record.
// The answer tells deletion, -1, from correction, -2.
TEST_F(TSiwakeWriteTest, UpdateOfEntryDeletedOrCorrectedElsewhere)
{
    openOther();
    FbTransaction otherTr(other);
    TSiwakeWrite elsewhere; // another workstation's writer on its own connection
    elsewhere.SetTransaction(otherTr);
    // act returns the REC of the entry as the other writer leaves it, or 0 if its own step failed.
    // It takes the record by value, so the test's copy stays as it was stored.
    struct OtherCase { const char* name; std::function<int(TSWKREC)> act; int result; };
    const OtherCase cases[] = {
        {"deleted by another workstation",
         [&](TSWKREC r) { return own(elsewhere).DeleteSiwake(r.SWKREC) == 1 ? r.REC : 0; }, -1},
        {"corrected by another workstation",
         [&](TSWKREC r) {
             r.TEKTEXT = QStringLiteral("訂正");
             return own(elsewhere).PutSiwake(r) == 0 ? r.REC : 0;
         },
         -2},
    };
    for (const OtherCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TSWKREC r = storedSale();
        const int theirs = c.act(r);
        ASSERT_NE(theirs, 0);
        TSWKREC mine = r;
        mine.KINGAKU = 540 * kYen;
        EXPECT_EQ(own(writer).PutSiwake(mine), c.result);
        // After a deletion the record is left alone, changed amount included, so the caller still
        // has the user's input.
        if (c.result == -1) {
            EXPECT_EQ(mine.REC, r.REC);
            EXPECT_EQ(mine.SWKREC, r.SWKREC);
            EXPECT_EQ(mine.KINGAKU, 540 * kYen);
        } else {
            EXPECT_NE(theirs, r.REC);
            EXPECT_EQ(mine.REC, theirs) << "the record names the version that stands";
        }
        // Counted by SWKNO, which a correction keeps. The 2 are the debit and credit lines of the
        // other writer's version; after the deletion there are none.
        EXPECT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE SWKNO = :S AND DELFLG = 0"),
                            {{"S", r.SWKNO}}),
                  QStringList{c.result == -1 ? QStringLiteral("0") : QStringLiteral("2")})
            << "nothing of mine was written";
    }
}

// The first half keeps the row held throughout the attempts, the second releases it during the
// first pause.
TEST_F(TSiwakeWriteTest, HeldRowIsTriedFiveTimesThenTheConflictGoesToTheCaller)
{
    TSWKREC r = storedSale();
    openOther();
    // The update is neither committed nor rolled back, so the other connection keeps the row until
    // holder ends.
    FbTransaction holder(other);
    holder.StartTransaction();
    FbQuery hold(holder, QStringLiteral("UPDATE SIWAKE SET \"COMMENT\" = 'held' WHERE SWKREC = :S"));
    hold.Bind({{"S", r.SWKREC}});
    hold.ExecQuery();

    TSWKREC changed = r;
    changed.KINGAKU = 540 * kYen;
    writer.OwnTransaction = true;
    try {
        writer.PutSiwake(changed);
        // Reached when no error is raised; without it the test would pass even if the store had
        // gone through.
        FAIL() << "the held row was written";
    } catch (const FbError& e) {
        EXPECT_EQ(e.IscErrorCode(), kUpdateConflict);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("update conflicts with concurrent update")));
    }
    // Five attempts have four pauses between them, 800 milliseconds together; after the last
    // attempt the error is passed on without waiting.
    EXPECT_EQ(waits, (std::vector<int>{200, 200, 200, 200}));
    // Every attempt is logged, so the count gives the number of attempts.
    EXPECT_EQ(errorRecords("TSiwakeWrite.PutSiwake"), 5);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction()) << "its own transaction is rolled back";
    EXPECT_FALSE(writer.OwnTransaction);
    // The failed store did not touch the record, which is why the same one can be stored again
    // below.
    EXPECT_EQ(changed.REC, r.REC);

    // Released during the pause: the next attempt stores the entry.
    waits.clear();
    onWait = [&] { holder.Rollback(); };
    // The failed call has turned the switch off, so it must be set again for the new attempt.
    writer.OwnTransaction = true;
    EXPECT_EQ(writer.PutSiwake(changed), 0);
    EXPECT_EQ(waits, std::vector<int>{200});
    EXPECT_NE(changed.REC, r.REC);
}

// The three tables hold a row with the same numbers and differ in the text alone, so the text
// shows which one was read.
TEST_F(TSiwakeWriteTest, ReadsTheJournalOfTheChosenYear)
{
    accExec({"INSERT INTO KAKOSIWAKE1 (REC, SWKREC, TAISHAKU, KCODE, R_KCODE, TEKTEXT) "
             "VALUES (7, 4, 1, '1101', '8101', '前期')",
             "INSERT INTO KAKOSIWAKE2 (REC, SWKREC, TAISHAKU, KCODE, R_KCODE, TEKTEXT) "
             "VALUES (7, 4, 1, '1101', '8101', '前々期')",
             "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, KCODE, R_KCODE, TEKTEXT) "
             "VALUES (7, 4, 1, '1101', '8101', '当期')"});
    struct YearCase { int pastYear; int view; const char* text; };
    // A past year of 1 or 2 selects KAKOSIWAKE1 or KAKOSIWAKE2, and 0 the current journal. The
    // last argument makes no difference to the text read for the current year.
    const YearCase cases[] = {{0, 0, "当期"}, {0, 1, "当期"}, {1, 0, "前期"}, {2, 0, "前々期"}};
    for (const YearCase& c : cases) {
        SCOPED_TRACE(c.text);
        writer.PastYear = c.pastYear;
        TSWKREC r;
        own(writer).GetSiwake(r, 7, c.view);
        EXPECT_EQ(r.TEKTEXT, QString::fromUtf8(c.text));
        EXPECT_EQ(r.SWKREC, 4);
        // There is just the debit line here, and the credit account comes from its R_KCODE, turned
        // back into the user code.
        EXPECT_EQ(r.R.USERCODE, QStringLiteral("4101"));
    }
}

TEST_F(TSiwakeWriteTest, MissingEntryReadsAsANewRecordOfToday)
{
    // Starts from a filled record, so that a field the read fails to reset would show.
    TSWKREC r = cashSale();
    own(writer).GetSiwake(r, 999, 0);
    EXPECT_EQ(r.REC, 0);
    EXPECT_EQ(r.SWKREC, 0);
    EXPECT_EQ(r.HIZUKE, QDate::currentDate().startOfDay());
    EXPECT_EQ(r.KINGAKU, 0);
    EXPECT_EQ(r.L.TAXCODE, 910);
    EXPECT_TRUE(r.TEKTEXT.isEmpty());
    EXPECT_EQ(r.PCNAME, QStringLiteral("PC01"));
}

// A record read for a number that is gone is stored as a new entry, not as an update
// of the missing one (which the update procedure would refuse as deleted).
TEST_F(TSiwakeWriteTest, MissingEntryIsStoredAsANewEntry)
{
    TSWKREC r;
    own(writer).GetSiwake(r, 999, 0);
    // The fields are copied one by one because the record's own numbers, left at 0 by the read,
    // are what makes the store an insert.
    const TSWKREC sale = cashSale();
    r.HIZUKE = sale.HIZUKE;
    r.SCODE = sale.SCODE;
    r.L.USERCODE = sale.L.USERCODE;
    r.R.USERCODE = sale.R.USERCODE;
    r.KINGAKU = sale.KINGAKU;
    r.L.NUK = r.R.NUK = sale.KINGAKU;
    int code = -1;
    QString message;
    ASSERT_TRUE(own(writer).TestSiwake(r, code, message)) << message.toStdString();
    writer.OwnTransaction = true;
    const int rec = writer.PutSiwake(r);
    EXPECT_GT(rec, 0);
    // The number asked for in vain is not reused for the new line.
    EXPECT_NE(rec, 999);
    EXPECT_EQ(r.SWKNO, r.SWKREC);
    // Both lines carry the full amount, shown with the column's four decimals.
    EXPECT_EQ(accColumn(QStringLiteral("SELECT TAISHAKU || ':' || KINGAKU FROM SIWAKE WHERE SWKREC = :S ORDER BY TAISHAKU"),
                        {{"S", r.SWKREC}}),
              (QStringList{QStringLiteral("1:1080.0000"), QStringLiteral("2:1080.0000")}));
}

// Deleting and restoring go by SWKREC and mark lines instead of removing them, so both lines can
// be looked at after each step.
TEST_F(TSiwakeWriteTest, DeleteMarksAndRestoreRevivesBothLines)
{
    TSWKREC r = storedSale();
    // Links are set beforehand so that their clearing by the deletion can be seen.
    accExec({"UPDATE SIWAKE SET LINKKEY = '77', LINKKUB = 10, LINKREC = 5"});
    writer.OwnTransaction = true;
    EXPECT_EQ(writer.DeleteSiwake(r.SWKREC), 1);
    const QString lines = QStringLiteral("SELECT DELFLG || ':' || LINKKEY || ':' || LINKKUB || ':' || LINKREC || ':' || OPCODE "
                                         "FROM SIWAKE WHERE SWKREC = :S");
    // Flag 1, empty link key, both link numbers 0, then the operator who deleted. In SQL a null
    // part would make the whole text null, so the key has to be an empty string.
    const QString deleted = QStringLiteral("1::0:0:%1").arg(SystemDef().OPNO);
    EXPECT_EQ(accColumn(lines, {{"S", r.SWKREC}}), (QStringList{deleted, deleted}));

    writer.OwnTransaction = true;
    EXPECT_EQ(writer.RestoreSiwake(r.SWKREC), 1);
    EXPECT_EQ(accColumn(QStringLiteral("SELECT DELFLG FROM SIWAKE WHERE SWKREC = :S"), {{"S", r.SWKREC}}),
              (QStringList{QStringLiteral("0"), QStringLiteral("0")}));

    writer.OwnTransaction = true;
    // An entry that does not exist also gives 1 and creates no line, so the result does not say
    // whether anything was restored.
    EXPECT_EQ(writer.RestoreSiwake(4711), 1);
    EXPECT_EQ(accColumn(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE SWKREC = 4711")), QStringList{QStringLiteral("0")});
}

TEST_F(TSiwakeWriteTest, AccountSetOfAFacility)
{
    // Setting the facility is enough to have its account set loaded.
    own(writer).SetSCode(QStringLiteral("01"));
    const std::vector<TKamokuRec>& set = writer.KamokuArray();
    ASSERT_EQ(set.size(), 8u);
    // Account 1111 fills the places 1 to 3, so 2208 starts at 4. The user code 4101 stands after
    // 5201 because the order follows its account code 8101.
    EXPECT_EQ(writer.KamokuIndex(), (QStringList{QStringLiteral("1101=0"), QStringLiteral("1111=1"),
                                                 QStringLiteral("2208=4"), QStringLiteral("5201=5"),
                                                 QStringLiteral("4101=6"), QStringLiteral("9999=7")}));
    EXPECT_FALSE(set[0].HasHojo);
    // Looked at on row 1, the first of the group, where the flag for sub-accounts 001 and 002 is
    // gathered.
    EXPECT_TRUE(set[1].HasHojo);
    EXPECT_FALSE(set[1].HasBumon);
    EXPECT_TRUE(set[5].HasBumon);
    EXPECT_EQ(set[2].HOJ.HNAME, QStringLiteral("Ａ商事"));
    EXPECT_EQ(set[6].KMK.KCODE, QStringLiteral("8101"));

    // A facility without rows must empty both lists and not keep those of 01.
    own(writer).SetSCode(QStringLiteral("99"));
    EXPECT_TRUE(writer.KamokuArray().empty());
    EXPECT_TRUE(writer.KamokuIndex().isEmpty());
}

// Covers hits and misses alike, because the current record is filled in part even when nothing is
// found.
TEST_F(TSiwakeWriteTest, FindKamokuLooksUpOneCombination)
{
    struct FindCase { const char* name; const char* bcode; const char* user; const char* hcode; bool found; const char* kname; const char* hname; };
    const FindCase cases[] = {
        {"own row of an account", "", "1101", "", true, "現金", ""},
        {"a sub-account", "", "1111", "002", true, "受取手形", "Ｂ商事"},
        {"a department of the account", "001", "5201", "", true, "仕入高", ""},
        {"a department the account lacks", "001", "1101", "", false, "", ""},
        {"an unknown sub-account", "", "1111", "009", false, "", ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(own(writer).FindKamoku(QStringLiteral("01"), QLatin1String(c.bcode), QLatin1String(c.user),
                                    QLatin1String(c.hcode)), c.found);
        const TBALANCE& cur = writer.Current();
        EXPECT_EQ(cur.SIS.SCODE, QStringLiteral("01"));
        EXPECT_EQ(cur.KMK.USERCODE, QLatin1String(c.user));
        // An empty sub-account comes back as the single blank under which the account's own row is
        // kept.
        EXPECT_EQ(cur.HOJ.HCODE, *c.hcode ? QLatin1String(c.hcode) : QLatin1String(" "));
        EXPECT_EQ(cur.KMK.KNAME, QString::fromUtf8(c.kname));
        EXPECT_EQ(cur.HOJ.HNAME, QString::fromUtf8(c.hname));
        // The facility name comes from the row found, so it stays empty after a miss although the
        // facility code is set.
        EXPECT_EQ(cur.SIS.SNAME, c.found ? QStringLiteral("本社") : QString());
    }
}

TEST_F(TSiwakeWriteTest, DatabaseErrorIsLoggedAndRaisedAndItsOwnTransactionEnded)
{
    // Reading with a past year of 1 needs this view, so its removal makes the read fail in the
    // database.
    accExec({"DROP VIEW KAKOSIWAKE1_VIEW"});
    writer.PastYear = 1;
    TSWKREC r;
    EXPECT_THROW(own(writer).GetSiwake(r, 1, 0), FbError);
    // One record means one attempt: this error is not retried as a held row is.
    EXPECT_EQ(errorRecords("TSiwakeWrite.GetSiwake"), 1);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(d->IBTransactionDAT.InTransaction());
    EXPECT_FALSE(writer.OwnTransaction);

    // Without the switch the caller's transaction is neither started nor ended.
    d->IBTransactionDAT.StartTransaction();
    // Called without own, so the error is still raised but the transaction the caller started
    // stays open.
    EXPECT_THROW(writer.GetSiwake(r, 1, 0), FbError);
    EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
    writer.PastYear = 0;
    // The same transaction still serves a read after the failure, and a successful read does not
    // end it either.
    writer.GetSiwake(r, 1, 0);
    EXPECT_TRUE(d->IBTransactionDAT.InTransaction());
}

} // namespace
