/*
 * Checks the report tables that fnSetCashFlowTable and fnSetReportKamokuTable fill, with false for
 * the general variant and true for the medical one. The chosen variant stays in force after the
 * call, and the getters read it back, so each test sets the variant it needs before reading.
 * Values are sampled at the ends of the lists and at points between them, so that a lost or
 * shifted entry shows up.
 */
#include "core/ReportTables.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportTables, CashFlowListsByVariant)
{
    fnSetCashFlowTable(false);
    const auto& general = CashFlowTable();
    ASSERT_EQ(general.size(), 39u);
    EXPECT_EQ(general[0].No, "0");
    EXPECT_EQ(general[0].Name, QString::fromUtf8("－"));
    EXPECT_EQ(general[8].No, "18");
    EXPECT_EQ(general[8].Suffix, QString::fromUtf8("（経常収支）"));
    EXPECT_TRUE(general[9].Suffix.isEmpty());
    EXPECT_EQ(general[38].No, "99");
    EXPECT_EQ(general[38].Name, QString::fromUtf8("流動性現預金"));

    // Switching replaces the whole list, not appends to it.
    fnSetCashFlowTable(true);
    const auto& medical = CashFlowTable();
    ASSERT_EQ(medical.size(), 38u);
    EXPECT_EQ(medical[1].Name, QString::fromUtf8("窓口収入"));
    EXPECT_EQ(medical[35].No, "45");
    EXPECT_EQ(medical[35].Name, QString::fromUtf8("法人税等"));
    EXPECT_EQ(medical[36].Suffix, QString::fromUtf8("（財務収支）"));

    // Going back from the shorter list must give 39 entries again, not 38 and not the sum of both.
    fnSetCashFlowTable(false);
    EXPECT_EQ(CashFlowTable().size(), 39u);
}

TEST(ReportTables, GeneralAccountCodes)
{
    fnSetReportKamokuTable(false);
    const auto& t = ReportKamokuTable();
    EXPECT_EQ(t.AccountListA[0], "1100");
    EXPECT_EQ(t.AccountListA[65], "5790");
    EXPECT_EQ(t.AccountListA[72], "6200");
    EXPECT_EQ(t.AccountListA[85], "9900");
    for (const QString& code : t.AccountListB)
        EXPECT_EQ(code, "****");
    EXPECT_EQ(t.SingleCodes[4], "8400");
    EXPECT_EQ(t.SingleCodes[7], "5820");
    // Equal pairs 1,1 .. 22,22, then three zeros.
    EXPECT_EQ(t.LineNumbers[0], 1);
    // In the paired part, number n stands at indexes 2n-2 and 2n-1, so 22 fills 42 and 43. The
    // zeros take 44 to 46, and 23 follows at 47.
    EXPECT_EQ(t.LineNumbers[43], 22);
    EXPECT_EQ(t.LineNumbers[44], 0);
    EXPECT_EQ(t.LineNumbers[47], 23);
    EXPECT_EQ(t.LineNumbers[108], 45);
    EXPECT_EQ(t.LineNumbers[114], 0);
}

TEST(ReportTables, MedicalAccountCodesReplaceTheGeneralOnes)
{
    // The general codes are loaded first so that one left behind would be noticed: index 72 must
    // change from 6200 to 6950.
    fnSetReportKamokuTable(false);
    fnSetReportKamokuTable(true);
    const auto& t = ReportKamokuTable();
    EXPECT_EQ(t.AccountListA[65], "5790");
    EXPECT_EQ(t.AccountListA[72], "6950");
    EXPECT_EQ(t.AccountListA[83], "8300");
    EXPECT_EQ(t.AccountListA[84], "9280");
    EXPECT_EQ(t.AccountListB[0], "3450");
    EXPECT_EQ(t.AccountListB[53], "9600");
    EXPECT_EQ(t.SingleCodes[4], "9600");
    EXPECT_EQ(t.SingleCodes[6], "****");
    EXPECT_EQ(t.LineNumbers[25], 13);
    // The general table has 14 at this index, as its pairs run on to 22; the 0 here tells the
    // medical table from it.
    EXPECT_EQ(t.LineNumbers[26], 0);
    EXPECT_EQ(t.LineNumbers[81], 32); // the lone 32 after fifteen zeros
    EXPECT_EQ(t.LineNumbers[85], 42);
    EXPECT_EQ(t.LineNumbers[114], 53);
}

} // namespace
