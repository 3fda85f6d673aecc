#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The run-time library's Round: to the nearest whole number, ties to the even neighbour
// (12.5 gives 12, 13.5 gives 14). NaN gives 0; values beyond the 32-bit range give its ends.
// Decided by hand rather than by the floating-point rounding mode, which the host may have changed.
template<typename Real>
constexpr int32_t RoundHalfEven(Real value)
{
    if (std::isnan(value))
        return 0;
    constexpr Real lowest = std::numeric_limits<int32_t>::min();
    constexpr Real highest = std::numeric_limits<int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<int32_t>::max();
    const Real below = std::floor(value);
    const Real fraction = value - below;
    auto result = static_cast<int64_t>(below);
    if (fraction > Real(0.5) || (fraction == Real(0.5) && result % 2 != 0))
        ++result;
    return static_cast<int32_t>(result);
}
