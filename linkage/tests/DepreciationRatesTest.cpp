/*
 * Checks the two depreciation-rate tables, first with hand-picked rows and then with a walk over
 * the lives. Both tests index the table by the useful life itself. The walk relies on the unused
 * entries at the start being zero.
 */
#include "linkage/DepreciationRates.h"

#include <gtest/gtest.h>

// The telling rows of the ordinance's tables (declining-balance rate, revised
// rate, guarantee rate), in units of 1/100000.
struct RateCase { const char* name; int life; bool rate200; int declining, revised, guarantee; };
// At life 2 the declining rate is 100000/100000 = 1, so the whole value goes in one year and the
// revised and guarantee rates stay 0.
const RateCase kRateCases[] = {
    {"life 10, 250 %", 10, false, 25000, 33400, 4448},
    {"life 10, 200 %", 10, true, 20000, 25000, 6552},
    {"life 5, 250 %", 5, false, 50000, 100000, 6249},
    {"life 5, 200 %", 5, true, 40000, 50000, 10800},
    {"life 2, 250 %", 2, false, 100000, 0, 0},
    {"life 2, 200 %", 2, true, 100000, 0, 0},
};

TEST(DepreciationRates, TellingRows)
{
    for (const auto& c : kRateCases) {
        SCOPED_TRACE(c.name);
        const auto& e = (c.rate200 ? DepreciationRates::Table200 : DepreciationRates::Table250)[c.life];
        EXPECT_EQ(e.Life, c.life);
        EXPECT_EQ(e.Declining, c.declining);
        EXPECT_EQ(e.Revised, c.revised);
        EXPECT_EQ(e.Guarantee, c.guarantee);
    }
}

TEST(DepreciationRates, EntriesZeroAndOneAreZeroAndEveryLifeIsFilled)
{
    for (const auto* table : {&DepreciationRates::Table250, &DepreciationRates::Table200}) {
        for (int life = 0; life <= 1; ++life) {
            const auto& e = (*table)[life];
            // One sum covers six rate columns; Life is not part of it.
            EXPECT_EQ(e.StraightLine + e.Declining + e.Revised + e.Guarantee + e.OldStraightLine + e.OldDeclining, 0);
        }
        // The bound is inclusive, so each table needs kMaxLife + 1 entries.
        for (int life = 2; life <= DepreciationRates::kMaxLife; ++life) {
            SCOPED_TRACE(life);
            EXPECT_EQ((*table)[life].Life, life);
            EXPECT_GT((*table)[life].StraightLine, 0);
        }
    }
    // The last row and a straight-line rate read as published.
    EXPECT_EQ(DepreciationRates::Table250[100].Guarantee, 546);
    EXPECT_EQ(DepreciationRates::Table200[100].Guarantee, 742);
    EXPECT_EQ(DepreciationRates::Table250[6].OldDeclining, 31900);
}
