#pragma once
// The process-wide random generator. Seeded from the system unless a seed is
// given, so a test can fix the sequence. Main thread only.
#include <cstdint>
#include <random>

namespace Vexel {

class Random {
  public:
    static void InitState(uint32_t seed);
    // A float in [0, 1].
    static float value();
    // A float in [min, max].
    static float Range(float min, float max);
    // An int in [min, max); min when max <= min.
    static int Range(int min, int max);

  private:
    static std::mt19937& Engine();
};

}  // namespace Vexel
