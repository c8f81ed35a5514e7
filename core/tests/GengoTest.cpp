/*
 * Checks the conversion of dates to Japanese era years and the month arithmetic for accounting
 * periods that end on a closing day. DateToWareki reads the table that GengoTable() hands out,
 * which is shared by the whole process: the fixture fills it with InitGengoTable and empties it
 * again, while the tests without the fixture set their own rows and clear them. The period
 * functions are called with plain numbers and dates and need no table set up. Most tests run a
 * list of named cases, and SCOPED_TRACE tells which one failed.
 */
#include "core/Gengo.h"

#include <gtest/gtest.h>

namespace {

// Clearing the table afterwards keeps the built-in rows out of tests that expect an empty table or
// one of their own.
class GengoTableTest : public ::testing::Test
{
protected:
    void SetUp() override { InitGengoTable(); }
    void TearDown() override { GengoTable().clear(); }
};

struct EraCase { const char* name; QDate date; const char* era; const char* letter; int year; };

// The start year counts as year 1, so the era year is the date's year less the start year plus 1:
// 2019 - 1989 + 1 = 31 for the last Heisei day. The era changes on the exact day, not at New Year,
// so 1989 is both Showa 64 and Heisei 1.
const EraCase kEraCases[] = {
    {"last Heisei day", {2019, 4, 30}, "平成", "H", 31},
    {"first Reiwa day", {2019, 5, 1}, "令和", "R", 1},
    {"second Reiwa year", {2020, 1, 1}, "令和", "R", 2},
    {"last Showa day", {1989, 1, 7}, "昭和", "S", 64},
    {"first Heisei day", {1989, 1, 8}, "平成", "H", 1},
    {"first Showa day", {1926, 12, 25}, "昭和", "S", 1},
    {"last Taisho day", {1926, 12, 24}, "大正", "T", 15},
    {"first Taisho day", {1912, 7, 30}, "大正", "T", 1},
    {"last Meiji day", {1912, 7, 29}, "明治", "M", 45},
    {"first day after day zero", {1899, 12, 31}, "明治", "M", 32},
};

TEST_F(GengoTableTest, EraBoundaries)
{
    for (const auto& c : kEraCases) {
        SCOPED_TRACE(c.name);
        TWarekiRec r;
        DateToWareki(r, c.date);
        EXPECT_EQ(r.eraName, QString::fromUtf8(c.era));
        EXPECT_EQ(r.eraLetter, QString::fromUtf8(c.letter));
        EXPECT_EQ(r.eraYear, c.year);
        EXPECT_EQ(r.month, c.date.month());
        EXPECT_EQ(r.day, c.date.day());
    }
}

TEST_F(GengoTableTest, DayZeroAndEarlierGiveGregorianYear)
{
    // 1899-12-30 is day zero. It and earlier dates get no era although Meiji began in 1868; one
    // day later, 1899-12-31 is Meiji 32.
    const QDate dates[] = {{1899, 12, 30}, {1899, 1, 1}, {1870, 3, 4}};
    for (const QDate& d : dates) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        TWarekiRec r;
        // Planted so that an empty name afterwards proves DateToWareki clears what the record
        // held.
        r.eraName = "stale";
        DateToWareki(r, d);
        EXPECT_TRUE(r.eraName.isEmpty());
        EXPECT_TRUE(r.eraLetter.isEmpty());
        EXPECT_EQ(r.eraYear, d.year());
        EXPECT_EQ(r.month, d.month());
        EXPECT_EQ(r.day, d.day());
    }
}

TEST_F(GengoTableTest, EmptyDateIsDayZero)
{
    TWarekiRec r;
    // A default QDate is invalid and has no year of its own; the expected 1899-12-30 comes from
    // treating it as day zero.
    DateToWareki(r, QDate());
    EXPECT_TRUE(r.eraName.isEmpty());
    EXPECT_EQ(r.eraYear, 1899);
    EXPECT_EQ(r.month, 12);
    EXPECT_EQ(r.day, 30);
}

