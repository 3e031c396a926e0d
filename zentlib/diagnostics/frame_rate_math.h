#pragma once
// Arithmetic shared by the frame-rate counters.
#include <cmath>
#include <cstdint>
#include <limits>

namespace Zentro::Zentlib::FrameRateMath {

// Truncates toward zero into the 32-bit range; not-a-number gives 0, so a
// zero-length period can never make the conversion undefined.
inline int32_t TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The value as a 32-bit float, carried as the double of its shortest decimal
// form, so that JSON shows 59.76096 rather than the widened 59.760955810546875.
double AsFloat(double value);

}  // namespace Zentro::Zentlib::FrameRateMath
