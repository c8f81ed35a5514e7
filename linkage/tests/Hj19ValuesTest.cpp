/*
 * Checks the rows of text that one asset, or a sum for the closing record, produces for the record
 * groups. A test fills AssetValues, make turns it into a THj19Asset, company supplies the fiscal
 * year where a group needs it, and expectRow compares the whole row by position. Amounts are held
 * in units of 1/10000 yen. Positions count from 1 while the lists count from 0, so r.at(33) is
 * position 34.
 */
#include "linkage/Hj19Values.h"

#include <map>

#include <gtest/gtest.h>

#include "linkage/EDataExportError.h"
#include "linkage/THj19Asset.h"
#include "platform/xml/tests/XmlTestUtil.h"
#include "core/TACCINF.h"
#include "linkage/tests/Yen.h"

using enum THj19Column;
using Hj19Values::TMethodKind;

namespace {


// The defaults describe an asset acquired on 2015-04-01, which falls under the new rule, with a
// life of 10 and use in months 1 to 12. Amounts are in 1/10000 yen and syouritu is in 1/10000, so
// 420 means 0.042. The two flags at the end decide whether make sets the optional columns at all.
struct AssetValues
{
    QString kname = QStringLiteral("建物");
    QString meisyou = QStringLiteral("事務所");
    QDate syutodate {2015, 4, 1};
    qint64 str = 1, end = 12, life = 10;
    qint64 syutokin = 0, matumi = 0, syoukinkei = 0, kisokin = 0, futu = 0, wari = 0, zanka = 0;
    qint64 chosei = 0, kaitei = 0, kaiteiInput = 0, syouritu = 0, isinp = 0, t250 = 0, t200 = 0;
    bool teirituColumns = true;
    bool kaiteiColumn = true;
};

THj19Asset make(const AssetValues& v)
{
    THj19Asset a;
    a.SetText(KNAME, v.kname);
    a.SetText(MEISYOU, v.meisyou);
    a.SetDate(SYUTODATE, v.syutodate);
    const std::pair<THj19Column, qint64> numbers[] = {{SYOUKIKANSTR, v.str}, {SYOUKIKANEND, v.end},
        {TAIYOUYY, v.life}, {SYUTOKIN, v.syutokin}, {MATUMISYOUKIN, v.matumi}, {SYOUKINKEI, v.syoukinkei},
        {KISOKIN, v.kisokin}, {FUTUSYOUKIN, v.futu}, {WARISYOUKIN, v.wari}, {ZANKAHOSYOUGAKU, v.zanka},
        {SYUTOKUKAGAKUCHOSEI, v.chosei}, {KAITEISYUTOKUKAGAKU_INPUT, v.kaiteiInput}, {SYOURITU, v.syouritu},
        {ISINPKAITEISYUTOKUKAGAKU, v.isinp}};
    for (const auto& [c, n] : numbers)
        a.SetNumber(c, n);
    // A skipped SetNumber leaves the column missing, which is not the same as a column holding 0:
    // a missing KAITEISYUTOKUKAGAKU raises EHj19MissingColumn when it is read.
    if (v.kaiteiColumn)
        a.SetNumber(KAITEISYUTOKUKAGAKU, v.kaitei);
    if (v.teirituColumns) {
        a.SetNumber(TEIRITU250, v.t250);
        a.SetNumber(TEIRITU200, v.t200);
    }
    return a;
}

// A company with the fiscal year 2019-04-01 to 2020-03-31, entries from its first month.
TACCINF company(QDate kishu = {2019, 4, 1}, QDate kimatu = {2020, 3, 31})
{
    TACCINF acc;
    acc.KISHU = kishu;
    acc.KIMATU = kimatu;
    acc.KAISI = kishu;
    acc.KIKANMONTHS = 11;
    acc.KAISIMONTHS = 0;
    return acc;
}

// Every text of a record: the listed positions (from 1) hold their value, all others are empty.
void expectRow(const QStringList& actual, int count, const std::map<int, QString>& expected)
{
    // The size must match before at() is used below. ASSERT leaves this helper but not the calling
    // test, which goes on after a wrong size.
    ASSERT_EQ(actual.size(), count);
    for (int pos = 1; pos <= count; ++pos) {
        const auto it = expected.find(pos);
        // A position left out of the map has to be empty, so a value that slips into a
        // neighbouring position fails twice: once where it is missing and once where it landed.
        EXPECT_EQ(actual.at(pos - 1), it == expected.end() ? QString() : it->second) << "position " << pos;
    }
}

QString s(const char* utf8) { return QString::fromUtf8(utf8); }

// The names are padded to 16 Shift_JIS bytes: 建物 takes 4 and gets 12 spaces, 事務所 takes 6 and gets
// 10.
const QString kKname16 = s("建物            ");
const QString kMeisyou16 = s("事務所          ");

} // namespace

