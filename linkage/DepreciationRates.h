#pragma once
// The ordinance's rate tables for declining-balance depreciation, one entry per
// useful life 0-100, for the 250 % and the 200 % method. Compiled in from
// data/depreciation-rates.csv (see GenerateDepreciationRates.cmake).

#include <array>

// Rates in units of 1/100000: 0.250 is 25000, 0.04448 is 4448.
struct TDepreciationRate
{
    int Life;            // useful life in years
    int StraightLine;    // straight-line rate
    int Declining;       // declining-balance rate
    int Revised;         // revised rate
    int Guarantee;       // guarantee rate
    int OldStraightLine; // straight-line rate before the 2007 reform
    int OldDeclining;    // declining-balance rate before the 2007 reform
};

namespace DepreciationRates {

constexpr int kRateUnit = 100000;
constexpr int kMaxLife = 100;
constexpr int kLifeCount = kMaxLife + 1;

// Entries 0 and 1 are all zero.
extern const std::array<TDepreciationRate, kLifeCount> Table250;
extern const std::array<TDepreciationRate, kLifeCount> Table200;

} // namespace DepreciationRates
