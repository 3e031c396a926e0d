/*
 * Narrows to float first, then widens through the shortest decimal form of that float.
 */
#include "zentlib/diagnostics/frame_rate_math.h"

#include "zentlib/core/value_text.h"

namespace Zentro::Zentlib::FrameRateMath {

double AsFloat(double value) {
    return FloatAsShortDouble(static_cast<float>(value));
}

}  // namespace Zentro::Zentlib::FrameRateMath