// New-rule row of group 1. Position 24 is the closing book value plus the year's depreciation,
// 8,000,000 + 420,000 = 8,420,000. The base 10,000,000 x 0.042 gives the 420,000 of position 37,
// and positions 25 to 34, which belong to the old rule, stay empty.
TEST(Hj19Values, TeigakuNewRule)
{
    AssetValues v;
    v.life = 24;
    v.syutokin = yen(10000000);
    v.matumi = yen(8000000);
    v.syoukinkei = yen(420000);
    v.kisokin = yen(10000000);
    v.syouritu = 420;
    v.futu = yen(420000);
    expectRow(Hj19Values::Teigaku(make(v), company()), 61,
              {{1, s("2")}, {2, kKname16}, {4, kMeisyou16}, {5, s("平成")}, {6, s("27")}, {7, s("04")},
               {8, s("01")}, {9, s("平成")}, {10, s("27")}, {11, s("04")}, {12, s("12")}, {13, s("12")},
               {14, s("24")}, {15, s("10000000")}, {17, s("10000000")}, {18, s("8000000")}, {21, s("8000000")},
               {22, s("420000")}, {24, s("8420000")}, {35, s("10000000")}, {36, s("0.042")},
               {37, s("420000")}, {40, s("420000")}, {41, s("420000")}, {48, s("420000")}, {49, s("420000")}});
}

// Old-rule row with half a yen in the cost. Position 15 rounds 1,000,005.5 up to 1,000,006, while
// 10 % (100,000.55) and 5 % (50,000.275) are truncated to 100,000 and 50,000. Position 27 is the
// cost less the 10 %, 900,006. The total of 250,000 is above the 5 % limit, so the ordinary
// positions 27 to 33 are used.
TEST(Hj19Values, TeigakuOldRuleBelowTheLimitWithHalfYen)
{
    AssetValues v;
    v.syutodate = QDate(2005, 6, 15);
    v.syutokin = 10000055000; // 1,000,005.5 yen
    v.matumi = yen(200000);
    v.syoukinkei = yen(50000);
    v.kisokin = yen(300000);
    v.syouritu = 1665;        // 0.1665 -> "0.167"
    v.futu = yen(50000);
    expectRow(Hj19Values::Teigaku(make(v), company()), 61,
              {{1, s("2")}, {2, kKname16}, {4, kMeisyou16}, {5, s("平成")}, {6, s("17")}, {7, s("06")},
               {8, s("15")}, {9, s("平成")}, {10, s("17")}, {11, s("06")}, {12, s("12")}, {13, s("12")},
               {14, s("10")}, {15, s("1000006")}, {17, s("1000006")}, {18, s("200000")}, {21, s("200000")},
               {22, s("50000")}, {24, s("250000")}, {25, s("100000")}, {26, s("50000")}, {27, s("900006")},
               {28, s("0.167")}, {29, s("50000")}, {32, s("(21)+(22)")}, {33, s("50000")}, {41, s("50000")},
               {48, s("50000")}, {49, s("50000")}});
}

