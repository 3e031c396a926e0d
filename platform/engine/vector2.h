/*
 * Holds two floats, zero by default, compared exactly by component.
 */
#pragma once
namespace Vexel {

struct Vector2 {
    float x = 0, y = 0;
    bool operator==(const Vector2&) const = default;
};

}  // namespace Vexel
