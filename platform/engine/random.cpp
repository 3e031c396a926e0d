#include "platform/engine/random.h"

namespace Vexel {

std::mt19937& Random::Engine() {
    static std::mt19937 engine{std::random_device{}()};
    return engine;
}

void Random::InitState(uint32_t seed) {
    Engine().seed(seed);
}

float Random::value() {
    // 24 random bits give every float step of [0, 1] with both ends reachable.
    uint32_t bits = Engine()() >> 8;
    return static_cast<float>(bits) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) {
    return min + (max - min) * value();
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> dist(min, max - 1);
    return dist(Engine());
}

}  // namespace Vexel