// 49,999 + 1 = 50,000 is exactly 5 % of 1,000,000, so the asset is at the limit. The 10 % and 5 %
// amounts are still written, but the ordinary calculation in positions 27 to 33 is left empty and
// the period amount of 1 yen moves to position 34.
TEST(Hj19Values, TeigakuOldRuleAtTheLimit)
{
    AssetValues v;
    v.syutodate = QDate(2000, 1, 10);
    v.syutokin = yen(1000000);
    v.matumi = yen(49999);
    v.syoukinkei = yen(1);
    const QStringList r = Hj19Values::Teigaku(make(v), company());
    EXPECT_EQ(r.at(24), s("100000"));
    EXPECT_EQ(r.at(25), s("50000"));
    for (int pos = 27; pos <= 33; ++pos)
        EXPECT_EQ(r.at(pos - 1), QString()) << "position " << pos;
    EXPECT_EQ(r.at(33), s("1"));
}

struct LimitCase { const char* name; QDate kishu, kimatu; qint64 matumi, syoukinkei; bool atLimit; };
// The limit of 5 % of 1,000,000 is 50,000: 49,999 + 1 meets it and 49,999 + 2 does not. The last
// two rows have the same tiny amounts and differ by one day in the fiscal year, which shows that
// the limit applies to years starting on or after 2007-04-01, not to a year that merely ends after
// that day.
const LimitCase kLimitCases[] = {
    {"5 % equals the depreciated total", {2019, 4, 1}, {2020, 3, 31}, yen(49999), yen(1), true},
    {"one yen more is below", {2019, 4, 1}, {2020, 3, 31}, yen(49999), yen(2), false},
    {"fiscal year before the reform", {2006, 4, 1}, {2007, 3, 31}, yen(1), yen(1), false},
    {"fiscal year starting the day before", {2007, 3, 31}, {2008, 3, 30}, yen(1), yen(1), false},
    {"fiscal year starting on the reform", {2007, 4, 1}, {2008, 3, 31}, yen(1), yen(1), true},
};

TEST(Hj19Values, AtTheLimitRule)
{
    for (const auto& c : kLimitCases) {
        SCOPED_TRACE(c.name);
        AssetValues v;
        v.syutodate = QDate(2000, 1, 10);
        v.syutokin = yen(1000000);
        v.matumi = c.matumi;
        v.syoukinkei = c.syoukinkei;
        const THj19Asset a = make(v);
        const TACCINF acc = company(c.kishu, c.kimatu);
        EXPECT_EQ(Hj19Values::AtLimit(a, acc), c.atLimit);
        // Group 1 writes the period amount at the limit in _2400, below it in _2320.
        const QStringList r = Hj19Values::Teigaku(a, acc);
        // The two checks belong together: the amount has to be in one of positions 33 and 34 and
        // the other has to be empty, or it would be reported twice or not at all.
        EXPECT_EQ(r.at(33).isEmpty(), !c.atLimit);
        EXPECT_EQ(r.at(32).isEmpty(), c.atLimit);
    }
}

// One day decides the rule: 2007-03-31 is old and 2007-04-01 is new. Under the old rule the cost
// of 100,000 yields 10,000 (10 %) in group 1 and 5,000 (5 %) in group 2, and the new-rule
// positions are empty; a day later the two sets change places.
TEST(Hj19Values, ReformDayBoundary)
{
    AssetValues v;
    v.syutokin = yen(100000);
    v.kisokin = yen(100000);
    v.syoukinkei = yen(10000);
    v.syutodate = QDate(2007, 3, 31);
    EXPECT_FALSE(Hj19Values::NewRule(make(v)));
    QStringList g1 = Hj19Values::Teigaku(make(v), company());
    QStringList g2 = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(g1.at(24), s("10000"));  // _1700 old rule
    EXPECT_EQ(g1.at(34), QString());   // _2500 new rule
    EXPECT_EQ(g2.at(28), s("5000"));   // _1900 old rule
    EXPECT_EQ(g2.at(40), QString());   // _2700 new rule

    v.syutodate = QDate(2007, 4, 1);
    EXPECT_TRUE(Hj19Values::NewRule(make(v)));
    g1 = Hj19Values::Teigaku(make(v), company());
    g2 = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(g1.at(24), QString());
    EXPECT_EQ(g1.at(34), s("100000"));
    EXPECT_EQ(g2.at(28), QString());
    EXPECT_EQ(g2.at(40), s("0.04448")); // acquired before 2012-04-01: the 250 % table
}

