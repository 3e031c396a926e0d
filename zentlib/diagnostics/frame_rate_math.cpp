#include "zentlib/diagnostics/frame_rate_math.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace Zentro::Zentlib::FrameRateMath {

double AsFloat(double value) {
    const float f = static_cast<float>(value);
    if (!std::isfinite(f)) return f;
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, f);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

}  // namespace Zentro::Zentlib::FrameRateMath
