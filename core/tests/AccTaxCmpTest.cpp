// The consumption-tax rules on a company record set by hand; expected values worked out
// from the rules, not from the code.

#include <gtest/gtest.h>

#include "core/AccTaxCmp.h"
#include "core/Gengo.h"
#include "core/TACCINF.h"
#include "core/TSWKREC.h"
#include "core/TSystemDef.h"
#include "platform/text/Cp932.h"
#include "tools/testsupport/MessageRecorder.h"

namespace {

const QString kPaid = QStringLiteral("1510");     // 仮払消費税
const QString kReceived = QStringLiteral("2150"); // 仮受消費税
const QString kSundry = QStringLiteral("9999");   // 諸口
const QString kSales = QStringLiteral("4110");

// Yen to the 1/10000 units of the amount fields. The cast drops decimals, so half a unit is added
// away from zero first; otherwise a product such as 12.3456 * 10000 could land just below 123456
// and lose a unit.
constexpr int64_t yen(double y) { return static_cast<int64_t>(y * 10000 + (y < 0 ? -0.5 : 0.5)); }

// The rules read the global company record, so every test starts from a fresh one holding just the
// three special accounts and version 10.0, and leaves an empty one behind.
class AccTaxCmp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AccInf() = TACCINF();
        AccInf().SYSUSERCODE[saKaribaraiTax] = kPaid;
        AccInf().SYSUSERCODE[saKariukeTax] = kReceived;
        AccInf().SYSUSERCODE[saShokuchi] = kSundry;
        setVersion(10, 0);
    }
    void TearDown() override { AccInf() = TACCINF(); }
    static void setVersion(int major, int minor1)
    {
        AccInf().VER_MAJOR = major;
        AccInf().VER_MINOR1 = minor1;
    }
};

// With TAXKANNI 1 the last digit of a convertible code becomes the business class: 630 with class
// 6 gives 636. With 0 or 2 it goes back to 0, so 113 gives 110 even though class 4 is set. 640 is
// not convertible and stays as it is in both directions.
TEST_F(AccTaxCmp, CodeConversionFollowsTheTaxation)
{
    struct Case { int kanni; int jigyou; int code; int expected; };
    const Case cases[] = {
        {1, 6, 630, 636}, {1, 3, 110, 113}, {1, 6, 310, 316}, {1, 1, 610, 611},
        {1, 6, 636, 636}, {1, 6, 640, 640},
        {0, 6, 636, 630}, {0, 0, 116, 110}, {0, 0, 311, 310}, {0, 0, 615, 610}, {0, 0, 640, 640},
        {0, 0, 110, 110}, {2, 4, 113, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kanni << "/" << c.jigyou << " " << c.code);
        AccInf().TAXKANNI = c.kanni;
        AccInf().TAXJIGYOU = c.jigyou;
        int code = c.code;
        // The argument is passed by reference, hence the copy: the converted code is both returned
        // and written back.
        EXPECT_EQ(fnConvTaxCode(code), c.expected);
        EXPECT_EQ(code, c.expected); // stored as well
    }
}