// A zero amount becomes an empty text, but a period amount of zero is written as 0. The listed
// positions keep the two kinds apart for groups 1 and 2, so exchanging the two formatters in
// Hj19Values shows up here.
TEST(Hj19Values, ZeroAmountsAreEmptyExceptPeriodAmounts)
{
    AssetValues v; // every amount 0, new rule
    const QStringList g1 = Hj19Values::Teigaku(make(v), company());
    for (int pos : {15, 17, 18, 21, 22, 24, 35, 37, 39})
        EXPECT_EQ(g1.at(pos - 1), QString()) << "position " << pos;
    for (int pos : {40, 41, 48, 49})
        EXPECT_EQ(g1.at(pos - 1), s("0")) << "position " << pos;
    EXPECT_EQ(g1.at(35), s("0.000")); // a rate is not an amount
    const QStringList g2 = Hj19Values::Teiritu(make(v), company());
    for (int pos : {48, 49, 56, 57})
        EXPECT_EQ(g2.at(pos - 1), s("0")) << "position " << pos;
    for (int pos : {16, 18, 20, 23, 24, 26, 28, 40, 42, 47})
        EXPECT_EQ(g2.at(pos - 1), QString()) << "position " << pos;
}

struct KindCase { const char* name; QDate kimatu; QDate acquired; int t250, t200; TMethodKind kind; };
// The acquisition date gives the default, 200 % from 2012-04-01 and 250 % before it, and the flags
// can override it. T200 wins when both flags are set, and T250 alone selects 250 %. An acquisition
// before 2007-04-01 gives None even with T200 set.
const KindCase kKindCases[] = {
    {"from 2012-04-01: 200 %", {2020, 3, 31}, {2012, 4, 1}, 0, 0, TMethodKind::Rate200},
    {"from 2012-04-01 with T250: 250 %", {2020, 3, 31}, {2012, 4, 1}, 1, 0, TMethodKind::Rate250},
    {"from 2012-04-01 with T250 and T200: 200 %", {2020, 3, 31}, {2012, 4, 1}, 1, 1, TMethodKind::Rate200},
    {"from 2012-04-01 with T200: 200 %", {2020, 3, 31}, {2012, 4, 1}, 0, 1, TMethodKind::Rate200},
    {"until 2012-03-31: 250 %", {2020, 3, 31}, {2012, 3, 31}, 0, 0, TMethodKind::Rate250},
    {"until 2012-03-31 with T200: 200 %", {2020, 3, 31}, {2012, 3, 31}, 0, 1, TMethodKind::Rate200},
    {"until 2012-03-31 with T250: 250 %", {2020, 3, 31}, {2007, 4, 1}, 1, 0, TMethodKind::Rate250},
    {"before the reform: none", {2020, 3, 31}, {2007, 3, 31}, 0, 1, TMethodKind::None},
    {"fiscal year before the reform: none", {2007, 3, 31}, {2007, 3, 1}, 0, 1, TMethodKind::None},
};

