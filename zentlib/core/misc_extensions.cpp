/*
 * Wraps a gradient position into one cycle, and turns a 2D vector by an angle given in degrees.
 */
#include "zentlib/core/misc_extensions.h"

#include <cmath>
#include <numbers>

namespace Zentro::Zentlib {

Vexel::Color MiscExtensions::EvaluateCircular(const Vexel::Gradient& grad, float f) {
    // floor rounds down, so -0.25 maps to 0.75.
    return grad.Evaluate(f - std::floor(f));
}

Vexel::Vector2 Vector2Extension::Rotate(Vexel::Vector2 v, float degrees) {
    const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace Zentro::Zentlib
