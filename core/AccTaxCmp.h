#pragma once
// The suite's consumption-tax rules as plain functions: what each tax code means, the
// business-kind codes of simplified taxation, the codes allowed on the provisional tax and
// sundry accounts, the specified-purchase restrictions, the rate of a date, the rounding of
// tax amounts and the net and tax amounts of a journal entry. They read the open data
// set's company record (AccInf()). Amounts are in 1/10000 yen, rates in 1/10000 percent.
// Carries: fnConvTaxCode, fnGetTaxCodeInfo, fnCheckKariZeiTaxCode, fnCheckKariZeiAiteTaxCode,
// fnCheckSyokutiTaxCode, fnIsTokuteiSiireCode, fnCheckTokuteiSiireTaxCode, fnGetTaxRate,
// fnCheckZeirituNo, fnZeiHasuuSyori, fnCalcSiwakeSideTax, fnCalcSiwakeTax, TaxRateTable.

#include <QDate>
#include <QString>

#include <array>
#include <cstdint>

struct TSwkBalance;
struct TSWKREC;

struct TTaxRateRow
{
    const char* Label;
    int64_t Rate;   // 1/10000 percent
    int RateNo;     // 0 the standard rate of the date, 1 and 2 an older one
    QDate Start;
};

// Newest first.
extern const std::array<TTaxRateRow, 3> TaxRateTable;

// Generic and business-kind codes follow the company's taxation; the new code is stored.
int fnConvTaxCode(int& code);
// The category, the caption (24 CP932 bytes, blank-padded), the business-kind class and the
// code's sales/purchase side and debit/credit attribute. False for a code outside the table.
bool fnGetTaxCodeInfo(int code, QString& category, QString& caption, int& cls, int& taxUH, int& taxDC);

// The checks leave the message as it was when they pass without a note, except where a
// rule clears it.
bool fnCheckKariZeiTaxCode(QString& message, const QString& accountCode, int taxCode);
bool fnCheckKariZeiAiteTaxCode(QString& message, const QString& accountCode, int& otherTaxCode);
bool fnCheckSyokutiTaxCode(QString& message, const QString& accountCode, int& taxCode);
bool fnIsTokuteiSiireCode(int code);
bool fnCheckTokuteiSiireTaxCode(QString& message, int& taxCode, int rateNo, const QDate& date);

int64_t fnGetTaxRate(int rateNo, const QDate& date);
int fnCheckZeirituNo(int rateNo, const QDate& date);
// Rounds to whole yen: mode 0 truncates, 2 rounds away from zero, 1 and any other value
// rounds halves away from zero.
int64_t fnZeiHasuuSyori(int mode, int64_t amount);

// The side's tax attributes, net and tax amounts and rate. A computation that cannot be
// done shows "仕訳の消費税額が計算できません。" and answers false.
bool fnCalcSiwakeSideTax(const TSWKREC& line, TSwkBalance& side);
// Both sides, then the entry's tax amount.
bool fnCalcSiwakeTax(TSWKREC& line);
