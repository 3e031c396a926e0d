#pragma once
#include "platform/engine/color_gradient.h"
#include "platform/engine/vector2.h"

namespace Zentro::Zentlib {

class MiscExtensions {
  public:
    // The gradient's colour at the fractional part of f, so it cycles.
    static Vexel::Color EvaluateCircular(const Vexel::Gradient& grad, float f);
};

class Vector2Extension {
  public:
    // v rotated counter-clockwise by `degrees`.
    static Vexel::Vector2 Rotate(Vexel::Vector2 v, float degrees);
};

}  // namespace Zentro::Zentlib
