/*
 * Pins the names and the order of the elements that the six groups write. The first test checks
 * sheet names, record names and child counts per group, and the second checks chosen places in the
 * child lists. Values are matched to these names by place, so a swapped pair would put amounts
 * under the wrong element.
 */
#include "linkage/Hj19Layout.h"

#include <gtest/gtest.h>

#include "platform/xml/tests/XmlTestUtil.h"

TEST(Hj19Layout, SheetsRecordsAndChildCounts)
{
    struct Case { int group; const char* sheet; const char* record; const char* closing; qsizetype children; };
    // IKKATU_MEISAI appears twice on purpose: it is the closing record of group 5 and the main
    // record of group 6.
    const Case cases[] = {
        {1, "HJK160119", "TEIGAKU_MEISAI_19", "TEIGAKU_OTHER_19", 61},
        {2, "HJK160219", "TEIRITU_MEISAI_19", "TEIRITU_OTHER_19", 69},
        {3, "HJK160419", "LEASE_MEISAI", "LEASE_OTHER", 60},
        {4, "HJK160619", "KINTOUSHOUKYAKU_MEISAI", "ICHIJISHOUKYAKU_MEISAI", 17},
        {5, "HJK160719", "SHOUGAKU_MEISAI", "IKKATU_MEISAI", 15},
        {6, "HJK160819", "IKKATU_MEISAI", "IKKATU_TOUKI", 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(Hj19Layout::SheetName(c.group), QLatin1String(c.sheet));
        EXPECT_EQ(Hj19Layout::RecordName(c.group, 0), QLatin1String(c.record));
        EXPECT_EQ(Hj19Layout::RecordName(c.group, 1), QLatin1String(c.closing));
        EXPECT_EQ(Hj19Layout::ChildNames(c.group).size(), c.children);
        // A copy is needed because removeDuplicates changes the list; it returns how many entries
        // it took out, so 0 means the names are unique.
        QStringList names = Hj19Layout::ChildNames(c.group);
        EXPECT_EQ(names.removeDuplicates(), 0);
    }
    EXPECT_EQ(Hj19Layout::TokiNames().size(), 9);
    EXPECT_EQ(Hj19Layout::TokiNames().last(), QStringLiteral("IKKATU_TOUKI_1000"));
}

TEST(Hj19Layout, ChildOrderAsTheFormatLists)
{
    // Indexes count from 0, so mid(36, 4) is the 37th to the 40th child.
    const QStringList& teiritu = Hj19Layout::ChildNames(2);
    // 2510 stands before 2500 and 2610 before 2600.
    EXPECT_EQ(teiritu.mid(36, 4), (QStringList{QStringLiteral("TEIRITU_MEISAI_19_2510"), QStringLiteral("TEIRITU_MEISAI_19_2500"),
                                               QStringLiteral("TEIRITU_MEISAI_19_2610"), QStringLiteral("TEIRITU_MEISAI_19_2600")}));
    EXPECT_EQ(Hj19Layout::ChildNames(1).first(), QStringLiteral("TEIGAKU_MEISAI_19_ZOKUSEI"));
    EXPECT_EQ(Hj19Layout::ChildNames(1).at(29), QStringLiteral("TEIGAKU_MEISAI_19_2210"));
    EXPECT_EQ(Hj19Layout::ChildNames(3).at(38), QStringLiteral("LEASE_MEISAI_2500"));
    EXPECT_EQ(Hj19Layout::ChildNames(5).first(), QStringLiteral("SHOUGAKU_MEISAI_0110"));
    EXPECT_EQ(Hj19Layout::LeaseOtherNames(), (QStringList{QStringLiteral("LEASE_BIKOU_UP"), QStringLiteral("LEASE_BIKOU_DW")}));
}
