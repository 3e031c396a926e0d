#pragma once
// Colours and colour gradients: keys of colour and of alpha at times in [0, 1],
// blended linearly between keys and held beyond the first and last.
#include <vector>

namespace Vexel {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

struct GradientColorKey {
    Color color;
    float time = 0;
};
struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

class Gradient {
  public:
    std::vector<GradientColorKey> colorKeys;
    std::vector<GradientAlphaKey> alphaKeys;
    Color Evaluate(float time) const;
};

}  // namespace Vexel
