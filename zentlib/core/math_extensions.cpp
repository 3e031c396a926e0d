#include "zentlib/core/math_extensions.h"

#include <cmath>

#include "platform/engine/exception.h"

namespace Zentro::Zentlib {

int MathExtensions::Mod(int val, int m) {
    if (m == 0) throw Vexel::DivideByZeroException();
    // In 64 bits, so that neither INT_MIN % -1 nor the sum can overflow.
    const long long wide = m;
    return static_cast<int>(((val % wide) + wide) % wide);
}

float MathExtensions::Mod(float val, int m) {
    if (m == 0) throw Vexel::DivideByZeroException();
    const float fm = static_cast<float>(m);
    return std::fmod(std::fmod(val, fm) + fm, fm);
}

}  // namespace Zentro::Zentlib
