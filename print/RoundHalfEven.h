#pragma once
// Rounding of the print engine: to the nearest integer, halves to even.

#include <cmath>

inline int RoundHalfEven(double v)
{
    return static_cast<int>(std::nearbyint(v));
}
