// Shift_JIS-exact text, number, field and date routines.
#include <gtest/gtest.h>

#include "core/DateText.h"
#include "core/Gengo.h"
#include "core/NumberUtil.h"
#include "core/SjisText.h"
#include "core/TMojiBunkatu.h"
#include "core/TSystemDef.h"
#include "core/TextFields.h"
#include "platform/text/Cp932.h"

namespace {

// Checks the text, number, field and date helpers against tables of inputs and exact results.
// Widths count bytes of code page 932, where a kanji takes two, so many cases put a cut in the
// middle of a character. Amounts are integers in units of 1/10000. Most tests call free functions
// that depend on their arguments alone; the date tests also depend on the global SystemDef and the
// era table, which their fixture prepares.
struct FixCase { const char* name; QString text; int n; QString expected; };

TEST(SjisText, LeftFixNeverLeavesHalfACharacter)
{
    // "ab漢字" is 1 + 1 + 2 + 2 = 6 bytes. A cut at 5 would keep only the lead byte of 字, so a blank
    // takes its place and the result still fills exactly n bytes, as the loop checks.
    const FixCase cases[] = {
        {"cut on a lead byte", QStringLiteral("ab漢字"), 5, QStringLiteral("ab漢 ")},
        {"cut between characters", QStringLiteral("ab漢字"), 4, QStringLiteral("ab漢")},
        {"padded", QStringLiteral("漢"), 5, QStringLiteral("漢   ")},
        {"only a lead byte fits", QStringLiteral("漢"), 1, QStringLiteral(" ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnLeftFix(c.text, c.n), c.expected);
        EXPECT_EQ(Cp932::ByteLength(fnLeftFix(c.text, c.n)), c.n);
    }
}

// Both functions keep the right end: fnZeroPad cuts 123456 to 23456 and so loses the highest digit
// without any sign. In the last case the leftover trail byte 0xBF would read as a half-width
// katakana if it were not blanked.
TEST(SjisText, RightFixAndZeroPad)
{
    EXPECT_EQ(fnRightFix(QStringLiteral("123"), 5), QStringLiteral("  123"));
    EXPECT_EQ(fnZeroPad(QStringLiteral("123"), 5), QStringLiteral("00123"));
    EXPECT_EQ(fnZeroPad(QStringLiteral("123456"), 5), QStringLiteral("23456"));
    // The cut falls on the trail byte of 漢: the orphan becomes a blank.
    EXPECT_EQ(fnRightFix(QStringLiteral("漢字"), 3), QStringLiteral(" 字"));
}

// The literal is split after \x1F because a hex escape takes in all hex digits that follow, and
// the b would become part of it. Lead byte and control byte become one blank each, so the length
// stays 5.
TEST(SjisText, FixMbcsString)
{
    // A lead byte followed by an ASCII control byte, and a lead byte at the end.
    EXPECT_EQ(fnFixMbcsString(QByteArray("a\x88\x1F" "b\x88", 5)), QByteArray("a  b "));
    const QByteArray kanji = Cp932::FromUnicode(QStringLiteral("漢a"));
    EXPECT_EQ(fnFixMbcsString(kanji), kanji);
    // Positions count from 1: 1 is the lead byte of 漢 and 2 its trail byte.
    EXPECT_TRUE(IsLeadByteAt(kanji, 1));
    EXPECT_FALSE(IsLeadByteAt(kanji, 2)); // the trail byte, though it lies in the lead range
}

TEST(SjisText, ZenUpperCaseTouchesOnlyFullWidthSmallLetters)
{
    // ソ (0x835C) and 表 (0x955C) have trail bytes in 0x81-0x9A's neighbourhood; ｚ→Ｚ.
    EXPECT_EQ(fnZenUpperCase(QStringLiteral("ａｂｚ ソ表ミ亜 abc")), QStringLiteral("ＡＢＺ ソ表ミ亜 abc"));
}

TEST(SjisText, TrimAndSpaces)
{
    EXPECT_EQ(fnAllTrim(QStringLiteral("　 a　b 　")), QStringLiteral("a　b"));
    EXPECT_EQ(fnDelAllSpaces(QStringLiteral("　a b　c ")), QStringLiteral("abc"));
    EXPECT_EQ(fnSpaces(3), QStringLiteral("   "));
    // A count that is too large gives an empty string, not a shortened run of blanks.
    EXPECT_EQ(fnSpaces(511), QString());
    EXPECT_EQ(fnDelCtrlChars(QStringLiteral("a\tb\r\nc")), QStringLiteral("abc"));
}

// Amounts carry four decimals, so 15000 is 1.5. Mode 0 cuts towards zero, mode 1 rounds half away
// from zero (14999 gives 10000), and mode 2 goes away from zero for any remainder (10001 gives
// 20000).
struct HasuuCase { int64_t amount; int mode; int64_t expected; };

struct MapCase
{
    const char* name;
    unsigned flags;
    const char* text;
    const char* expected;
};

TEST(SjisText, MapStringToKatakanaAndHalfWidth)
{
    // With both flags the katakana step has to come first, because hiragana alone have no
    // half-width form: が becomes ガ and then ｶ plus a separate voiced mark, two characters for one.
    const MapCase cases[] = {
        {"hiragana become katakana", LCMAP_KATAKANA, "やまだ たろう", "ヤマダ タロウ"},
        {"iteration marks too", LCMAP_KATAKANA, "ゝゞ", "ヽヾ"},
        {"katakana and kanji stay", LCMAP_KATAKANA, "山田タロウ", "山田タロウ"},
        {"half-width katakana", LCMAP_HALFWIDTH, "ヤマダ", "ﾔﾏﾀﾞ"},
        {"voiced and semi-voiced marks", LCMAP_HALFWIDTH, "ガパヴ", "ｶﾞﾊﾟｳﾞ"},
        {"small ka and ke take the plain letters", LCMAP_HALFWIDTH, "ヵヶ", "ｶｹ"},
        {"letters, digits, signs and the full-width space", LCMAP_HALFWIDTH, "ＡＢｃ１２３（）　－", "ABc123() -"},
        {"long mark and punctuation", LCMAP_HALFWIDTH, "ー。「」、・", "ｰ｡｢｣､･"},
        {"hiragana have no half-width form", LCMAP_HALFWIDTH, "やまだ", "やまだ"},
        {"both: the reading of a name", LCMAP_KATAKANA | LCMAP_HALFWIDTH, "がっこう", "ｶﾞｯｺｳ"},
        {"no flags", 0, "やまだ", "やまだ"},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnMapString(c.flags, QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

TEST(SjisText, MapStringKeepsAtMost256BytesAndWholeCharacters)
{
    // 255 single bytes and a double-byte character: the character would end at byte 257.
    const QString text = QString(255, QLatin1Char('a')) + QStringLiteral("漢");
    EXPECT_EQ(fnMapString(LCMAP_KATAKANA, text), QString(255, QLatin1Char('a')));
    // The limit applies to the result, not the input: 300 full-width characters are 600 bytes, yet
    // 256 half-width ones come back. Cutting the input at 256 bytes would leave only 128.
    EXPECT_EQ(fnMapString(LCMAP_HALFWIDTH, QString(300, QChar(0x30A2))), QString(256, QChar(0xFF71))); // ｱ
}

TEST(NumberUtil, HasuuSyori)
{
    const HasuuCase cases[] = {
        {15000, 0, 10000}, {15000, 1, 20000}, {15000, 2, 20000},
        {-15000, 0, -10000}, {-15000, 1, -20000}, {-15000, 2, -20000},
        {20000, 2, 20000}, {14999, 1, 10000}, {10001, 2, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.amount << " mode " << c.mode);
        EXPECT_EQ(fnHasuuSyori(c.mode, c.amount), c.expected);
    }
}

TEST(NumberUtil, ConversionsAndColours)
{
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral("12.5")), 125000);
    // The smallest amount that can be held: -0.0001 is -1 unit and must not be lost as zero.
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral("-0.0001")), -1);
    EXPECT_EQ(fnStrToCurrDef(QStringLiteral("abc")), 0);
    EXPECT_EQ(fnFormatComma(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(fnFormatComma(-1000), QStringLiteral("-1,000"));
    EXPECT_EQ(fnFormatComma(999), QStringLiteral("999"));
    EXPECT_EQ(fnColorToGray(0), 0);
    EXPECT_EQ(fnColorToGray(0xFFFFFF), 0xFFFFFF);
    // red 255, green 0, blue 1: mean 85.33 -> 85
    EXPECT_EQ(fnColorToGray(0x0100FF), 0x555555);
}

TEST(TextFields, SplitFieldsDropsCommentAndCountsSeparators)
{
    QStringList items;
    EXPECT_EQ(fnSplitFields(QStringLiteral("a,b,c //note"), u',', items), 2);
    EXPECT_EQ(items, (QStringList{"a", "b", "c "}));
    // Nothing is left before the comment, so the list keeps the fields of the previous call; a
    // caller that reuses it must not take them for this line's.
    EXPECT_EQ(fnSplitFields(QStringLiteral("// only a comment"), u',', items), 0);
    EXPECT_EQ(items, (QStringList{"a", "b", "c "})); // left alone
}

TEST(TextFields, DelimitedItemAndNameLine)
{
    // Items count from 1, and an empty one counts too: the third is empty, so x.xml is the fourth.
    EXPECT_EQ(fnGetDelimitedItem(QStringLiteral("1,2,,x.xml"), u',', 4), QStringLiteral("x.xml"));
    EXPECT_EQ(fnGetDelimitedItem(QStringLiteral("1,2"), u',', 3), QString());
    const QString lines = QStringLiteral("DataPath=/a\rDataListRec=3\rData=9");
    // The whole name has to match, or DataPath and DataListRec, which stand earlier, would be
    // found for Data. The result is the full line, name included.
    EXPECT_EQ(fnGetNameLine(lines, QStringLiteral("Data")), QStringLiteral("Data=9"));
    EXPECT_EQ(fnGetNameLine(lines, QStringLiteral("PHandle")), QString());
}

struct TextSplitCase { const char* name; QString text; QStringList items; };

TEST(TMojiBunkatu, Split)
{
    const TextSplitCase cases[] = {
        {"blank ends an item", QStringLiteral("a,b c"), {"a", "b", "c"}},
        {"quoted item keeps its blank", QStringLiteral("\"a b\",c"), {"a b", "c"}},
        {"empty text", QString(), {""}},
        {"separators in a row", QStringLiteral("a,,b,"), {"a", "", "b", ""}},
        {"doubled quote", QStringLiteral("\"x\"\"y\",z"), {"x\"y", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMojiBunkatu m;
        m.Split(c.text);
        EXPECT_EQ(m.Items, c.items);
        EXPECT_EQ(m.Count, c.items.size());
        EXPECT_EQ(m.GetItem(m.Count), QString());
        EXPECT_EQ(m.GetItem(-1), QString());
    }
}

TEST(TMojiBunkatu, SplitByLengthKeepsDoubleByteCharactersWhole)
{
    TMojiBunkatu m;
    // Adding 漢 to "ab" would make 4 bytes, so it starts a new item; 字 does not fit after it
    // either, while 字 and c fill exactly 3.
    m.SplitByLength(QStringLiteral("ab漢字c"), 3); // bytes: a b 漢漢 字字 c
    EXPECT_EQ(m.Items, (QStringList{"ab", "漢", "字c"}));
    m.SplitByLength(QString(), 4);
    EXPECT_EQ(m.Items, QStringList{QString()});
}

TEST(TMojiBunkatu, VersionNumbers)
{
    // Major * 10000 + minor * 100 + last part, so 10.0.0 ranks above 9.5.3, which a comparison as
    // text would reverse. A part that is missing or not a number counts as 0, but four parts make
    // the whole result 0.
    EXPECT_EQ(fnVersionNumber(QStringLiteral("10.0.0")), 100000);
    EXPECT_EQ(fnVersionNumber(QStringLiteral("9.5.3")), 90503);
    EXPECT_EQ(fnVersionNumber(QStringLiteral("10")), 100000);
    EXPECT_EQ(fnVersionNumber(QStringLiteral("10.0.0.1")), 0);
    EXPECT_EQ(fnVersionNumber(QStringLiteral("7.x.1")), 70001);
}

// WarekiDisplay in the global SystemDef switches between western and era dates, so it is reset
// before a test and again after it.
class DateTextTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetSystemDef();
        InitGengoTable();
    }
    void TearDown() override { ResetSystemDef(); }
};

TEST_F(DateTextTest, WesternForm)
{
    const QDate d(2024, 3, 5);
    EXPECT_EQ(fnFormatWareki(QStringLiteral("y/m"), 1, d), QStringLiteral("24/ 3"));
    EXPECT_EQ(fnFormatWareki(QStringLiteral("yyyy/m/d"), 1, d), QStringLiteral("2024/ 3/ 5"));
    EXPECT_EQ(fnFormatWareki(QStringLiteral("yyyy/mm/dd"), 1, d), QStringLiteral("2024/03/05"));
    EXPECT_EQ(fnFormatWarekiKanji(QStringLiteral("yy年m月"), 1, d), QStringLiteral("24年 3月"));
    EXPECT_EQ(fnFormatWarekiKanji(QStringLiteral("yyyy年mm月dd日"), 1, d), QStringLiteral("2024年03月05日"));
    EXPECT_EQ(fnDateToStr(4, QDateTime(d, QTime(13, 7))), QStringLiteral("2024/03/05"));
    EXPECT_EQ(fnDateToStr(0, QDateTime(d, QTime(13, 7))), QStringLiteral("2024/03/05 13:07"));
    EXPECT_EQ(fnDateToStr(4, QDateTime()), QString());
}

// The period column of the data-set list, written for every row of a long catalogue.
TEST_F(DateTextTest, WesternPeriodText)
{
    struct Case { const char* name; QDate from; QDate to; QString text; };
    // A missing date leaves its side empty but keeps the separator.
    const Case cases[] = {
        {"a fiscal year", {2024, 4, 1}, {2025, 3, 31}, QStringLiteral("2024/04/01 ～ 2025/03/31")},
        {"the suite's date 0", {1899, 12, 30}, {1899, 12, 30}, QStringLiteral("1899/12/30 ～ 1899/12/30")},
        {"first and last days Firebird keeps", {1, 1, 1}, {9999, 12, 31}, QStringLiteral("0001/01/01 ～ 9999/12/31")},
        {"no date", QDate(), {2025, 3, 31}, QStringLiteral(" ～ 2025/03/31")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fnDateToWareki(c.from, c.to), c.text);
    }
}

TEST_F(DateTextTest, EraForm)
{
    SystemDef().WarekiDisplay = 1;
    // The first day of 令和, so its year is 1, while the day before is still 平成 31; in the last
    // check each end of the period takes its own era.
    const QDate d(2019, 5, 1);
    EXPECT_EQ(fnFormatWareki(QStringLiteral("yyyy/mm/dd"), 1, d), QStringLiteral("令和 01/05/01"));
    EXPECT_EQ(fnFormatWareki(QStringLiteral("yyyy/mm/dd"), 0, d), QStringLiteral("01/05/01"));
    EXPECT_EQ(fnFormatWareki(QStringLiteral("y/m/d"), 3, d), QStringLiteral("R1/5/1"));
    EXPECT_EQ(fnFormatWareki(QStringLiteral("unknown"), 1, d), QString());
    EXPECT_EQ(fnFormatWarekiKanji(QStringLiteral("yyyy年m月d日"), 1, d), QStringLiteral("令和  1年 5月 1日"));
    EXPECT_EQ(fnDateToWareki(QDate(2019, 4, 30), d), QStringLiteral("H 31/04/30 ～ R 01/05/01"));
}

} // namespace
