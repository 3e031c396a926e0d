/*
 * Evaluates a gradient by blending colour keys and alpha keys separately, each over its own times,
 * and joining the two results. A missing list gives white or full opacity.
 */
#include "platform/engine/color_gradient.h"

#include <algorithm>

namespace Vexel {

namespace {
template <class Key, class Get>
auto Blend(const std::vector<Key>& keys, float t, Get get) -> decltype(get(keys.front())) {
    using V = decltype(get(keys.front()));
    if (keys.empty()) return V{};
    std::vector<Key> sorted = keys;
    // Keys may be stored in any order. Stability keeps keys of equal time in list order, which
    // makes a hard step: at that time the first one counts, just after it the last.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Key& a, const Key& b) { return a.time < b.time; });
    if (t <= sorted.front().time) return get(sorted.front());
    for (size_t i = 1; i < sorted.size(); ++i) {
        if (t <= sorted[i].time) {
            const float span = sorted[i].time - sorted[i - 1].time;
            // With keys at 0.2 and 0.6, t = 0.3 gives u = 0.25: three quarters of the earlier key,
            // one quarter of the later.
            const float u = span > 0 ? (t - sorted[i - 1].time) / span : 1;
            return get(sorted[i - 1]) * (1 - u) + get(sorted[i]) * u;
        }
    }
    return get(sorted.back());
}

struct Rgb {
    float r, g, b;
    Rgb operator*(float k) const { return {r * k, g * k, b * k}; }
    Rgb operator+(const Rgb& o) const { return {r + o.r, g + o.g, b + o.b}; }
};
}  // namespace

Color Gradient::Evaluate(float time) const {
    Rgb rgb =
        colorKeys.empty() ? Rgb{1, 1, 1} : Blend(colorKeys, time, [](const GradientColorKey& k) {
            return Rgb{k.color.r, k.color.g, k.color.b};
        });
    float alpha = alphaKeys.empty()
                      ? 1.0f
                      : Blend(alphaKeys, time, [](const GradientAlphaKey& k) { return k.alpha; });
    return Color{rgb.r, rgb.g, rgb.b, alpha};
}

}  // namespace Vexel
