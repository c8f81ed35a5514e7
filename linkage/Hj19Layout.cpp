/*
 * Holds the element names of the intermediate file in constant tables and builds the full names
 * from them on request. kGroups ties each group to its sheet element and its two record elements,
 * and names() joins a record name with each suffix of a table. The order of a suffix table must
 * agree with Hj19Values, which fills its texts by position, so a suffix added, dropped or moved
 * here needs the matching change there. Finished lists are built on first use and then handed out
 * by reference.
 */
#include "linkage/Hj19Layout.h"

#include <array>
#include <stdexcept>

namespace {

// Has 61 entries, the row size in Hj19Values::Teigaku. Position 1 there is ZOKUSEI, position 5 is
// 0410 and position 14, which takes the useful life, is 0600.
const char* const kTeigakuItems[] = {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510",
    "0520", "0530", "0540", "0550", "0600", "0700", "0800", "0900", "1000", "1100", "1200", "1300", "1400",
    "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2210", "2220", "2310", "2320", "2400", "2500",
    "2600", "2700", "2810", "2820", "2900", "3000", "3110", "3120", "3130", "3210", "3220", "3300", "3400",
    "3500", "3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300", "4400", "4500", "4600", "4700"};

// 2510 stands before 2500 and 2610 before 2600.
const char* const kTeirituItems[] = {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0450",
    "0510", "0520", "0530", "0540", "0550", "0600", "0700", "0800", "0900", "0910", "1000", "1100", "1200",
    "1300", "1400", "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2210", "2220", "2310", "2320",
    "2400", "2510", "2500", "2610", "2600", "2700", "2800", "2900", "3000", "3100", "3210", "3220", "3300",
    "3400", "3510", "3520", "3530", "3610", "3620", "3700", "3800", "3900", "4000", "4100", "4200", "4300",
    "4400", "4500", "4600", "4700", "4800", "4900", "5000", "5100"};

const char* const kLeaseItems[] = {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510",
    "0520", "0530", "0600", "0700", "0800", "0900", "1000", "1110", "1120", "1130", "1140", "1150", "1160",
    "1170", "1180", "1200", "1300", "1400", "1500", "1600", "1700", "1800", "1900", "2000", "2100", "2200",
    "2300", "2410", "2420", "2500", "2600", "2710", "2720", "2730", "2810", "2820", "2900", "3000", "3100",
    "3200", "3300", "3400", "3500", "3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300"};

const char* const kKintouItems[] = {"ZOKUSEI", "0110", "0120", "0130", "0210", "0220", "0230", "0300", "0400",
    "0500", "0600", "0700", "0800", "0900", "1000", "1100", "1200"};

const char* const kShougakuItems[] = {"0110", "0120", "0130", "0210", "0220", "0230", "0310", "0320", "0330",
    "0410", "0420", "0430", "0500", "0600", "0700"};

const char* const kIkkatuItems[] = {"0110", "0120", "0130", "0140", "0150", "0160", "0200", "0300", "0400",
    "0500", "0600", "0700", "0800", "0900", "1000"};

const char* const kToki[] = {"0200", "0300", "0400", "0500", "0600", "0700", "0800", "0900", "1000"};

const char* const kLeaseOther[] = {"BIKOU_UP", "BIKOU_DW"};

struct Group
{
    const char* sheet;
    const char* record;
    const char* closing; // RecordName index 1
};

// Entry 0 belongs to group 1, and ChildNames lists its suffix tables in this same order.
// IKKATU_MEISAI stands twice, as closing record of group 5 and detail record of group 6, so a
// record name alone does not identify the group.
const std::array<Group, Hj19Layout::kGroupCount> kGroups = {{
    {"HJK160119", "TEIGAKU_MEISAI_19", "TEIGAKU_OTHER_19"},
    {"HJK160219", "TEIRITU_MEISAI_19", "TEIRITU_OTHER_19"},
    {"HJK160419", "LEASE_MEISAI", "LEASE_OTHER"},
    {"HJK160619", "KINTOUSHOUKYAKU_MEISAI", "ICHIJISHOUKYAKU_MEISAI"},
    {"HJK160719", "SHOUGAKU_MEISAI", "IKKATU_MEISAI"},
    {"HJK160819", "IKKATU_MEISAI", "IKKATU_TOUKI"},
}};

const Group& groupOf(int group)
{
    // Groups count from 1, so 0 and 7 are refused here, before the subtraction below makes an
    // index of them.
    if (group < 1 || group > Hj19Layout::kGroupCount)
        throw std::out_of_range("depreciation group out of range");
    return kGroups[static_cast<size_t>(group - 1)];
}

// N is deduced from the array, so a table can grow without a separate count to maintain.
template <size_t N>
QStringList names(const char* record, const char* const (&suffixes)[N])
{
    QStringList list;
    list.reserve(N);
    for (const char* s : suffixes)
        list << QString::fromLatin1(record) + u'_' + QString::fromLatin1(s);
    return list;
}

} // namespace

namespace Hj19Layout {

QString SheetName(int group)
{
    return QString::fromLatin1(groupOf(group).sheet);
}

QString RecordName(int group, int index)
{
    const Group& g = groupOf(group);
    // Every index other than 0 selects the closing record.
    return QString::fromLatin1(index == 0 ? g.record : g.closing);
}

const QStringList& ChildNames(int group)
{
    static const std::array<QStringList, kGroupCount> lists = {
        names(kGroups[0].record, kTeigakuItems), names(kGroups[1].record, kTeirituItems),
        names(kGroups[2].record, kLeaseItems),   names(kGroups[3].record, kKintouItems),
        names(kGroups[4].record, kShougakuItems), names(kGroups[5].record, kIkkatuItems),
    };
    // Called for its range check alone: it throws before a wrong group number can index the array.
    groupOf(group);
    return lists[static_cast<size_t>(group - 1)];
}

const QStringList& TokiNames()
{
    static const QStringList list = names("IKKATU_TOUKI", kToki);
    return list;
}

const QStringList& LeaseOtherNames()
{
    // The prefix is LEASE, not the record name LEASE_OTHER, so the first child is LEASE_BIKOU_UP.
    static const QStringList list = names("LEASE", kLeaseOther);
    return list;
}

} // namespace Hj19Layout