TEST_F(GengoTableTest, BuiltInTableIsNewestFirst)
{
    const TGengoArray& t = GengoTable();
    // An ASSERT, since t[4] is read below.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[0].eraName, QString::fromUtf8("令和"));
    EXPECT_EQ(t[0].startDate, QDate(2019, 5, 1));
    EXPECT_EQ(t[0].startYear, 2019);
    EXPECT_EQ(t[4].eraName, QString::fromUtf8("明治"));
    EXPECT_EQ(t[4].startYear, 1868);
}

TEST(DateToWareki, EmptyTableGivesGregorianYear)
{
    GengoTable().clear();
    TWarekiRec r;
    DateToWareki(r, QDate(2019, 5, 1));
    EXPECT_TRUE(r.eraName.isEmpty());
    EXPECT_EQ(r.eraYear, 2019);
}

TEST(DateToWareki, LoadedTableWithEmptyNameEndsTheWalk)
{
    // A table loaded from the system database whose first row is blank.
    GengoTable() = {{"", "", QDate(2019, 5, 1), 2019}, {"平成", "H", QDate(1989, 1, 8), 1989}};
    // The blank row starts in 2019, after the date, yet it ends the search. Had the walk gone on
    // to the second row, 2000 would be Heisei 12.
    TWarekiRec r;
    DateToWareki(r, QDate(2000, 1, 1));
    EXPECT_TRUE(r.eraName.isEmpty());
    EXPECT_EQ(r.eraYear, 2000);
    // No fixture cleans up here. The checks above are EXPECTs, so this line is reached even when
    // they fail.
    GengoTable().clear();
}

TEST(DateToWareki, DateBeforeLastRowKeepsLastEra)
{
    GengoTable() = {{"平成", "H", QDate(1989, 1, 8), 1989}};
    TWarekiRec r;
    DateToWareki(r, QDate(1980, 6, 1));
    EXPECT_EQ(r.eraName, QString::fromUtf8("平成"));
    // The year is not held at 1 or above: 1980 - 1988 gives -8.
    EXPECT_EQ(r.eraYear, 1980 - 1988);
    GengoTable().clear();
}

struct MonthIndexCase { int monthNo; int slot; };

TEST(MonthNoToKikanIndex, MapsMonthsAroundClosingSlots)
{
    // Slots count from 0, and one is left free after every three months for the quarter's closing:
    // months 1 to 3 take 0 to 2, slot 3 is skipped, and month 4 takes 4. Numbers outside 1 to 12
    // give 0, the same slot as month 1.
    const MonthIndexCase cases[] = {{0, 0}, {1, 0}, {3, 2}, {4, 4}, {6, 6}, {7, 8},
                                    {9, 10}, {10, 12}, {12, 14}, {13, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monthNo);
        EXPECT_EQ(MonthNoToKikanIndex(c.monthNo), c.slot);
    }
}

struct AddMonthsCase { const char* name; int count; QDate date; QDate expected; };