TEST(Hj19Values, MethodKindMatrix)
{
    for (const auto& c : kKindCases) {
        SCOPED_TRACE(c.name);
        AssetValues v;
        v.syutodate = c.acquired;
        v.t250 = c.t250;
        v.t200 = c.t200;
        EXPECT_EQ(Hj19Values::MethodKind(make(v), company({2019, 4, 1}, c.kimatu)), c.kind);
    }
    AssetValues v;
    // None has no table of its own; the lookup falls to the 250 % table, whose guarantee rate at
    // life 10 is 4448, against 6552 in the 200 % table.
    EXPECT_EQ(Hj19Values::RateEntry(make(v), TMethodKind::None).Guarantee, 4448);
    EXPECT_EQ(Hj19Values::RateEntry(make(v), TMethodKind::Rate250).Guarantee, 4448);
    EXPECT_EQ(Hj19Values::RateEntry(make(v), TMethodKind::Rate200).Guarantee, 6552);
}

// Declining balance, new rule, 200 % table at life 10 (R 0.250, G 0.06552).
AssetValues teirituNew()
{
    AssetValues v;
    v.syutokin = yen(1000000);
    v.kisokin = yen(400000);
    v.syouritu = 2000;
    v.matumi = yen(320000);
    v.syoukinkei = yen(80000);
    v.futu = yen(80000);
    // The two revised values differ on purpose, 650,000 and 640,000, so a test can tell which
    // column ended up in position 43.
    v.kaitei = yen(650000);
    v.kaiteiInput = yen(640000);
    return v;
}

// Position 42 shows the guarantee amount A and position 40 the unadjusted amount B. As A does not
// exceed B, positions 43 to 45 stay empty and the period amount of 80,000 stands in position 48.
TEST(Hj19Values, TeirituNewRuleGuaranteeBelowUnadjusted)
{
    // A = 1,000,000 x 0.06552 = 65,520 < B = 400,000 x 0.200 = 80,000.
    expectRow(Hj19Values::Teiritu(make(teirituNew()), company()), 69,
              {{1, s("2")}, {2, kKname16}, {4, kMeisyou16}, {5, s("平成")}, {6, s("27")}, {7, s("04")},
               {8, s("01")}, {9, s("0")}, {10, s("平成")}, {11, s("27")}, {12, s("04")}, {13, s("12")},
               {14, s("12")}, {15, s("10")}, {16, s("1000000")}, {18, s("1000000")}, {20, s("320000")},
               {23, s("320000")}, {24, s("80000")}, {26, s("400000")}, {28, s("400000")}, {38, s("0.200")},
               {40, s("80000")}, {41, s("0.06552")}, {42, s("65520")}, {48, s("80000")}, {49, s("80000")},
               {56, s("80000")}, {57, s("80000")}});
}

// Once A exceeds B, positions 43 to 45 are filled with the revised acquisition value, the revised
// rate and the period amount. The flag ISINPKAITEISYUTOKUKAGAKU picks the source of the first:
// KAITEISYUTOKUKAGAKU at 0, the _INPUT column at 1.
TEST(Hj19Values, TeirituGuaranteeAboveUnadjusted)
{
    AssetValues v = teirituNew();
    v.kisokin = yen(300000); // B = 60,000 < A = 65,520
    v.futu = yen(65520);
    QStringList r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(42), s("650000"));
    EXPECT_EQ(r.at(43), s("0.250"));
    EXPECT_EQ(r.at(44), s("65520"));
    v.isinp = 1;
    r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(42), s("640000"));
}

// The comparison is strict, and without an adjustment it uses A before rounding to yen. 327,600 x
// 0.200 = 65,520 equals A, so the revised positions stay empty; one yen more cost lifts A by
// 0.06552 yen, which is enough to fill them although the printed texts are the same.
TEST(Hj19Values, TeirituGuaranteeEqualOrAboveOnlyBeforeRounding)
{
    AssetValues v = teirituNew();
    v.kisokin = yen(327600); // B = 65,520 = A
    QStringList r = Hj19Values::Teiritu(make(v), company());
    for (int pos : {43, 44, 45})
        EXPECT_EQ(r.at(pos - 1), QString()) << "position " << pos;
    EXPECT_EQ(r.at(39), s("65520"));
    EXPECT_EQ(r.at(41), s("65520"));

    // A = 1,000,001 x 0.06552 = 65,520.06552: above B although both show 65,520.
    v.syutokin = yen(1000001);
    r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(41), s("65520"));
    EXPECT_EQ(r.at(42), s("650000"));
}

