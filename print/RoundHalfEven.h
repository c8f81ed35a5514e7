#pragma once
// Rounding of the print engine: to the nearest integer, halves to even. Values a
// hostile file could push past any page saturate far outside it, so that the sums of
// a position and its offsets stay within an int.

#include <algorithm>
#include <cmath>

inline constexpr double kMaxDeviceUnits = 1 << 28;

inline int RoundHalfEven(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::nearbyint(std::clamp(v, -kMaxDeviceUnits, kMaxDeviceUnits)));
}