TEST(AddMonths, KeepsOrClampsTheDay)
{
    // A day the target month lacks becomes that month's last day; other days stay. The count may
    // cross years either way: 13 months back from January 2007 is December 2005.
    const AddMonthsCase cases[] = {
        {"into short February", 1, {2007, 1, 31}, {2007, 2, 28}},
        {"into leap February", 1, {2008, 1, 31}, {2008, 2, 29}},
        {"back over the year", -1, {2007, 1, 15}, {2006, 12, 15}},
        {"into December", 11, {2007, 1, 15}, {2007, 12, 15}},
        {"thirteen back", -13, {2007, 1, 10}, {2005, 12, 10}},
        {"31st into April", 1, {2007, 3, 31}, {2007, 4, 30}},
        {"leap day a year back", -12, {2020, 2, 29}, {2019, 2, 28}},
        {"zero", 0, {2007, 5, 31}, {2007, 5, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AddMonths(c.count, c.date), c.expected);
    }
}

struct SimekiriCase { const char* name; int offset; int sime; QDate date; QDate expected; };

TEST(GetSimekiriDate, ClosingDates)
{
    // The result is the closing date of the period the date falls in, moved by offset periods; 99
    // closes at month end. With closing day 25, 2007-11-26 is already in the period ending
    // 2007-12-25, and two periods on is 2008-02-25. For 0 and 31 the date comes back unchanged,
    // whatever the offset: 3 moves nothing here.
    const SimekiriCase cases[] = {
        {"after the closing day", 0, 20, {2007, 1, 21}, {2007, 2, 20}},
        {"on the closing day", 0, 20, {2007, 1, 20}, {2007, 1, 20}},
        {"month end in leap February", 0, 99, {2008, 2, 10}, {2008, 2, 29}},
        {"month end in short February", 0, 99, {2007, 2, 1}, {2007, 2, 28}},
        {"31 is no closing day", 0, 31, {2007, 1, 5}, {2007, 1, 5}},
        {"0 is no closing day", 3, 0, {2007, 1, 5}, {2007, 1, 5}},
        {"two periods later", 2, 25, {2007, 11, 26}, {2008, 2, 25}},
        {"31st day with closing 20", 0, 20, {2007, 1, 31}, {2007, 2, 20}},
        {"one period earlier", -1, 99, {2007, 3, 31}, {2007, 2, 28}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSimekiriDate(c.offset, c.sime, c.date), c.expected);
    }
}

TEST(GetMonthCount, CountsPeriodsNotCalendarMonths)
{
    EXPECT_EQ(GetMonthCount(99, {2019, 4, 1}, {2020, 3, 31}), 11);
    EXPECT_EQ(GetMonthCount(99, {2019, 4, 1}, {2019, 4, 30}), 0);
    // 2019-04-25 belongs to the period that closes on 2019-05-20.
    EXPECT_EQ(GetMonthCount(20, {2019, 4, 1}, {2019, 4, 25}), 1);
    // The count is signed: a second date one period before the first gives -1.
    EXPECT_EQ(GetMonthCount(99, {2019, 4, 1}, {2019, 3, 1}), -1);
}

struct KikanCase { const char* name; int sime; int mode; QDate d1; QDate d2; int slot; };

TEST(GetKikanNo16, SlotsOfAYearFromApril)
{
    const QDate start(2019, 4, 1);
    // Slots count from 1 here, again with one kept after each three months: July, three months
    // after the start, is slot 5, not 4. Mode 1 moves a quarter's last month into that kept slot,
    // June from 3 to 4 and March from 15 to 16. The earlier date decides the slot, and -1 means it
    // lies outside the twelve months. Equal dates in mode 1 give 16 even for 2030, far outside the
    // year.
    const KikanCase cases[] = {
        {"first month", 99, 0, {2019, 4, 10}, {2019, 4, 20}, 1},
        {"third month", 99, 0, {2019, 6, 30}, {2019, 6, 30}, 3},
        {"fourth month skips a closing slot", 99, 0, {2019, 7, 1}, {2019, 7, 31}, 5},
        {"last month", 99, 0, {2020, 3, 31}, {2020, 3, 31}, 15},
        {"earlier of the two dates", 99, 0, {2019, 12, 1}, {2019, 8, 1}, 6},
        {"twelve months on", 99, 0, {2020, 4, 1}, {2020, 4, 1}, -1},
        {"before the start", 99, 0, {2019, 3, 31}, {2019, 5, 1}, -1},
        {"quarter's last month, mode 1", 99, 1, {2019, 6, 1}, {2019, 6, 30}, 4},
        {"year's last month, mode 1", 99, 1, {2020, 3, 1}, {2020, 3, 31}, 16},
        {"other month, mode 1", 99, 1, {2019, 5, 1}, {2019, 5, 31}, 2},
        {"equal dates, mode 1", 99, 1, {2030, 1, 1}, {2030, 1, 1}, 16},
        {"closing day 20", 20, 0, {2019, 4, 25}, {2019, 4, 25}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetKikanNo16(c.sime, c.mode, start, c.d1, c.d2), c.slot);
    }
}

TEST(IsLeapYearSafe, GregorianRule)
{
    // 2000 and 1900 are both divisible by 100, but only 2000 by 400, so the pair covers both
    // century branches.
    EXPECT_TRUE(IsLeapYearSafe(2000));
    EXPECT_FALSE(IsLeapYearSafe(1900));
    EXPECT_TRUE(IsLeapYearSafe(2024));
    EXPECT_FALSE(IsLeapYearSafe(2023));
}

} // namespace