// With T200 set, A is based on the adjusted value and not on the full cost, and position 19 shows
// the difference, 1,000,000 - 900,001 = 99,999. With T250 set the adjustment is ignored: position
// 9 becomes 1, position 19 is empty and A is 1,000,000 x 0.04448 = 44,480.
TEST(Hj19Values, TeirituAdjustedAcquisitionValue)
{
    AssetValues v = teirituNew();
    v.t200 = 1;
    v.chosei = yen(900001); // A = T(900,001 x 0.06552) = T(58,968.06552) = 58,968
    const QStringList r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(18), s("99999")); // _0910
    EXPECT_EQ(r.at(40), s("0.06552"));
    EXPECT_EQ(r.at(41), s("58968"));

    v.t200 = 0;
    v.t250 = 1; // 250 % table: G 0.04448, A = 44,480
    const QStringList r250 = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r250.at(8), s("1"));
    EXPECT_EQ(r250.at(18), QString());
    EXPECT_EQ(r250.at(40), s("0.04448"));
    EXPECT_EQ(r250.at(41), s("44480"));
}

TEST(Hj19Values, TeirituAdjustedGuaranteeComparedAfterTruncation)
{
    // 200 % table at life 3: R 1.000, G 0.11089. A = T(14,573 x 0.11089) = T(1,615.99997):
    // 1,616.0000 in 1/10000-yen units, so A = 1,616 > B = 3,231 x 0.500 = 1,615.5.
    AssetValues v = teirituNew();
    v.life = 3;
    v.t200 = 1;
    v.chosei = yen(14573);
    // 3,231 yen puts B at 1,615.5, between the two possible results for A. If A were cut to 1,615
    // it would be below B and positions 43 to 45 would be empty, so this row depends on rounding
    // to 1/10000 yen before the truncation.
    v.kisokin = yen(3231);
    v.syouritu = 5000;
    const QStringList r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(40), s("0.11089")); // _2700
    EXPECT_EQ(r.at(41), s("1616"));    // _2800
    EXPECT_EQ(r.at(42), s("650000"));  // _2900
    EXPECT_EQ(r.at(43), s("1.000"));   // _3000
    EXPECT_EQ(r.at(44), s("80000"));   // _3100
}

// Missing TEIRITU250 and TEIRITU200 columns count as flags that are not set and raise no error, so
// the acquisition date alone chooses the table.
TEST(Hj19Values, TeirituWithoutRateColumns)
{
    AssetValues v = teirituNew();
    v.teirituColumns = false;
    const QStringList r = Hj19Values::Teiritu(make(v), company());
    EXPECT_EQ(r.at(8), s("0"));
    EXPECT_EQ(r.at(40), s("0.06552")); // acquired 2015: 200 % as the rule is written
}

// Old-rule row of group 2. 300,000 x 0.206 = 61,800 is the ordinary amount in position 31; the
// extra 8,200 in position 33 brings the sum in position 35 to 70,000. Position 26 is 230,000 +
// 70,000 = 300,000, position 29 is 5 % of the cost, and the new-rule positions from 38 on are
// empty up to the period amounts.
TEST(Hj19Values, TeirituOldRule)
{
    AssetValues v;
    v.syutodate = QDate(2006, 10, 1);
    v.syutokin = yen(1000000);
    v.kisokin = yen(300000);
    v.matumi = yen(230000);
    v.syoukinkei = yen(70000);
    v.syouritu = 2060;
    v.futu = yen(61800);
    v.wari = yen(8200);
    const QStringList r = Hj19Values::Teiritu(make(v), company());
    std::map<int, QString> expected = {{1, s("2")}, {2, kKname16}, {4, kMeisyou16}, {5, s("平成")}, {6, s("18")},
        {7, s("10")}, {8, s("01")}, {9, s("0")}, {10, s("平成")}, {11, s("18")}, {12, s("10")}, {13, s("12")},
        {14, s("12")}, {15, s("10")}, {16, s("1000000")}, {18, s("1000000")}, {20, s("230000")},
        {23, s("230000")}, {24, s("70000")}, {26, s("300000")}, {28, s("300000")}, {29, s("50000")},
        {30, s("0.206")}, {31, s("61800")}, {33, s("8200")}, {34, s("(21)+(22)")}, {35, s("70000")},
        {49, s("70000")}, {56, s("70000")}, {57, s("70000")}};
    expectRow(r, 69, expected);
}

