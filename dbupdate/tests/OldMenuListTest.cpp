// The two old menu layouts and the lookup that turns a processing level's menu place
// into the module it started.
#include <gtest/gtest.h>

#include "core/TSystemDef.h"
#include "dbupdate/steps/MenuListOldHistory.h"

namespace {

// Both tests share the global EditionKind through this fixture, since the lookup takes the edition
// from there and not from an argument.
class OldMenuTest : public ::testing::Test
{
protected:
    // Runs after each test, so the edition set by the last lookup case can't change the result of
    // a later test.
    void TearDown() override { EditionKind = 0; }
};

TEST_F(OldMenuTest, LayoutsHoldTwentyPlacesAPageInPageOrder)
{
    struct Case { const char* name; const std::vector<TMenuListRec>& list; size_t size; int used; };
    // 200 records are 10 pages of 20 places and 240 are 12; the last number counts the places that
    // hold a module.
    const Case cases[] = {
        {"levels up to 1000", OldMenuListLow(), 200, 94},
        {"levels above 1000", OldMenuListHigh(), 240, 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A wrong size ends the test here, before the fixed indexes after the loop could read past
        // a short list.
        ASSERT_EQ(c.list.size(), c.size);
        int used = 0;
        for (size_t i = 0; i < c.list.size(); ++i) {
            // Pages count from 1 and places from 0: index 72 is page 4, place 12.
            EXPECT_EQ(c.list[i].Group, static_cast<int>(i / 20) + 1);
            EXPECT_EQ(c.list[i].Position, static_cast<int>(i % 20));
            if (c.list[i].ModuleId.isEmpty()) {
                EXPECT_EQ(c.list[i].MenuNo, -1);
            }
            else
                ++used;
        }
        EXPECT_EQ(used, c.used);
    }
    EXPECT_EQ(OldMenuListHigh()[3 * 20 + 12].Caption, QStringLiteral("施設比較財務諸表"));
    EXPECT_EQ(OldMenuListLow()[3 * 20 + 12].Caption, QStringLiteral("支店比較財務諸表"));
}

struct LookupCase
{
    const char* name;
    // page starts at 1 and position at 0, as in the layouts' Group and Position.
    int edition, level, page, position;
    const char* moduleId;
    const char* option;
};

TEST_F(OldMenuTest, FindOldMenuProcByLevelAndEdition)
{
    // Level 1000 still belongs to the lower range. Place 20 must come back empty: taken as a plain
    // index, page 1 place 20 would land on page 2 place 0, the closing report.
    const LookupCase cases[] = {
        {"journal entry", 0, 500, 1, 0, "QmSiwake", "SyoriType=1"},
        {"medical closing report", 0, 1500, 2, 0, "QmMBKessansyo", ""},
        {"closing report", 0, 500, 2, 0, "QmHojinKessansyo", ""},
        {"empty place, standard", 0, 500, 1, 15, "", ""},
        {"federation journal", 1, 500, 1, 15, "QmOrvalisSiwake", "SyoriType=1"},
        {"federation, edition 2", 2, 500, 1, 17, "QmKobetuIchiranhyo", ""},
        {"federation detail list", 1, 500, 1, 18, "QmKobetuMeisaihyo", ""},
        {"federation ledger", 1, 1000, 1, 19, "QmKobetuMotocho", ""},
        {"no federation places above 1000", 1, 1500, 1, 15, "", ""},
        {"page 10 above 1000 is empty", 0, 1500, 10, 0, "", ""},
        {"page 10 up to 1000", 0, 500, 10, 0, "QmMirovane1", ""},
        {"page 12 only above 1000", 0, 1500, 12, 11, "QmGenkaKeisan11", ""},
        {"no page 12 up to 1000", 0, 500, 12, 11, "", ""},
        {"communication with its type", 0, 1500, 8, 13, "QmDataTusin", "SyoriType=8"},
        {"a place beyond the page", 0, 500, 1, 20, "", ""},
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditionKind = static_cast<uint8_t>(c.edition);
        const TOldMenuProc p = FindOldMenuProc(c.level, c.page, c.position);
        EXPECT_EQ(p.ModuleId, QLatin1String(c.moduleId));
        EXPECT_EQ(p.Option, QLatin1String(c.option));
        // Holds for empty places too, where both ids are empty.
        EXPECT_EQ(p.ModuleId2, p.ModuleId);
    }
}

} // namespace
