#include "linkage/Hj19Format.h"

#include <gtest/gtest.h>

using namespace Hj19Format;

struct AmountCase { const char* name; qint64 units; const char* amount; const char* period; };
const AmountCase kAmountCases[] = {
    {"zero", 0, "", "0"},
    {"below half a yen", 4999, "", "0"},
    {"half a yen rounds up", 5000, "1", "1"},
    {"minus half a yen rounds away", -5000, "-1", "-1"},
    {"minus below half", -4999, "", "0"},
    {"fraction", 123456789, "12346", "12346"},
    {"whole", 1000000000, "100000", "100000"},
    {"no separators", 123456789010000, "12345678901", "12345678901"},
};

TEST(Hj19Format, AmountAndPeriodAmount)
{
    for (const auto& c : kAmountCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Amount(c.units), QString::fromLatin1(c.amount));
        EXPECT_EQ(PeriodAmount(c.units), QString::fromLatin1(c.period));
    }
}

TEST(Hj19Format, TruncationAndRoundingOfProducts)
{
    // T(12345 yen x 0.1) = 1234 yen; T(-12345 yen x 0.1) = -1234 yen (toward zero).
    EXPECT_EQ(TruncYen(123450000, 1, 10), 12340000);
    EXPECT_EQ(TruncYen(-123450000, 1, 10), -12340000);
    // T(1000005.5 yen x 0.05) = T(50000.275) = 50000 yen.
    EXPECT_EQ(TruncYen(10000055000, 5, 100), 500000000);
    // x is computed in units of 1/10000 yen before it is truncated: 14573 yen x 0.11089
    // = 1615.99997 yen is 1616.0000 in those units, so T gives 1616 (not 1615).
    EXPECT_EQ(TruncYen(145730000, 11089, 100000), 16160000);
    EXPECT_EQ(TruncYen(-145730000, 11089, 100000), -16160000);
    // 9999.95 units round to one whole yen before the truncation.
    EXPECT_EQ(TruncYen(199999, 5, 100), 10000);
    // 1234567.8901 yen x 0.06552 = 80888.88815... yen -> 808888882 units (rounded).
    EXPECT_EQ(RoundUnits(12345678901, 6552, 100000), 808888882);
    // Half a unit goes away from zero: 5 units / 10 = 0.5 unit.
    EXPECT_EQ(RoundUnits(5, 1, 10), 1);
    EXPECT_EQ(RoundUnits(-5, 1, 10), -1);
    EXPECT_EQ(RoundUnits(4, 1, 10), 0);
}

// A mode outside 0-2 (a damaged or future setting) rounds halves away from zero, as mode 1.
struct HasuuCase { const char* name; qint64 units; qint64 mode0, mode1, mode2, other; };
const HasuuCase kHasuuCases[] = {
    {"a third", 333333333, 33333, 33333, 33334, 33333},
    {"half", 5000, 0, 1, 1, 1},
    {"just below half", 4999, 0, 0, 1, 0},
    {"minus one and a half", -15000, -1, -2, -2, -2},
    {"whole", 20000, 2, 2, 2, 2},
    {"just above whole", 20001, 2, 2, 3, 2},
};

TEST(Hj19Format, HasuuSyoriModes)
{
    for (const auto& c : kHasuuCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HasuuSyori(0, c.units), c.mode0);
        EXPECT_EQ(HasuuSyori(1, c.units), c.mode1);
        EXPECT_EQ(HasuuSyori(2, c.units), c.mode2);
        for (int mode : {3, 9, -1})
            EXPECT_EQ(HasuuSyori(mode, c.units), c.other) << "mode " << mode;
    }
}

TEST(Hj19Format, FixedDecimals)
{
    EXPECT_EQ(Fixed(625, 4, 3), QStringLiteral("0.063"));  // 0.0625: half away from zero
    EXPECT_EQ(Fixed(-625, 4, 3), QStringLiteral("-0.063"));
    EXPECT_EQ(Fixed(2500, 4, 3), QStringLiteral("0.250"));
    EXPECT_EQ(Fixed(1665, 4, 3), QStringLiteral("0.167"));
    EXPECT_EQ(Fixed(4448, 5, 5), QStringLiteral("0.04448"));
    EXPECT_EQ(Fixed(33400, 5, 3), QStringLiteral("0.334"));
    EXPECT_EQ(Fixed(100000, 5, 3), QStringLiteral("1.000"));
    EXPECT_EQ(Fixed(0, 5, 5), QStringLiteral("0.00000"));
}

TEST(Hj19Format, Fix16CutsAndPadsByShiftJisBytes)
{
    EXPECT_EQ(Fix16(QStringLiteral("建物")), QStringLiteral("建物            "));
    EXPECT_EQ(Fix16(QStringLiteral("ABCDEFGHIJKLMNOPQRST")), QStringLiteral("ABCDEFGHIJKLMNOP"));
    // A double-byte character straddling byte 16 becomes a space.
    EXPECT_EQ(Fix16(QStringLiteral("abcdefghijklmno漢字")), QStringLiteral("abcdefghijklmno "));
    // Ten double-byte characters (20 bytes) keep eight.
    EXPECT_EQ(Fix16(QStringLiteral("一二三四五六七八九十")), QStringLiteral("一二三四五六七八"));
    // Half-width katakana are one byte each.
    EXPECT_EQ(Fix16(QStringLiteral("ｼｬﾘｮｳ")), QStringLiteral("ｼｬﾘｮｳ           "));
    EXPECT_EQ(Fix16(QString()), QString(16, u' '));
    // A character Shift_JIS cannot hold stays itself, for the writer to refuse by name.
    EXPECT_EQ(Fix16(QStringLiteral("𠮷野家")), QStringLiteral("𠮷野家") + QString(11, u' '));
}

TEST(Hj19Format, Pieces16)
{
    EXPECT_TRUE(Pieces16(QString()).isEmpty());
    EXPECT_EQ(Pieces16(QStringLiteral("建物附属設備")), QStringList{QStringLiteral("建物附属設備")});
    EXPECT_EQ(Pieces16(QStringLiteral("一二三四五六七八九十")),
              (QStringList{QStringLiteral("一二三四五六七八"), QStringLiteral("九十")}));
    // "a" and sixteen double-byte characters: the first piece ends a byte early.
    EXPECT_EQ(Pieces16(QStringLiteral("aあいうえおかきくけこさしすせそた")),
              (QStringList{QStringLiteral("aあいうえおかき"), QStringLiteral("くけこさしすせそ"), QStringLiteral("た")}));
    EXPECT_EQ(Pieces16(QStringLiteral("株😀")), QStringList{QStringLiteral("株😀")});
}

struct EraCase { const char* name; QDate date; const char16_t* era; const char* year; };
const EraCase kEraCases[] = {
    {"last Showa day", {1989, 1, 7}, u"昭和", "64"},
    {"first Heisei day", {1989, 1, 8}, u"平成", "01"},
    {"day before the reform", {2007, 3, 31}, u"平成", "19"},
    {"last Heisei day", {2019, 4, 30}, u"平成", "31"},
    {"first Reiwa day", {2019, 5, 1}, u"令和", "01"},
    {"Taisho", {1920, 1, 1}, u"大正", "09"},
};

TEST(Hj19Format, EraParts)
{
    for (const auto& c : kEraCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EraName(c.date), QString::fromUtf16(c.era));
        EXPECT_EQ(EraYear(c.date), QString::fromLatin1(c.year));
    }
    EXPECT_EQ(TwoDigits(4), QStringLiteral("04"));
    EXPECT_EQ(TwoDigits(12), QStringLiteral("12"));
}