TEST(Hj19Values, UsefulLifeOutsideTheTables)
{
    AssetValues v = teirituNew();
    // One life lies just past the last table row and one is negative, so both ends of the range
    // check are covered before the table is indexed. The error detail names the asset by MEISYOU,
    // not by KNAME.
    for (qint64 life : {101, -1}) {
        v.life = life;
        try {
            Hj19Values::Teiritu(make(v), company());
            FAIL() << "no error for life " << life;
        } catch (const EDataExportError& e) {
            EXPECT_EQ(e.ErrorCode(), 7);
            EXPECT_EQ(e.Detail(), s("資産名:事務所"));
        }
    }
    // Old-rule rows do not use the tables.
    v.syutodate = QDate(2006, 1, 1);
    v.life = 101;
    EXPECT_EQ(Hj19Values::Teiritu(make(v), company()).at(14), s("101"));
}

// The revised-value column is read at the moment it is needed, not up front. With A = 65,520 below
// B = 80,000, or under the old rule, its absence does no harm; once the base drops to 300,000, B
// is 60,000 and the read raises the exception. Reading it earlier would refuse data that can be
// exported.
TEST(Hj19Values, MissingColumnFailsOnlyWhenNeeded)
{
    AssetValues v = teirituNew();
    v.kaiteiColumn = false;
    EXPECT_NO_THROW(Hj19Values::Teiritu(make(v), company())); // A < B: not needed
    v.syutodate = QDate(2006, 1, 1);
    EXPECT_NO_THROW(Hj19Values::Teiritu(make(v), company())); // old rule
    v = teirituNew();
    v.kaiteiColumn = false;
    v.kisokin = yen(300000); // A > B
    try {
        Hj19Values::Teiritu(make(v), company());
        FAIL() << "no error";
    } catch (const EHj19MissingColumn& e) {
        EXPECT_EQ(e.Message(), s("Field 'KAITEISYUTOKUKAGAKU' not found"));
    }
}

// Position 32 is the cost less the residual guarantee, 600,000 - 100,000 = 500,000. Use from month
// 2 to month 12 counts both ends, which makes 11 in position 39.
TEST(Hj19Values, Lease)
{
    AssetValues v;
    v.syutodate = QDate(2019, 5, 1);
    v.life = 5;
    v.str = 2;
    v.syutokin = yen(600000);
    v.zanka = yen(100000);
    v.futu = yen(50000);
    expectRow(Hj19Values::Lease(make(v)), 60,
              {{1, s("1")}, {2, kKname16}, {4, kMeisyou16}, {5, s("令和")}, {6, s("01")}, {7, s("05")},
               {8, s("01")}, {9, s("令和")}, {10, s("01")}, {11, s("05")}, {30, s("600000")}, {31, s("100000")},
               {32, s("500000")}, {38, s("5")}, {39, s("11")}, {40, s("50000")}});
}

// The life is given in months, 3 x 12 = 36, and the months used are 12. 300,000 x 12 / 36 =
// 100,000 agrees with the stored depreciation in positions 11 and 12.
TEST(Hj19Values, Kintou)
{
    AssetValues v;
    v.syutodate = QDate(2019, 4, 30);
    v.life = 3;
    v.kisokin = yen(300000);
    v.syoukinkei = yen(100000);
    expectRow(Hj19Values::Kintou(make(v)), 17,
              {{1, s("1")}, {2, kKname16}, {4, kMeisyou16}, {5, s("平成")}, {6, s("31")}, {7, s("04")},
               {8, s("300000")}, {9, s("36")}, {10, s("12")}, {11, s("100000")}, {12, s("100000")}});
}

