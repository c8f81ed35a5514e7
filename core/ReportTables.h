#pragma once
// The report tables that depend on whether the open data set is a medical corporation:
// the trial-balance account codes with their line numbers and the cash-flow item list.
// Documented routines: fnSetReportKamokuTable, fnSetCashFlowTable.
// Nothing in this program reads them after set-up; they stand ready for the suite's reports.

#include <array>
#include <vector>

#include <QString>

constexpr int kAccountListACount = 86;
constexpr int kAccountListBCount = 54;
constexpr int kSingleCodeCount = 8;
constexpr int kLineNumberCount = 115;

struct TReportKamokuTable
{
    std::array<QString, kAccountListACount> AccountListA; // report order
    std::array<QString, kAccountListBCount> AccountListB; // medical variant only, else "****"
    std::array<QString, kSingleCodeCount> SingleCodes;
    std::array<qint16, kLineNumberCount> LineNumbers{};
};

struct TCashFlowItem
{
    QString No;
    QString Name;
    QString Suffix; // section suffix such as "（経常収支）", mostly empty
};

TReportKamokuTable& ReportKamokuTable();
std::vector<TCashFlowItem>& CashFlowTable();

void fnSetReportKamokuTable(bool medical);
void fnSetCashFlowTable(bool medical);