// Samples from each group of the code table, plus 117 and 0, which are not in it. An unknown code
// returns false but still fills every output: an "Error" category, a blank caption and class 9.
TEST_F(AccTaxCmp, CodeTable)
{
    struct Case { int code; const char* category; const char* caption; int cls; int uh; int dc; bool known; };
    const Case cases[] = {
        {110, "売上", "課税売上", 1, 1, 3, true},
        {114, "売上", "第４種課税売上", 2, 1, 3, true},
        {140, "売上", "非課税売上（有価証券）", 0, 0, 3, true},
        {250, "貸倒回収", "非課税売上（輸出等）", 0, 0, 3, true},
        {316, "返還", "第６種課税返還", 2, 1, 1, true},
        {410, "貸倒", "課税売上", 0, 1, 1, true},
        {533, "仕入", "非課税売上対調整（棚卸）", 0, 2, 1, true},
        {552, "仕入", "共通売上対応特定課税仕入", 0, 2, 1, true},
        {583, "仕入", "非課売上対応特定仕入返還", 0, 2, 3, true},
        {630, "仮受", "返還", 1, 0, 1, true},
        {725, "仮払", "共通売上対応課税輸入(国)", 0, 0, 1, true},
        {733, "仮払", "非課売上対応調整（棚卸）", 0, 0, 1, true},
        {776, "仮払", "非課売対課税輸入返還(国)", 0, 0, 3, true},
        {810, "課税対象外", "課税対象外・不課税", 0, 0, 0, true},
        {117, "Error               ", " ", 9, 0, 0, false},
        {0, "Error               ", " ", 9, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        QString category, caption;
        // -1 is not an expected value anywhere in the table, so an output the function leaves
        // unset fails the test.
        int cls = -1, uh = -1, dc = -1;
        EXPECT_EQ(fnGetTaxCodeInfo(c.code, category, caption, cls, uh, dc), c.known);
        EXPECT_EQ(category, QString::fromUtf8(c.category));
        if (c.known) {
            // Captions of known codes are padded to 24 bytes in code page 932, where a full-width
            // character takes two bytes. The padding is trimmed before the text is compared.
            EXPECT_EQ(Cp932::ByteLength(caption), 24);
            EXPECT_EQ(caption.trimmed(), QString::fromUtf8(c.caption));
        } else {
            EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        }
        EXPECT_EQ(cls, c.cls);
        EXPECT_EQ(uh, c.uh);
        EXPECT_EQ(dc, c.dc);
    }
    QString category, caption;
    int cls, uh, dc;
    ASSERT_TRUE(fnGetTaxCodeInfo(910, category, caption, cls, uh, dc));
    // Compared untrimmed, because trimming would also remove the full-width blanks. Ten full-width
    // characters make 20 bytes, and four plain spaces fill up to 24.
    EXPECT_EQ(caption, QStringLiteral("区分未定　　　　　　    ")); // six full-width blanks, then padded
}

// Ties tax accounts and code ranges together in both directions: the paid account needs a 700 code
// and a 700 code needs the paid account, and likewise for the received account and 600. Being in
// the range is not enough: 740, 600 and 617 are refused.
TEST_F(AccTaxCmp, ProvisionalTaxAccounts)
{
    const QString paidOnly = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
    const QString paidAccount = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
    const QString receivedOnly = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
    const QString receivedAccount = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
    const QString general = QStringLiteral("注意：原則課税が選択されています。");
    const QString simplified = QStringLiteral("注意：簡易課税が選択されています。");
    // Put into the message before each call to show whether it was written. An accepted tax
    // account clears it, while an ordinary account with an ordinary code leaves it alone.
    const QString untouched = QStringLiteral("前のメッセージ");
    // ok and message are independent: 613 under general taxation and 630 under simplified taxation
    // are accepted but carry a warning, so a caller cannot take a non-empty message as a refusal.
    struct Case { int kanni; QString account; int code; bool ok; QString message; };
    const Case cases[] = {
        {0, kPaid, 711, true, QString()},
        {0, kPaid, 726, true, QString()},
        {0, kPaid, 910, true, QString()},
        {0, kPaid, 740, false, paidOnly},
        {0, kPaid, 110, false, paidOnly},
        {0, kSales, 711, false, paidAccount},
        {0, kReceived, 711, false, paidAccount},
        {0, kReceived, 610, true, QString()},
        {0, kReceived, 620, true, QString()},
        {1, kReceived, 620, true, QString()},
        {0, kReceived, 613, true, general},
        {1, kReceived, 613, true, QString()},
        {1, kReceived, 630, true, simplified},
        {0, kReceived, 600, false, receivedOnly},
        {0, kReceived, 617, false, receivedOnly},
        {1, kReceived, 600, false, receivedOnly},
        {1, kReceived, 617, false, receivedOnly},
        {0, kReceived, 110, false, receivedOnly},
        {0, kSales, 610, false, receivedAccount},
        {0, kSales, 110, true, untouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kanni << " " << qPrintable(c.account) << " " << c.code);
        AccInf().TAXKANNI = c.kanni;
        QString message = untouched;
        EXPECT_EQ(fnCheckKariZeiTaxCode(message, c.account, c.code), c.ok);
        EXPECT_EQ(message, c.message);
    }
}

// Both checks correct as well as refuse: a code that is not allowed is replaced by 810 in the
// caller's variable, while an allowed 910 is kept. An ordinary account such as the sales account
// may keep 110.
TEST_F(AccTaxCmp, OtherSideAndSundryAccountTakeOnlyOutsideCodes)
{
    struct Case { QString account; int code; bool ok; int after; };
    const Case aite[] = {{kPaid, 110, false, 810}, {kReceived, 511, false, 810}, {kPaid, 910, true, 910},
                         {kReceived, 810, true, 810}, {kSales, 110, true, 110}};
    for (const Case& c : aite) {
        SCOPED_TRACE(c.code);
        QString message;
        int code = c.code;
        EXPECT_EQ(fnCheckKariZeiAiteTaxCode(message, c.account, code), c.ok);
        EXPECT_EQ(code, c.after);
        EXPECT_EQ(message.isEmpty(), c.ok);
    }
    const Case sundry[] = {{kSundry, 110, false, 810}, {kSundry, 910, true, 910}, {kSales, 110, true, 110}};
    for (const Case& c : sundry) {
        SCOPED_TRACE(c.code);
        QString message;
        int code = c.code;
        EXPECT_EQ(fnCheckSyokutiTaxCode(message, c.account, code), c.ok);
        EXPECT_EQ(code, c.after);
        EXPECT_EQ(message, c.ok ? QString() : QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。"));
    }
}

// The six codes 551 to 553 and 581 to 583 are tested together with their direct neighbours. They
// are valid from 2015/10/01 and not with rate number 2, which stands for 5%; the ordinary purchase
// code 511 passes under both conditions.
TEST_F(AccTaxCmp, SpecifiedPurchaseCodes)
{
    for (int code : {551, 552, 553, 581, 582, 583})
        EXPECT_TRUE(fnIsTokuteiSiireCode(code)) << code;
    for (int code : {550, 554, 511, 580, 584})
        EXPECT_FALSE(fnIsTokuteiSiireCode(code)) << code;

    const QString dateMessage = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[2015/10/01]より前の取引を登録できません。");
    const QString rateMessage = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[5%]は使用できません。");
    struct Case { int code; int rateNo; QDate date; bool ok; QString message; };
    // The first two cases stand on either side of the limit: 30 September is refused and 1 October
    // accepted.
    const Case cases[] = {
        {551, 0, QDate(2015, 9, 30), false, dateMessage},
        {551, 0, QDate(2015, 10, 1), true, QString()},
        {582, 2, QDate(2015, 10, 1), false, rateMessage},
        {583, 2, QDate(2015, 9, 30), false, rateMessage}, // both fail: the rate's message stays
        {511, 2, QDate(2015, 9, 30), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << qPrintable(c.date.toString(Qt::ISODate)));
        QString message;
        int code = c.code;
        EXPECT_EQ(fnCheckTokuteiSiireTaxCode(message, code, c.rateNo, c.date), c.ok);
        EXPECT_EQ(message, c.message);
    }
    // The date is written as the operator reads dates: with the era when so set.
    SystemDef().WarekiDisplay = 1;
    // The era table has to be filled for the limit date to appear as H27/10/01.
    InitGengoTable();
    QString message;
    int code = 551;
    EXPECT_FALSE(fnCheckTokuteiSiireTaxCode(message, code, 0, QDate(2015, 9, 30)));
    // Reset here because TearDown restores only the company record; otherwise later tests would
    // see era dates. The check above is not fatal, so a failure still reaches these lines.
    SystemDef().WarekiDisplay = 0;
    GengoTable().clear();
    EXPECT_TRUE(message.contains(QStringLiteral("では[H27/10/01]より前の取引を登録できません。"))) << qPrintable(message);
}

// Rate number 0 means the rate in force on the date, while 1 and 2 ask for the older 3% and 5%. On
// 1997/3/31 number 2 still gives 3%, as 5% had not begun. The 8% rate also depends on the program
// version: for 2014/4/1 version 6.0 answers 5% and version 6.1 answers 8%.
TEST_F(AccTaxCmp, RatesAndRateNumbers)
{
    struct Rate { int major; int minor; int no; QDate date; int64_t percent; };
    const Rate rates[] = {
        {10, 0, 0, QDate(1997, 3, 31), 3}, {10, 0, 2, QDate(1997, 3, 31), 3},
        {10, 0, 0, QDate(1997, 4, 1), 5}, {10, 0, 1, QDate(1997, 4, 1), 3},
        {6, 0, 0, QDate(2014, 4, 1), 5}, {6, 1, 0, QDate(2014, 4, 1), 8},
        {6, 1, 0, QDate(2014, 3, 31), 5}, {7, 0, 1, QDate(2014, 4, 1), 3}, {7, 0, 2, QDate(2014, 4, 1), 5},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(testing::Message() << r.major << "." << r.minor << " no " << r.no << " "
                                        << qPrintable(r.date.toString(Qt::ISODate)));
        setVersion(r.major, r.minor);
        // Rates use the same 1/10000 units as amounts, so 8% is 80000.
        EXPECT_EQ(fnGetTaxRate(r.no, r.date), r.percent * 10000);
    }
    // A rate number that makes no sense for the date falls back to 0: 2 is dropped in 2013, when
    // 5% is still the current rate, and 5 is not a rate number at all. These calls run with
    // version 7.0, left over from the loop above.
    struct No { int no; QDate date; int expected; };
    const No numbers[] = {
        {2, QDate(2013, 12, 31), 0}, {1, QDate(2013, 12, 31), 1}, {0, QDate(2013, 12, 31), 0},
        {2, QDate(2014, 4, 1), 2}, {1, QDate(2014, 4, 1), 1}, {5, QDate(2014, 4, 1), 0}, {0, QDate(2020, 1, 1), 0},
    };
    for (const No& n : numbers)
        EXPECT_EQ(fnCheckZeirituNo(n.no, n.date), n.expected) << n.no << " " << qPrintable(n.date.toString(Qt::ISODate));
}

// Mode 0 cuts towards zero, 1 rounds halves away from zero, and 2 moves any remainder away from
// zero. So -12.3456 gives -12, -12 and -13, and a whole amount is unchanged even in mode 2. The
// undefined mode 7 gives 13 for 12.5, so it does not cut.
TEST_F(AccTaxCmp, RoundingToWholeYen)
{
    struct Case { int mode; double amount; double expected; };
    const Case cases[] = {
        {0, 12.3456, 12}, {1, 12.3456, 12}, {2, 12.3456, 13},
        {1, 12.5, 13}, {0, 12.5, 12}, {2, 12.5, 13},
        {1, -12.5, -13}, {2, -12.5, -13}, {0, -12.5, -12}, {0, -12.3456, -12}, {1, -12.3456, -12}, {2, -12.3456, -13},
        {2, 12, 12}, {2, -12, -12}, {7, 12.5, 13}, {1, 0.4999, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnZeiHasuuSyori(c.mode, yen(c.amount)), yen(c.expected)) << c.mode << " " << c.amount;
}

// Builds an entry with the sales account on the credit side R. autCalcu 1 computes the tax and 0
// keeps the one entered by hand; taxCalcu is 0 for tax included, 1 for tax added and 2 for no tax.
// The date has 8% in force and is the first on which the specified purchase codes are accepted.
TSWKREC entry(int64_t amount, int debitCode, int creditCode, int autCalcu, int taxCalcu)
{
    TSWKREC line;
    line.HIZUKE = QDateTime(QDate(2015, 10, 1), QTime(0, 0));
    line.KINGAKU = amount;
    line.AUTCALCU = autCalcu;
    line.TAXCALCU = taxCalcu;
    line.L.USERCODE = QStringLiteral("1110");
    line.L.TAXCODE = debitCode;
    line.R.USERCODE = kSales;
    line.R.TAXCODE = creditCode;
    return line;
}

TEST_F(AccTaxCmp, EntryTax)
{
    // Different modes for sales and purchases show which one was applied: sales tax is cut,
    // purchase tax is rounded up.
    AccInf().TAXU_HASUU = 0;
    AccInf().TAXH_HASUU = 2;
    // Expected values are in yen and percent and are scaled by yen() when compared, which works
    // for RIT too because rates share the units of amounts.
    struct Case {
        const char* name;
        TSWKREC line;
        double nukR, zeiR, ritR;   // credit side (sales code)
        double nukL, zeiL, ritL;   // debit side
        double zeigaku;
        int taxCalcu;
    };
    // The tax of 79 differs on purpose from the 80 that would be computed: the net of 1001 proves
    // that the hand-entered tax was subtracted from 1080.
    TSWKREC handIncluded = entry(yen(1080), 810, 110, 0, 0);
    handIncluded.ZEIGAKU = yen(79);
    // The tax is added to the credit side, 1000 + 80 = 1080. The debit side has no tax of its own,
    // so its net is raised to 1080 and both sides balance.
    TSWKREC handAdded = entry(yen(1000), 810, 110, 0, 1);
    handAdded.ZEIGAKU = yen(80);
    TSWKREC provisional = entry(yen(80), 810, 610, 1, 0);
    provisional.R.USERCODE = kReceived;
    // The 0.9 yen is dropped before the tax is taken out: 1080 * 8 / 108 = 80, which leaves 1000.
    TSWKREC oddYen = entry(yen(1080.9), 810, 110, 1, 0);
    TSWKREC purchaseAdded = entry(yen(999), 511, 810, 1, 1); // 79.92 rounded up on the purchase side
    const Case cases[] = {
        {"tax included, automatic", entry(yen(1080), 810, 110, 1, 0), 1000, 80, 8, 1080, 0, 0, 80, 0},
        {"tax included, by hand", handIncluded, 1001, 79, 8, 1080, 0, 0, 79, 0},
        {"tax added, by hand: the smaller gross takes the other's", handAdded, 1000, 80, 8, 1080, 0, 0, 80, 1},
        {"tax added, automatic", entry(yen(1000), 810, 110, 1, 1), 1000, 80, 8, 1080, 0, 0, 80, 1},
        {"no tax", entry(yen(1000), 810, 110, 1, 2), 1000, 0, 8, 1000, 0, 0, 0, 2},
        {"specified purchase: no tax even when automatic", entry(yen(1000), 551, 810, 1, 0), 1000, 0, 0, 1000, 0, 8, 0, 2},
        {"provisional tax account keeps the rate", provisional, 80, 0, 8, 80, 0, 0, 0, 0},
        {"amount cut to whole yen first", oddYen, 1000, 80, 8, 1080, 0, 0, 80, 0},
        {"unknown code takes the whole amount as net", entry(yen(1000), 810, 999, 1, 0), 1000, 0, 0, 1000, 0, 0, 0, 0},
        {"purchase side rounds by its own mode", purchaseAdded, 1079, 0, 0, 999, 80, 8, 80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calculation writes its results into the entry, and may even change TAXCALCU: the
        // specified purchase goes in with 0 and comes out with 2.
        TSWKREC line = c.line;
        ASSERT_TRUE(fnCalcSiwakeTax(line));
        EXPECT_EQ(line.R.NUK, yen(c.nukR));
        EXPECT_EQ(line.R.ZEI, yen(c.zeiR));
        EXPECT_EQ(line.R.RIT, yen(c.ritR));
        EXPECT_EQ(line.L.NUK, yen(c.nukL));
        EXPECT_EQ(line.L.ZEI, yen(c.zeiL));
        EXPECT_EQ(line.L.RIT, yen(c.ritL));
        EXPECT_EQ(line.ZEIGAKU, yen(c.zeigaku));
        EXPECT_EQ(line.TAXCALCU, c.taxCalcu);
    }
}

TEST_F(AccTaxCmp, AnAmountBeyondRangeIsShownAndRefused)
{
    MessageRecorder messages;
    // The largest whole-yen amount that fits in 64 bits, so cutting to whole yen does not alter
    // it. Adding 8% on top goes beyond the range, and the call must show a message and return
    // false.
    TSWKREC line = entry(INT64_MAX / 10000 * 10000, 810, 110, 1, 1);
    EXPECT_FALSE(fnCalcSiwakeTax(line));
    EXPECT_TRUE(messages.contains(QStringLiteral("仕訳の消費税額が計算できません。")));
}

} // namespace