struct PieceCase { const char* name; const char* text; const char* first; const char* second; };
// A name has room for two pieces of 16 bytes; one that needs three leaves both fields empty
// instead of losing its end. The count of pieces decides, not the length: the 32-byte name splits
// into 15 + 16 + 1 bytes because a double-byte character may not be cut at byte 16.
const PieceCase kPieceCases[] = {
    {"up to 16 bytes", "器具備品", "器具備品", ""},
    {"exactly 16 bytes", "一二三四五六七八", "一二三四五六七八", ""},
    {"two pieces", "一二三四五六七八九十", "一二三四五六七八", "九十"},
    {"32 bytes cutting into three", "aあいうえおかきくけこさしすせそb", "", ""},
    {"33 bytes", "aあいうえおかきくけこさしすせそた", "", ""},
    {"empty", "", "", ""},
};

TEST(Hj19Values, ShougakuNamePieces)
{
    for (const auto& c : kPieceCases) {
        SCOPED_TRACE(c.name);
        AssetValues v;
        v.kname = s(c.text);
        v.meisyou = s(c.text);
        v.syutodate = QDate(2019, 6, 3);
        v.syutokin = yen(250000);
        expectRow(Hj19Values::Shougaku(make(v)), 15,
                  {{1, s(c.first)}, {2, s(c.second)}, {7, s(c.first)}, {8, s(c.second)}, {10, s("令和")},
                   {11, s("01")}, {12, s("06")}, {13, s("250000")}, {15, s("250000")}});
    }
}

// The row takes neither the names nor the date, so an asset with a null date has to pass. 66,666
// is a third of 200,000 with the fraction dropped.
TEST(Hj19Values, Ikkatu)
{
    AssetValues v;
    v.syutodate = QDate();
    v.kisokin = yen(200000);
    v.syoukinkei = yen(66666);
    expectRow(Hj19Values::Ikkatu(make(v)), 15, {{7, s("200000")}, {8, s("12")}, {9, s("66666")}, {10, s("66666")}});
}

struct TokiCase { const char* name; qint64 sum; int mode; const char* total; const char* third; };
// The total is rounded half away from zero whatever the mode; the mode acts on the third.
// 100,000.5 / 3 = 33,333.5 gives 33,333 under mode 0 and 33,334 under modes 1 and 2, while 100,000
// / 3 = 33,333.33 goes up under mode 2 alone. A mode of 5 acts as mode 1. A zero sum empties the
// amounts but keeps the 12 months.
const TokiCase kTokiCases[] = {
    {"100,000.5 with a mode outside 0-2", 1000005000, 5, "100001", "33334"},
    {"300,000 truncated", yen(300000), 0, "300000", "100000"},
    {"100,000 truncated", yen(100000), 0, "100000", "33333"},
    {"100,000 halves away", yen(100000), 1, "100000", "33333"},
    {"100,000 any fraction away", yen(100000), 2, "100000", "33334"},
    {"100,000.5 truncated", 1000005000, 0, "100001", "33333"},
    {"100,000.5 halves away", 1000005000, 1, "100001", "33334"},
    {"100,000.5 any fraction away", 1000005000, 2, "100001", "33334"},
    {"zero", 0, 1, "", ""},
};

TEST(Hj19Values, TokiSumsUnderEachRoundingMode)
{
    for (const auto& c : kTokiCases) {
        SCOPED_TRACE(c.name);
        expectRow(Hj19Values::Toki(c.sum, c.mode), 9,
                  {{1, s(c.total)}, {2, s("12")}, {3, s(c.third)}, {4, s(c.third)}});
    }
}
