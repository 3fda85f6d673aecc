#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace movra {

// Rounds to the nearest integer with ties to the even neighbour, as the run-time library's Round
// does (12.5 gives 12, 13.5 gives 14, 49.5 gives 50). Values beyond the 32-bit range give its
// nearest end; NaN gives 0. Decided by hand rather than by the floating-point rounding mode, which
// the host may have changed.
// Header-only and free of Qt, so that the platform layer rounds the same way without linking the
// engine.
template<typename Real>
int32_t RoundHalfEven(Real value)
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

} // namespace movra
